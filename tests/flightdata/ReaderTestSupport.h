#pragma once
// Small helpers shared by the reader's tests.
#include <string>
#include <vector>

#include "common/TestSupport.h"
#include "flightdata/KrdFixture.h"
#include "flightdata/TestFlight.h"

namespace kavtest {

// Saves the file under a fresh folder and returns its native path.
inline std::string SaveKrd(const KrdFileWriter& w, const std::string& name = "F-001.krd") {
  const std::string path = FreshDir("krd") + name;
  w.Save(path);
  return path;
}

// Saves several files of one flight into one fresh folder.
inline std::vector<std::string> SaveFlight(const std::vector<KrdFileWriter>& files) {
  const std::string dir = FreshDir("flight");
  std::vector<std::string> paths;
  for (size_t i = 0; i < files.size(); ++i) {
    paths.push_back(dir + KrdFileName("F", static_cast<int32_t>(i + 1)));
    files[i].Save(paths.back());
  }
  return paths;
}

// The records that open every file: header, airspeed, laser calibration, saving on.
inline KrdFileWriter StandardStart(uint32_t fileNumber = 1) {
  KrdFileWriter w;
  KrdFileWriter::HeaderFields h;
  h.fileNumber = fileNumber;
  w.Header(h);
  w.Event(0xFF000017, kFixtureStartFileTime + 1000, {120});
  w.LaserCal();
  w.Event(0xFF000010, kFixtureStartFileTime + 2000);
  return w;
}

// --- Whole flights, opened from their folder --------------------------------------------------

// The fixture footer's instrument clock at the acquisition start (0x678 << 20 | 0x12345) and
// its acquisition start, one second after the fixture start, as reader times.
inline constexpr uint64_t kFixtureKav2Start = (0x678ULL << 20) + 0x12345;
inline constexpr uint64_t kFixtureAcqStart = 2 * (kFixtureStartFileTime + 10000000ULL);
// The instrument clock and the reader time `ms` milliseconds after the acquisition start.
inline constexpr uint64_t ClockAtMs(uint64_t ms) { return kFixtureKav2Start + ms * 20000; }
inline constexpr uint64_t TimeAtMs(uint64_t ms) { return kFixtureAcqStart + ms * 20000; }

// n particles of 21 words (firmware byte 1), the first `firstMs` after the acquisition start,
// then one every `stepMs`.
inline std::vector<uint32_t> ParticlesAtMs(int n, uint64_t firstMs, uint64_t stepMs = 1,
                                           int seed = 1) {
  std::vector<uint32_t> all;
  for (int i = 0; i < n; ++i) {
    const auto w = ParticleWords(
        SampleParticle(ClockAtMs(firstMs + stepMs * static_cast<uint64_t>(i)), seed + i), 21);
    all.insert(all.end(), w.begin(), w.end());
  }
  return all;
}

// The footer of a flight of instrument type 0, firmware 1 (21 words per particle).
inline KrdFileWriter::FooterFields FlightFooter(bool last, uint64_t closeSeconds = 600) {
  KrdFileWriter::FooterFields f;
  f.lastFile = last ? 1 : 0;
  f.firmware = 1;
  f.closeTime = kFixtureStartFileTime + closeSeconds * 10000000ULL;
  return f;
}

// A file as the recorder writes it: header, airspeed, calibration, saving on, the blocks, the
// footer and saving off.
inline KrdFileWriter FlightFile(uint32_t number, bool last,
                                const std::vector<std::vector<uint32_t>>& blocks,
                                uint64_t closeSeconds = 600) {
  KrdFileWriter w = StandardStart(number);
  for (const auto& b : blocks) w.DataBlock(b);
  w.Footer(FlightFooter(last, closeSeconds));
  w.Event(0xFF000011, kFixtureStartFileTime + closeSeconds * 10000000ULL);
  return w;
}

struct NumberedFile {
  int number;
  KrdFileWriter file;
};

// Saves the files as name-NNN.krd into a fresh folder; returns the folder (native, ending in
// '/'). The flight's path is the folder followed by the name.
inline std::string SaveNumberedFlight(const std::string& name,
                                      const std::vector<NumberedFile>& files) {
  const std::string dir = FreshDir("flight");
  for (const auto& f : files) f.file.Save(dir + KrdFileName(name, f.number));
  return dir;
}

inline TestFlightOptions Format(DWORD type, DWORD firmware) {
  TestFlightOptions o;
  o.instrumentType = type;
  o.firmware = firmware;
  return o;
}

// Concatenates word runs.
inline std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> runs) {
  std::vector<uint32_t> all;
  for (const auto& r : runs) all.insert(all.end(), r.begin(), r.end());
  return all;
}

// The first n words of a run, or the words from `from` on.
inline std::vector<uint32_t> Head(const std::vector<uint32_t>& w, size_t n) {
  return {w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n)};
}
inline std::vector<uint32_t> Tail(const std::vector<uint32_t>& w, size_t from) {
  return {w.begin() + static_cast<std::ptrdiff_t>(from), w.end()};
}

}  // namespace kavtest
