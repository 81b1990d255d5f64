#pragma once
// What the flight-data benchmarks share: their command line, their scratch folder and the
// synthetic flight they write into it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CKPD;

namespace kavbench {

// True on the smoke run of CI (KAV_BENCH_SMALL=1).
bool SmallRun();

// One flag of the benchmark's own, "--name=": the value's text goes to the setter, the last one
// given winning.
struct Flag {
  const char* prefix;
  std::function<void(const char*)> set;
};

// Takes the benchmark's own flags out of the command line and hands the rest to
// benchmark::Initialize.
void Initialize(int argc, char** argv, const std::vector<Flag>& flags);

// The flight's size in MB: 1024, or KAV_BENCH_FLIGHT_MB, 4 on the smoke run, and --flight_mb=N
// above all; never 0. Initialises the benchmark library as Initialize does.
uint64_t InitializeWithFlightMb(int argc, char** argv);

// A folder of the process's own under TMPDIR (or /tmp): "<TMPDIR>/<prefix><pid>/".
std::string TmpDirFolder(const std::string& prefix);

// A benchmark's scratch folder, made at once and removed with all it holds when the object goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string path);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return m_Path; }  // ends in '/'

 private:
  std::string m_Path;
};

// Appends one 21-word particle with the given clock and values that vary from particle to
// particle (detectors over their whole range, every multiplexer channel in turn, firmware byte
// 1, not forced); the CRC word makes it intact.
void AppendParticle(std::vector<uint32_t>& out, uint64_t clock, uint32_t n);

// How a synthetic flight is laid out.
struct FlightShape {
  size_t fileBytes = 20u << 20;    // the recorder's default file size
  size_t blockWords = 8192;        // particles straddle the block boundaries
  uint64_t firstClock = 0x100000;  // the instrument clock of the first particle
  uint64_t ticksPerParticle = 1000;
  bool airspeedEvent = true;  // an airspeed event after the header
  bool nameInHeader = true;   // the flight's name in the header, else the fixture's own
  int gainEveryFiles = 0;     // a gain event in every n-th file (0: none)
  // The footer's close time from the clock after the file's last particle; empty: the fixture's.
  std::function<uint64_t(uint64_t clock)> closeTime;
};

struct Flight {
  std::string path;                // folder and flight name
  std::vector<std::string> files;  // the files, in order
  uint64_t bytes = 0;
  uint64_t particles = 0;  // those in blocks written
  uint64_t blocks = 0;
};

// Writes the flight "BENCH" of about the given size into the folder (ending in '/').
Flight WriteFlight(const std::string& folder, uint64_t megabytes, const FlightShape& shape);

// Opens the flight for processing; false (and the state told) when it fails or has data errors.
bool OpenFlight(CKPD& kpd, const std::string& path, benchmark::State& state);

}  // namespace kavbench
