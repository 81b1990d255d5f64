#include "board/ProbeSimulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "board/Crc24.h"

namespace m62sim {
namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// The probe has been running for a minute when the program starts, so the high half of its
// clock is never 0 at the acquisition start.
constexpr uint64_t kClockAtStart = 60ull * 20000000ull;

// Scattered light falls off like a bell around the brightest element of the ring.
struct BellTable {
  float v[5][28];
  BellTable() {
    for (int w = 0; w < 5; ++w) {
      const double width = 2.0 + w;
      for (int d = 0; d < 28; ++d)
        v[w][d] = static_cast<float>(std::exp(-(d * d) / (2 * width * width)));
    }
  }
};
const BellTable& Bell() {
  static const BellTable t;
  return t;
}

uint32_t Pack(int high, int low) {
  return ((static_cast<uint32_t>(high) & 0xFFFu) << 12) | (static_cast<uint32_t>(low) & 0xFFFu);
}

uint32_t Indexed(int index, uint32_t content) {
  return (static_cast<uint32_t>(index) << 24) | (content & 0xFFFFFFu);
}

}  // namespace

ProbeSimulator::ProbeSimulator(const Scenario& scenario)
    : scenario_(scenario),
      wordsPerParticle_(scenario.instrumentType == 0 && scenario.firmware == 0 ? 20 : 21),
      numDetectors_(scenario.instrumentType == 0 ? 27 : 28),
      rng_(scenario.seed) {}

void ProbeSimulator::Start(int64_t nowNs, int forceMs) {
  startNs_ = nowNs;
  clockOriginNs_ = nowNs;
  clockBaseTicks_ = kClockAtStart;
  forceNs_ = forceMs > 0 ? int64_t{forceMs} * 1000000 : 0;
  nextForcedNs_ = forceNs_ > 0 ? nowNs + forceNs_ : kNever;
  DrawNextRandom(nowNs);
}

void ProbeSimulator::DrawNextRandom(int64_t fromNs) {
  if (scenario_.rate <= 0) {
    nextRandomNs_ = kNever;
    return;
  }
  const double seconds = -std::log(Uniform()) / scenario_.rate;
  nextRandomNs_ = fromNs + std::max<int64_t>(1, static_cast<int64_t>(seconds * 1e9));
}

bool ProbeSimulator::Next(int64_t untilNs, ProbeArrival& out) {
  if (!responding_) return false;
  const int64_t t = std::min(nextRandomNs_, nextForcedNs_);
  if (t == kNever || t > untilNs) return false;
  out = ProbeArrival{};
  out.atNs = t;
  if (nextForcedNs_ <= nextRandomNs_) {
    nextForcedNs_ += forceNs_;
    Fill(out, true);
  } else {
    DrawNextRandom(nextRandomNs_);
    Fill(out, false);
  }
  return true;
}

void ProbeSimulator::Fill(ProbeArrival& a, bool forced) {
  a.forced = forced;
  a.serial = ++serial_;
  a.mux = static_cast<int>((a.serial - 1) % 16);
  // A fixed number of draws per particle keeps the sequence the same for a seed, whatever
  // happens to the particles later.
  const uint32_t shape = Draw();
  uint32_t noise = Draw() | 1u;
  const uint32_t extra = Draw();
  const int full = scenario_.instrumentType == 0 ? 4096 : 2048;
  const int centre = static_cast<int>(shape % 24) + 2;
  const int width = static_cast<int>((shape >> 8) % 5);
  const int amplitude =
      forced ? 0 : 60 + static_cast<int>((shape >> 12) % static_cast<uint32_t>(full - 200));
  for (int i = 0; i < 28; ++i) {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    int v = 0;
    if (i < numDetectors_) {
      v = static_cast<int>(amplitude * Bell().v[width][std::abs(i - centre)]) +
          static_cast<int>(noise % 16);
      v = std::clamp(v, 0, full - 1);
      if (scenario_.instrumentType == 0)
        v -= 2048;  // raw values of type 0 are offset by half scale
    }
    a.det[i] = v;
  }
  a.tof = 1 + static_cast<int>(extra % 400);
  const int jitter = static_cast<int>((extra >> 9) % 7) - 3;
  const bool type0 = scenario_.instrumentType == 0;
  switch (a.mux) {
    case 10:
      a.sensorRaw = (type0 ? 1019 : -859) + jitter;
      break;  // about 25 degrees
    case 8:
      a.sensorRaw = -937 + jitter;
      break;  // about 45 mW at 25 degrees
    case 9:
      a.sensorRaw = type0 ? 2000 + jitter : 0;
      break;
    case 7:
      a.sensorRaw = type0 ? 815 + jitter : 0;
      break;
    case 5:
      a.sensorRaw = 0;
      break;
    default:
      a.sensorRaw = (type0 ? 815 : -687) + jitter;
      break;  // about 20 degrees
  }
  a.depRaw = (type0 ? 1222 : -1030) + jitter;
  a.keptWords = wordsPerParticle_;
  if (scenario_.truncateEvery != 0 && a.serial % scenario_.truncateEvery == 0) {
    a.keptWords =
        2 + static_cast<int>((extra >> 16) % static_cast<uint32_t>(wordsPerParticle_ - 2));
  }
  a.badCrc = wordsPerParticle_ == 21 && scenario_.crcErrorEvery != 0 &&
             a.serial % scenario_.crcErrorEvery == 0 && a.keptWords == wordsPerParticle_;
}

void ProbeSimulator::SetResponding(bool responding, int64_t nowNs) {
  if (responding && !responding_) {
    // The probe picks up where it is now; nothing arrives for the silent time.
    if (forceNs_ > 0) {
      const int64_t periods = (nowNs - startNs_) / forceNs_ + 1;
      nextForcedNs_ = startNs_ + periods * forceNs_;
    }
    DrawNextRandom(nowNs);
  }
  responding_ = responding;
}

void ProbeSimulator::RestartClock(int64_t nowNs) {
  clockOriginNs_ = nowNs;
  clockBaseTicks_ = 0;
}

uint64_t ProbeSimulator::ClockAt(int64_t ns) const {
  const int64_t since = std::max<int64_t>(0, ns - clockOriginNs_);
  return (clockBaseTicks_ + static_cast<uint64_t>(since) / 50) & kClockMask;
}

ParticleWords ProbeSimulator::Build(const ProbeArrival& a, uint32_t missing) const {
  ParticleWords p;
  auto& w = p.word;
  const uint64_t clock = ClockAt(a.atNs);
  for (int k = 0; k < 4; ++k) w[k] = Pack(a.det[2 * k], a.det[2 * k + 1]);
  w[4] = static_cast<uint32_t>(clock & 0xFFFFFu);
  for (int k = 0; k < 4; ++k) w[5 + k] = Pack(a.det[8 + 2 * k], a.det[9 + 2 * k]);
  w[9] = static_cast<uint32_t>((clock >> 20) & 0xFFFFFu);
  for (int k = 0; k < 4; ++k) w[10 + k] = Pack(a.det[16 + 2 * k], a.det[17 + 2 * k]);
  w[14] = ((static_cast<uint32_t>(a.tof) & 0x1FFu) << 10) | std::min<uint32_t>(missing, 0x3FFu);
  w[15] = Pack(a.det[24], 0);
  w[16] = Pack(a.det[25], 0);
  w[17] = Pack(a.det[26], a.sensorRaw);
  w[18] = Pack(a.det[27], a.depRaw);
  // Formats with a CRC word mark it in the CRC flags, so that every particle is checked.
  const bool hasCrc = wordsPerParticle_ == 21;
  const uint32_t firmwareByte =
      scenario_.instrumentType == 0 ? static_cast<uint32_t>(scenario_.firmware) : 0u;
  const uint32_t crcFlags = hasCrc ? 0x8u : 0u;
  w[19] = static_cast<uint32_t>(a.mux) | (a.forced ? 0x10u : 0u) | (firmwareByte << 12) |
          (crcFlags << 20);
  if (hasCrc) {
    // The CRC word is the register after the particle's words and one zero word, so that the
    // register over all 21 words comes to 0.
    uint32_t reg = kavdsp::kCrc24Init;
    for (int k = 0; k < 20; ++k) reg = kavdsp::Crc24Word(reg, w[k]);
    reg = kavdsp::Crc24Word(reg, 0);
    if (a.badCrc) reg ^= 0x000A5Au;
    w[20] = reg;
  }
  for (int k = 0; k < wordsPerParticle_; ++k) w[k] = Indexed(k, w[k]);
  p.count = a.keptWords;
  return p;
}

}  // namespace m62sim
