#pragma once
// Helpers for recording whole flights from the simulated board: an engine of the program's
// kind that keeps a copy of every raw block it hands on, a decoder of complete particles
// written from the particle word format alone, and the recorded files of a flight read back
// with the test's own record parser.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/KAV2W.h"
#include "acquisition/KrdTestParser.h"

namespace rectest {

// The program's engine, with a copy of each raw block taken as it is handed to the recorder.
class CopyingEngine : public CKAV2W {
 public:
  ~CopyingEngine() override {
    EndCommsThread();
    M6xClose(0);
  }
  int OnRawBlock() override {
    {
      const int words = m_nRawBlockWords.Get();
      const DWORD* raw = GetRawBuffer();
      std::lock_guard lock(m_CopyLock);
      m_Blocks.emplace_back(raw, raw + (words > 0 ? words : 0));
    }
    return CKAV2W::OnRawBlock();
  }
  std::vector<std::vector<uint32_t>> Blocks() {
    std::lock_guard lock(m_CopyLock);
    return m_Blocks;
  }
  size_t BlockCount() {
    std::lock_guard lock(m_CopyLock);
    return m_Blocks.size();
  }

 private:
  std::mutex m_CopyLock;
  std::vector<std::vector<uint32_t>> m_Blocks;
};

// One complete particle of the 21-word format (instrument type 1, firmware 0).
struct Particle {
  uint64_t clock = 0;
  int det[28] = {};
  bool forced = false;
};
// The complete particles of a word stream, in order: words of indices 0 to 20, one after
// another; a run broken by a missing word or a new index 0 is no particle.
std::vector<Particle> CompleteParticles(const std::vector<uint32_t>& words);

// The files "<base>-001.krd" ... of a flight in a folder (native path ending in '/'), as many
// as exist, each parsed.
struct FlightFile {
  std::string bytes;
  krdtest::Parsed parsed;
};
std::vector<FlightFile> ReadFlight(const std::string& folder, const std::string& base);

// The data blocks of the files in order, each as its words; `savingPeriod` gets, for each
// block, the number of the saving period it was written in (a period ends where saving was
// switched off other than by a rotation).
std::vector<std::vector<uint32_t>> RecordedBlocks(const std::vector<FlightFile>& files,
                                                  std::vector<int>* savingPeriod = nullptr);

}  // namespace rectest
