#pragma once
// The probe as the DSP program sees it: particles arriving at a seeded random rate, a forced
// digitisation every `Force` ms, each stamped with the probe's 40-bit clock of 20 MHz that
// follows real time. Times are nanoseconds on the program's own steady clock.
#include <array>
#include <cstdint>
#include <random>

#include "board/Scenario.h"

namespace m62sim {

inline constexpr int kMaxParticleWords = 21;
inline constexpr uint64_t kClockMask = (uint64_t{1} << 40) - 1;

// One particle as the probe digitised it, before it enters the FIFO.
struct ProbeArrival {
  int64_t atNs = 0;
  bool forced = false;
  uint64_t serial = 0;  // 1 for the first particle of the run
  int mux = 0;
  std::array<int, 28> det{};
  int tof = 0;        // in 50 ns steps, 9 bits
  int sensorRaw = 0;  // 12-bit signed reading of channel `mux`
  int depRaw = 0;     // 12-bit signed DEP temperature reading
  int keptWords = 0;  // words the probe sends; fewer than the format's for a cut-short particle
  bool badCrc = false;
};

// The words of one particle.
struct ParticleWords {
  std::array<uint32_t, kMaxParticleWords> word{};
  int count = 0;
};

class ProbeSimulator {
 public:
  explicit ProbeSimulator(const Scenario& scenario);

  int WordsPerParticle() const { return wordsPerParticle_; }
  // The probe starts at `nowNs`; forced digitisations every `forceMs` (0: none).
  void Start(int64_t nowNs, int forceMs);
  // The next particle due at or before `untilNs`; false when none is.
  bool Next(int64_t untilNs, ProbeArrival& out);
  // The probe stops answering or answers again: no particles arrive while it does not.
  void SetResponding(bool responding, int64_t nowNs);
  bool Responding() const { return responding_; }
  // The probe's power came back: its clock restarts from 0 at `nowNs`.
  void RestartClock(int64_t nowNs);
  uint64_t ClockAt(int64_t ns) const;
  // The words of a particle, with the count of particles lost before it.
  ParticleWords Build(const ProbeArrival& a, uint32_t missing) const;

 private:
  void DrawNextRandom(int64_t fromNs);
  void Fill(ProbeArrival& a, bool forced);
  uint32_t Draw() { return rng_(); }
  double Uniform() { return (static_cast<double>(rng_()) + 0.5) / 4294967296.0; }

  Scenario scenario_;
  int wordsPerParticle_;
  int numDetectors_;
  std::mt19937 rng_;
  bool responding_ = true;
  int64_t startNs_ = 0;
  int64_t forceNs_ = 0;
  int64_t nextRandomNs_ = 0;
  int64_t nextForcedNs_ = 0;
  uint64_t serial_ = 0;
  int64_t clockOriginNs_ = 0;
  uint64_t clockBaseTicks_ = 0;
};

}  // namespace m62sim
