// Opening a large flight and positioning in it by time. The flight (500 files of 20 MB by
// default, blocks of 15 000 words, 10 GB in all) is written as sparse files: each block holds
// real particles only at its start and its end, and the words between are a hole, so the
// flight takes little disk. The files are read from a warm page cache (they were just written,
// and a first open runs before the timing). Opening must cost one small read per block header,
// never a read of a block's words; the per-block cost is reported as seconds_per_block.
//   bench_open                                   the full flight
//   bench_open --files=20 --file_mb=20           a smaller one
//   KAV_BENCH_SMALL=1 bench_open                 the smoke run of CI (4 files of 2 MB)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchFlight.h"
#include "flightdata/KRDFormat.h"
#include "flightdata/KRDRead.h"
#include "flightdata/KrdFixture.h"

namespace {

constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;
constexpr uint32_t kBlockWords = 15000;
constexpr uint64_t kTicksPerMs = 20000;                      // instrument clock ticks
constexpr uint64_t kBlockSpanMs = 100;                       // one block every 100 ms of flight
constexpr uint64_t kKav2Start = (0x678ULL << 20) + 0x12345;  // the fixture footer's

struct Flight {
  std::string path;  // folder and flight name
  int files = 0;
  uint64_t blocks = 0;
  uint64_t bytes = 0;
};

Flight g_Flight;

// The 21 words of a type-1 particle with the given clock.
void AppendParticle(std::vector<uint32_t>& out, uint64_t clock, uint32_t n) {
  kavtest::FixtureParticle p = kavtest::SampleParticle(clock, static_cast<int>(n % 1000));
  p.firmwareByte = 0;
  const auto w = kavtest::ParticleWords(p, 21);
  out.insert(out.end(), w.begin(), w.end());
}

void Append(std::string& bytes, const std::vector<uint32_t>& words) {
  const size_t at = bytes.size();
  bytes.resize(at + 4 * words.size());
  std::memcpy(bytes.data() + at, words.data(), 4 * words.size());
}

void PutAt(int fd, int64_t offset, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (w <= 0) {
      std::perror("pwrite");
      std::exit(1);
    }
    done += static_cast<size_t>(w);
  }
}

void WriteFlight(const std::string& folder, int files, uint64_t fileBytes) {
  g_Flight.path = folder + "BENCH";
  g_Flight.files = files;
  const uint64_t blockBytes = 16 + 4ULL * kBlockWords;
  uint64_t block = 0;
  uint32_t n = 0;
  for (int file = 1; file <= files; ++file) {
    kavtest::KrdFileWriter start;
    kavtest::KrdFileWriter::HeaderFields h;
    h.fileNumber = static_cast<uint32_t>(file);
    start.Header(h).Event(EVENT_AIRSPEED, kT0, {120}).LaserCal().Event(EVENT_SAVING_ON, kT0);
    const uint64_t perFile =
        fileBytes > start.Offset() + 400 ? (fileBytes - start.Offset() - 400) / blockBytes : 1;
    const std::string name = folder + KrdFileName("BENCH", static_cast<int32_t>(file));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      std::perror("open");
      std::exit(1);
    }
    // Between two blocks lie the tail particles of one and the head of the next: one write.
    std::string pending = start.Bytes();
    int64_t pendingAt = 0;
    int64_t offset = static_cast<int64_t>(start.Offset());
    for (uint64_t b = 0; b < perFile; ++b, ++block) {
      const uint64_t clock = kKav2Start + (1000 + block * kBlockSpanMs) * kTicksPerMs;
      std::vector<uint32_t> head = {FLAG_DATABLOCK, static_cast<uint32_t>(kT0 & 0xFFFFFFFF),
                                    static_cast<uint32_t>(kT0 >> 32), kBlockWords};
      AppendParticle(head, clock, n++);
      AppendParticle(head, clock + kTicksPerMs, n++);
      Append(pending, head);
      const int64_t tailAt = offset + static_cast<int64_t>(blockBytes) - 2 * 21 * 4;
      PutAt(fd, pendingAt, pending);
      std::vector<uint32_t> tail;
      AppendParticle(tail, clock + (kBlockSpanMs - 2) * kTicksPerMs, n++);
      AppendParticle(tail, clock + (kBlockSpanMs - 1) * kTicksPerMs, n++);
      pending.clear();
      pendingAt = tailAt;
      Append(pending, tail);
      offset += static_cast<int64_t>(blockBytes);
      if (block % 50 == 49) {
        // A gain change now and then, for the gain list.
        const std::vector<uint32_t> gain = {EVENT_GAIN, static_cast<uint32_t>(kT0 & 0xFFFFFFFF),
                                            static_cast<uint32_t>(kT0 >> 32),
                                            static_cast<uint32_t>(100 + block % 100)};
        Append(pending, gain);
        offset += 16;
      }
    }
    kavtest::KrdFileWriter::FooterFields f;
    f.lastFile = file == files ? 1 : 0;
    f.instrumentType = 1;
    f.firmware = 0;
    f.gains.fill(1.0f);
    f.closeTime = kT0 + (3 + block * kBlockSpanMs / 1000) * 10000000ULL;
    kavtest::KrdFileWriter end;
    end.Footer(f).Event(EVENT_SAVING_OFF, f.closeTime);
    pending += end.Bytes();
    PutAt(fd, pendingAt, pending);
    g_Flight.bytes += static_cast<uint64_t>(pendingAt) + pending.size();
    ::close(fd);
  }
  g_Flight.blocks = block;
}

void BM_OpenFlight(benchmark::State& state) {
  for (auto _ : state) {
    CKRDRead reader;
    if (!reader.OpenFlight(g_Flight.path.c_str(), TRUE)) {
      state.SkipWithError("the flight does not open");
      return;
    }
    benchmark::DoNotOptimize(reader.GetSeries().stDataEnd);
  }
  state.counters["blocks"] = static_cast<double>(g_Flight.blocks);
  state.counters["seconds_per_block"] = benchmark::Counter(
      static_cast<double>(g_Flight.blocks),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GoToTime(benchmark::State& state) {
  CKRDRead reader;
  if (!reader.OpenFlight(g_Flight.path.c_str(), TRUE)) {
    state.SkipWithError("the flight does not open");
    return;
  }
  const KRDSERIES& s = reader.GetSeries();
  std::mt19937_64 random(12345);
  std::uniform_int_distribution<uint64_t> between(s.stDataStart, s.stDataEnd);
  std::vector<KRDTIME> times(100);
  for (KRDTIME& t : times) t = between(random);
  PARTICLE p;
  for (auto _ : state) {
    for (const KRDTIME t : times) {
      if (!reader.GoTo(t) || !reader.ReadParticle(&p)) {
        state.SkipWithError(reader.GetException().GetMessage().c_str());
        return;
      }
      // Never a particle before the time asked for (a particle cut short has no time).
      if (p.Complete && p.Time < t) {
        state.SkipWithError("landed before the time");
        return;
      }
      benchmark::DoNotOptimize(p);
    }
  }
  state.counters["goto_per_s"] = benchmark::Counter(static_cast<double>(times.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  int files = 500;
  uint64_t fileMb = 20;
  if (kavbench::SmallRun()) {
    files = 4;
    fileMb = 2;
  }
  kavbench::Initialize(
      argc, argv,
      {{"--files=", [&](const char* v) { files = std::atoi(v); }},
       {"--file_mb=", [&](const char* v) { fileMb = std::strtoull(v, nullptr, 10); }}});
  if (files < 1) files = 1;
  if (files > KRD_MAX_FILES) files = KRD_MAX_FILES;
  if (fileMb == 0) fileMb = 1;
  const kavbench::ScratchFolder folder(kavbench::TmpDirFolder("kav-bench-open-"));
  WriteFlight(folder.Path(), files, fileMb << 20);
  {
    CKRDRead warm;  // the page cache holds what an open reads
    warm.OpenFlight(g_Flight.path.c_str(), TRUE);
  }
  benchmark::AddCustomContext("flight_mb", std::to_string(g_Flight.bytes >> 20));
  benchmark::AddCustomContext("flight_files", std::to_string(g_Flight.files));
  benchmark::AddCustomContext("flight_blocks", std::to_string(g_Flight.blocks));
  benchmark::RegisterBenchmark("OpenFlight", BM_OpenFlight)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("GoToTime/100", BM_GoToTime)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
