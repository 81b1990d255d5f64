#pragma once
// The fuzz target's seed corpus, written by the reader tests' fixture writer: each input is a
// control byte (word format and reader settings) followed by a raw-data file.
#include <string>
#include <vector>

struct FuzzSeed {
  std::string name;
  std::string bytes;
};

std::vector<FuzzSeed> MakeSeedCorpus();
