// The raw-data recorder against an owner of the test's own: file names, the records of each
// file byte for byte (checked by the test's own parser and by bytes written out by hand from
// the format), the results of a start, rotation, events, the footer, the file lock, and the
// faults a recording must survive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/FakeRecorderOwner.h"
#include "acquisition/KrdTestParser.h"
#include "acquisition/RawData.h"
#include "common/TestSupport.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Time.h"

namespace {

using namespace std::chrono_literals;
using krdtest::Parse;
using krdtest::Parsed;
using krdtest::Record;

// 2007-02-15 14:32:00 UTC in 100 ns ticks since 1601.
constexpr uint64_t kT0 = 128160235200000000ull;
// The Unix epoch, 1970-01-01 UTC, in the same 100 ns ticks since 1601, so that subtracting it
// turns a tick count into Unix time.
constexpr uint64_t kUnixEpoch = 116444736000000000ull;
// A series number is the start time in whole Unix seconds: (128160235200000000 -
// 116444736000000000) / 10000000 = 1171549920, which fits 32 bits.
constexpr uint32_t kSeriesAtT0 = static_cast<uint32_t>((kT0 - kUnixEpoch) / 10000000ull);

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Run by hand, the test still keeps to its own drive C:.
    if (!std::getenv("KAV2_DRIVE_C")) setenv("KAV2_DRIVE_C", kavtest::DriveC().c_str(), 1);
    clock_ = kT0;
    platform::SetClockForTesting([this] { return clock_.load(); });
    freeBytes_ = uint64_t{10} << 30;
    platform::SetDiskQueryForTesting([this](const std::string&, platform::DiskSpace& out) {
      if (!diskKnown_) return false;
      out.freeBytes = freeBytes_;
      out.totalBytes = uint64_t{100} << 30;
      return true;
    });
    static std::atomic<int> n{0};
    folder_ = "\\KAV2T\\Data" + std::to_string(n++) + "\\";
    std::filesystem::create_directories(platform::NativePath("C:" + folder_));
    rec_ = std::make_unique<CRawData>(&owner_);
    rec_->SetDataDrive("C:");
    rec_->SetDataFolder(folder_.c_str());
  }
  void TearDown() override {
    rec_.reset();
    platform::SetClockForTesting(nullptr);
    platform::SetTickForTesting(nullptr);
    platform::SetDiskQueryForTesting(nullptr);
    platform::SetFileWriteFailureForTesting(nullptr);
  }

  // Sets both names before the start, as StopCapture empties the flight name and a second flight
  // would otherwise record an empty one. Returns the RAWDATA_ result unchanged, so callers can
  // also use it for starts that should fail.
  int Start(const std::string& name = "15Feb07#1432") {
    rec_->SetBaseName(name.c_str());
    rec_->SetFlightName(name.c_str());
    return rec_->StartCapture();
  }
  // Builds the expected path independently of MakeFileName, so a naming fault in the recorder
  // shows up as a missing file. Number 2 with base "A" ends in "A-002.krd".
  std::string PathOf(const std::string& base, int number) {
    char n[16];
    std::snprintf(n, sizeof n, "%03d", number);
    return platform::NativePath("C:" + folder_ + base + "-" + n + ".krd");
  }
  // Reads the file from disk through a separate open, also while the recorder still has it open.
  // Tests that do so rely on records reaching the file without waiting for a stop.
  std::string Bytes(int number, const std::string& base = "15Feb07#1432") {
    return kavtest::ReadFile(PathOf(base, number));
  }
  // Parses whatever is on disk at the moment of the call. Check the error member before indexing
  // into records.
  Parsed File(int number, const std::string& base = "15Feb07#1432") {
    return Parse(Bytes(number, base));
  }

  // The n-th write (from 1) into the file at `path` fails with `err`; the others go ahead.
  void FailWrite(const std::string& path, int n, int err) {
    auto writes = std::make_shared<std::atomic<int>>(0);
    platform::SetFileWriteFailureForTesting([=](const std::string& native, size_t) {
      return native == path && ++*writes == n ? err : 0;
    });
  }

  // The records that open a file, written out by hand: header, airspeed event, calibration.
  static std::string ExpectedHeader(const std::string& name, uint32_t series, uint32_t number,
                                    uint32_t maxWords, uint32_t saving) {
    // With the flag at byte 0, the later tests index this layout by offset: series at 4, file
    // number at 8, saving state at 24, time at 28, name length at 36 and the name from 40.
    kavtest::Bytes b;
    b.u32(0xFF000000).u32(series).u32(number).u32(5).u32(0).u32(maxWords).u32(saving);
    b.u64(kT0).u32(static_cast<uint32_t>(name.size())).raw(name);
    // Spaces fill the name up to a whole 32-bit word, while the length before it counts only the
    // name. 11 characters get 1 space, 9 get 3, and 8 or 0 get none because of the outer % 4.
    b.raw(std::string((4 - name.size() % 4) % 4, ' '));
    return b.data;
  }
  // 16 bytes: flag, time and one value word. It fits only events written while the clock stands at
  // kT0.
  static std::string ExpectedAirspeed(uint32_t word) {
    return kavtest::Bytes().u32(0xFF000017).u64(kT0).u32(word).data;
  }
  // The coefficients as IEEE 754 single-precision bit patterns, so the comparison does not depend
  // on how a compiler rounds the decimal constants. The record has no time stamp: 7 words, 28
  // bytes.
  static std::string ExpectedLaserCal() {
    return kavtest::Bytes()
        .u32(0xFF000002)
        .u32(0x00000000)  // 0.0
        .u32(0x38C480CE)  // 9.37e-5
        .u32(0xB9DC3372)  // -0.00042
        .u32(0x3F78244F)  // 0.969304
        .u32(0xC2C80000)  // -100.0
        .u32(0x44FFE000)  // 2047.0
        .data;
  }
  // The 12 bytes an event starts with: the code and a 64-bit time. Tests append the payload, if
  // the code has one.
  static std::string ExpectedEvent(uint32_t code) {
    return kavtest::Bytes().u32(code).u64(kT0).data;
  }

  // Atomic because recorder calls on other threads read the clock through the hook.
  std::atomic<uint64_t> clock_{kT0};
  uint64_t freeBytes_ = 0;
  bool diskKnown_ = true;
  std::string folder_;
  // Declared before rec_, so that on destruction the recorder goes before the owner it points to.
  FakeRecorderOwner owner_;
  std::unique_ptr<CRawData> rec_;
};

// ---- names ----------------------------------------------------------------------------------

TEST_F(RecorderTest, FileNumbersHaveAtLeastThreeDigits) {
  struct Case {
    int number;
    const char* name;
    const char* text;
  };
  const Case cases[] = {{1, "F-001.krd", "001"},
                        {42, "F-042.krd", "042"},
                        {999, "F-999.krd", "999"},
                        {1000, "F-1000.krd", "1000"},
                        {12345, "F-12345.krd", "12345"}};
  rec_->SetBaseName("F");
  // Counts the names made so far across the cases. They share one recorder and its running number,
  // so the cases must stay in ascending order: from 42 to 999 the loop asks for 957 more names.
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    while (made < c.number) {
      // Naming creates no file, so counting up to 12345 leaves nothing on the disk.
      ASSERT_EQ(rec_->MakeFileName(), 0);
      ++made;
    }
    EXPECT_EQ(rec_->GetFileName(), c.name);
    EXPECT_EQ(rec_->m_csFileNumber, c.text);
  }
}

TEST_F(RecorderTest, PathJoinsDriveFolderAndName) {
  struct Case {
    const char* drive;
    const char* folder;
    const char* path;
  };
  // The second case lacks the final backslash and must give the same path as the first. With an
  // empty folder no backslash is put in, which leaves a path relative to the drive's current
  // directory.
  const Case cases[] = {
      {"C:", "\\KAV2T\\Data\\", "C:\\KAV2T\\Data\\F12-001.krd"},
      {"C:", "\\KAV2T\\Data", "C:\\KAV2T\\Data\\F12-001.krd"},
      {"D:", "", "D:F12-001.krd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CRawData r(&owner_);
    r.SetDataDrive(c.drive);
    r.SetDataFolder(c.folder);
    r.SetBaseName("F12");
    ASSERT_EQ(r.MakeFileName(), 0);
    EXPECT_EQ(r.GetFilePath(), c.path);
    std::string folder;
    r.GetDataFolder(folder);
    // The folder is handed back as it was set: the backslash added for the file path must not show
    // up here.
    EXPECT_EQ(folder, std::string(c.drive) + c.folder);
  }
  // Without a base name nothing is named and nothing changes.
  CRawData r(&owner_);
  r.SetDataDrive("C:");
  // The failed call must not use up a number either, which is why the first name after SetBaseName
  // is 001 and not 002.
  EXPECT_EQ(r.MakeFileName(), -1);
  EXPECT_EQ(r.GetFilePath(), "");
  r.SetBaseName("G");
  ASSERT_EQ(r.MakeFileName(), 0);
  EXPECT_EQ(r.GetFileName(), "G-001.krd");
}

TEST_F(RecorderTest, DefaultBaseNameComesFromTheUtcTime) {
  struct Case {
    WORD year, month, day, hour, minute;
    const char* name;
  };
  // The cases cover zero padding of day, year and time: 4 July 2008 at 9:00 gives 04Jul08#0900,
  // and five past midnight gives 0005.
  const Case cases[] = {{2007, 2, 15, 14, 32, "15Feb07#1432"},
                        {2010, 12, 1, 0, 5, "01Dec10#0005"},
                        {2009, 1, 31, 23, 59, "31Jan09#2359"},
                        {2008, 7, 4, 9, 0, "04Jul08#0900"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SYSTEMTIME st{};
    st.wYear = c.year;
    st.wMonth = c.month;
    st.wDay = c.day;
    st.wHour = c.hour;
    st.wMinute = c.minute;
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    // The last second of the minute: a name rounded to the nearest minute would be one too high,
    // and the case of 23:59 would even move to the next day.
    clock_ = platform::FileTimeToU64(ft) + 59 * 10000000ull;  // seconds do not show
    rec_->MakeBaseName();
    std::string base;
    rec_->GetBaseName(base);
    EXPECT_EQ(base, c.name);
  }
}

TEST_F(RecorderTest, NamesThatCannotNameAFileAreRefused) {
  ASSERT_TRUE(rec_->SetFlightName("Good"));
  ASSERT_TRUE(rec_->SetBaseName("Good"));
  // Both path separators are refused anywhere in the name, since they would lead out of the data
  // folder. 253 characters is the first length too long; 252 is accepted below.
  const std::string refused[] = {"a/b", "a\\b", "\\", std::string(253, 'x')};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name.substr(0, 10));
    EXPECT_FALSE(rec_->SetFlightName(name.c_str()));
    EXPECT_FALSE(rec_->SetBaseName(name.c_str()));
    // A refused name must leave the earlier one in force, not an empty or shortened one.
    EXPECT_EQ(rec_->GetFlightName(), "Good");
    std::string base;
    rec_->GetBaseName(base);
    EXPECT_EQ(base, "Good");
  }
  // Other characters are the operator's choice; the reader lists names literally.
  const std::string kept[] = {std::string(252, 'y'), "a*b?[c]", "F 12.x"};
  for (const std::string& name : kept) {
    EXPECT_TRUE(rec_->SetFlightName(name.c_str()));
    EXPECT_EQ(rec_->GetFlightName(), name);
  }
  // A base name set behind the setter's back is refused by the start, which names no file.
  rec_->m_csBaseName = "../x";
  EXPECT_EQ(rec_->StartCapture(), RAWDATA_CANNOT_CREATE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);  // the reason the operator is shown
  EXPECT_FALSE(rec_->IsCapturing());
  // The refusal comes before the probe is asked for its clock, so a bad name has no effect on the
  // instrument.
  EXPECT_EQ(owner_.clockRequests.load(), 0);
}

TEST_F(RecorderTest, FlightNameChangeRestartsTheFileNumbers) {
  rec_->SetBaseName("F1");
  rec_->SetFlightName("F1");
  rec_->MakeFileName();
  rec_->MakeFileName();
  // Only the flight name is set here. The base name stays "F1", so the file name keeps its capital
  // while the number goes on from 2 to 3.
  rec_->SetFlightName("f1");  // the same name without regard to case
  rec_->MakeFileName();
  EXPECT_EQ(rec_->GetFileName(), "F1-003.krd");
  // A different flight name sends the number back to 0, and the next name made is 001 again.
  rec_->SetFlightName("F2");
  rec_->SetBaseName("F2");
  rec_->MakeFileName();
  EXPECT_EQ(rec_->GetFileName(), "F2-001.krd");
}

// ---- the first file ---------------------------------------------------------------------------

TEST_F(RecorderTest, FirstFileOpensWithHeaderAirspeedAndCalibration) {
  struct Case {
    std::string flight;  // the flight name; the base name is "B" when it is empty
    float airspeed;
    uint32_t word;
  };
  // The lengths 0, 8, 9 and 11 give paddings of 0, 0, 3 and 1. The airspeeds show that the
  // fraction is cut off and not rounded: 120.7 becomes 120 and 99.99 becomes 99.
  const Case cases[] = {{"", 0.0f, 0},
                        {"F1234567", 120.7f, 120},
                        {"15Feb07#1", 99.99f, 99},
                        {"15Feb07#1432", 250.0f, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE("name of " + std::to_string(c.flight.size()) + " characters");
    owner_.airspeed = c.airspeed;
    // A new recorder for each case, because one recorder never repeats a series: under the
    // standing clock a second start would get kSeriesAtT0 + 1 and the expected header would not
    // match.
    CRawData r(&owner_);
    r.SetDataDrive("C:");
    r.SetDataFolder(folder_.c_str());
    const std::string base = c.flight.empty() ? "B" : c.flight;
    r.SetBaseName(base.c_str());
    r.SetFlightName(c.flight.c_str());
    ASSERT_EQ(r.StartCapture(), RAWDATA_STARTED);
    EXPECT_TRUE(r.IsCapturing());
    EXPECT_FALSE(r.CanChangeFlightName());
    // Starting a flight does not switch saving on. The last word of the expected header before the
    // time is 0 for the same reason.
    EXPECT_FALSE(r.IsDataSaving());

    const std::string expected = ExpectedHeader(c.flight, kSeriesAtT0, 1, 4096, 0) +
                                 ExpectedAirspeed(c.word) + ExpectedLaserCal();
    // Read before the stop, so the file holds just the opening records and no footer.
    const std::string bytes = Bytes(1, base);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(r.GetFileSize(), expected.size());
    r.StopCapture();
    // The recorder is stopped first, so that it has closed the file by the time it is removed.
    std::filesystem::remove(PathOf(base, 1));
  }
}

TEST_F(RecorderTest, FlightsStartedInOneSecondGetSuccessiveSeries) {
  ASSERT_EQ(Start("A"), RAWDATA_STARTED);
  rec_->StopCapture();
  ASSERT_EQ(Start("B"), RAWDATA_STARTED);
  rec_->StopCapture();
  clock_ = kT0 + 10000000ull;  // a second later
  ASSERT_EQ(Start("C"), RAWDATA_STARTED);
  rec_->StopCapture();
  EXPECT_EQ(File(1, "A").records[0].U32(4), kSeriesAtT0);
  // Same second as flight A, so the clock alone would give the same series twice; the recorder
  // takes the last one plus 1.
  EXPECT_EQ(File(1, "B").records[0].U32(4), kSeriesAtT0 + 1);
  // A second later the calendar time equals the last series: one is added again.
  EXPECT_EQ(File(1, "C").records[0].U32(4), kSeriesAtT0 + 2);
}

// ---- saving, blocks and the stop -------------------------------------------------------------

TEST_F(RecorderTest, SavingRecordsBlocksBetweenItsEvents) {
  rec_->SetDataSaving(TRUE);  // no flight yet: no effect
  EXPECT_FALSE(rec_->IsDataSaving());
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  owner_.SetBlock(3, 0x01000000);
  // Refused although a file is open and a block is ready: both an open file and saving switched on
  // are needed.
  EXPECT_FALSE(rec_->WriteDataBlock());  // saving is off
  rec_->SetDataSaving(TRUE);
  rec_->SetDataSaving(TRUE);  // no change, no event
  EXPECT_TRUE(rec_->WriteDataBlock());
  // An empty block is still recorded, as a record with a count of 0 and no words after it.
  owner_.SetBlock(0, 0);
  EXPECT_TRUE(rec_->WriteDataBlock());
  owner_.SetBlock(2, 0x15000000);
  EXPECT_TRUE(rec_->WriteDataBlock());
  rec_->SetDataSaving(FALSE);
  EXPECT_FALSE(rec_->WriteDataBlock());
  rec_->StopCapture();

  const Parsed p = File(1);
  ASSERT_EQ(p.error, "");
  using namespace krdtest;
  // The two calls that switch saving on leave a single kSavingOn here, and the refused blocks
  // before and after leave no record at all.
  EXPECT_EQ(Flags(p), (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kSavingOn, kDataBlock,
                                             kDataBlock, kDataBlock, kSavingOff, kFooter}));
  const std::string bytes = Bytes(1);
  // Records 0 to 2 are the opening ones and record 3 is the saving-on event, so the first block is
  // record 4.
  const size_t blocks = p.records[4].offset;
  // A block is its flag, a 64-bit time, a word count and that many words. The three blocks take
  // 28, 16 and 24 bytes; with the 12-byte event at either end this makes 92.
  const std::string expected = kavtest::Bytes()
                                   .u32(0xFF000010)
                                   .u64(kT0)
                                   .u32(0xFF000001)
                                   .u64(kT0)
                                   .u32(3)
                                   .u32(0x01000000)
                                   .u32(0x01000001)
                                   .u32(0x01000002)
                                   .u32(0xFF000001)
                                   .u64(kT0)
                                   .u32(0)
                                   .u32(0xFF000001)
                                   .u64(kT0)
                                   .u32(2)
                                   .u32(0x15000000)
                                   .u32(0x15000001)
                                   .u32(0xFF000011)
                                   .u64(kT0)
                                   .data;
  // Starts 12 bytes before the first block, the length of the saving-on event, so that the events
  // and blocks are compared as one run with no gap.
  EXPECT_EQ(bytes.substr(blocks - 12, expected.size()), expected);
  EXPECT_EQ(p.records.back().U32(4), 1u);  // LastFile
  // 15 words before the channel values and 56 after them: (15 + 56) * 4 = 284. The footer is the
  // last thing in this file, so the distance to the end is its length.
  EXPECT_EQ(bytes.size() - p.records.back().offset, 284u);

  // The flight is over: names free, counter back at 0, flight name emptied.
  EXPECT_FALSE(rec_->IsCapturing());
  EXPECT_TRUE(rec_->CanChangeFlightName());
  EXPECT_EQ(rec_->GetFlightName(), "");
  EXPECT_EQ(rec_->GetFileSize(), 0u);
  rec_->StopCapture();  // nothing open: nothing changes
  // A second stop must not append another footer to the file just closed.
  EXPECT_EQ(Bytes(1), bytes);
}

TEST_F(RecorderTest, StopSwitchesSavingOffThatWasLeftOn) {
  ASSERT_EQ(Start("A"), RAWDATA_STARTED);
  rec_->SetDataSaving(TRUE);
  // The stop writes the missing saving-off event itself, ahead of the footer, so a reader finds
  // the period of saving closed.
  rec_->StopCapture();  // as after a communications error: nobody switched saving off
  EXPECT_FALSE(rec_->IsDataSaving());
  using namespace krdtest;
  EXPECT_EQ(Flags(File(1, "A")),
            (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kSavingOn, kSavingOff, kFooter}));

  // The next flight starts with saving off, and records no block until it is switched on.
  ASSERT_EQ(Start("B"), RAWDATA_STARTED);
  owner_.SetBlock(4, 1);
  EXPECT_FALSE(rec_->WriteDataBlock());
  rec_->StopCapture();
  const Parsed b = File(1, "B");
  EXPECT_EQ(b.records[0].U32(24), 0u);  // DataSavingState
  EXPECT_EQ(Flags(b), (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kFooter}));
}

TEST_F(RecorderTest, BlockNeverTakesMoreThanTheRawBufferHolds) {
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  rec_->SetDataSaving(TRUE);
  owner_.SetBlock(4096, 0x00100000);
  // The owner claims 5000 words, but only 4096 exist. Taking the count as given would read 904
  // words past the buffer.
  owner_.rawWords = 5000;  // more than the buffer's 4096 words
  EXPECT_TRUE(rec_->WriteDataBlock());
  // A negative count is taken as 0. Converted to unsigned as it stands, it would become a huge
  // length.
  owner_.rawWords = -3;
  EXPECT_TRUE(rec_->WriteDataBlock());
  rec_->SetDataSaving(FALSE);
  rec_->StopCapture();
  const Parsed p = File(1);
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.records[4].flag, krdtest::kDataBlock);
  const std::vector<uint32_t> words = p.records[4].DataWords();
  ASSERT_EQ(words.size(), 4096u);
  EXPECT_EQ(words.back(), 0x00100000u + 4095);
  // The count word of a block lies at offset 12, after the 4-byte flag and the 8-byte time.
  EXPECT_EQ(p.records[5].U32(12), 0u);
  // The two odd counts together produce one error text.
  ASSERT_EQ(owner_.ErrorTexts().size(), 1u);
}

// ---- events -------------------------------------------------------------------------------

TEST_F(RecorderTest, EventsCarryThePayloadOfTheirCode) {
  owner_.airspeed = 250.9f;
  owner_.altitude = 10668.7f;
  int action = ACTION_WARNING;
  // The exception takes its time from the clock when it is set, so the clock goes back only for
  // the Set call. The event must then carry both times: its own, kT0, and the earlier one of the
  // error.
  clock_ = kT0 - 5 * 10000000ull;  // the error was raised five seconds earlier
  owner_.exception.Set("x", 216, FALSE, "f", 1, &action);
  clock_ = kT0;
  // Also passed to codes that take no data or read their value from the owner. If 180 turned up in
  // an airspeed or responding record, the wrong source was used.
  const DWORD gain = 180;
  M6XMSG msg{0x20000000u, 3, 0x1234, 0};

  struct Case {
    const char* what;
    DWORD code;
    const void* data;
    std::string bytes;  // empty: nothing written
  };
  // Airspeed and altitude come from the owner, cut to whole numbers: 250.9 gives 250 and 10668.7
  // gives 10668. A message gives its second and third members. An error without a message still
  // writes two zero words, so the record keeps its length. The codes with no bytes must leave the
  // file untouched.
  const Case cases[] = {
      {"saving on", 0xFF000010, nullptr, ExpectedEvent(0xFF000010)},
      {"saving off", 0xFF000011, nullptr, ExpectedEvent(0xFF000011)},
      {"responding", 0xFF000013, &gain, ExpectedEvent(0xFF000013)},
      {"low disk", 0xFF000019, nullptr, ExpectedEvent(0xFF000019)},
      {"gain", 0xFF000014, &gain, ExpectedEvent(0xFF000014) + kavtest::Bytes().u32(180).data},
      {"airspeed", 0xFF000017, &gain, ExpectedEvent(0xFF000017) + kavtest::Bytes().u32(250).data},
      {"altitude", 0xFF00001C, nullptr,
       ExpectedEvent(0xFF00001C) + kavtest::Bytes().u32(10668).data},
      {"exception", 0xFF000018, nullptr,
       ExpectedEvent(0xFF000018) + kavtest::Bytes().u32(216).u64(kT0 - 50000000ull).data},
      {"warning", 0xFF00001A, &msg,
       ExpectedEvent(0xFF00001A) + kavtest::Bytes().u32(3).u32(0x1234).data},
      {"error without message", 0xFF00001B, nullptr,
       ExpectedEvent(0xFF00001B) + kavtest::Bytes().u32(0).u32(0).data},
      {"large-volume voltage", 0xFF000015, &gain, ""},
      {"small-volume voltage", 0xFF000016, &gain, ""},
      {"no event code", 0xFF000012, nullptr, ""},
      {"no flag at all", 0x12345678, nullptr, ""},
  };
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The size before the event marks where its bytes begin, as records are only appended.
    const size_t before = rec_->GetFileSize();
    rec_->WriteEvent(c.code, c.data);
    rec_->StopCapture();
    const std::string bytes = Bytes(1);
    // What lies between the old size and the 284-byte footer is the event. It also shows that
    // writing a saving-on event does not itself switch saving on, or the stop would have added a
    // saving-off event.
    EXPECT_EQ(bytes.substr(before, bytes.size() - before - 284), c.bytes);
    // The next start uses the same name and must find file 001 gone.
    std::filesystem::remove(PathOf("15Feb07#1432", 1));
    ASSERT_EQ(Start(), RAWDATA_STARTED);
  }
  // Without an open file nothing is written, and nothing waits.
  rec_->StopCapture();
  rec_->WriteEvent(krdtest::kLowDisk, nullptr);
}

// A reader finds records by their flags, so a payload word must not equal one. The recorder moves
// such a value to the nearest word that is no flag and reports it with an error text.
TEST_F(RecorderTest, EventValueThatWouldReadAsAFlagIsMoved) {
  struct Case {
    float value;
    uint32_t word;
    bool moved;
  };
  // The value is first cut towards zero, then checked. -1.5 gives -1, which is 0xFFFFFFFF, the
  // footer's flag; -2 is 0.5 away from -1.5 and 0 is 1.5 away, so -2 is written. 0xFF000010 lies
  // inside the run of flags from 0xFF000000 to 0xFF00001C: 0xFF00001D is 13 steps up, 0xFEFFFFFF
  // 17 steps down, so it moves up.
  const Case cases[] = {
      {120.7f, 120, false},
      {-0.5f, 0, false},
      {-1.0f, 0, true},  // -2 and 0 are as near: the one nearer zero
      {-1.5f, 0xFFFFFFFE, true},
      {-1.9f, 0xFFFFFFFE, true},
      {-2.0f, 0xFFFFFFFE, false},
      {-16777216.0f, 0xFEFFFFFF, true},  // 0xFF000000
      {-16777200.0f, 0xFF00001D, true},  // 0xFF000010
      {-16777188.0f, 0xFF00001D, true},  // 0xFF00001C
      {-16777187.0f, 0xFF00001D, false},
      {-16777218.0f, 0xFEFFFFFE, false},
      {3.0e9f, 0x80000000, false},  // beyond 32 bits: the integer indefinite
      {std::numeric_limits<float>::quiet_NaN(), 0x80000000, false},
  };
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The texts pile up over the cases, so only the increase counts.
    const size_t texts = owner_.ErrorTexts().size();
    owner_.altitude = c.value;
    owner_.airspeed = c.value;
    const size_t before = rec_->GetFileSize();
    rec_->WriteEvent(krdtest::kAltitude, nullptr);
    rec_->WriteEvent(krdtest::kAirspeed, nullptr);
    const std::string bytes = Bytes(1);
    EXPECT_EQ(bytes.substr(before), ExpectedEvent(0xFF00001C) + kavtest::Bytes().u32(c.word).data +
                                        ExpectedEvent(0xFF000017) +
                                        kavtest::Bytes().u32(c.word).data);
    // Both events carry the same value, so a moved value is reported twice, once for each.
    EXPECT_EQ(owner_.ErrorTexts().size(), texts + (c.moved ? 2 : 0));
  }
  rec_->StopCapture();
  // The parser goes through the whole file once more: none of the values written may have broken
  // the chain of records.
  EXPECT_EQ(File(1).error, "");
}

// ---- the footer ---------------------------------------------------------------------------

TEST_F(RecorderTest, FooterCarriesTheEngineValues) {
  owner_.init.Force = 1000;
  owner_.init.PMTGain = 150;
  owner_.init.PMTLargeVolHT = 700;
  owner_.init.PMTSmallVolHT = 650;
  for (int i = 0; i < 28; ++i) {
    // Multiples of 1/8 and of 4 are exact in a float, so the values can be compared bit for bit.
    owner_.init.ChGain[i] = 1.0f + 0.125f * static_cast<float>(i);
    owner_.init.ChOffset[i] = -4.0f * static_cast<float>(i);
  }
  owner_.reportedType = 1;
  owner_.reportedFirmware = 0;
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  rec_->StopCapture();

  kavtest::Bytes f;
  // The two numbers after the time are not set in this test: they are the fake owner's own values.
  f.u32(0xFFFFFFFF).u32(1).u64(kT0).u32(0x0ABCD).u32(0x00321);
  f.u32(0x11223344).u32(0x01C75123);  // the acquisition start as the engine holds it
  f.u32(1000).u32(150).u32(700).u32(650).u32(1).u32(0).u32(28);
  // The count of 28 comes first, then the whole row of gains and then the whole row of offsets,
  // not pairs for each channel. The gains begin at byte 60 and the offsets at byte 172.
  for (int i = 0; i < 28; ++i) f.f32(1.0f + 0.125f * static_cast<float>(i));
  for (int i = 0; i < 28; ++i) f.f32(-4.0f * static_cast<float>(i));
  const std::string bytes = Bytes(1);
  ASSERT_GE(bytes.size(), 284u);
  EXPECT_EQ(bytes.substr(bytes.size() - 284), f.data);
}

TEST_F(RecorderTest, FooterKeepsTheInstrumentLastReportedDuringTheFlight) {
  struct Report {
    LONG type, firmware;
  };
  struct Case {
    const char* what;
    Report atRotation, atStop;
    uint32_t type1, fw1, type2, fw2;
  };
  // -1 means not reported and is written as 0xFFFFFFFF, whereas 0 is a real value. In the last
  // case type and firmware are kept separately: file 2 takes the new type 0 and still has firmware
  // 2 from the time of the rotation.
  const Case cases[] = {
      {"never reported", {-1, -1}, {-1, -1}, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {"reported, then lost", {1, 0}, {-1, -1}, 1, 0, 1, 0},
      {"reported late", {-1, -1}, {1, 2}, 0xFFFFFFFF, 0xFFFFFFFF, 1, 2},
      {"firmware only", {-1, 2}, {0, -1}, 0xFFFFFFFF, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The index of the case, taken from the address of the element, gives each flight its own file
    // names. This works only while c is a reference into the array.
    const std::string base = std::string("R") + std::to_string(&c - cases);
    // Cleared before the start. Since the previous case may have reported an instrument, the
    // 0xFFFFFFFF expected afterwards also shows that a new flight forgets the last one's.
    owner_.reportedType = owner_.reportedFirmware = -1;
    ASSERT_EQ(Start(base), RAWDATA_STARTED);
    owner_.reportedType = c.atRotation.type;
    owner_.reportedFirmware = c.atRotation.firmware;
    rec_->NewFile();
    owner_.reportedType = c.atStop.type;
    owner_.reportedFirmware = c.atStop.firmware;
    rec_->StopCapture();
    // Copied out, because the parsed file is a temporary that lives only to the end of this
    // statement. Type and firmware lie at bytes 48 and 52 of the footer.
    const Record f1 = File(1, base).records.back();
    const Record f2 = File(2, base).records.back();
    ASSERT_EQ(f1.flag, krdtest::kFooter);
    ASSERT_EQ(f2.flag, krdtest::kFooter);
    EXPECT_EQ(f1.U32(48), c.type1);
    EXPECT_EQ(f1.U32(52), c.fw1);
    EXPECT_EQ(f2.U32(48), c.type2);
    EXPECT_EQ(f2.U32(52), c.fw2);
  }
}

// ---- rotation -------------------------------------------------------------------------------

TEST_F(RecorderTest, RotationWithSavingOnPausesSavingBetweenFiles) {
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  rec_->SetDataSaving(TRUE);
  owner_.SetBlock(2, 0x00000001);
  rec_->WriteDataBlock();
  // Two seconds on, so the header of the second file can be told from that of the first by its
  // time, while its series must stay that of the start.
  clock_ = kT0 + 20000000ull;
  rec_->NewFile();
  EXPECT_TRUE(rec_->IsDataSaving());
  EXPECT_EQ(rec_->GetFileName(), "15Feb07#1432-002.krd");
  owner_.SetBlock(1, 0x00000007);
  rec_->WriteDataBlock();
  rec_->SetDataSaving(FALSE);
  rec_->StopCapture();

  using namespace krdtest;
  const std::string first = Bytes(1);
  const Parsed p1 = Parse(first);
  ASSERT_EQ(p1.error, "");
  // On rotation the saving-off event follows the footer, unlike at a stop, where it comes before
  // it. A reader must therefore not end at the footer.
  EXPECT_EQ(Flags(p1), (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kSavingOn, kDataBlock,
                                              kFooter, kSavingOff}));
  EXPECT_EQ(p1.records[5].U32(4), 0u);  // LastFile
  // The footer's 284 bytes plus the 12 of the saving-off event behind it.
  EXPECT_EQ(first.size() - p1.records[5].offset, 296u);

  const Parsed p2 = File(2);
  ASSERT_EQ(p2.error, "");
  // The new file has a saving-on event of its own, so its blocks can be read without knowing the
  // file before it.
  EXPECT_EQ(Flags(p2), (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kSavingOn, kDataBlock,
                                              kSavingOff, kFooter}));
  EXPECT_EQ(p2.records[0].U32(4), kSeriesAtT0);  // the same series
  EXPECT_EQ(p2.records[0].U32(8), 2u);
  EXPECT_EQ(p2.records[0].U32(24), 0u);  // DataSavingState: 0 although saving goes on
  EXPECT_EQ(p2.records[0].U64(28), kT0 + 20000000ull);
  EXPECT_EQ(p2.records[4].DataWords(), (std::vector<uint32_t>{7}));
  EXPECT_EQ(p2.records.back().U32(4), 1u);
}

TEST_F(RecorderTest, RotationWithSavingOffWritesNoSavingEvents) {
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  rec_->NewFile();
  rec_->NewFile();
  rec_->StopCapture();
  using namespace krdtest;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const std::string bytes = Bytes(n);
    const Parsed p = Parse(bytes);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(Flags(p), (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kFooter}));
    EXPECT_EQ(p.records[0].U32(8), static_cast<uint32_t>(n));
    // LastFile is set only in the file closed by the stop. Files 1 and 2 were closed by a rotation
    // and have 0, so a reader knows that another one follows.
    EXPECT_EQ(p.records.back().U32(4), n == 3 ? 1u : 0u);
    EXPECT_EQ(bytes.size() - p.records.back().offset, 284u);
  }
  // Rotation without an open file does nothing.
  rec_->NewFile();
  EXPECT_FALSE(std::filesystem::exists(PathOf("15Feb07#1432", 4)));
}

TEST_F(RecorderTest, RawBlockWaitingDuringRotationGoesIntoTheNewFile) {
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  rec_->SetDataSaving(TRUE);
  owner_.SetBlock(3, 0x00AA0000);
  // -1 is neither TRUE nor FALSE and so marks a call that has not come back yet.
  std::atomic<BOOL> result{-1};
  std::thread block;
  bool queued = false;
  // From inside the rotation (the new file's header), the communications thread hands on a
  // block; it must wait for the rotation and land after the new file's saving-on event.
  owner_.onAirspeed = [&] {
    block = std::thread([&] { result = rec_->WriteDataBlock(); });
    // Holds the rotation until the other thread is waiting for the lock. The wait also ends if the
    // block returns early, so a lock that was not held does not cost the full five seconds.
    queued = kavtest::WaitFor(
        [&] { return rec_->FileLockForTesting().WaitingThreads() == 1 || result != -1; }, 5000ms);
  };
  rec_->NewFile();
  // Joined before saving is switched off, or the block might find saving off and be refused.
  block.join();
  EXPECT_TRUE(queued);
  EXPECT_EQ(result.load(), TRUE);
  rec_->SetDataSaving(FALSE);
  rec_->StopCapture();
  using namespace krdtest;
  EXPECT_EQ(Flags(File(1)),
            (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kSavingOn, kFooter, kSavingOff}));
  // The block comes after the saving-on event, so the lock is held until the new file has its
  // opening records and saving is on again.
  const Parsed p2 = File(2);
  ASSERT_EQ(Flags(p2), (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kSavingOn, kDataBlock,
                                              kSavingOff, kFooter}));
  EXPECT_EQ(p2.records[4].DataWords(), (std::vector<uint32_t>{0x00AA0000, 0x00AA0001, 0x00AA0002}));
}

TEST_F(RecorderTest, BlocksFromAnotherThreadSurviveManyRotations) {
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  rec_->SetDataSaving(TRUE);
  constexpr int kBlocks = 400;
  std::atomic<int> written{0};
  std::thread comms([&] {
    // One block at a time, each numbered by its only word, as the raw buffer holds one block.
    for (int i = 0; i < kBlocks; ++i) {
      // Filled by the same thread that writes it, so a block cannot be overwritten before it has
      // been recorded.
      owner_.SetBlock(1, static_cast<DWORD>(i));
      if (rec_->WriteDataBlock()) ++written;
    }
  });
  for (int r = 0; r < 20; ++r) rec_->NewFile();
  // The thread must finish before saving goes off; a block arriving later would be refused and the
  // count would fall short.
  comms.join();
  rec_->SetDataSaving(FALSE);
  rec_->StopCapture();
  EXPECT_EQ(written.load(), kBlocks);
  std::vector<uint32_t> seen;
  // 20 rotations after the first file give 21 files. Reading them in order of number puts the
  // blocks in the order of recording.
  for (int n = 1; n <= 21; ++n) {
    const Parsed p = File(n);
    ASSERT_EQ(p.error, "");
    bool saving = false;
    for (const Record& r : p.records) {
      if (r.flag == krdtest::kSavingOn) saving = true;
      // Either record ends the period. After a rotation the footer comes first, so a block behind
      // it would be caught even before the saving-off event.
      if (r.flag == krdtest::kSavingOff || r.flag == krdtest::kFooter) saving = false;
      if (r.flag == krdtest::kDataBlock) {
        EXPECT_TRUE(saving) << "a block outside saving in file " << n;
        for (uint32_t w : r.DataWords()) seen.push_back(w);
      }
    }
  }
  // Together with the loop below this finds lost, doubled and reordered blocks: word i must be the
  // i-th one seen.
  ASSERT_EQ(seen.size(), static_cast<size_t>(kBlocks));
  for (int i = 0; i < kBlocks; ++i)
    EXPECT_EQ(seen[static_cast<size_t>(i)], static_cast<uint32_t>(i));
}

TEST_F(RecorderTest, RotationThatCannotCreateItsFileKeepsRecordingInTheOpenOne) {
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  rec_->SetDataSaving(TRUE);
  // A start or a rotation never overwrites a file, so one already standing under the next name
  // makes the creation fail.
  kavtest::WriteFile(PathOf("15Feb07#1432", 2), "in the way");
  rec_->NewFile();
  // The failed rotation gives its number back, so the next attempt asks for 002 again and no gap
  // appears in the numbering.
  EXPECT_EQ(rec_->GetFileName(), "15Feb07#1432-001.krd");
  ASSERT_EQ(owner_.ErrorTexts().size(), 1u);
  EXPECT_NE(owner_.ErrorTexts()[0].find("15Feb07#1432-002.krd"), std::string::npos);
  owner_.SetBlock(1, 5);
  EXPECT_TRUE(rec_->WriteDataBlock());
  std::filesystem::remove(PathOf("15Feb07#1432", 2));
  rec_->NewFile();
  EXPECT_EQ(rec_->GetFileName(), "15Feb07#1432-002.krd");
  rec_->SetDataSaving(FALSE);
  rec_->StopCapture();
  using namespace krdtest;
  // One saving-on event and one footer: the failed rotation left no mark in file 1, and the block
  // recorded after it is there.
  EXPECT_EQ(Flags(File(1)), (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kSavingOn,
                                                   kDataBlock, kFooter, kSavingOff}));
  EXPECT_EQ(File(2).records[0].U32(8), 2u);
}

TEST_F(RecorderTest, RotationWhoseNewFileCannotTakeItsFirstRecordsGoesOnInTheOpenOne) {
  // Header, airspeed event and calibration are the three writes that open a file.
  struct Case {
    const char* what;
    int failingWrite;
  };
  const Case cases[] = {{"header", 1}, {"airspeed event", 2}, {"calibration", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = std::string("N") + std::to_string(c.failingWrite);
    owner_.SetBlock(2, 0x00050000);
    ASSERT_EQ(Start(base), RAWDATA_STARTED);
    rec_->SetDataSaving(TRUE);
    ASSERT_TRUE(rec_->WriteDataBlock());
    const std::string before = Bytes(1, base);
    const size_t texts = owner_.ErrorTexts().size();

    FailWrite(PathOf(base, 2), c.failingWrite, ENOSPC);
    rec_->NewFile();
    EXPECT_FALSE(std::filesystem::exists(PathOf(base, 2)));
    EXPECT_EQ(Bytes(1, base), before);  // the failed rotation wrote nothing into it
    EXPECT_EQ(rec_->GetFileName(), base + "-001.krd");
    EXPECT_EQ(rec_->GetFilePath(), "C:" + folder_ + base + "-001.krd");
    EXPECT_EQ(rec_->GetFileBytes(), before.size());
    EXPECT_TRUE(rec_->IsDataSaving());
    ASSERT_EQ(owner_.ErrorTexts().size(), texts + 1);
    EXPECT_EQ(owner_.ErrorTexts().back(), "ERROR creating raw-data file C:" + folder_ + base +
                                              "-002.krd: No space left on device. Recording "
                                              "goes on in " +
                                              base + "-001.krd.");

    // The flight goes on in file 001, and the next rotation takes number 002 again.
    owner_.SetBlock(1, 0x00060000);
    ASSERT_TRUE(rec_->WriteDataBlock());
    platform::SetFileWriteFailureForTesting(nullptr);
    rec_->NewFile();
    EXPECT_EQ(rec_->GetFileName(), base + "-002.krd");
    rec_->SetDataSaving(FALSE);
    rec_->StopCapture();

    using namespace krdtest;
    const std::string first = Bytes(1, base);
    const Parsed p1 = Parse(first);
    ASSERT_EQ(p1.error, "");
    EXPECT_EQ(Flags(p1), (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kSavingOn,
                                                kDataBlock, kDataBlock, kFooter, kSavingOff}));
    EXPECT_EQ(p1.records[5].DataWords(), (std::vector<uint32_t>{0x00060000}));
    EXPECT_EQ(p1.records[6].U32(4), 0u);  // LastFile
    EXPECT_EQ(first.size() - p1.records[6].offset, 296u);
    const Parsed p2 = File(2, base);
    ASSERT_EQ(p2.error, "");
    EXPECT_EQ(Flags(p2), (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kSavingOn,
                                                kSavingOff, kFooter}));
    EXPECT_EQ(p2.records[0].U32(4), p1.records[0].U32(4));  // one series
    EXPECT_EQ(p2.records[0].U32(8), 2u);
    EXPECT_EQ(p2.records.back().U32(4), 1u);
  }
}

TEST_F(RecorderTest, FileBytesCountEveryByteInSixtyFourBits) {
  EXPECT_EQ(rec_->GetFileBytes(), 0u);
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  // Header of 40 bytes and a 12-character name, airspeed event 16, calibration 28.
  EXPECT_EQ(rec_->GetFileBytes(), 96u);
  rec_->SetDataSaving(TRUE);  // 12
  owner_.SetBlock(3, 1);
  ASSERT_TRUE(rec_->WriteDataBlock());  // 16 + 12
  EXPECT_EQ(rec_->GetFileBytes(), 136u);
  EXPECT_EQ(rec_->GetFileSize(), 136u);

  struct Case {
    uint64_t counted;  // set as the bytes written so far
    uint64_t bytes;    // after a block of no words (16 bytes)
    uint32_t size;     // what GetFileSize says
  };
  const Case cases[] = {
      {0xFFFFFFFFull - 16, 0xFFFFFFFFull, 0xFFFFFFFFu},
      {0xFFFFFFFFull - 5, (uint64_t{1} << 32) + 10, 0xFFFFFFFFu},
      {uint64_t{5} << 30, (uint64_t{5} << 30) + 16, 0xFFFFFFFFu},
  };
  owner_.SetBlock(0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counted);
    rec_->SetFileBytesForTesting(c.counted);
    ASSERT_TRUE(rec_->WriteDataBlock());
    EXPECT_EQ(rec_->GetFileBytes(), c.bytes);
    EXPECT_EQ(rec_->GetFileSize(), c.size);
  }
  // 5 GB is past a MaxFileSize of 4096 MB, which 32 bits cannot hold.
  EXPECT_GT(rec_->GetFileBytes(), uint64_t{4096} * 1048576u);

  // The next file counts from its own start; no file open, no bytes.
  rec_->NewFile();
  EXPECT_EQ(rec_->GetFileBytes(), 96u + 12u);  // with its saving-on event
  rec_->SetDataSaving(FALSE);
  rec_->StopCapture();
  EXPECT_EQ(rec_->GetFileBytes(), 0u);
  EXPECT_EQ(File(2).records[0].U32(8), 2u);
}

// ---- failed starts ----------------------------------------------------------------------------

TEST_F(RecorderTest, FailedStartLeavesTheCounterAsItWas) {
  enum class Cause { FileExists, LowDisk, NoProbe, NoClock, EngineError };
  struct Case {
    const char* what;
    Cause cause;
    int result;
    bool namesCleared;
  };
  // namesCleared tells whether the failed start leaves the file name and path empty. Where the
  // file could not be created they are kept, as the operator is to see them.
  const Case cases[] = {
      {"file 001 exists", Cause::FileExists, RAWDATA_CANNOT_CREATE, false},
      {"199 MB free", Cause::LowDisk, RAWDATA_LOW_DISK, true},
      {"probe does not respond", Cause::NoProbe, RAWDATA_NO_PROBE, true},
      {"clock never latched", Cause::NoClock, RAWDATA_NO_CLOCK, false},
      {"engine error", Cause::EngineError, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = std::string("S") + std::to_string(&c - cases);
    // Sets everything back to a start that would succeed, so a case fails only through its own
    // cause and not through one left by the case before.
    owner_.clockMode = FakeRecorderOwner::ClockMode::Latch;
    owner_.latched = false;
    owner_.probeState = 1;
    freeBytes_ = uint64_t{10} << 30;
    // Lives for one pass of the loop, so the tick hook that refers to it must be removed before
    // the pass ends.
    std::atomic<uint32_t> tick{0};
    switch (c.cause) {
      case Cause::FileExists:
        kavtest::WriteFile(PathOf(base, 1), "older flight");
        break;
      case Cause::LowDisk:
        // One byte short of the limit.
        freeBytes_ = (uint64_t{200} << 20) - 1;
        break;
      case Cause::NoProbe:
        owner_.clockMode = FakeRecorderOwner::ClockMode::NoProbe;
        break;
      case Cause::NoClock:
        owner_.clockMode = FakeRecorderOwner::ClockMode::Never;
        // Each look at the tick count finds a second gone.
        platform::SetTickForTesting([&] { return tick += 1000; });
        break;
      case Cause::EngineError:
        owner_.clockMode = FakeRecorderOwner::ClockMode::Throw;
        break;
    }
    rec_->SetBaseName(base.c_str());
    rec_->SetFlightName(base.c_str());
    if (c.cause == Cause::EngineError) {
      // The engine's exception passes through StartCapture to the caller, but the recorder must
      // still have put its state back: the checks below hold for this case too.
      EXPECT_THROW(rec_->StartCapture(), CKAV2Exception);
    } else {
      EXPECT_EQ(rec_->StartCapture(), c.result);
    }
    EXPECT_FALSE(rec_->IsCapturing());
    EXPECT_EQ(rec_->m_bFileOpen.load(), 0);
    if (c.namesCleared) {
      EXPECT_EQ(rec_->GetFilePath(), "");
      EXPECT_EQ(rec_->GetFileName(), "");
    }
    if (c.cause == Cause::FileExists) {
      // The operator is shown the path that could not be created, with the system's reason.
      EXPECT_EQ(rec_->GetFilePath(), "C:" + folder_ + base + "-001.krd");
      EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    }

    // Cause removed, the retried flight starts at file 001.
    platform::SetTickForTesting(nullptr);
    // Removes the file in the way in the first case. Where there is no such file, the call simply
    // returns false.
    std::filesystem::remove(PathOf(base, 1));
    owner_.clockMode = FakeRecorderOwner::ClockMode::Latch;
    owner_.probeState = 1;
    freeBytes_ = uint64_t{10} << 30;
    // Clears the names of the failed attempt but leaves the base name, from which the retry makes
    // its file name.
    rec_->ClearNames();
    ASSERT_EQ(rec_->StartCapture(), RAWDATA_STARTED);
    EXPECT_EQ(rec_->GetFileName(), base + "-001.krd");
    rec_->StopCapture();
    // The number in the header must agree with the one in the name, so the failed attempt has used
    // up neither.
    EXPECT_EQ(File(1, base).records[0].U32(8), 1u);
  }
}

TEST_F(RecorderTest, FileThatCannotTakeItsFirstRecordsFailsTheStart) {
  struct Case {
    const char* what;
    int failingWrite;  // header, airspeed event, calibration
    int err;
    uint32_t series;  // of the retried flight: one more only when equal to the last flight's
  };
  const Case cases[] = {{"header", 1, ENOSPC, kSeriesAtT0},
                        {"airspeed event", 2, EIO, kSeriesAtT0 + 1},
                        {"calibration", 3, EDQUOT, kSeriesAtT0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = std::string("H") + std::to_string(c.failingWrite);
    FailWrite(PathOf(base, 1), c.failingWrite, c.err);
    const size_t texts = owner_.ErrorTexts().size();
    SetLastError(0);
    EXPECT_EQ(Start(base), RAWDATA_CANNOT_CREATE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.err));  // the write's own reason
    EXPECT_FALSE(std::filesystem::exists(PathOf(base, 1)));
    EXPECT_FALSE(rec_->IsCapturing());
    EXPECT_TRUE(rec_->CanChangeFlightName());
    EXPECT_EQ(rec_->m_bFileOpen.load(), 0);
    EXPECT_EQ(rec_->GetFileBytes(), 0u);
    // The operator is shown the path that could not be created; the log gets nothing more.
    EXPECT_EQ(rec_->GetFilePath(), "C:" + folder_ + base + "-001.krd");
    EXPECT_EQ(owner_.ErrorTexts().size(), texts);

    // The retried start begins again at file 001, its series taken as if the failed start had
    // not been.
    platform::SetFileWriteFailureForTesting(nullptr);
    rec_->ClearNames();
    ASSERT_EQ(rec_->StartCapture(), RAWDATA_STARTED);
    EXPECT_EQ(rec_->GetFileName(), base + "-001.krd");
    rec_->StopCapture();
    const Parsed p = File(1, base);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.records[0].U32(8), 1u);
    EXPECT_EQ(p.records[0].U32(4), c.series);
  }
}

TEST_F(RecorderTest, StartNeedsTwoHundredMegabytesFree) {
  struct Case {
    uint64_t freeBytes;
    bool known;
    int result;
  };
  // The limit itself, 209715200 bytes, is enough and one byte less is not. With known false the 0
  // is not looked at, so the start goes ahead.
  const Case cases[] = {{uint64_t{200} << 20, true, RAWDATA_STARTED},
                        {(uint64_t{200} << 20) - 1, true, RAWDATA_LOW_DISK},
                        {0, true, RAWDATA_LOW_DISK},
                        // A drive whose space cannot be told is left to the file's creation.
                        {0, false, RAWDATA_STARTED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeBytes);
    freeBytes_ = c.freeBytes;
    diskKnown_ = c.known;
    const std::string base = std::string("D") + std::to_string(&c - cases);
    EXPECT_EQ(Start(base), c.result);
    // After a refused start no file is open and this does nothing; otherwise it ends the flight
    // for the next case.
    rec_->StopCapture();
  }
}

TEST_F(RecorderTest, DiskSpaceIsReportedInMegabytes) {
  // The odd 123 bytes show that the figure is rounded down to whole megabytes. The total of 100 GB
  // is 100 * 1024 = 102400 MB.
  freeBytes_ = (uint64_t{5000} << 20) + 123;
  DWORD freeMB = 1, totalMB = 1;
  EXPECT_EQ(rec_->GetDiskSpace(&freeMB, &totalMB), 1);
  EXPECT_EQ(freeMB, 5000u);
  EXPECT_EQ(totalMB, 102400u);
  diskKnown_ = false;
  EXPECT_EQ(rec_->GetDiskSpace(&freeMB, &totalMB), 0);
  // On failure both results are set to 0; the 5000 and 102400 of the first call must not remain.
  EXPECT_EQ(freeMB, 0u);
  EXPECT_EQ(totalMB, 0u);
}

TEST_F(RecorderTest, MessageDuringStartDoesNotTurnNoProbeIntoTimeOut) {
  // The probe never latches its clock; meanwhile the interrupt thread records the DSP program's
  // error message and sets the probe state that says it does not respond.
  owner_.clockMode = FakeRecorderOwner::ClockMode::Never;
  std::thread interrupt;
  std::atomic<bool> eventDone{false};
  owner_.onClockRequest = [&] {
    interrupt = std::thread([&] {
      const M6XMSG msg{0x30000000u, 11, 0, 0};
      rec_->WriteEvent(krdtest::kError, &msg);
      eventDone = true;
      // Set only after WriteEvent has returned. If the event had to wait for a lock held by the
      // start, the start would not see this state in time and would report a time-out instead.
      owner_.probeState = 3;
    });
  };
  // A steady clock, because the recorder's own clock stands still in these tests.
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(Start(), RAWDATA_NO_PROBE);
  interrupt.join();
  EXPECT_TRUE(eventDone.load());
  // Well within the five seconds after which the start would report a time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 4s);
}

TEST_F(RecorderTest, FileLockTimeOuts) {
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    std::lock_guard lock(rec_->FileLockForTesting());
    held = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  // Without this wait the start could take the lock before the other thread has it, and the test
  // would prove nothing.
  ASSERT_TRUE(kavtest::WaitFor([&] { return held.load(); }, 5000ms));
  rec_->SetBaseName("L");
  EXPECT_EQ(rec_->StartCapture(), RAWDATA_LOCK_TIMEOUT);
  // The start gives up at the lock, before it asks the probe for its clock.
  EXPECT_EQ(owner_.clockRequests.load(), 0);
  // Released before the join, as the holder leaves its loop only on this flag.
  release = true;
  holder.join();

  // While a flight records, a raw block gives up after its wait and is not written.
  ASSERT_EQ(Start("L"), RAWDATA_STARTED);
  rec_->SetDataSaving(TRUE);
  held = release = false;
  std::thread holder2([&] {
    std::lock_guard lock(rec_->FileLockForTesting());
    held = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(kavtest::WaitFor([&] { return held.load(); }, 5000ms));
  owner_.SetBlock(2, 9);
  // The flight is recording and saving is on, so the lock is the only reason for the refusal. The
  // block is dropped and not kept for later, as the records of the file show below.
  EXPECT_FALSE(rec_->WriteDataBlock());
  release = true;
  holder2.join();
  rec_->SetDataSaving(FALSE);
  rec_->StopCapture();
  using namespace krdtest;
  EXPECT_EQ(Flags(File(1, "L")),
            (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kSavingOn, kSavingOff, kFooter}));

  // No file open: an event returns at once, even while another thread holds the lock.
  held = release = false;
  std::thread holder3([&] {
    std::lock_guard lock(rec_->FileLockForTesting());
    held = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(kavtest::WaitFor([&] { return held.load(); }, 5000ms));
  const auto began = std::chrono::steady_clock::now();
  rec_->WriteEvent(krdtest::kWarning, nullptr);
  // The open state is checked before the lock is tried. The event would otherwise wait here for a
  // holder that is released only further down.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
  release = true;
  holder3.join();
}

TEST_F(RecorderTest, SecondStartWhileRecordingLeavesTheFlightAlone) {
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  // Refused with the same result as a file that cannot be created, though the open file, its name
  // and the number stay as they are.
  EXPECT_EQ(rec_->StartCapture(), RAWDATA_CANNOT_CREATE);
  EXPECT_EQ(rec_->GetFileName(), "15Feb07#1432-001.krd");
  rec_->StopCapture();
  EXPECT_FALSE(std::filesystem::exists(PathOf("15Feb07#1432", 2)));
  EXPECT_EQ(File(1).records.back().U32(4), 1u);
}

// ---- write failures -------------------------------------------------------------------------

TEST_F(RecorderTest, ShortWriteIsCutBackToTheLastWholeRecord) {
  ASSERT_EQ(Start(), RAWDATA_STARTED);
  rec_->SetDataSaving(TRUE);
  owner_.SetBlock(10, 0x00010000);
  ASSERT_TRUE(rec_->WriteDataBlock());
  // The file ends here with a whole record; the failed write must bring it back to this length.
  const size_t whole = rec_->GetFileSize();

  // The file may grow by 100 bytes more: a block of 1000 words gets only part of the way.
  struct sigaction ignore {
  }, previous{};
  // Going over the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // lets the write fail with an error the recorder can handle.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit limited = before;
  // Only the soft limit is lowered, so the process may raise it again itself. The block needs 16 +
  // 4000 bytes and 100 fit, so part of a record reaches the file before the write fails.
  limited.rlim_cur = whole + 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  owner_.SetBlock(1000, 0x00020000);
  rec_->WriteDataBlock();
  const size_t afterFailure = rec_->GetFileSize();
  const std::string cut = Bytes(1);
  // The limit holds for the whole process and any file it writes, so it is lifted before the
  // checks, whose messages may go to a file.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  sigaction(SIGXFSZ, &previous, nullptr);

  // The recorder's own count must agree with the real length, or the next record would leave a gap
  // or overwrite one.
  EXPECT_EQ(afterFailure, whole);
  EXPECT_EQ(cut.size(), whole);
  ASSERT_EQ(owner_.ErrorTexts().size(), 1u);
  EXPECT_NE(owner_.ErrorTexts()[0].find("ERROR writing raw-data file"), std::string::npos);

  // Recording goes on; the file is whole records throughout.
  owner_.SetBlock(3, 0x00030000);
  ASSERT_TRUE(rec_->WriteDataBlock());
  rec_->SetDataSaving(FALSE);
  rec_->StopCapture();
  const Parsed p = File(1);
  ASSERT_EQ(p.error, "");
  using namespace krdtest;
  // Two blocks, not three: the one of 1000 words is gone completely, and the next one follows
  // directly on the first.
  EXPECT_EQ(Flags(p), (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kSavingOn, kDataBlock,
                                             kDataBlock, kSavingOff, kFooter}));
  EXPECT_EQ(p.records[5].DataWords(), (std::vector<uint32_t>{0x00030000, 0x00030001, 0x00030002}));
}

// ---- settings ---------------------------------------------------------------------------------

TEST_F(RecorderTest, IntervalAndSizeChangeOnlyWhenGivenAValue) {
  EXPECT_EQ(rec_->NewFileInterval(0), 10);
  EXPECT_EQ(rec_->MaxFileSize(0), 20);
  // A value other than 0 is stored and the previous one returned, hence still 10 here; the new 5
  // shows only in the next call. 0 just reads.
  EXPECT_EQ(rec_->NewFileInterval(5), 10);
  EXPECT_EQ(rec_->MaxFileSize(2), 20);
  EXPECT_EQ(rec_->NewFileInterval(0), 5);
  EXPECT_EQ(rec_->MaxFileSize(0), 2);
  char text[8];
  rec_->SetDataDrive("C:");
  rec_->SetDataFolder("\\A-long-folder\\");
  // Eight bytes hold seven characters and the closing zero, so the text is cut to fit and still
  // ends properly.
  rec_->GetDataFolder(text, sizeof text);
  EXPECT_STREQ(text, "C:\\A-lo");
  rec_->GetDataDrive(text, sizeof text);
  EXPECT_STREQ(text, "C:");
}

}  // namespace
