/*
 * Turns a recorded flight back into particles that tests can compare. ReadFlight loads and parses
 * the numbered files, RecordedBlocks pulls their data blocks out in file order, and
 * CompleteParticles decodes the words once the caller has joined the blocks. Joining first
 * matters, since a particle split between two blocks would otherwise be lost.
 */
#include "acquisition/RecordingSupport.h"

#include <cstdio>
#include <filesystem>

#include "common/TestSupport.h"

namespace rectest {
namespace {

// The left shift drops the index byte and puts bit 23 in the sign position, so the right shift
// sign-extends: 0x00FFF000 gives -1.
int High12(uint32_t w) { return static_cast<int32_t>(w << 8) >> 20; }
int Low12(uint32_t w) { return static_cast<int32_t>(w << 20) >> 20; }
uint32_t IndexOf(uint32_t w) { return (w >> 24) & 63; }

Particle Decode(const uint32_t (&w)[21]) {
  Particle p;
  auto pair = [&](int word, int first) {
    p.det[first] = High12(w[word]);
    p.det[first + 1] = Low12(w[word]);
  };
  pair(0, 0);
  pair(1, 2);
  pair(2, 4);
  pair(3, 6);
  pair(5, 8);
  pair(6, 10);
  pair(7, 12);
  pair(8, 14);
  pair(10, 16);
  pair(11, 18);
  pair(12, 20);
  pair(13, 22);
  p.det[24] = High12(w[15]);
  p.det[25] = High12(w[16]);
  p.det[26] = High12(w[17]);
  p.det[27] = High12(w[18]);
  // Words 4 and 9, passed over by the pairs above, hold the low and high 20 bits of a 40-bit
  // clock.
  p.clock = (static_cast<uint64_t>(w[9] & 0xFFFFF) << 20) | (w[4] & 0xFFFFF);
  p.forced = ((w[19] >> 4) & 1) != 0;
  return p;
}

}  // namespace

std::vector<Particle> CompleteParticles(const std::vector<uint32_t>& words) {
  std::vector<Particle> out;
  uint32_t run[21];
  int next = -1;  // the index expected next; -1 outside a particle
  for (uint32_t w : words) {
    const uint32_t i = IndexOf(w);
    if (i == 0) {
      next = 0;
    } else if (next < 0 || i != static_cast<uint32_t>(next)) {
      // After indices 0, 1, 3 the partial run is dropped, and words are skipped until the next
      // index 0.
      next = -1;
      continue;
    }
    run[next] = w;
    if (++next == 21) {
      out.push_back(Decode(run));
      next = -1;
    }
  }
  return out;
}

std::vector<FlightFile> ReadFlight(const std::string& folder, const std::string& base) {
  std::vector<FlightFile> files;
  for (int n = 1;; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "-%03d.krd", n);
    const std::string path = folder + base + name;
    // The first missing number ends the flight, so files beyond a gap are not read.
    if (!std::filesystem::exists(path)) break;
    FlightFile f;
    f.bytes = kavtest::ReadFile(path);
    f.parsed = krdtest::Parse(f.bytes);
    files.push_back(std::move(f));
  }
  return files;
}

std::vector<std::vector<uint32_t>> RecordedBlocks(const std::vector<FlightFile>& files,
                                                  std::vector<int>* savingPeriod) {
  std::vector<std::vector<uint32_t>> blocks;
  int period = 0;
  // Kept across files, like the period count, so neither restarts at a rotation.
  uint32_t previous = 0;
  for (const FlightFile& f : files) {
    for (const krdtest::Record& r : f.parsed.records) {
      // Saving switched off right after a footer is a rotation's pause, not the operator's.
      if (r.flag == krdtest::kSavingOff && previous != krdtest::kFooter) ++period;
      if (r.flag == krdtest::kDataBlock) {
        blocks.push_back(r.DataWords());
        if (savingPeriod) savingPeriod->push_back(period);
      }
      previous = r.flag;
    }
  }
  return blocks;
}

}  // namespace rectest
