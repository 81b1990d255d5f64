/*
 * Checks the size text, build stamp, file-time arithmetic and error report helpers by comparing
 * their results with literal expected values. An error report is filled by Set and read back
 * through the getters or as one text. The clock and the error box hook are process-wide settings,
 * so the tests that replace them put the default back before later tests run.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "foundation/GenBase.h"
#include "foundation/GenException.h"
#include "platform/Error.h"
#include "platform/Time.h"

namespace {

TEST(FileSizeText, Table) {
  // 2560 bytes are exactly 2.5 KB and give "3 KB", which rules out rounding halves to the even
  // number. The unit follows from the byte count before rounding, so 1048575 stays at "1024 KB".
  // The edge between 9.9 and 10.0 MB is 9.95 * 1048576 = 10433331.2, just between the two cases.
  struct Case {
    ULONGLONG bytes;
    const char* text;
  } cases[] = {
      {0, "0 Bytes"},         {1, "< 1 KB"},           {1023, "< 1 KB"},
      {1024, "1 KB"},         {1536, "2 KB"},          {1600, "2 KB"},
      {2560, "3 KB"},         {1048575, "1024 KB"},    {1048576, "1.0 MB"},
      {1572864, "1.5 MB"},    {10433331, "9.9 MB"},    {10433332, "10.0 MB"},
      {5368709120ULL, "5120.0 MB"},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_TRUE(CGenBase::FormatFileSize(c.bytes, text));
    EXPECT_EQ(text, c.text) << c.bytes;
  }
}

TEST(BuildStamp, ConfigurationInBracketsOnlyWhenGiven) {
  CGenBase b;
  std::string date, file;
  b.GetBuildInfo(date, file);
  EXPECT_EQ(date, "");
  b.SetBuildInfo("Mon Feb 19 16:59:21 2007", "src/x.cpp", nullptr);
  b.GetBuildInfo(date, file);
  EXPECT_EQ(date, "Mon Feb 19 16:59:21 2007");
  EXPECT_EQ(file, "src/x.cpp");
  b.SetBuildInfo("Mon Feb 19 16:59:21 2007", "src/x.cpp", "Release");
  b.GetBuildInfo(date, file);
  EXPECT_EQ(date, "Mon Feb 19 16:59:21 2007 [Release]");
}

TEST(FileTimes, DifferenceInMilliseconds) {
  // File times count 100 ns ticks, so 10000000 ticks are one second and b lies 1000 ms before a.
  const ULONGLONG a = 128160072000000000ULL, b = a - 10000000ULL;
  FILETIME fa, fb;
  CGenBase::UInt64ToFileTime(&fa, &a);
  CGenBase::UInt64ToFileTime(&fb, &b);
  EXPECT_EQ(fa.dwLowDateTime, static_cast<DWORD>(a & 0xFFFFFFFF));
  EXPECT_EQ(CGenBase::FileTimeDiffMs(&fa, &fb), 1000.0);
  EXPECT_EQ(CGenBase::FileTimeDiffMs(&fb, &fa), -1000.0);
  EXPECT_EQ(CGenBase::FileTimeDiffMs(&fa, &fa), 0.0);
  ULONGLONG back = 0;
  EXPECT_EQ(*CGenBase::FileTimeToUInt64(&back, &fa), a);
}

TEST(ErrorReport, AllPieces) {
  CGenException e;
  // The system error has to be in place before Set, because Set with TRUE picks up the current
  // one.
  platform::SetLastErrorFromErrno(ENOENT);  // code 2
  e.Set("Cannot open the file", 104, TRUE, "src/a.cpp", 120, nullptr);
  EXPECT_EQ(std::string(e.GetReport()),
            "ERROR!\n\nCannot open the file\n\nWin32 System Error #: 2\nNo such file or "
            "directory\n\nError #: 104\nfile       : src/a.cpp \nline       : 120");
  EXPECT_EQ(std::string(e.GetMessageText()), "Cannot open the fileNo such file or directory");
  EXPECT_EQ(e.GetErrorNumber(), 104);
  EXPECT_EQ(e.GetWin32Code(), 2u);
  EXPECT_EQ(e.GetLine(), 120);
}

TEST(ErrorReport, PartialPiecesAndReset) {
  CGenException e("Reader");
  e.Set("M", 0, FALSE, nullptr, 0, nullptr);
  EXPECT_EQ(std::string(e.GetReport()), "ERROR! [Exception thrown by Reader]\n\nM\n\n");
  EXPECT_EQ(std::string(e.GetMessageText()), "M");

  CGenException f;
  f.Set("M", 7, FALSE, "src/b.cpp", 0, nullptr);
  EXPECT_EQ(std::string(f.GetReport()), "ERROR!\n\nM\n\nError #: 7\nfile       : src/b.cpp");
  // A second Set clears all of the first.
  f.Set(nullptr, 0, FALSE, nullptr, 0, nullptr);
  EXPECT_EQ(std::string(f.GetReport()), "ERROR!\n\n");
  EXPECT_EQ(f.GetErrorNumber(), 0);
  EXPECT_EQ(std::string(f.GetFile()), "");
}

TEST(ErrorReport, CopiesAndTimeStamp) {
  platform::SetClockForTesting([] { return 128160072000000000ULL; });
  CGenException e;
  e.Set("copied", 3, FALSE, "f.cpp", 9, nullptr);
  // The clock is released before the copy is made, so the time found in the copy can come only
  // from Set.
  platform::SetClockForTesting({});
  CGenException copy(e);
  FILETIME t;
  copy.GetTime(&t);
  EXPECT_EQ(platform::FileTimeToU64(t), 128160072000000000ULL);
  EXPECT_EQ(std::string(copy.GetReport()), std::string(e.GetReport()));
  try {
    throw CGenException(e);
  } catch (CGenException caught) {
    EXPECT_EQ(caught.GetErrorNumber(), 3);
  }
}

TEST(ErrorReport, LongPathIsCutToItsBuffer) {
  CGenException e;
  const std::string path(400, 'p');
  e.Set(nullptr, 0, FALSE, path.c_str(), 5, nullptr);
  const std::string r = e.GetReport();
  // The 254 characters after the heading include the label of the file piece, so fewer than 254 of
  // the 400 path characters survive.
  EXPECT_EQ(r.size(), std::string("ERROR!\n\n").size() + 254);
}

TEST(ErrorReport, BoxHookShowsTheReport) {
  std::string shown;
  CGenException::SetErrorBoxHook([&](const std::string& text) {
    shown = text;
    return 1;
  });
  CGenException e;
  e.Set("boxed", 0, FALSE, nullptr, 0, nullptr);
  EXPECT_EQ(e.ReportError(), 1);
  EXPECT_EQ(shown, "ERROR!\n\nboxed\n\n");
  // The hook holds a reference to the local `shown` and has to go before that string does.
  CGenException::SetErrorBoxHook({});
}

}  // namespace
