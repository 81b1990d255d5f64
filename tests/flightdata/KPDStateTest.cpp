// An export's rows depend on the flight and the range alone: the laser power's calibration
// takes the last temperature reading, and an export starts from the reading the opening left,
// wherever the reader was moved since.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "flightdata/FlightHistory.h"
#include "flightdata/KPD.h"
#include "flightdata/ReaderTestSupport.h"

namespace {

constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;

std::vector<std::string> DataRows(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> rows;
  std::string line;
  bool data = false;
  while (std::getline(in, line)) {
    if (data && line.size() > 1) rows.push_back(line);
    if (line.rfind("Time,", 0) == 0) data = true;
  }
  return rows;
}

TEST(KPDExportState, RowsDoNotDependOnWhereTheReaderWasMoved) {
  // 40 s, a particle every 100 ms with every multiplexer channel in turn: temperatures
  // (channel 10) and laser powers (channel 8) interleaved.
  std::vector<uint32_t> words;
  for (int ms = 1000; ms < 39000; ms += 100) {
    const auto w = kavtest::ParticleWords(
        kavtest::SampleParticle(kavtest::kFixtureKav2Start + static_cast<uint64_t>(ms) * 20000,
                                ms / 100),
        21);
    words.insert(words.end(), w.begin(), w.end());
  }
  kavtest::KrdFileWriter w;
  w.Header().LaserCal().Event(0xFF000010, kT0 + 1);
  w.DataBlock(words);
  kavtest::KrdFileWriter::FooterFields f = kavtest::FlightFooter(true);
  f.acqStart = kT0;
  f.closeTime = kT0 + 40 * 10000000ULL;
  w.Footer(f);
  const std::string dir = kavtest::FreshDir("state");
  w.Save(dir + KrdFileName("F", 1));

  CKPD kpd;
  ASSERT_TRUE(kpd.Open((dir + "F").c_str()));
  ASSERT_TRUE(kpd.SetTimeRange("14:32:05", "14:32:17"));
  ASSERT_TRUE(kpd.CSV(0));
  const std::vector<std::string> first = DataRows(kpd.GetOutputFile());
  ASSERT_FALSE(first.empty());
  // The reader moved through a history build and to the end of the data.
  FLIGHTHISTORY h;
  ASSERT_TRUE(kpd.CreateFullFlightHistory(&h, 0, 0));
  PARTICLE p;
  while (kpd.ReadParticle(&p)) {
  }
  ASSERT_TRUE(kpd.SetTimeRange("14:32:05", "14:32:17"));
  ASSERT_TRUE(kpd.CSV(0));
  EXPECT_EQ(DataRows(kpd.GetOutputFile()), first);
}

}  // namespace
