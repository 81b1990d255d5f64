// Recording a flight from the simulated board at rising particle rates.
//
// Record/<rate>: the probe sends <rate> particles per second (21 words each); the engine of the
// program runs with the default initialisation block (status every 250 ms, so that the clock is
// latched soon) and hands every raw block to the recorder, which writes the flight with saving
// on, rotating at the default 20 MB as the desktop program does. Reported per rate:
//   produced     particles the board delivered from the first recorded block to the stop, and
//                those the probe's FIFO lost over the run
//   recorded     complete particles in the flight's files, read back from the files
//   held         1 when the two are equal (nothing lost), else 0
//   fifo_lost    of the produced, those the probe's FIFO lost (the board was not read in time)
//   blocks_in_order  1 when every block from the first recorded one is in the files, in order
//   bytes_per_s  bytes written to the flight's files per second of recording
//   cpu_s_per_s  CPU seconds of the whole process per second (engine, recorder, and the
//                board's simulation with its own threads)
//   recorder_cpu_s_per_s  CPU seconds per second spent in the recorder's raw-block writes
// Rates rise to the FIFO's limit (8192 words emptied every 2 ms, about 195000 per second).
//
// KAV_BENCH_SMALL=1 runs one short case, the smoke run of CI:
//   bench_recorder                  (about 3 s of recording per rate)
//   bench_recorder --record_s=10    (longer runs)
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchEngine.h"
#include "BenchFlight.h"
#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "board/SimControl.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWordsPerParticle = 21;  // instrument type 1, firmware 0
double g_RecordSeconds = 3.0;
std::string g_Folder;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
uint64_t ParticleStarts(const DWORD* words, size_t n) {
  uint64_t starts = 0;
  for (size_t i = 0; i < n; ++i) starts += ((words[i] >> 24) & 63) == 0;
  return starts;
}

// The program's engine, noting of each block what identifies it and the particles it starts,
// and timing the recorder's write.
class BenchEngine : public CKAV2W {
 public:
  struct Block {
    size_t words;
    DWORD first;
    uint64_t particles;
  };
  ~BenchEngine() override {
    EndCommsThread();
    M6xClose(0);
  }
  int OnRawBlock() override {
    const int n = m_nRawBlockWords.Get();
    const DWORD* raw = GetRawBuffer();
    const size_t words = n > 0 ? static_cast<size_t>(n) : 0;
    {
      std::lock_guard lock(m_Lock);
      m_Blocks.push_back({words, words ? raw[0] : 0, ParticleStarts(raw, words)});
    }
    const double before = ThreadCpuSeconds();
    const int result = CKAV2W::OnRawBlock();
    m_WriteCpu = m_WriteCpu.load() + (ThreadCpuSeconds() - before);
    return result;
  }
  std::vector<Block> Blocks() {
    std::lock_guard lock(m_Lock);
    return m_Blocks;
  }
  std::atomic<double> m_WriteCpu{0.0};

 private:
  std::mutex m_Lock;
  std::vector<Block> m_Blocks;
};

// The data blocks of a flight's files, in order, and the complete particles their words hold.
struct ReadBack {
  std::vector<BenchEngine::Block> blocks;
  uint64_t complete = 0;
  uint64_t bytes = 0;
  bool whole = true;
};

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t w;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}

ReadBack ReadFlight(const std::string& base) {
  ReadBack r;
  int next = -1;  // the particle word index expected next
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "-%03d.krd", n);
    std::ifstream in(g_Folder + "flights/" + base + name, std::ios::binary);
    if (!in) break;
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    r.bytes += b.size();
    size_t at = 0;
    while (at + 4 <= b.size()) {
      const uint32_t flag = Le32(b, at);
      size_t length = 0;
      if (flag == 0xFF000000u) {
        length = 40 + ((Le32(b, at + 36) + 3u) & ~3u);
      } else if (flag == 0xFF000001u) {
        const uint32_t words = Le32(b, at + 12);
        length = 16 + 4 * static_cast<size_t>(words);
        if (at + length > b.size()) break;
        const DWORD* w = reinterpret_cast<const DWORD*>(b.data() + at + 16);
        r.blocks.push_back({words, words ? w[0] : 0, ParticleStarts(w, words)});
        for (uint32_t i = 0; i < words; ++i) {
          const uint32_t index = (w[i] >> 24) & 63;
          if (index == 0) {
            next = 1;
          } else if (next > 0 && index == static_cast<uint32_t>(next)) {
            if (++next == kWordsPerParticle) {
              ++r.complete;
              next = -1;
            }
          } else {
            next = -1;
          }
        }
      } else if (flag == 0xFF000002u) {
        length = 28;
      } else if (flag == 0xFFFFFFFFu) {
        length = 284;
      } else if (flag == 0xFF000018u) {
        length = 24;
      } else if (flag == 0xFF00001Au || flag == 0xFF00001Bu) {
        length = 20;
      } else if (flag >= 0xFF000014u && flag <= 0xFF00001Cu && flag != 0xFF000019u) {
        length = 16;
      } else if (flag >= 0xFF000010u && flag <= 0xFF000019u && flag != 0xFF000012u) {
        length = 12;
      } else {
        r.whole = false;
        break;
      }
      at += length;
    }
    if (at != b.size()) r.whole = false;
  }
  return r;
}

void BM_Record(benchmark::State& state) {
  const long rate = static_cast<long>(state.range(0));
  for (auto _ : state) {
    BenchEngine engine;
    CRawData rec(&engine);
    engine.SetRecorder(&rec);
    engine.m_InitBlock.StatusData = 250;
    rec.SetDataDrive("C:");
    rec.SetDataFolder("\\flights\\");
    const std::string base = "R" + std::to_string(rate);
    rec.SetBaseName(base.c_str());
    rec.SetFlightName(base.c_str());
    if (!kavbench::RunAtRate(state, engine, g_Folder, rate)) return;
    const int started = rec.StartCapture();
    if (started != RAWDATA_STARTED) {
      state.SkipWithError(("StartCapture gave " + std::to_string(started)).c_str());
      return;
    }
    rec.SetDataSaving(TRUE);
    const double cpu0 = kavbench::ProcessCpuSeconds();
    const double write0 = engine.m_WriteCpu.load();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(g_RecordSeconds);
    // The desktop program's size test, every few milliseconds here.
    while (std::chrono::steady_clock::now() < end) {
      if (rec.GetFileSize() > static_cast<DWORD>(rec.MaxFileSize(0)) * 1048576u) rec.NewFile();
      std::this_thread::sleep_for(5ms);
    }
    const bool failed = engine.m_bCommsError.Get() != 0;
    engine.Stop();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = (kavbench::ProcessCpuSeconds() - cpu0) / seconds;
    const double writeCpu = (engine.m_WriteCpu.load() - write0) / seconds;
    rec.SetDataSaving(FALSE);
    rec.StopCapture();
    if (failed) {
      kavbench::SkipForCommsError(state, engine);
      return;
    }
    const m62sim::Stats stats = m62sim::GetStats();

    const ReadBack back = ReadFlight(base);
    const std::vector<BenchEngine::Block> handed = engine.Blocks();
    // The blocks handed on from the first recorded one: all must be in the files, in order.
    size_t first = 0;
    while (first < handed.size() && !back.blocks.empty() &&
           !(handed[first].words == back.blocks[0].words &&
             handed[first].first == back.blocks[0].first))
      ++first;
    uint64_t produced = stats.particlesLost;
    bool inOrder = back.whole && handed.size() - first == back.blocks.size();
    for (size_t i = first; i < handed.size(); ++i) {
      produced += handed[i].particles;
      const size_t k = i - first;
      if (k >= back.blocks.size() || back.blocks[k].words != handed[i].words ||
          back.blocks[k].first != handed[i].first)
        inOrder = false;
    }
    state.SetIterationTime(seconds);
    state.counters["produced"] = static_cast<double>(produced);
    state.counters["recorded"] = static_cast<double>(back.complete);
    state.counters["held"] = inOrder && produced == back.complete ? 1 : 0;
    state.counters["fifo_lost"] = static_cast<double>(stats.particlesLost);
    state.counters["blocks_in_order"] = inOrder ? 1 : 0;
    state.counters["bytes_per_s"] = static_cast<double>(back.bytes) / seconds;
    state.counters["cpu_s_per_s"] = cpu;
    state.counters["recorder_cpu_s_per_s"] = writeCpu;
    std::error_code ignored;
    fs::remove_all(g_Folder + "flights", ignored);
    fs::create_directories(g_Folder + "flights");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool small = kavbench::SmallRun();
  g_RecordSeconds = kavbench::InitializeAcquisition(argc, argv, "--record_s=", 0.3);
  const kavbench::ScratchFolder folder(kavbench::AcquisitionFolder("kav_bench_recorder_"));
  g_Folder = folder.Path();
  fs::create_directories(g_Folder + "flights");
  // Drive C: of the recorder is the benchmark's own folder.
  setenv("KAV2_DRIVE_C", g_Folder.c_str(), 1);

  kavbench::AtRates(benchmark::RegisterBenchmark("Record", BM_Record),
                    small ? std::vector<long>{10000}
                          : std::vector<long>{1000, 10000, 50000, 100000, 150000, 180000, 195000});

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
