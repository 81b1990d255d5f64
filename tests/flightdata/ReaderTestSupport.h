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
