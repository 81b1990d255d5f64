// The flight history of hand-made flights, checked bin by bin against the counts and readings
// that follow from the particles' times, the event lists, the widths, the progress texts and
// the errors.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "common/TestSupport.h"
#include "flightdata/FlightHistory.h"
#include "flightdata/KRDFormat.h"
#include "flightdata/KRDRead.h"
#include "flightdata/KrdFixture.h"
#include "platform/Time.h"

namespace kavtest {
namespace {

// The fixtures start the instrument clock at 0 with the acquisition at the series start, so a
// particle's clock is its time from the series start (14:32:00.000): 20 000 ticks per ms.
constexpr uint64_t kStart = kFixtureStartFileTime * 2;  // KRDTIME of the series start
constexpr uint64_t Ms(uint64_t ms) { return ms * 20000ULL; }

// Single-precision sensor values of instrument type 0.
float Mux6Value(int raw) { return static_cast<float>(raw / static_cast<double>(40.74f)); }
float Mux9Value(int raw) { return static_cast<float>(raw * 0.005382131319493055); }

struct P {
  uint64_t ms;
  uint32_t mux;
  bool forced;
  int sensorRaw;
};

std::vector<uint32_t> Block(const std::vector<P>& particles) {
  std::vector<uint32_t> words;
  int seed = 1;
  for (const P& p : particles) {
    FixtureParticle fp = SampleParticle(Ms(p.ms), seed++);
    fp.mux = p.mux;
    fp.forced = p.forced ? 1 : 0;
    fp.sensorRaw = p.sensorRaw;
    const std::vector<uint32_t> w = ParticleWords(fp, 21);
    words.insert(words.end(), w.begin(), w.end());
  }
  return words;
}

// Block A: bin 0 (window -0.5 s to 0.5 s) holds one ordinary particle and one cut short before
// its clock; bin 1 (2.5 s to 3.5 s) holds ten, one of them forced.
const std::vector<P> kBlockA = {
    {100, 1, false, 11},   {2550, 2, false, 12}, {2600, 3, false, 13},  {2650, 4, false, 14},
    {2700, 6, true, 500},  {2750, 7, false, 16}, {2800, 9, false, 900}, {2850, 8, false, 18},
    {2900, 6, false, 600}, {3000, 0, false, 20}, {3400, 0, false, 21},  {4000, 0, false, 22},
};
// Block B: bin 6 (17.5 s to 18.5 s, both ends inside) holds ten, bin 7 (20.5 s to 21.5 s) one.
const std::vector<P> kBlockB = {
    {17600, 1, false, 31},  {17700, 2, false, 32}, {17800, 3, false, 33},   {17900, 4, false, 34},
    {18000, 6, false, 700}, {18100, 7, false, 36}, {18200, 9, false, 1000}, {18300, 8, false, 38},
    {18400, 0, false, 39},  {18500, 0, false, 40}, {18600, 0, false, 41},   {21000, 6, false, 800},
};

std::vector<uint32_t> BlockAWords() {
  std::vector<uint32_t> words = Block({kBlockA[0]});
  // A particle cut short after three words: it never received its clock.
  const std::vector<uint32_t> cut = ParticleWords(SampleParticle(Ms(200), 99), 21);
  words.insert(words.end(), cut.begin(), cut.begin() + 3);
  const std::vector<P> rest(kBlockA.begin() + 1, kBlockA.end());
  const std::vector<uint32_t> tail = Block(rest);
  words.insert(words.end(), tail.begin(), tail.end());
  return words;
}

// A block whose first particle lacks its word 1: its summary fails with missing data.
std::vector<uint32_t> DamagedBlockWords() {
  std::vector<uint32_t> words = Block({{10000, 1, false, 1}, {10100, 2, false, 2}});
  words.erase(words.begin() + 1);
  return words;
}

struct FlightShape {
  uint64_t durationS = 600;
  bool damagedBlock = false;
  bool extraEvents = false;  // two more saving changes before the footer
};

std::string WriteFlight(const std::string& folder, const FlightShape& shape) {
  KrdFileWriter w;
  w.Header().LaserCal();
  w.Event(EVENT_SAVING_OFF, kFixtureStartFileTime + 5ULL * 10000000ULL);
  w.DataBlock(BlockAWords());
  w.Event(EVENT_GAIN, kFixtureStartFileTime + 7ULL * 10000000ULL, {150});
  if (shape.damagedBlock) w.DataBlock(DamagedBlockWords());
  w.Event(EVENT_SAVING_ON, kFixtureStartFileTime + 9ULL * 10000000ULL);
  w.Event(EVENT_AIRSPEED, kFixtureStartFileTime + 10ULL * 10000000ULL, {120});
  w.DataBlock(Block(kBlockB));
  if (shape.extraEvents) {
    w.Event(EVENT_SAVING_OFF, kFixtureStartFileTime + 30ULL * 10000000ULL);
    w.Event(EVENT_SAVING_ON, kFixtureStartFileTime + 31ULL * 10000000ULL);
  }
  KrdFileWriter::FooterFields f;
  f.kav2Low = 0;
  f.kav2High = 0;
  f.acqStart = kFixtureStartFileTime;
  f.firmware = 1;
  f.closeTime = kFixtureStartFileTime + shape.durationS * 10000000ULL;
  w.Footer(f);
  w.Save(folder + KrdFileName("H1", 1));
  return folder + "H1";
}

// Records the progress as the history reports it.
class RecordingReader : public CKRDRead {
 public:
  void UpdateProgress() override {
    texts.emplace_back(GetProgressText());
    positions.push_back(GetProgressPos());
  }
  std::vector<std::string> texts;
  std::vector<int> positions;
};

class HistoryTest : public ::testing::Test {
 protected:
  void Open(const FlightShape& shape = {}) {
    const std::string flight = WriteFlight(FreshDir("history"), shape);
    reader.SetIgnoreErrors(true);
    ASSERT_TRUE(reader.OpenFlight(flight.c_str(), TRUE)) << flight;
  }
  RecordingReader reader;
  FLIGHTHISTORY h;
};

// The bins of the full 600 s history of the fixture: 3000 ms bins, 1000 ms windows.
void ExpectFixtureBins(const FLIGHTHISTORY& h) {
  ASSERT_EQ(h.Valid, 1);
  EXPECT_EQ(h.BinMs, 3000);
  EXPECT_EQ(h.WindowMs, 1000);
  ASSERT_EQ(h.NumBins, 200);
  ASSERT_EQ(h.Rate.size(), 202u);
  struct Bin {
    int b;
    double rate;
    double mux6;
    double laser;
    double mux9;
  };
  const double none = DBL_MAX;
  const double mux6A = Mux6Value(600);
  const double mux9A = Mux9Value(900);
  const double mux6B = Mux6Value(700);
  const double mux9B = Mux9Value(1000);
  const Bin bins[] = {
      // Only the particle at 0.1 s counts; the block's summary (read up to its first laser
      // reading, 2.85 s) gives the readings, its laser value the raw one (no temperature
      // reading to calibrate it).
      {0, 1.0, Mux6Value(500), 18.0, mux9A},
      // Nine not forced; the window's own readings, the laser channel without a value.
      {1, 9.0, mux6A, none, mux9A},
      // No block overlaps these windows.
      {2, 0.0, none, none, none},
      {5, 0.0, none, none, none},
      // Ten particles, the one at the window's end included.
      {6, 10.0, mux6B, none, mux9B},
      {7, 1.0, Mux6Value(800), 38.0, mux9B},
      // Past the last block the pass has ended: initial values.
      {8, 0.0, none, none, none},
      {199, 0.0, none, none, none},
      {200, 0.0, none, none, none},
      {201, 0.0, none, none, none},
  };
  for (const Bin& bin : bins) {
    const auto i = static_cast<size_t>(bin.b);
    SCOPED_TRACE("bin " + std::to_string(bin.b));
    EXPECT_DOUBLE_EQ(h.Rate[i], bin.rate);
    EXPECT_EQ(h.Mux6[i], bin.mux6);
    EXPECT_EQ(h.Laser[i], bin.laser);
    EXPECT_EQ(h.Mux9[i], bin.mux9);
    EXPECT_DOUBLE_EQ(h.BinTime[i], bin.b * 3000.0);
  }
  for (size_t b = 2; b <= 5; ++b) EXPECT_EQ(h.Rate[b], 0.0) << b;
  EXPECT_EQ(h.FirstTime, kStart + Ms(100));
  // The particle stepped back to after the last window that reading left: 21.0 s is the last
  // particle of the flight, so the last step back was from bin 6, onto 18.6 s.
  EXPECT_EQ(h.LastTime, kStart + Ms(18600));
}

void ExpectFixtureEvents(const FLIGHTHISTORY& h) {
  const auto ft = [](uint64_t seconds) {
    return platform::U64ToFileTime(kFixtureStartFileTime + seconds * 10000000ULL);
  };
  ASSERT_EQ(h.NumSavingEvents, 3);
  ASSERT_EQ(h.NumGainEvents, 2);
  const struct {
    const HISTORYEVENT& e;
    FILETIME time;
    double value;
  } events[] = {
      {h.SavingEvents[0], ft(0), 1.0}, {h.SavingEvents[1], ft(5), 0.0},
      {h.SavingEvents[2], ft(9), 1.0}, {h.GainEvents[0], ft(0), 120.0},
      {h.GainEvents[1], ft(7), 150.0},
  };
  for (const auto& e : events) {
    EXPECT_EQ(e.e.Time.dwLowDateTime, e.time.dwLowDateTime);
    EXPECT_EQ(e.e.Time.dwHighDateTime, e.time.dwHighDateTime);
    EXPECT_EQ(e.e.Value, e.value);
  }
}

TEST_F(HistoryTest, FullFlightHistoryMatchesTheParticleTimesBinByBin) {
  Open();
  ASSERT_TRUE(reader.CreateFullFlightHistory(&h, 0, 0));
  ExpectFixtureBins(h);
  ExpectFixtureEvents(h);
  EXPECT_EQ(h.DurationMs, 600000);
  EXPECT_EQ(h.SameDay, 1);
  EXPECT_EQ(h.SysStart.wHour, 14);
  EXPECT_EQ(h.SysStart.wMinute, 32);
  EXPECT_EQ(h.SysEnd.wMinute, 42);
  const FILETIME start = platform::U64ToFileTime(kFixtureStartFileTime);
  EXPECT_EQ(h.FtStart.dwLowDateTime, start.dwLowDateTime);
  EXPECT_EQ(h.FtStart.dwHighDateTime, start.dwHighDateTime);
}

TEST_F(HistoryTest, BlockWhoseSummaryFailsIsPassedOver) {
  Open({600, true});
  ASSERT_TRUE(reader.CreateFullFlightHistory(&h, 0, 0));
  ExpectFixtureBins(h);
}

TEST_F(HistoryTest, BuildingAgainGivesTheSameHistory) {
  Open();
  ASSERT_TRUE(reader.CreateFullFlightHistory(&h, 0, 0));
  ASSERT_TRUE(reader.CreateFullFlightHistory(&h, 0, 0));
  ExpectFixtureBins(h);
  ExpectFixtureEvents(h);
}

TEST_F(HistoryTest, PartOfTheFlightListsEveryEventAndLeavesTheReaderAtTheStart) {
  Open();
  // 17 s to 37 s: 1000 ms bins (the minimum), 20 of them; bin 1 at 18 s.
  ASSERT_TRUE(reader.CreateFlightHistory(&h, kStart + Ms(17000), kStart + Ms(37000), 0, 0));
  EXPECT_EQ(h.BinMs, 1000);
  EXPECT_EQ(h.NumBins, 20);
  // 17.5 s to 18.5 s; bin 0 (16.5 s to 17.5 s) holds none.
  EXPECT_EQ(h.Rate[0], 0.0);
  EXPECT_EQ(h.Rate[1], 10.0);
  EXPECT_EQ(h.Rate[4], 1.0);  // 21 s
  ExpectFixtureEvents(h);
  PARTICLE p;
  ASSERT_TRUE(reader.ReadParticle(&p));
  EXPECT_EQ(p.RawClock, Ms(17600));
}

// A flight whose acquisition starts a second after its first file opened, as the recorder
// writes them: the history of the whole series is built and the reader stands at the first
// particle, although no time before the acquisition start can be navigated to.
TEST(HistoryLateAcquisitionTest, FullHistoryOfAFlightWhoseAcquisitionStartsLater) {
  const std::string folder = FreshDir("history-late");
  std::vector<uint32_t> words = Block(kBlockB);
  KrdFileWriter w;
  w.Header().LaserCal().DataBlock(words);
  KrdFileWriter::FooterFields f;
  f.kav2Low = 0;
  f.kav2High = 0;
  f.acqStart = kFixtureStartFileTime + 10000000ULL;  // clock 0 at 1 s after the series start
  f.firmware = 1;
  w.Footer(f);
  w.Save(folder + KrdFileName("L1", 1));
  CKRDRead reader;
  ASSERT_TRUE(reader.OpenFlight((folder + "L1").c_str(), TRUE));
  FLIGHTHISTORY h;
  ASSERT_TRUE(reader.CreateFullFlightHistory(&h, 0, 0));
  // The particles lie 1 s later than in the other fixture (18.6 s to 19.6 s and 22 s): outside
  // the windows of bin 6 (17.5 s to 18.5 s) and bin 7 (20.5 s to 21.5 s).
  EXPECT_EQ(h.Rate[6], 0.0);
  EXPECT_EQ(h.Rate[7], 0.0);
  PARTICLE p;
  ASSERT_TRUE(reader.ReadParticle(&p));
  EXPECT_EQ(p.RawClock, Ms(17600));
}

TEST_F(HistoryTest, WindowHoldingOnlyForcedParticlesTakesTheirReadings) {
  Open();
  // One 50 ms window on 2.7 s: 2.675 s to 2.725 s holds the forced particle alone.
  ASSERT_TRUE(reader.CreateFlightHistory(&h, kStart + Ms(2700), kStart + Ms(8700), 50, 50));
  EXPECT_EQ(h.WindowMs, 50);
  EXPECT_EQ(h.Rate[0], 0.0);
  EXPECT_EQ(h.Mux6[0], static_cast<double>(Mux6Value(500)));
}

struct WidthCase {
  const char* name;
  int64_t fromS;  // from the series start
  int64_t toS;
  int binMs;
  int windowMs;
  int expectBinMs;
  int expectWindowMs;
  int expectBins;
};

class HistoryWidthTest : public HistoryTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(HistoryWidthTest, WidthsAndBinCount) {
  const WidthCase& c = GetParam();
  Open({14 * 3600, false});
  try {
    ASSERT_TRUE(reader.CreateFlightHistory(&h, kStart + static_cast<uint64_t>(c.fromS * 20000000),
                                           kStart + static_cast<uint64_t>(c.toS * 20000000),
                                           c.binMs, c.windowMs));
  } catch (CGenException& e) {
    FAIL() << e.GetReport();
  }
  EXPECT_EQ(h.BinMs, c.expectBinMs);
  EXPECT_EQ(h.WindowMs, c.expectWindowMs);
  EXPECT_EQ(h.NumBins, c.expectBins);
  EXPECT_EQ(h.Rate.size(), static_cast<size_t>(c.expectBins) + 2);
  EXPECT_EQ(h.BinTime[static_cast<size_t>(c.expectBins) + 1],
            (c.expectBins + 1) * static_cast<double>(c.expectBinMs));
}

INSTANTIATE_TEST_SUITE_P(
    Widths, HistoryWidthTest,
    ::testing::Values(WidthCase{"FourHours", 0, 4 * 3600, 0, 0, 72000, 1000, 200},
                      WidthCase{"HundredSeconds", 0, 100, 0, 0, 1000, 1000, 100},
                      WidthCase{"ThirteenHours", 0, 13 * 3600, 0, 0, 234000, 1000, 200},
                      WidthCase{"WindowCutToBin", 0, 100, 2000, 5000, 2000, 2000, 50},
                      WidthCase{"GivenWidthsUnchanged", 0, 100, 3000, 500, 3000, 500, 33},
                      // A range before the series start is cut to it before the bins are
                      // counted.
                      WidthCase{"ClampedToSeries", -50, 50, 0, 0, 1000, 1000, 50}),
    [](const ::testing::TestParamInfo<WidthCase>& info) { return info.param.name; });

TEST_F(HistoryTest, ReportsItsProgress) {
  Open();
  ASSERT_TRUE(reader.CreateFullFlightHistory(&h, 0, 0));
  const auto has = [&](const std::string& text) {
    for (const std::string& t : reader.texts)
      if (t == text) return true;
    return false;
  };
  EXPECT_TRUE(has(" Building Flight History. Scanning data (file 1 of 1)"));
  EXPECT_TRUE(has(" Building Flight History. Scanning events - first pass (file 1 of 1)"));
  EXPECT_TRUE(has(" Building Flight History. Scanning events - second pass (file 1 of 1)"));
  EXPECT_TRUE(has("Please wait ..."));
  ASSERT_FALSE(reader.texts.empty());
  EXPECT_EQ(reader.texts.back(), "P lease wait ...");
  EXPECT_EQ(reader.positions.back(), 0x7FFFFFFF);
  EXPECT_EQ(reader.GetProgressRange(), 600);
}

// A reader whose file gains two saving events between the counting and the filling pass.
class GrowingFlightReader : public CKRDRead {
 public:
  std::string folder;
  bool counted = false;
  bool grown = false;
  void UpdateProgress() override {
    const std::string text = GetProgressText();
    if (text.find("first pass") != std::string::npos) counted = true;
    if (counted && !grown && text == "Please wait ...") {
      grown = true;
      WriteFlight(folder, {600, false, true});
    }
  }
};

TEST(HistoryGrowingFileTest, EventsAddedBetweenThePassesStayWithinTheLists) {
  GrowingFlightReader reader;
  reader.folder = FreshDir("history-growing");
  const std::string flight = WriteFlight(reader.folder, {});
  ASSERT_TRUE(reader.OpenFlight(flight.c_str(), TRUE));
  FLIGHTHISTORY h;
  ASSERT_TRUE(reader.CreateFullFlightHistory(&h, 0, 0));
  ASSERT_TRUE(reader.grown);
  // Room for the series start and the two changes counted; the later ones are left out.
  EXPECT_EQ(h.NumSavingEvents, 3);
  ASSERT_EQ(h.SavingEvents.size(), 3u);
  EXPECT_EQ(h.SavingEvents[2].Value, 1.0);
  EXPECT_EQ(h.NumGainEvents, 2);
}

TEST(HistoryErrorTest, ErrorsOfTheHistory) {
  struct Case {
    const char* name;
    bool open;
    uint64_t fromMs;
    uint64_t toMs;
    int number;
    const char* message;
  };
  const Case cases[] = {
      {"NoFlight", false, 0, 600000, 7,
       "Cannot create data history. A data set has not been loaded."},
      {"FiveSeconds", true, 0, 5000, 10,
       "The flight history time-range must be 6 seconds or greater"},
      // Long enough as asked, but it ends where the series starts once clamped.
      {"BeforeTheSeries", true, 0, 0, 10,
       "The time range specified for scanning the data is invalid."},
      {"EndBeforeStart", true, 9000, 1000, 10,
       "The flight history time-range must be 6 seconds or greater"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKRDRead reader;
    if (c.open) {
      const std::string flight = WriteFlight(FreshDir("history-error"), {});
      ASSERT_TRUE(reader.OpenFlight(flight.c_str(), TRUE));
    }
    uint64_t from = kStart + Ms(c.fromMs);
    uint64_t to = kStart + Ms(c.toMs);
    if (std::string(c.name) == "BeforeTheSeries") {
      from = kStart - Ms(20000);
      to = kStart - Ms(10000);
    }
    FLIGHTHISTORY h;
    try {
      reader.CreateFlightHistory(&h, from, to, 0, 0);
      ADD_FAILURE() << "no error";
    } catch (const CGenException& e) {
      EXPECT_EQ(e.GetErrorNumber(), c.number);
      EXPECT_EQ(e.GetMessage(), c.message);
    }
    EXPECT_EQ(h.Valid, 0);
  }
}

TEST(HistoryDamagedCloseTest, AFarCloseTimeGivesAbout200BinsOrIsRefused) {
  // The footer's close time lies years after the start: a 200th of the range is the width
  // while it fits the width's int (24.8 days), and beyond that the range is refused.
  struct Case {
    const char* name;
    uint64_t durationS;
    int binMs;  // 0: refused
  };
  const Case cases[] = {
      {"FiveYears", 5ULL * 365 * 86400, 788400000},
      // 429 496 729 000 ms / 200 = 2 147 483 645 ms, just below the int's limit.
      {"WidestWidth", 429496729ULL, 2147483645},
      // 2 147 483 650 ms.
      {"JustTooWide", 429496730ULL, 0},
      // A 200th of the range is 2^32 + 5000 ms: narrowed to an int it would be 5000 ms, and
      // the history some 170 million bins.
      {"WouldWrapToFiveSeconds", 200ULL * ((1ULL << 32) + 5000) / 1000, 0},
      {"Centuries", 300ULL * 365 * 86400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKRDRead reader;
    const std::string flight = WriteFlight(FreshDir("history-far"), {c.durationS});
    ASSERT_TRUE(reader.OpenFlight(flight.c_str(), TRUE));
    ASSERT_EQ(reader.GetSeries().stSeriesEnd, kStart + c.durationS * 20000000ULL);
    FLIGHTHISTORY h;
    if (c.binMs == 0) {
      try {
        reader.CreateFullFlightHistory(&h, 0, 0);
        ADD_FAILURE() << "built with " << h.NumBins << " bins";
      } catch (const CGenException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 10);
        EXPECT_EQ(e.GetMessage(), "The time range specified for scanning the data is invalid.");
      }
      EXPECT_EQ(h.Valid, 0);
      EXPECT_TRUE(h.Rate.empty());
      continue;
    }
    ASSERT_TRUE(reader.CreateFullFlightHistory(&h, 0, 0));
    EXPECT_EQ(h.BinMs, c.binMs);
    EXPECT_EQ(h.WindowMs, 1000);
    EXPECT_EQ(h.NumBins, 200);
    EXPECT_EQ(h.Rate.size(), 202u);
    EXPECT_EQ(h.BinTime.size(), 202u);
    // Years are longer than the int's milliseconds: the length keeps the largest it can hold.
    EXPECT_EQ(h.DurationMs, INT32_MAX);
    // The particles of the first seconds fall into bin 0.
    EXPECT_GT(h.Rate[0], 0.0);
  }
}

TEST(HistoryRecordTest, ClearEmptiesTheRecord) {
  FLIGHTHISTORY h;
  EXPECT_EQ(h.Valid, 0);
  EXPECT_EQ(h.SameDay, 0);
  h.Valid = 1;
  h.NumBins = 3;
  h.Rate.assign(5, 1.0);
  h.SavingEvents.resize(2);
  h.NumSavingEvents = 2;
  h.Clear();
  EXPECT_EQ(h.Valid, 0);
  EXPECT_EQ(h.NumBins, 0);
  EXPECT_EQ(h.SameDay, 1);
  EXPECT_TRUE(h.Rate.empty());
  EXPECT_TRUE(h.SavingEvents.empty());
  EXPECT_EQ(h.NumSavingEvents, 0);
}

}  // namespace
}  // namespace kavtest
