// The three CSV exports of the sample flight and of small flights, compared byte for byte with
// files typed from the export formats, and the export pass: ranges, forced-particle modes and
// the counts of the summary.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "flightdata/KPD.h"
#include "flightdata/KPDSampleExpected.h"
#include "flightdata/KPDTestSupport.h"

namespace kavtest {
namespace {

// Opens a newly written sample flight for each test, so the first export of each kind is numbered
// 01. The flight holds six particles: 2 is forced, 3 is incomplete, and the second file starts
// with particle 5. An export with the default settings therefore writes 1, 4, 5 and 6 and counts
// one forced and one incomplete particle. The tests set modes and ranges on kpd, run an export,
// and then read the file through OutputText and the counters through Info.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample = WriteSampleFlight(FreshDir("sample"));
    ASSERT_TRUE(kpd.Open(sample.flightPath.c_str()));
  }
  // Fills a new record on each call, so a field that an export does not set keeps the record's own
  // initial value instead of one left by an earlier read.
  PROCESSINGINFO Info() const {
    PROCESSINGINFO info;
    kpd.GetProcessingInfo(&info);
    return info;
  }
  // The three counts overlap and need not add up to the particles met. With forced mode 0 the
  // sample gives 5 written, 1 forced and 1 incomplete for six particles, because particle 2 is
  // counted as both written and forced.
  void ExpectCounts(int written, int forced, int incomplete) const {
    const PROCESSINGINFO info = Info();
    EXPECT_EQ(info.NumWritten, written);
    EXPECT_EQ(info.NumForced, forced);
    EXPECT_EQ(info.NumIncomplete, incomplete);
  }

  SampleFlight sample;
  CKPD kpd;
};

TEST_F(ExportTest, DetectorCsvOfTheWholeFlightSkipsForcedParticles) {
  ASSERT_TRUE(kpd.DET());
  // The last 14 characters are exactly the length of "F12.det.01.csv", so the check does not
  // depend on the folder or on how its path is spelled.
  EXPECT_EQ(kpd.GetOutputFile().substr(kpd.GetOutputFile().size() - 14), "F12.det.01.csv");
  // Particle 2 is absent because it is forced, particle 3 because it is incomplete. No forced mode
  // brings particle 3 back, as the mode table further down shows.
  EXPECT_EQ(OutputText(kpd), kDetHead0 + kDet1 + kDet4 + kDet5 + kDet6);
  const PROCESSINGINFO info = Info();
  EXPECT_EQ(info.FileName, kpd.GetOutputFile());
  EXPECT_EQ(info.Format, "CSV");
  EXPECT_EQ(info.Description, "Detector outputs for individual particles.");
  EXPECT_EQ(info.NumWritten, 4);
  EXPECT_EQ(info.NumForced, 1);
  EXPECT_EQ(info.NumIncomplete, 1);
  // The summary's range is the full range that opening selected.
  EXPECT_EQ(info.RangeStart.wHour, 14);
  EXPECT_EQ(info.RangeStart.wMinute, 32);
  EXPECT_EQ(info.RangeStart.wSecond, 1);
  EXPECT_EQ(info.RangeEnd.wMinute, 42);
  EXPECT_EQ(info.RangeEnd.wSecond, 0);
}

TEST_F(ExportTest, MatlabCsvOfTheWholeFlight) {
  ASSERT_TRUE(kpd.CSV(0));
  EXPECT_EQ(kpd.GetOutputFile().substr(kpd.GetOutputFile().size() - 14), "F12.csv.01.csv");
  // The count line stands in the head, ahead of the rows, yet it must give the number of rows
  // written: 4 here, not the six particles of the flight.
  const std::string expected =
      "// KAV2 Data for importing into MATLAB.\n" + BuildLines(kpd) + "MATLAB [Version 2]\n" +
      kSampleHeadTop + kFullTimeRange + CountLine(4) + "\n// START OF DATA\n" + kCsvColumns0Type0 +
      CsvRow(1, nullptr) + CsvRow(4, nullptr) + CsvRow(5, nullptr) + CsvRow(6, nullptr);
  EXPECT_EQ(OutputText(kpd), expected);
  const PROCESSINGINFO info = Info();
  EXPECT_EQ(info.Format, "CSV");
  EXPECT_EQ(info.Description, "");  // left as the caller's record holds it
  ExpectCounts(4, 1, 1);
}

TEST_F(ExportTest, DiagnosticCsvOfAFileRangeCarriesPositionsAndLaserCalibration) {
  kpd.m_nForcedMode = KPD_FORCED_ALL;
  // An end address of 0xFFFFFFFF selects the rest of the file. It is brought down to the offset of
  // the file's last 32-bit word, which is why the expected head shows the file size minus 4.
  ASSERT_TRUE(kpd.SetDataRange(1, 0, 1, 0xFFFFFFFF));
  ASSERT_TRUE(kpd.CSV(1));
  EXPECT_EQ(kpd.GetOutputFile().substr(kpd.GetOutputFile().size() - 13), "F12.dg.01.csv");
  char end[96];
  std::snprintf(end, sizeof end, "File: 1,  Byte Offset: 0x%08X             // Range End\n",
                static_cast<unsigned>(ReadFile(sample.files[0]).size() - 4));
  // After a position range the head names files and byte offsets instead of start and end times.
  // The rows are 1, 2 and 4: the forced particle 2 is let in by the mode, and particle 5 already
  // belongs to file 2.
  const std::string expected = "// KAV2 Data with diagnostic information.\n" + BuildLines(kpd) +
                               kSampleHeadTop + "// Data range used for current file. \n" +
                               "File: 1,  Byte Offset: 0x00000000             // Range start\n" +
                               end + CountLine(3) + kRecorderLaserCalLine + "\n// START OF DATA\n" +
                               kCsvColumns1Type0 + CsvRow(1, &sample) + CsvRow(2, &sample) +
                               CsvRow(4, &sample);
  EXPECT_EQ(OutputText(kpd), expected);
  ExpectCounts(3, 1, 1);
}

// The forced-particle modes over the whole sample: the forced count covers every forced
// particle met, whatever the mode writes; a mode other than 0 and 2 acts as 1.
struct ForcedCase {
  // Mode 0 writes forced particles with the others, 1 leaves them out and 2 writes nothing else.
  // The case with 7 stands for the values outside these three.
  int mode;
  // Particle numbers in file order. Particle 3 is in none of the lists, since an incomplete
  // particle is not written in any mode.
  std::vector<int> rows;
  int written;
};

class ForcedModeTest : public ExportTest, public ::testing::WithParamInterface<ForcedCase> {};

TEST_P(ForcedModeTest, WritesTheSelectedParticlesAndCountsAllForced) {
  const ForcedCase& c = GetParam();
  kpd.m_nForcedMode = c.mode;
  std::string expected = kDetHead0;
  for (int n : c.rows) expected += DetRow(n);
  ASSERT_TRUE(kpd.DET());
  EXPECT_EQ(OutputText(kpd), expected);
  ExpectCounts(c.written, 1, 1);

  // The MATLAB CSV of the same selection, a second export of the same object.
  ASSERT_TRUE(kpd.CSV(0));
  std::string rows;
  for (int n : c.rows) rows += CsvRow(n, nullptr);
  const std::string text = OutputText(kpd);
  // Only the end of the text is compared with the rows, because the head is covered byte for byte
  // by the test of the whole flight. The count line is looked up separately.
  EXPECT_EQ(text.substr(text.size() - rows.size()), rows);
  EXPECT_NE(text.find(CountLine(c.written)), std::string::npos);
  ExpectCounts(c.written, 1, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ForcedModeTest,
                         ::testing::Values(ForcedCase{0, {1, 2, 4, 5, 6}, 5},
                                           ForcedCase{1, {1, 4, 5, 6}, 4}, ForcedCase{2, {2}, 1},
                                           ForcedCase{7, {1, 4, 5, 6}, 4}));

// Time ranges: both limits inclusive, whatever particle positioning stands on.
struct TimeRangeCase {
  // A null limit is left as opening set it, so a case can test one end of the range alone.
  const char* start;
  const char* end;
  std::vector<int> rows;
  // Depends on how far the pass gets: particle 3 is counted only when the pass meets it, so a
  // range that ends before particle 1 gives 0.
  int incomplete;
};

class TimeRangeTest : public ExportTest, public ::testing::WithParamInterface<TimeRangeCase> {};

TEST_P(TimeRangeTest, WritesTheParticlesWithinBothLimits) {
  const TimeRangeCase& c = GetParam();
  kpd.m_nForcedMode = KPD_FORCED_ALL;
  // The start has to be set before the end, because a relative end counts from the start in force.
  // In the last case "1" gives 14:32:02.000, and "2.500" then gives 14:32:04.500, which lets in
  // particle 4 at 14:32:03.500 but not particle 5 at 14:33:02.000.
  if (c.start) {
    ASSERT_TRUE(kpd.SetTimeRange(c.start, nullptr));
  }
  if (c.end) {
    ASSERT_TRUE(kpd.SetTimeRange(nullptr, c.end));
  }
  ASSERT_TRUE(kpd.DET());
  std::string expected = kDetHead0;
  for (int n : c.rows) expected += DetRow(n);
  EXPECT_EQ(OutputText(kpd), expected);
  EXPECT_EQ(Info().NumWritten, static_cast<int>(c.rows.size()));
  EXPECT_EQ(Info().NumIncomplete, c.incomplete);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, TimeRangeTest,
    ::testing::Values(
        // Exactly on particles 2 and 5: both are written.
        TimeRangeCase{"14:32:02.005", "14:33:02.000", {2, 4, 5}, 1},
        // Between particles 1 and 2, and between 5 and 6.
        TimeRangeCase{"14:32:02.003", "14:33:02.100", {2, 4, 5}, 1},
        // One millisecond after particle 2 starts the range at particle 4; the incomplete
        // particle before it is met and counted.
        TimeRangeCase{"14:32:02.006", nullptr, {4, 5, 6}, 1},
        // An end one millisecond before particle 1: a file with the head alone.
        TimeRangeCase{nullptr, "14:32:01.999", {}, 0},
        // Relative: 1 s after the acquisition start, then 2.5 s after that.
        TimeRangeCase{"1", "2.500", {1, 2, 4}, 1}));

// Position ranges: the start stands on the particle holding the address; a particle whose
// first word lies at the end address is not written.
TEST_F(ExportTest, PositionRangeEndIsExclusive) {
  kpd.m_nForcedMode = KPD_FORCED_ALL;
  // The start address is particle 2's first word, which is inside the range. The end address is
  // particle 6's first word, which is not, so the last row is particle 5.
  ASSERT_TRUE(kpd.SetDataRange(1, sample.particleAddr[2], 2, sample.particleAddr[6]));
  ASSERT_TRUE(kpd.DET());
  EXPECT_EQ(OutputText(kpd), kDetHead0 + kDet2 + kDet4 + kDet5);
  ExpectCounts(3, 1, 1);

  // An address inside particle 2's words starts with particle 2; one word before particle 6
  // ends after particle 5.
  ASSERT_TRUE(kpd.SetDataRange(1, sample.particleAddr[2] + 9, 2, sample.particleAddr[6] + 4));
  ASSERT_TRUE(kpd.DET());
  EXPECT_EQ(OutputText(kpd), kDetHead0 + kDet2 + kDet4 + kDet5 + kDet6);
}

TEST_F(ExportTest, NothingInRangeGivesTheHeadAlone) {
  // Start and end are the same address, and with an exclusive end nothing fits between them. This
  // is a valid range, so the export succeeds, writes its head with a count of 0 and leaves all
  // three counters at 0.
  ASSERT_TRUE(kpd.SetDataRange(2, sample.particleAddr[5], 2, sample.particleAddr[5]));
  ASSERT_TRUE(kpd.CSV(0));
  char range[200];
  std::snprintf(range, sizeof range,
                "// Data range used for current file. \n"
                "File: 2,  Byte Offset: 0x%08X             // Range start\n"
                "File: 2,  Byte Offset: 0x%08X             // Range End\n",
                sample.particleAddr[5], sample.particleAddr[5]);
  const std::string expected = "// KAV2 Data for importing into MATLAB.\n" + BuildLines(kpd) +
                               "MATLAB [Version 2]\n" + kSampleHeadTop + range + CountLine(0) +
                               "\n// START OF DATA\n" + kCsvColumns0Type0;
  EXPECT_EQ(OutputText(kpd), expected);
  ExpectCounts(0, 0, 0);
}

TEST_F(ExportTest, UncorrectedDetectorValuesAreWrittenRaw) {
  // The switch has to be set before the export. The start time is exactly that of particle 6, so a
  // single row is left to compare, and its detectors alternate between 2047 and -2048, the limits
  // of a signed 12-bit value.
  kpd.SetCorrection(false);
  ASSERT_TRUE(kpd.SetTimeRange("14:33:02.250", nullptr));
  ASSERT_TRUE(kpd.DET());
  EXPECT_EQ(OutputText(kpd),
            std::string(kDetHead0) +
                "'14:33:02.250',2961516421,2047,-2048,2047,-2048,2047,-2048,2047,-2048,2047,-2048,"
                "2047,-2048,2047,-2048,2047,-2048,2047,-2048,2047,-2048,2047,-2048,2047,-2048,"
                "2047,-2048,2047\n");
}

TEST_F(ExportTest, ExportsWithoutAFlightOrWithABadFormatFail) {
  // A format other than 0 or 1 fails before any file is made.
  try {
    kpd.CSV(2);
    FAIL() << "no error";
  } catch (CGenException& e) {
    EXPECT_EQ(e.GetMessage(), "CKPD::CSV() - Invalid data format argument.");
    EXPECT_NE(std::string(e.GetFile()).find("KPD_Csv.cpp"), std::string::npos);
  }
  EXPECT_FALSE(platform::FileExists(sample.folder + "F12.csv.01.csv"));
  EXPECT_FALSE(platform::FileExists(sample.folder + "F12.dg.01.csv"));
  // The refused call leaves the summary's format at the value that a new object already reports.
  EXPECT_EQ(Info().Format, "CSV");

  // With the flight closed, the three exports must fail with the same message. Unlike the
  // bad-format error, this one carries no source file name and has error number 0.
  kpd.CloseFlight();
  for (int which = 0; which < 3; ++which) {
    try {
      if (which == 0) kpd.DET();
      if (which == 1) kpd.CSV(0);
      if (which == 2) kpd.report();
      FAIL() << "no error from export " << which;
    } catch (CGenException& e) {
      EXPECT_EQ(e.GetMessage(), "Error processing data. A flight has not been opened");
      EXPECT_EQ(std::string(e.GetFile()), "");
      EXPECT_EQ(e.GetErrorNumber(), 0);
    }
  }
}

TEST_F(ExportTest, TheFlightReportIsWrittenBesideTheFlight) {
  ASSERT_TRUE(kpd.report());
  EXPECT_EQ(kpd.GetOutputFile(), sample.folder + "F12.rep.01.htm");
  const std::string page = OutputText(kpd);
  const std::string head = "<!DOCTYPE HTML PUBLIC \"\"-//W3C//DTD HTML 4.0 Transitional//EN\"\">\r\n";
  const std::string tail = "</body>\r\n</html>\r\n";
  // Makes sure that head and tail cannot overlap in the page, and that the subtraction in the tail
  // check cannot wrap around on a short page.
  ASSERT_GT(page.size(), head.size() + tail.size());
  EXPECT_EQ(page.substr(0, head.size()), head);
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
}

// A write that fails ends the export with an error: a file cut short is never reported as
// written. The file-size limit makes every write past its first bytes fail.
class FileSizeLimit {
 public:
  // The order matters: SIGXFSZ is ignored before the limit is lowered, because its default action
  // ends the process. Once it is ignored, a write beyond the limit returns an error that the
  // export can report. Only the soft limit changes, so the process may raise it again later.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_Saved);
    m_Handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_Saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the constructor in reverse order, so the signal is still ignored for as long as the low
  // limit is in force.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_Saved);
    std::signal(SIGXFSZ, m_Handler);
  }
  // A copy would restore the limit and the handler a second time, possibly while another object
  // still needs them.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_Saved{};
  void (*m_Handler)(int) = SIG_DFL;
};

TEST_F(ExportTest, AFailedWriteIsAnError) {
  // -1 stands for the detector CSV, 0 and 1 for the formats of CSV.
  for (int format = -1; format <= 1; ++format) {
    std::string message;
    {
      // The limit holds for the whole process, so it lasts only for the export itself. The message
      // is kept and compared after the block, when the test's own output is no longer limited. If
      // no error is thrown, the message stays empty and the comparison fails.
      FileSizeLimit limit(100);
      try {
        if (format < 0) {
          kpd.DET();
        } else {
          kpd.CSV(format);
        }
      } catch (CGenException& e) {
        message = e.GetMessage();
      }
    }
    EXPECT_EQ(message,
              "Win32 Error in CKPD::WriteOutput(). Could not write to " + kpd.GetOutputFile() + ".")
        << "format " << format;
  }
}

// Instrument type 1: 28 detectors with gains and offsets, the gain column, no laser
// calibration record.
class TypeOneTest : public ::testing::Test {
 protected:
  // Writes one raw-data file with two complete particles, 500 ms and 3000 ms after the acquisition
  // start at 14:32:01.000. Raw values, gains and offsets are chosen so that the expected rows can
  // be worked out by hand.
  void SetUp() override {
    folder = FreshDir("type1");
    FixtureParticle q1;
    for (int i = 0; i < 28; ++i) q1.det[static_cast<size_t>(i)] = 10 * i;
    q1.clock = SampleClock(500);
    q1.mux = 1;
    q1.sensorRaw = 0;
    q1.depRaw = -687;
    q1.tofField = 1;
    q1.firmwareByte = 0;
    FixtureParticle q2;
    for (int i = 0; i < 28; ++i) q2.det[static_cast<size_t>(i)] = i - 100;
    q2.clock = SampleClock(3000);
    q2.mux = 3;
    q2.sensorRaw = 687;
    q2.depRaw = 0;
    q2.tofField = 4;
    q2.missing = 9;
    q2.firmwareByte = 3;
    KrdFileWriter w;
    KrdFileWriter::HeaderFields h;
    h.name = "T1";
    w.Header(h).Event(EVENT_SAVING_ON, kFixtureStartFileTime + 2000);
    std::vector<uint32_t> words = ParticleWords(q1, 21);
    const std::vector<uint32_t> w2 = ParticleWords(q2, 21);
    words.insert(words.end(), w2.begin(), w2.end());
    // The gain event comes before the block that holds both particles, but its time lies between
    // theirs. The gain of a row must therefore follow from times, not from the order in the file:
    // the first particle keeps the footer's 120, the second gets 150.
    w.Event(EVENT_GAIN, kFixtureStartFileTime + 25000000ULL, {150});  // 14:32:02.500
    w.DataBlock(words);
    KrdFileWriter::FooterFields f;
    f.acqStart = kSampleAcqStartFileTime;
    f.instrumentType = 1;
    f.firmware = 0;
    f.pmtGain = 120;
    // A corrected value is (raw - offset) * gain. For the first particle's detector 0 that is (0 -
    // 10) * 2 = -20, for its detector 27 (270 - 10) * 2 = 520, and for the second particle's
    // detector 0 (-100 - 10) * 2 = -220.
    f.gains.fill(2.0f);
    f.offsets.fill(10.0f);
    w.Footer(f);
    w.Save(folder + KrdFileName("T1", 1));
    ASSERT_TRUE(kpd.Open((folder + "T1").c_str()));
  }

  std::string folder;
  CKPD kpd;
};

TEST_F(TypeOneTest, DetectorCsvHasTwentyEightCorrectedDetectors) {
  ASSERT_TRUE(kpd.DET());
  // The second column grows by 20000 per millisecond: the rows are 2500 ms apart and their values
  // differ by 50000000.
  EXPECT_EQ(OutputText(kpd),
            std::string(kDetHead1) +
                "'14:32:01.500',1746516421,-20,0,20,40,60,80,100,120,140,160,180,200,220,240,260,"
                "280,300,320,340,360,380,400,420,440,460,480,500,520\n"
                "'14:32:04.000',1796516421,-220,-218,-216,-214,-212,-210,-208,-206,-204,-202,"
                "-200,-198,-196,-194,-192,-190,-188,-186,-184,-182,-180,-178,-176,-174,-172,-170,"
                "-168,-166\n");
}

TEST_F(TypeOneTest, CsvHasTheGainColumnAndNoLaserCalibration) {
  const std::string top =
      "[Probe:KAV2T]           // Instrument type\n"
      "\n"
      "T1                               // Flight\n"
      "02/15/2007 14:32:01.000            // Acquisition Start time\n"
      "02/15/2007 14:42:00.000            // Acquisition end time\n"
      "// time range for data in current file. \n"
      "02/15/2007 14:32:01.000            // Range start\n"
      "02/15/2007 14:42:00.000            // Range end\n";
  // The sensor of the first particle is 0 / -34.34, a negative zero.
  const std::string q1 =
      ",N/A,0,0,1,0,-0,20,50,0,0,N/A,N/A,120.000000,-20,0,20,40,60,80,100,120,140,160,180,200,"
      "220,240,260,280,300,320,340,360,380,400,420,440,460,480,500,520\n";
  // Raw 687 gives -20 here while raw -687 gave 20 in the first row, so the conversion turns the
  // sign around. The time-of-flight field of 4 becomes 200, as 1 became 50.
  const std::string q2 =
      ",0,3,0,3,687,-20,-0,200,0,9,N/A,N/A,150.000000,-220,-218,-216,-214,-212,-210,-208,-206,"
      "-204,-202,-200,-198,-196,-194,-192,-190,-188,-186,-184,-182,-180,-178,-176,-174,-172,"
      "-170,-168,-166\n";
  ASSERT_TRUE(kpd.CSV(0));
  EXPECT_EQ(OutputText(kpd), "// KAV2 Data for importing into MATLAB.\n" + BuildLines(kpd) +
                                 "MATLAB [Version 2]\n" + top + CountLine(2) +
                                 "\n// START OF DATA\n" + kCsvColumns0Type1 +
                                 "02/15/2007 14:32:01.500,500000000" + q1 +
                                 "02/15/2007 14:32:04.000,3000000000" + q2);

  ASSERT_TRUE(kpd.CSV(1));
  const std::string text = OutputText(kpd);
  const std::string head = "// KAV2 Data with diagnostic information.\n" + BuildLines(kpd) + top +
                           CountLine(2) + "LASER CALIBRATION: NONE\n\n" + "\n// START OF DATA\n" +
                           kCsvColumns1Type1;
  // Only the head and the start of one row are compared for the diagnostic format. The line that
  // says there is no laser calibration appears here but not in the MATLAB file above.
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("02/15/2007 14:32:04.000,3000000000,1,0x"), std::string::npos);
}

// A flight that crosses midnight UTC: a range set from calendar times after midnight lands on
// the second day, and rows carry the date of their own day.
TEST(MidnightTest, CalendarRangeAfterMidnightLandsOnTheSecondDay) {
  const std::string folder = FreshDir("midnight");
  // File times count units of 100 ns, so 34020 s are multiplied by 10000000. Added to the
  // fixture's start at 14:32:00, they give 23:59:00.
  constexpr uint64_t kStart = kFixtureStartFileTime + 34020ULL * 10000000ULL;  // 23:59:00
  FixtureParticle m1 = SampleFlightParticle(1);
  m1.clock = SampleClock(29000);  // 23:59:30.000
  FixtureParticle m2 = SampleFlightParticle(5);
  m2.clock = SampleClock(89000);  // 00:00:30.000 on the 16th
  KrdFileWriter w;
  KrdFileWriter::HeaderFields h;
  h.name = "M";
  h.startTime = kStart;
  w.Header(h).LaserCal().Event(EVENT_SAVING_ON, kStart + 2000);
  std::vector<uint32_t> words = ParticleWords(m1, 21);
  const std::vector<uint32_t> w2 = ParticleWords(m2, 21);
  words.insert(words.end(), w2.begin(), w2.end());
  // The block is stamped 90 s after the start, 00:00:30 on the 16th, which is the time of its
  // second particle.
  w.DataBlock(words, kStart + 900000000ULL);
  KrdFileWriter::FooterFields f;
  f.acqStart = kStart + 10000000ULL;            // 23:59:01.000
  f.closeTime = kStart + 360ULL * 10000000ULL;  // 00:05:00.000 on the 16th
  f.firmware = 1;
  w.Footer(f);
  w.Save(folder + KrdFileName("M", 1));

  CKPD kpd;
  ASSERT_TRUE(kpd.Open((folder + "M").c_str()));
  kpd.m_nForcedMode = KPD_FORCED_ALL;
  ASSERT_TRUE(kpd.CSV(0));
  const std::string all = OutputText(kpd);
  // The leading line break ties the match to the beginning of a row. The nanoseconds after the
  // time run on across midnight and exceed 32 bits: 29 s and 89 s after the acquisition start.
  EXPECT_NE(all.find("\n02/15/2007 23:59:30.000,29000000000,"), std::string::npos);
  EXPECT_NE(all.find("\n02/16/2007 00:00:30.000,89000000000,"), std::string::npos);

  SYSTEMTIME from{};
  from.wYear = 2007;
  from.wMonth = 2;
  from.wDay = 16;
  from.wSecond = 10;
  // 00:00:10 on the 16th lies after the first particle and before the second. With the date
  // ignored, the time of day alone would fall far before the acquisition start.
  ASSERT_TRUE(kpd.SetTimeRange(&from, nullptr));
  SYSTEMTIME start{}, end{};
  kpd.GetTimeRange(&start, &end);
  EXPECT_EQ(start.wDay, 16);
  EXPECT_EQ(start.wHour, 0);
  EXPECT_EQ(start.wSecond, 10);
  EXPECT_EQ(end.wDay, 16);
  EXPECT_EQ(end.wMinute, 5);
  ASSERT_TRUE(kpd.DET());
  EXPECT_EQ(OutputText(kpd),
            std::string(kDetHead0) +
                "'00:00:30.000',3516516421,4095,4094,4093,4092,4091,4090,4089,4088,4087,4086,"
                "4085,4084,4083,4082,4081,4080,4079,4078,4077,4076,4075,4074,4073,4072,4071,"
                "4070,4069\n");
}

}  // namespace
}  // namespace kavtest
