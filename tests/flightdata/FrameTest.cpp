// The reader's frame: time base, progress record, reset, file lookup and build stamp.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "flightdata/ReaderTestSupport.h"
#include "platform/Time.h"

namespace {

using kavtest::CTestFlight;
using kavtest::kFixtureStartFileTime;

// 2007-02-15 14:32:05.123 UTC as a KRDTIME.
constexpr KRDTIME kSampleTime = (kFixtureStartFileTime + 51230000ULL) * 2;

TEST(TimeBase, FileTimeAndKrdTimeConvertBothWays) {
  // The values cover a carry from the low into the high half, 0xFFFFFFFF doubled, and the largest
  // FILETIME whose double still fits 64 bits. Anything above 0x7FFFFFFFFFFFFFFF would lose its top
  // bit and not convert back.
  const uint64_t values[] = {0, 1, 0xFFFFFFFFULL, kFixtureStartFileTime, 0x7FFFFFFFFFFFFFFFULL};
  for (uint64_t v : values) {
    const FILETIME ft = platform::U64ToFileTime(v);
    KRDTIME t = 0;
    CKRDRead::FileTimeToKrdTime(&t, ft);
    EXPECT_EQ(t, v * 2);
    FILETIME back{0, 0};
    CKRDRead::KrdTimeToFileTime(&back, t);
    EXPECT_EQ(platform::FileTimeToU64(back), v);
  }
}

// One millisecond is 20000 KRDTIME units. The rest is dropped and not rounded, so 39999 is still 1
// ms.
TEST(TimeBase, KrdTimeToMsTruncates) {
  struct Case {
    KRDTIME t;
    int ms;
  };
  const Case cases[] = {{20000000, 1000},
                        {19999, 0},
                        {20000, 1},
                        {39999, 1},
                        {0, 0},
                        // 2^33 ms does not fit 32 bits: only the low 32 bits remain.
                        {(1ULL << 33) * 20000 + 20000 * 5, 5}};
  for (const Case& c : cases) EXPECT_EQ(CKRDRead::KrdTimeToMs(c.t), c.ms) << c.t;
}

TEST(TimeBase, ClockValueJoinsTwentyBitHalves) {
  uint64_t v = 0;
  CKRDRead::MakeClockValue(&v, 0xFFFFF, 1);
  EXPECT_EQ(v, 2097151u);
  CKRDRead::MakeClockValue(&v, 0, 0xFFFFF);
  // With a low half of zero the result is the high half moved up by 20 bits, giving a 40-bit
  // clock.
  EXPECT_EQ(v, 0xFFFFF00000ULL);
}

// A value that is already a multiple stays as it is, and a fraction below the first multiple goes
// up to it: 0.5 with a step of 10 gives 10.
TEST(TimeBase, RoundUpToAMultiple) {
  EXPECT_EQ(CKRDRead::RoundUp(5.0, 4), 8.0);
  EXPECT_EQ(CKRDRead::RoundUp(8.0, 4), 8.0);
  EXPECT_EQ(CKRDRead::RoundUp(0.5, 10), 10.0);
}

TEST(TimeBase, TimeTextIsTheUtcTimeOfDay) {
  std::string text;
  // The sample lies 51230000 FILETIME ticks of 100 ns after 14:32:00, which is 5.123 s.
  CKRDRead::KrdTimeToString(kSampleTime, &text);
  EXPECT_EQ(text, "14:32:05.123");
  CKRDRead::KrdTimeToString(kSampleTime + 1, &text);  // half a tick more is the same FILETIME
  EXPECT_EQ(text, "14:32:05.123");
  CKRDRead::KrdTimeToString(0, &text);
  EXPECT_EQ(text, "00:00:00.000");

  SYSTEMTIME st{};
  CKRDRead::KrdTimeToSystemTime(kSampleTime, &st);
  EXPECT_EQ(st.wYear, 2007);
  EXPECT_EQ(st.wMonth, 2);
  EXPECT_EQ(st.wDay, 15);
  EXPECT_EQ(st.wHour, 14);
  EXPECT_EQ(st.wMinute, 32);
  EXPECT_EQ(st.wSecond, 5);
  EXPECT_EQ(st.wMilliseconds, 123);
}

TEST(TimeBase, ClockToFileTimeNeedsAnOpenFlight) {
  CTestFlight reader;
  const uint64_t clock = 1000;
  // The marker values show that a refused conversion leaves the caller's FILETIME untouched, so
  // the return value has to be checked before the time is used.
  FILETIME ft{11, 22};
  EXPECT_FALSE(reader.ClockToFileTime(&clock, &ft));
  EXPECT_EQ(ft.dwLowDateTime, 11u);
  EXPECT_EQ(ft.dwHighDateTime, 22u);

  kavtest::KrdFileWriter w;
  w.Header();
  auto options = kavtest::Format(0, 0);
  // tmConvert is the KRDTIME of clock zero, hence the doubled FILETIME. A clock value is in
  // KRDTIME units too and is simply added to it.
  options.tmConvert = 2 * static_cast<int64_t>(kFixtureStartFileTime);
  ASSERT_TRUE(reader.Load(kavtest::SaveKrd(w), options));
  ASSERT_TRUE(reader.ClockToFileTime(&clock, &ft));
  // 1000 clock units of 50 ns are 500 FILETIME ticks of 100 ns.
  EXPECT_EQ(platform::FileTimeToU64(ft), kFixtureStartFileTime + 500);
  uint64_t t = 0;
  reader.ClockToKrdTime(&t, clock);
  EXPECT_EQ(t, 2 * kFixtureStartFileTime + 1000);
}

// FLT_MAX marks a reading that has not been received, which keeps it apart from a genuine zero.
// Code that uses Sensor or DepTemp has to test for it first.
TEST(Frame, ResetLeavesAParticleWithoutReadings) {
  CKRDRead reader;
  const PARTICLE& p = reader.GetCurrentParticle();
  EXPECT_EQ(p.Sensor, FLT_MAX);
  EXPECT_EQ(p.DepTemp, FLT_MAX);
  EXPECT_EQ(p.LastIndex, 0x7FFFFFFFu);
  EXPECT_EQ(p.Valid, 0);
  EXPECT_EQ(reader.IsFlightOpen(), 0);
  EXPECT_EQ(reader.GetSeries().SeriesId, 0u);
  EXPECT_STREQ(reader.GetProgressText(), "Please wait ...");
}

TEST(Frame, BuildStampNamesTheReadersVersion) {
  SetBuildConfiguration("Debug");
  CKRDRead reader;
  std::string stamp, source;
  reader.GetBuildInfo(stamp, source);
  EXPECT_EQ(source, "..\\..\\src\\CKRDRead");
  const std::string tail = " (V3.6.0.0) [Debug]";
  // Only the end of the stamp is fixed, so the front is not compared. The length is asserted first
  // because the subtraction below is unsigned and would wrap for a shorter stamp.
  ASSERT_GT(stamp.size(), tail.size());
  EXPECT_EQ(stamp.substr(stamp.size() - tail.size()), tail);
}

TEST(Frame, GetFileFindsOpenFilesByNumber) {
  CTestFlight reader;
  EXPECT_EQ(reader.GetFile(1), nullptr);
  kavtest::KrdFileWriter a = kavtest::StandardStart(1);
  kavtest::KrdFileWriter b = kavtest::StandardStart(2);
  ASSERT_TRUE(reader.Load(kavtest::SaveFlight({a, b}), kavtest::Format(0, 0)));
  ASSERT_NE(reader.GetFile(2), nullptr);
  // GetFile goes by the file number from the header, which starts at 1 here, while File counts
  // positions from 0. File number 2 is therefore File(1).
  EXPECT_EQ(reader.GetFile(2), reader.File(1));
  EXPECT_EQ(reader.GetFile(1)->Next, reader.GetFile(2));
  EXPECT_EQ(reader.GetFile(2)->Prev, reader.GetFile(1));
  EXPECT_EQ(reader.GetFile(3), nullptr);
  EXPECT_EQ(reader.GetFile(0), nullptr);
  reader.CloseFlight();
  // Closing the flight takes its files off the list, so a pointer obtained from GetFile should not
  // be kept across CloseFlight.
  EXPECT_EQ(reader.GetFile(1), nullptr);
}

TEST(Progress, TextsOfTheSetters) {
  CKRDRead reader;
  reader.SetProgressRange(7);
  // A null text selects the built-in wording, and a text passed in gets a blank in front. The
  // comparisons are exact, so the place of the blank counts.
  reader.SetProgress(3, nullptr);
  EXPECT_STREQ(reader.GetProgressText(), "P lease wait ...");
  EXPECT_EQ(reader.GetProgressPos(), 3);
  EXPECT_EQ(reader.GetProgressRange(), 7);
  reader.SetProgress(4, "Reading");
  EXPECT_STREQ(reader.GetProgressText(), " Reading");
  EXPECT_EQ(reader.GetProgressPos(), 4);
  // Reset puts back text, position and range together, as they are in a new reader.
  reader.ResetProgress();
  EXPECT_STREQ(reader.GetProgressText(), "Please wait ...");
  EXPECT_EQ(reader.GetProgressPos(), 0);
  EXPECT_EQ(reader.GetProgressRange(), 0);
}

TEST(Progress, SettersGiveUpWhenTheLockIsHeld) {
  CTestFlight reader;
  reader.SetProgressRange(10);
  reader.SetProgress(2, "Before");
  std::atomic<bool> locked{false};
  std::atomic<bool> release{false};
  // The lock is held on a second thread, so the calls on the test's thread have to compete for it.
  std::thread holder([&] {
    std::lock_guard lock(reader.ProgressLock());
    locked = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  // Without this wait the setters could run before the holder has the lock and would then succeed.
  ASSERT_TRUE(kavtest::WaitFor([&] { return locked.load(); }, std::chrono::seconds(5)));
  // Both setters return without storing anything when they cannot get the lock. A progress update
  // may be lost, but the reading thread is not held up for long.
  reader.SetProgress(9, "During");
  reader.SetProgressRange(99);
  EXPECT_EQ(reader.GetProgressPos(), 0);  // no lock within 100 ms: an empty bar
  release = true;
  holder.join();
  // Once the holder has gone, the values from before the lock are back in view: 9, 99 and the
  // second text were dropped, not queued.
  EXPECT_EQ(reader.GetProgressPos(), 2);
  EXPECT_EQ(reader.GetProgressRange(), 10);
  EXPECT_STREQ(reader.GetProgressText(), " Before");
}

// Stands in for a display: it overrides the hook and counts the calls.
class CountingReader : public CKRDRead {
 public:
  void UpdateProgress() override { ++calls; }
  int calls = 0;
};

TEST(Progress, UpdateProgressIsTheOverridersHook) {
  CountingReader reader;
  // The call goes through the base type, as it would from the reader's own code, so it reaches the
  // override only while UpdateProgress is virtual.
  CKRDRead& base = reader;
  base.UpdateProgress();
  EXPECT_EQ(reader.calls, 1);
}

TEST(Frame, StopwatchMeasuresTheTimeOfDay) {
  uint64_t now = kFixtureStartFileTime;  // 14:32:00.000
  // The lambda holds a reference to now, so raising the variable moves the clock without any real
  // waiting.
  platform::SetClockForTesting([&now] { return now; });
  CKRDRead reader;
  // Passing true starts the measurement and returns 0; passing false returns the milliseconds
  // since then.
  EXPECT_EQ(reader.Stopwatch(true), 0);
  now += 12500000;  // 1.25 s
  EXPECT_EQ(reader.Stopwatch(false), 1250);
  // The test clock refers to a local variable, so it has to be removed before the test returns.
  // Otherwise later tests would read a variable that no longer exists.
  platform::SetClockForTesting({});
}

}  // namespace
