// Replays the fuzz target's inputs as an ordinary program: first the seed corpus written by the
// fixture writer, then every file below each folder (or file) named on the command line. With
// --write-seeds <folder> it writes the seed corpus there instead, as the starting corpus of a
// fuzzing run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SeedCorpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void RunOne(const std::string& bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    fs::create_directories(argv[2]);
    for (const FuzzSeed& s : MakeSeedCorpus()) {
      std::ofstream out(fs::path(argv[2]) / s.name, std::ios::binary);
      out.write(s.bytes.data(), static_cast<std::streamsize>(s.bytes.size()));
    }
    return 0;
  }
  size_t count = 0;
  for (const FuzzSeed& s : MakeSeedCorpus()) {
    RunOne(s.bytes);
    ++count;
  }
  for (int i = 1; i < argc; ++i) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(argv[i], ec)) {
      for (const auto& e : fs::recursive_directory_iterator(argv[i])) {
        if (e.is_regular_file() && e.path().filename().string()[0] != '.' &&
            e.path().filename() != "README") {
          files.push_back(e.path());
        }
      }
    } else if (fs::is_regular_file(argv[i], ec)) {
      files.emplace_back(argv[i]);
    }
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      RunOne(bytes);
      ++count;
    }
  }
  std::printf("replayed %zu inputs\n", count);
  return 0;
}
