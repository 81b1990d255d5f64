// The export frame: output names beside the flight's files, refusals of names that would
// leave the folder or overwrite a file, and the time and position ranges with their errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "flightdata/KPD.h"
#include "flightdata/KPDTestSupport.h"

namespace kavtest {
namespace {

namespace fs = std::filesystem;

// Particle 1 is complete and not forced, so an export with the default mode has one row to write.
std::vector<FixtureParticle> OneParticle() { return {SampleFlightParticle(1)}; }

// Outputs already in the folder, and the name the next detector CSV gets.
struct NamingCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* label;
  std::vector<std::string> present;
  const char* expected;
};

class NamingTest : public ::testing::TestWithParam<NamingCase> {};

// The next number is one more than the count of entries that begin with the flight name and the
// kind, whatever number those entries carry. Two such files give 03, even when neither of them is
// a real export.
TEST_P(NamingTest, TheNextOutputNumberCountsTheOutputsOfTheKind) {
  const NamingCase& c = GetParam();
  const std::string folder = FreshDir("naming");
  const std::string flight = WriteSmallFlight(folder, "F12", "F12", OneParticle());
  for (const std::string& name : c.present) WriteFile(folder + name, "old");
  CKPD kpd;
  ASSERT_TRUE(kpd.Open(flight.c_str()));
  ASSERT_TRUE(kpd.DET());
  EXPECT_EQ(platform::NativePath(kpd.GetOutputFile()), folder + c.expected);
  // The first nine characters show that a real detector CSV was written under the new name. The
  // loop after it shows that the files already there kept their contents.
  EXPECT_EQ(ReadFile(folder + c.expected).substr(0, 9), "Time,KAV2");
  for (const std::string& name : c.present) EXPECT_EQ(ReadFile(folder + name), "old");
}

// Both limits are included, so 1 to 10 gives ten names. The format must take exactly one int, and
// a name longer than 63 characters would be cut off.
std::vector<std::string> Numbered(const char* format, int from, int to) {
  std::vector<std::string> names;
  for (int i = from; i <= to; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, format, i);
    names.emplace_back(name);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    Names, NamingTest,
    ::testing::Values(
        NamingCase{"First", {}, "F12.det.01.csv"},
        NamingCase{"Second", {"F12.det.01.csv"}, "F12.det.02.csv"},
        NamingCase{"Third", {"F12.det.01.csv", "F12.det.02.csv"}, "F12.det.03.csv"},
        NamingCase{"Eleventh", Numbered("F12.det.%02d.csv", 1, 10), "F12.det.11.csv"},
        NamingCase{"Hundredth", Numbered("F12.det.%02d.csv", 1, 99), "F12.det.100.csv"},
        // Other kinds and other flights never count; anything that begins "F12.det." does.
        NamingCase{"OtherKinds",
                   {"F12.dg.01.csv", "F12.csv.01.csv", "F12.rep.01.htm", "F12.det", "F12.detx.1",
                    "F1.det.01.csv", "XF12.det.01.csv", "F12-001.krd.det.01.csv"},
                   "F12.det.01.csv"},
        NamingCase{"AnythingAfterTheKind", {"F12.det.notes.txt", "F12.det."}, "F12.det.03.csv"},
        NamingCase{"KindWithoutCase", {"F12.DET.01.csv"}, "F12.det.02.csv"}),
    [](const ::testing::TestParamInfo<NamingCase>& info) { return info.param.label; });

// Names that would be patterns elsewhere are compared as they are.
TEST(NamingTest, AFlightNameWithWildcardsIsComparedLiterally) {
  const std::string folder = FreshDir("wild");
  const std::string flight = WriteSmallFlight(folder, "F[1]*", "F[1]*", OneParticle());
  WriteFile(folder + "F[1]*.det.01.csv", "old");
  WriteFile(folder + "F1.det.01.csv", "old");  // a pattern "F[1]*" would take these
  WriteFile(folder + "F1X.det.01.csv", "old");
  CKPD kpd;
  ASSERT_TRUE(kpd.Open(flight.c_str()));
  // One name matches literally, which gives number 02. Read as a pattern, the flight name would
  // match the two F1 files and not its own output, and the number would be 03.
  ASSERT_TRUE(kpd.DET());
  EXPECT_EQ(platform::NativePath(kpd.GetOutputFile()), folder + "F[1]*.det.02.csv");
}

TEST(NamingTest, AnEmptyFlightNameGivesTheKindAlone) {
  const std::string folder = FreshDir("empty");
  // The raw-data file is named after "E", but no E appears in the expected output name. The output
  // takes its name from the one recorded inside the file, not from the file's own name.
  const std::string flight = WriteSmallFlight(folder, "E", "", OneParticle());
  CKPD kpd;
  ASSERT_TRUE(kpd.Open(flight.c_str()));
  ASSERT_TRUE(kpd.CSV(1));
  EXPECT_EQ(platform::NativePath(kpd.GetOutputFile()), folder + ".dg.01.csv");
  EXPECT_TRUE(fs::exists(folder + ".dg.01.csv"));
}

TEST(NamingTest, AnExistingNameIsNeverOverwritten) {
  const std::string folder = FreshDir("exists");
  const std::string flight = WriteSmallFlight(folder, "F12", "F12", OneParticle());
  // 02 was removed: two outputs counted, and 03 exists.
  WriteFile(folder + "F12.det.01.csv", "one");
  // The two files present lead to number 03, which is taken. The export must then fail instead of
  // looking for a free number or replacing the file.
  WriteFile(folder + "F12.det.03.csv", "three");
  CKPD kpd;
  ASSERT_TRUE(kpd.Open(flight.c_str()));
  try {
    kpd.DET();
    FAIL() << "no error";
  } catch (CGenException& e) {
    EXPECT_EQ(e.GetMessage(),
              "Win32 Error in CKPD::NewFile(). Could not open " + kpd.GetOutputFile() + ".");
    // 80 is the Win32 code ERROR_FILE_EXISTS, so the failure comes from a create that refuses an
    // existing file.
    EXPECT_EQ(e.GetWin32Code(), 80u);
    EXPECT_EQ(e.GetErrorNumber(), 0);
    EXPECT_NE(std::string(e.GetFile()).find("KPD.cpp"), std::string::npos);
    EXPECT_NE(e.GetLine(), 0);
  }
  // The output name is set before the file is opened and stays set after the failure, so a caller
  // can tell which name was refused.
  EXPECT_EQ(platform::NativePath(kpd.GetOutputFile()), folder + "F12.det.03.csv");
  EXPECT_EQ(ReadFile(folder + "F12.det.03.csv"), "three");
  EXPECT_EQ(ReadFile(folder + "F12.det.01.csv"), "one");
}

TEST(NamingTest, AFolderThatCannotBeWrittenFailsToCreate) {
  const std::string folder = FreshDir("gone");
  const std::string flight = WriteSmallFlight(folder, "F12", "F12", OneParticle());
  CKPD kpd;
  ASSERT_TRUE(kpd.Open(flight.c_str()));
  // The files stay open for reading while their folder moves away.
  const std::string moved = folder.substr(0, folder.size() - 1) + "-moved";
  // Creating a file goes by path, and that path no longer leads anywhere, while files that are
  // already open survive the rename.
  fs::rename(folder, moved);
  try {
    kpd.DET();
    FAIL() << "no error";
  } catch (CGenException& e) {
    EXPECT_EQ(e.GetMessage(),
              "Win32 Error in CKPD::NewFile(). Could not open " + kpd.GetOutputFile() + ".");
    EXPECT_NE(e.GetWin32Code(), 0u);
    EXPECT_FALSE(e.GetWin32Text().empty());
  }
  // The export must neither create the missing folder again nor follow the flight's files to their
  // new place.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(moved + "/F12.det.01.csv"));
}

// The flight name comes from inside the first raw-data file: a separator in it must not place
// an output anywhere but in the flight's folder.
class SeparatorNameTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SeparatorNameTest, IsRefusedAndNothingIsWritten) {
  const std::string root = FreshDir("separator");
  const std::string folder = root + "flight/";
  // The flight lies one level below the root, so a file written through "../F12" would still be
  // found by the search of the root. The folder "sub" exists, so "sub/F12" cannot fail merely
  // because its folder is missing.
  fs::create_directories(folder + "sub");
  const std::string flight = WriteSmallFlight(folder, "F12", GetParam(), OneParticle());
  CKPD kpd;
  // Opening accepts such a name and the flight stays usable. The refusal comes with each export,
  // before a file is made.
  ASSERT_TRUE(kpd.Open(flight.c_str()));
  for (int which = 0; which < 3; ++which) {
    try {
      if (which == 0) kpd.DET();
      if (which == 1) kpd.CSV(0);
      if (which == 2) kpd.CSV(1);
      FAIL() << "no error";
    } catch (CGenException& e) {
      EXPECT_EQ(e.GetMessage(), std::string("The flight name \"") + GetParam() +
                                    "\" recorded in the flight's first file holds a path "
                                    "separator; no output file can be named from it.");
      EXPECT_EQ(e.GetErrorNumber(), 0);
    }
  }
  // Nothing but the flight's own file anywhere under the root.
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(files, std::vector<std::string>{"F12-001.krd"});
}

INSTANTIATE_TEST_SUITE_P(Names, SeparatorNameTest,
                         ::testing::Values("../F12", "sub/F12", "..\\F12", "sub\\F12", "/tmp/F12",
                                           "\\F12"));

// --- Ranges ------------------------------------------------------------------------------

class RangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample = WriteSampleFlight(FreshDir("range"));
    ASSERT_TRUE(kpd.Open(sample.flightPath.c_str()));
  }
  SYSTEMTIME Start() const {
    SYSTEMTIME s{}, e{};
    kpd.GetTimeRange(&s, &e);
    return s;
  }
  SYSTEMTIME End() const {
    SYSTEMTIME s{}, e{};
    kpd.GetTimeRange(&s, &e);
    return e;
  }
  // Milliseconds since midnight. The date is dropped, so tests that care about the day check wDay
  // separately.
  static int Ms(const SYSTEMTIME& t) {
    return ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
  }
  static int Ms(int h, int m, int s, int ms) { return ((h * 60 + m) * 60 + s) * 1000 + ms; }
  // Returns an empty text when the call throws nothing, so comparing the result with a message
  // also fails if the expected error never comes.
  std::string ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (CGenException& e) {
      return e.GetMessage();
    }
    return "";
  }

  SampleFlight sample;
  CKPD kpd;
};

TEST_F(RangeTest, OpeningSelectsTheFullRange) {
  // The full range starts at the acquisition start, 14:32:01, not at the start of the recording
  // one second earlier.
  EXPECT_EQ(Ms(Start()), Ms(14, 32, 1, 0));
  EXPECT_EQ(Start().wDay, 15);
  EXPECT_EQ(Ms(End()), Ms(14, 42, 0, 0));
}

TEST_F(RangeTest, TimeTextsSetEachEndAndKeepWhatWasAccepted) {
  // A relative start of zero is the acquisition start.
  ASSERT_TRUE(kpd.SetTimeRange("0", nullptr));
  EXPECT_EQ(Ms(Start()), Ms(14, 32, 1, 0));
  ASSERT_TRUE(kpd.SetTimeRange("14:35:00", nullptr));
  EXPECT_EQ(Ms(Start()), Ms(14, 35, 0, 0));
  // A relative end counts from the start in force.
  ASSERT_TRUE(kpd.SetTimeRange(nullptr, "90.5"));
  EXPECT_EQ(Ms(End()), Ms(14, 36, 30, 5));

  // An end before the start is refused; the start just accepted stays.
  EXPECT_EQ(ErrorOf([&] { kpd.SetTimeRange("14:40:00", "14:39:00"); }),
            "Specified end-time is outside the time-period for the data.");
  EXPECT_EQ(Ms(Start()), Ms(14, 40, 0, 0));
  EXPECT_EQ(Ms(End()), Ms(14, 36, 30, 5));
  EXPECT_EQ(ErrorOf([&] { kpd.SetTimeRange(nullptr, "14:42:00.001"); }),
            "Specified end-time is outside the time-period for the data.");

  // The first two times miss the limits by one millisecond. The relative "700" counts from the
  // acquisition start and gives 14:43:41, past the end at 14:42:00.
  for (const char* outside : {"14:32:00.999", "14:42:00.001", "700"}) {
    EXPECT_EQ(ErrorOf([&] { kpd.SetTimeRange(outside, nullptr); }),
              "Specified start-time is outside the time-period for the data.")
        << outside;
  }
  EXPECT_EQ(Ms(Start()), Ms(14, 40, 0, 0));
  // Both limits of the flight are inside.
  ASSERT_TRUE(kpd.SetTimeRange("14:32:01", "14:42:00"));
  EXPECT_EQ(Ms(Start()), Ms(14, 32, 1, 0));
  EXPECT_EQ(Ms(End()), Ms(14, 42, 0, 0));
  // Errors of the time-string grammar pass unchanged.
  EXPECT_EQ(ErrorOf([&] { kpd.SetTimeRange("1h", nullptr); }), "Invalid time-string.");
}

TEST_F(RangeTest, TwoNullTextsSwitchBackToTheTimeRange) {
  ASSERT_TRUE(kpd.SetDataRange(2, 0, 2, 0xFFFFFFFF));
  // Changes no limit and only makes the time range the active one again. If the position range
  // stayed active, just particles 5 and 6 of file 2 would be written. The cast is needed because a
  // bare nullptr fits both the text and the SYSTEMTIME overload.
  ASSERT_TRUE(kpd.SetTimeRange(static_cast<const char*>(nullptr), nullptr));
  ASSERT_TRUE(kpd.DET());
  // The full time range: every particle that is not forced.
  PROCESSINGINFO info;
  kpd.GetProcessingInfo(&info);
  EXPECT_EQ(info.NumWritten, 4);
}

TEST_F(RangeTest, CalendarTimesKeepTheirDate) {
  SYSTEMTIME from{};
  from.wYear = 2007;
  from.wMonth = 2;
  from.wDay = 15;
  from.wHour = 14;
  from.wMinute = 33;
  from.wSecond = 2;
  from.wMilliseconds = 5;
  SYSTEMTIME to = from;
  to.wSecond = 3;
  ASSERT_TRUE(kpd.SetTimeRange(&from, &to));
  EXPECT_EQ(Ms(Start()), Ms(14, 33, 2, 5));
  EXPECT_EQ(Ms(End()), Ms(14, 33, 3, 5));
  // A day the flight does not cover is outside it.
  from.wDay = 16;
  EXPECT_EQ(ErrorOf([&] { kpd.SetTimeRange(&from, nullptr); }),
            "Specified start-time is outside the time-period for the data.");
}

TEST_F(RangeTest, PositionRangesAreStoredRoundedDown) {
  ASSERT_TRUE(kpd.SetDataRange(1, 5, 2, 0xFFFFFFFF));
  // The starting values differ from the expected results, so a getter that wrote nothing would be
  // noticed.
  int sf = -1, ef = -1;
  DWORD sa = 1, ea = 1;
  kpd.GetDataRange(&sf, &sa, &ef, &ea);
  EXPECT_EQ(sf, 1);
  EXPECT_EQ(sa, 4u);
  EXPECT_EQ(ef, 2);
  EXPECT_EQ(ea, static_cast<DWORD>(ReadFile(sample.files[1]).size() - 4));

  // Addresses are rounded down to a multiple of 4: 0x1A becomes 0x18 and 0x107 becomes 0x104. An
  // end file before the start file is accepted at this point.
  ASSERT_TRUE(kpd.SetDataRange(2, 0x1A, 1, 0x107));
  kpd.GetDataRange(&sf, &sa, &ef, &ea);
  EXPECT_EQ(sa, 0x18u);
  EXPECT_EQ(ea, 0x104u);

  // An end file that does not exist is refused after the start and the end file are stored.
  EXPECT_EQ(ErrorOf([&] { kpd.SetDataRange(1, 0, 9, 0xFFFFFFFF); }),
            "An invalid file number was specified when trying to set the data range.");
  kpd.GetDataRange(&sf, &sa, &ef, &ea);
  EXPECT_EQ(sf, 1);
  EXPECT_EQ(sa, 0u);
  EXPECT_EQ(ef, 9);

  int first = 0, last = 0;
  kpd.GetFileNumberRange(&first, &last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
}

TEST_F(RangeTest, RangesNeedAnOpenFlight) {
  kpd.CloseFlight();
  SYSTEMTIME t{};
  // The zeroed time and the ranges passed here are not what fails: the check for an open flight
  // comes first, so the calls give the same message.
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { kpd.SetTimeRange("0", nullptr); }, [&] { kpd.SetTimeRange(&t, nullptr); },
           [&] { kpd.SetFullRange(); }, [&] { kpd.SetDataRange(1, 0, 1, 0); }}) {
    try {
      call();
      FAIL() << "no error";
    } catch (CGenException& e) {
      EXPECT_EQ(e.GetMessage(), "A flight must be opened before a time range can be set");
    }
  }
  // Closing keeps the range members as they were.
  SYSTEMTIME s{};
  // Either pointer of the getter may be null when only the other end is wanted. The time range
  // survives closing, whereas the file numbers go back to 0.
  kpd.GetTimeRange(&s, nullptr);
  EXPECT_EQ(s.wMinute, 32);
  int first = -1, last = -1;
  kpd.GetFileNumberRange(&first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
}

TEST(RangeFreshTest, AnUnsetRangeReadsAsZero) {
  CKPD kpd;
  SYSTEMTIME s{}, e{};
  // Filled with 99 first, so the zeros read afterwards must have been written by the getter.
  s.wYear = e.wYear = 99;
  kpd.GetTimeRange(&s, &e);
  EXPECT_EQ(s.wYear, 0);
  EXPECT_EQ(s.wMonth, 0);
  EXPECT_EQ(e.wYear, 0);
  PROCESSINGINFO info;
  kpd.GetProcessingInfo(&info);
  EXPECT_EQ(info.Format, "CSV");
  EXPECT_EQ(info.Description, "");
  EXPECT_EQ(info.NumWritten, 0);
  EXPECT_EQ(kpd.m_nForcedMode, 1);
}

// With the default mode the reader steps over forced particles but still returns incomplete ones,
// unlike the exports, which count those without writing them. The calls give particles 1, 3, 4, 5
// and 6 in turn.
TEST_F(RangeTest, GetParticlePassesOverForcedParticles) {
  PARTICLE p{};
  ASSERT_TRUE(kpd.GetParticle(&p, false));  // particle 1
  EXPECT_EQ(p.RawClock, SampleClock(1000));
  // Particle 2 is forced; the incomplete particle 3 is not.
  ASSERT_TRUE(kpd.GetParticle(&p, false));
  EXPECT_EQ(p.Complete, 0u);
  ASSERT_TRUE(kpd.GetParticle(&p, false));
  EXPECT_EQ(p.RawClock, SampleClock(2500));
  ASSERT_TRUE(kpd.GetParticle(&p, false));
  ASSERT_TRUE(kpd.GetParticle(&p, false));
  EXPECT_EQ(p.RawClock, SampleClock(61250));
  try {
    kpd.GetParticle(&p, false);
    FAIL() << "no error";
  } catch (CGenException& e) {
    EXPECT_EQ(e.GetMessage(), "End of data has been reached. There are no more particles.");
  }
  kpd.GoTo(GOTO_FIRST);
  try {
    // True reads backwards. From the first particle there is nothing to return, and this end of
    // the data has its own message.
    kpd.GetParticle(&p, true);
    FAIL() << "no error";
  } catch (CGenException& e) {
    EXPECT_EQ(e.GetMessage(),
              "Start of data has been reached. There are no particles prior to this one.");
  }
}

}  // namespace
}  // namespace kavtest
