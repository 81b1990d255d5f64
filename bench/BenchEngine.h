#pragma once
// What the benchmarks of the engine against the simulated board share: their command line, the
// scenario each rate runs, the start and the end of an acquisition, and the rates they register.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

class CKAV2;

namespace kavbench {

// Seconds of acquisition per case: 3, or the flag's value ("--acquire_s="), or smallSeconds on
// the smoke run (KAV_BENCH_SMALL=1). Initialises the benchmark library without the flag, and
// takes the pause before the board is closed out of what is measured.
double InitializeAcquisition(int argc, char** argv, const char* flag, double smallSeconds);

// The process's own folder under the system's temporary folder, ending in '/'.
std::string AcquisitionFolder(const std::string& prefix);

// CPU seconds of the whole process so far.
double ProcessCpuSeconds();

// Writes the scenario of the simulated board sending `rate` particles per second (21 words
// each) into the folder and runs the engine on it; false (and the state told) when it fails.
bool RunAtRate(benchmark::State& state, CKAV2& engine, const std::string& folder, long rate);

// Tells the state of the engine's communications error.
void SkipForCommsError(benchmark::State& state, CKAV2& engine);

// One acquisition per case, timed by the case itself, in milliseconds.
benchmark::internal::Benchmark* AcquireOnce(benchmark::internal::Benchmark* b);

// A case per rate, each acquired once.
benchmark::internal::Benchmark* AtRates(benchmark::internal::Benchmark* b,
                                        const std::vector<long>& rates);

}  // namespace kavbench
