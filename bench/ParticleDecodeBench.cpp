// Particle decoding throughput: a synthetic flight (1 GB by default) written into a temporary
// folder, opened as any flight is and decoded with ReadParticle, beside the time to read the
// same files with plain large reads. The flight's size is set with --flight_mb=N (or KAV_BENCH_FLIGHT_MB); a run on a tiny
// flight is a smoke test:
//   bench_particles --flight_mb=4 --benchmark_min_time=0.01
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flightdata/KRDCrc.h"
#include "flightdata/KRDFormat.h"
#include "flightdata/KrdFixture.h"
#include "flightdata/KRDRead.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;
constexpr size_t kFileBytes = 20u << 20;  // the recorder's default file size
constexpr size_t kBlockWords = 8192;      // particles straddle the block boundaries

struct Flight {
  std::string folder;
  std::vector<std::string> paths;
  uint64_t bytes = 0;
  uint64_t particles = 0;
};

Flight g_Flight;

// Appends one 21-word particle with the given clock; the CRC word makes it intact.
void AppendParticle(std::vector<uint32_t>& out, uint64_t clock, uint32_t n) {
  uint32_t w[21];
  for (uint32_t i = 0; i < 20; ++i) w[i] = (i << 24) | ((n * 2654435761u + i * 40503u) & 0xFFFFFF);
  w[4] = (4u << 24) | static_cast<uint32_t>(clock & 0xFFFFF);
  w[9] = (9u << 24) | static_cast<uint32_t>((clock >> 20) & 0xFFFFF);
  w[19] = (19u << 24) | (n % 16) | (1u << 12);  // channel, firmware byte 1
  uint32_t reg = KRD_CRC24_INIT;
  for (int i = 0; i < 20; ++i) reg = KrdCrc24Word(reg, w[i]);
  reg = KrdCrc24Word(reg, 0);
  w[20] = (20u << 24) | reg;
  out.insert(out.end(), w, w + 21);
}

void WriteFlight(uint64_t megabytes) {
  const char* tmp = std::getenv("TMPDIR");
  g_Flight.folder =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/kav-bench-" + std::to_string(getpid());
  fs::create_directories(g_Flight.folder);
  const uint64_t target = megabytes << 20;
  uint64_t clock = 0x100000;
  uint32_t n = 0;
  std::vector<uint32_t> words;
  for (int file = 1; g_Flight.bytes < target; ++file) {
    kavtest::KrdFileWriter w;
    kavtest::KrdFileWriter::HeaderFields h;
    h.fileNumber = static_cast<uint32_t>(file);
    w.Header(h).Event(EVENT_AIRSPEED, kT0, {120}).LaserCal().Event(EVENT_SAVING_ON, kT0);
    const size_t fileTarget =
        static_cast<size_t>(std::min<uint64_t>(kFileBytes, target - g_Flight.bytes));
    while (w.Offset() + 16 + 4 * kBlockWords + 300 < fileTarget || w.Offset() < 400) {
      while (words.size() < kBlockWords) {
        AppendParticle(words, clock, n++);
        clock += 1000;  // 20 kHz of particles
      }
      w.DataBlock({words.begin(), words.begin() + kBlockWords}, kT0 + clock / 2);
      words.erase(words.begin(), words.begin() + kBlockWords);
    }
    kavtest::KrdFileWriter::FooterFields f;
    f.lastFile = g_Flight.bytes + w.Offset() + 284 >= target ? 1 : 0;
    f.firmware = 1;
    w.Footer(f);
    g_Flight.bytes += w.Offset();
    g_Flight.paths.push_back(g_Flight.folder + "/" + KrdFileName("BENCH", file));
    w.Save(g_Flight.paths.back());
  }
  // Particles whose last words did not make it into a block are not in the flight.
  g_Flight.particles = n - static_cast<uint32_t>((words.size() + 20) / 21);
}

void BM_ReadParticle(benchmark::State& state) {
  CKRDRead reader;
  if (!reader.OpenFlight((g_Flight.folder + "/BENCH").c_str(), TRUE)) {
    state.SkipWithError("the flight does not open");
    return;
  }
  PARTICLE p;
  uint64_t count = 0;
  for (auto _ : state) {
    reader.GoTo(GOTO_FIRST);
    count = 0;
    while (reader.ReadParticle(&p)) ++count;
    benchmark::DoNotOptimize(p);
  }
  if (count != g_Flight.particles) state.SkipWithError("particle count differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_Flight.bytes));
  state.counters["particles"] = static_cast<double>(count);
  state.counters["particles_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainRead(benchmark::State& state) {
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    uint64_t total = 0;
    for (const auto& path : g_Flight.paths) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      if (fd < 0) {
        state.SkipWithError("cannot open");
        return;
      }
      ssize_t r;
      while ((r = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<uint64_t>(r);
      ::close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_Flight.bytes));
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t megabytes = 1024;
  if (const char* env = std::getenv("KAV_BENCH_FLIGHT_MB"))
    megabytes = std::strtoull(env, nullptr, 10);
  // The smoke run of CI: a flight of a few megabytes.
  if (const char* small = std::getenv("KAV_BENCH_SMALL"); small && *small == '1') megabytes = 4;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--flight_mb=", 12) == 0) {
      megabytes = std::strtoull(argv[i] + 12, nullptr, 10);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (megabytes == 0) megabytes = 1;
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  WriteFlight(megabytes);
  benchmark::AddCustomContext("flight_mb", std::to_string(g_Flight.bytes >> 20));
  benchmark::AddCustomContext("flight_files", std::to_string(g_Flight.paths.size()));
  benchmark::RegisterBenchmark("PlainRead", BM_PlainRead)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ReadParticle", BM_ReadParticle)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(g_Flight.folder, ec);
  return 0;
}
