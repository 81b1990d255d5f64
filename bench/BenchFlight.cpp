/*
 * Builds the synthetic flights that benchmarks read back, and handles their flags and scratch
 * folders. WriteFlight makes particles with AppendParticle, cuts the word stream into fixed-size
 * blocks and fills file after file until the size is reached. The clock, the particle number and
 * any words left over carry on from one file to the next, so the files form one continuous flight.
 * The folder must exist before the flight is written, which ScratchFolder sees to.
 */
#include "BenchFlight.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "flightdata/KPD.h"
#include "flightdata/KRDCrc.h"
#include "flightdata/KRDFormat.h"
#include "flightdata/KrdFixture.h"

namespace kavbench {

namespace fs = std::filesystem;

bool SmallRun() {
  const char* small = std::getenv("KAV_BENCH_SMALL");
  return small && *small == '1';
}

void Initialize(int argc, char** argv, const std::vector<Flag>& flags) {
  // The library may keep the arguments it is given: they live as long as the program.
  static std::vector<char*> args;
  args.clear();
  for (int i = 0; i < argc; ++i) {
    bool taken = false;
    for (const Flag& f : flags) {
      const size_t length = std::strlen(f.prefix);
      if (std::strncmp(argv[i], f.prefix, length) == 0) {
        // The setter runs before the library is initialised, and its argument is dropped from the
        // list the library parses.
        f.set(argv[i] + length);
        taken = true;
        break;
      }
    }
    if (!taken) args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}

uint64_t InitializeWithFlightMb(int argc, char** argv) {
  uint64_t megabytes = 1024;
  if (const char* env = std::getenv("KAV_BENCH_FLIGHT_MB"))
    megabytes = std::strtoull(env, nullptr, 10);
  // The smoke run of CI: a flight of a few megabytes.
  if (SmallRun()) megabytes = 4;
  uint64_t fromFlag = 0;
  bool flagGiven = false;
  Initialize(argc, argv, {{"--flight_mb=", [&](const char* v) {
                             fromFlag = std::strtoull(v, nullptr, 10);
                             flagGiven = true;
                           }}});
  // Applied last so that the flag beats both the environment and the smoke run's 4.
  if (flagGiven) megabytes = fromFlag;
  // Zero, which strtoull also returns for text without a number, would make WriteFlight produce no
  // file at all.
  return megabytes == 0 ? 1 : megabytes;
}

std::string TmpDirFolder(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + std::to_string(getpid()) + "/";
}

ScratchFolder::ScratchFolder(std::string path) : m_Path(std::move(path)) {
  // File names are appended to the path by plain concatenation, so the slash must be there.
  if (m_Path.empty() || m_Path.back() != '/') m_Path += '/';
  fs::create_directories(m_Path);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor.
  fs::remove_all(m_Path, ec);
}

void AppendParticle(std::vector<uint32_t>& out, uint64_t clock, uint32_t n) {
  uint32_t w[21];
  // The top byte holds the word's index; the mask keeps the wrapped product out of it.
  for (uint32_t i = 0; i < 20; ++i) w[i] = (i << 24) | ((n * 2654435761u + i * 40503u) & 0xFFFFFF);
  // The clock is split into two 20-bit halves: 0x100000 puts 0 here and 1 in word 9.
  w[4] = (4u << 24) | static_cast<uint32_t>(clock & 0xFFFFF);
  w[9] = (9u << 24) | static_cast<uint32_t>((clock >> 20) & 0xFFFFF);
  w[19] = (19u << 24) | (n % 16) | (1u << 12);  // channel, firmware byte 1, not forced
  uint32_t reg = KRD_CRC24_INIT;
  for (int i = 0; i < 20; ++i) reg = KrdCrc24Word(reg, w[i]);
  // The CRC also covers a zero in the place of word 20, which then receives the result.
  reg = KrdCrc24Word(reg, 0);
  w[20] = (20u << 24) | reg;
  out.insert(out.end(), w, w + 21);
}

Flight WriteFlight(const std::string& folder, uint64_t megabytes, const FlightShape& shape) {
  constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;
  Flight flight;
  flight.path = folder + "BENCH";
  const uint64_t target = megabytes << 20;
  uint64_t clock = shape.firstClock;
  uint32_t n = 0;
  std::vector<uint32_t> words;
  for (int file = 1; flight.bytes < target; ++file) {
    kavtest::KrdFileWriter w;
    kavtest::KrdFileWriter::HeaderFields h;
    h.fileNumber = static_cast<uint32_t>(file);
    if (shape.nameInHeader) h.name = "BENCH";
    w.Header(h);
    if (shape.airspeedEvent) w.Event(EVENT_AIRSPEED, kT0, {120});
    w.LaserCal().Event(EVENT_SAVING_ON, kT0);
    if (shape.gainEveryFiles > 0 && file % shape.gainEveryFiles == 0)
      w.Event(EVENT_GAIN, kT0 + clock / 2, {static_cast<uint32_t>(100 + file)});
    const size_t fileTarget =
        static_cast<size_t>(std::min<uint64_t>(shape.fileBytes, target - flight.bytes));
    // A block needs its 16-byte header, its words and 300 bytes to spare. The second test still
    // lets a file with a tiny target take a block if under 400 bytes precede it.
    while (w.Offset() + 16 + 4 * shape.blockWords + 300 < fileTarget || w.Offset() < 400) {
      // With 8192 words per block, 391 particles give 8211 words; the 19 left over open the next
      // block.
      while (words.size() < shape.blockWords) {
        AppendParticle(words, clock, n++);
        clock += shape.ticksPerParticle;
      }
      const auto blockEnd = words.begin() + static_cast<std::ptrdiff_t>(shape.blockWords);
      // The clock runs at 20000 ticks per millisecond and file time at 10000, hence the half.
      w.DataBlock({words.begin(), blockEnd}, kT0 + clock / 2);
      words.erase(words.begin(), blockEnd);
      ++flight.blocks;
    }
    kavtest::KrdFileWriter::FooterFields f;
    // The flag goes into the footer, so the file's final size is predicted by allowing 284 bytes.
    // The footer must add just that much for the flag to agree with the loop's end.
    f.lastFile = flight.bytes + w.Offset() + 284 >= target ? 1 : 0;
    f.firmware = 1;
    if (shape.closeTime) f.closeTime = shape.closeTime(clock);
    w.Footer(f);
    flight.bytes += w.Offset();
    flight.files.push_back(folder + KrdFileName("BENCH", file));
    w.Save(flight.files.back());
  }
  // Particles whose last words did not make it into a block are not in the flight.
  flight.particles = n - static_cast<uint32_t>((words.size() + 20) / 21);
  return flight;
}

// An exception and a plain false from Open both mark the state as skipped, so the caller can
// simply return.
bool OpenFlight(CKPD& kpd, const std::string& path, benchmark::State& state) {
  try {
    if (kpd.Open(path.c_str())) return true;
  } catch (CGenException& e) {
    state.SkipWithError(e.GetMessage().c_str());
    return false;
  }
  state.SkipWithError("the flight has data errors");
  return false;
}

}  // namespace kavbench
