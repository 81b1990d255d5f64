// Writes a flight with a data-saving gap, for the processing pass: kav_gap_flight <folder>.
// One file of 40 s from 14:32:00 on 15 February 2007 (UTC), the acquisition starting with it:
// a particle every 100 ms from 1 s on, every ninth forced, and data saving off from 15 s to
// 25 s, when nothing is recorded. Prints the flight's path (folder and flight name).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "flightdata/KRDFormat.h"
#include "flightdata/ReaderTestSupport.h"

namespace {

constexpr uint64_t kStart = kavtest::kFixtureStartFileTime;
constexpr uint64_t kMs = 10000;  // FILETIME ticks

std::vector<uint32_t> Particles(int fromMs, int toMs) {
  std::vector<uint32_t> words;
  for (int ms = fromMs; ms < toMs; ms += 100) {
    kavtest::FixtureParticle p = kavtest::SampleParticle(
        kavtest::kFixtureKav2Start + static_cast<uint64_t>(ms) * 20000, ms / 100);
    p.forced = ms / 100 % 9 == 4 ? 1 : 0;
    const std::vector<uint32_t> w = kavtest::ParticleWords(p, 21);
    words.insert(words.end(), w.begin(), w.end());
  }
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kav_gap_flight <folder>\n");
    return 2;
  }
  try {
    std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    if (folder.back() != '/') folder += '/';
    kavtest::KrdFileWriter w;
    kavtest::KrdFileWriter::HeaderFields h;
    h.startTime = kStart;
    w.Header(h).LaserCal().Event(EVENT_SAVING_ON, kStart + 1);
    w.DataBlock(Particles(1000, 8000));
    w.DataBlock(Particles(8000, 15000));
    w.Event(EVENT_SAVING_OFF, kStart + 15000 * kMs);
    w.Event(EVENT_SAVING_ON, kStart + 25000 * kMs);
    w.DataBlock(Particles(25000, 39000));
    kavtest::KrdFileWriter::FooterFields f = kavtest::FlightFooter(true);
    f.acqStart = kStart;
    f.closeTime = kStart + 40000 * kMs;
    w.Footer(f);
    w.Event(EVENT_SAVING_OFF, kStart + 40000 * kMs);
    w.Save(folder + KrdFileName(h.name, 1));
    std::printf("%s%s\n", folder.c_str(), h.name.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kav_gap_flight: %s\n", e.what());
    return 1;
  }
  return 0;
}
