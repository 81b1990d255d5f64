/*
 * Checks how the log class writes to disk, comparing whole files byte for byte against a clock the
 * tests move by hand. A session writes a header when it opens, each entry is then added under its
 * own time stamp, and closing adds a last entry. Entries reach the file through its path again, so
 * deleting or redirecting that path between two calls is how the tests provoke failures. Failures
 * arrive as CGenException, whose text joins what was being attempted to the cause. Clock, time
 * zone and error box are process-wide hooks, so the fixture puts them back after each test.
 */
#include "foundation/LogFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/TestSupport.h"
#include "platform/Paths.h"
#include "platform/Time.h"

namespace {

namespace fs = std::filesystem;

// 31 December 2007 23:59:59.999 UTC and 1 January 2008 00:00:01.250 UTC.
constexpr uint64_t kLastMsOf2007 = 128436191999990000ULL;
// Both instants count 100 ns units. They lie 12510000 units apart, which is 1.251 s, enough to
// change day, month and year between a session's header and its first entry.
constexpr uint64_t kJustAfter = 128436192012500000ULL;
constexpr uint64_t kMs = 10000ULL;

// The header's rule is exactly 90 dashes, and the tests compare it as part of the whole file.
const std::string kDashes(90, '-');
constexpr const char* kThrown = "The following (MFC) CFileException error was thrown:\n\n";

// Gives the tests a clock that stands still until they assign m_now, so the expected stamps can be
// written out to the millisecond.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook captures the fixture itself and reads m_now at each call, so a later assignment
    // takes effect at once. It must be removed before the fixture is destroyed.
    platform::SetClockForTesting([this] { return m_now; });
  }
  void TearDown() override {
    platform::SetClockForTesting({});
    platform::ResetTimeZoneForTesting();
    // CloseSession installs a hook that refers to a local string of the test. That string is gone
    // by now, so the hook must not stay installed.
    CGenException::SetErrorBoxHook({});
  }
  uint64_t m_now = kLastMsOf2007;
};

// The message of the exception `op` throws; empty when it throws none.
std::string ThrownMessage(const std::function<void()>& op, CGenException* out = nullptr) {
  try {
    op();
  } catch (CGenException& e) {
    // Copies the exception because `e` ends with the handler. When `op` throws nothing, `out`
    // keeps whatever the caller had in it.
    if (out) *out = e;
    return e.GetMessage();
  }
  // An empty result differs from the expected messages, so a missing exception fails the
  // comparison too.
  return {};
}

// Runs `op` as an unprivileged user when the tests run as root, so that a read-only file is
// read-only. nullopt when no unprivileged user can be had (the case then proves nothing).
std::optional<bool> RunUnprivileged(const std::string& mustRead,
                                    const std::function<bool()>& op) {
  // An ordinary user is already bound by the file's mode, so no child process is needed.
  if (::geteuid() != 0) return op();
  // Giving up root cannot be undone, so a child does it and the parent keeps its rights for the
  // remaining tests. Only the exit code comes back, which is why `op` returns a bool.
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // The group goes first, because after setuid the process may no longer change it. Codes from
    // 200 up mean the setup failed, while 0 and 1 carry the answer of `op`.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(200);
    // If the new user cannot even read the file, for instance because a parent folder is closed to
    // it, the denial would come from the wrong cause. That ends as 201, not as a result.
    if (::access(mustRead.c_str(), R_OK) != 0) ::_exit(201);
    ::_exit(op() ? 0 : 1);
  }
  int status = 0;
  // A child killed by a signal has no exit code to read, so it counts as no answer, not as false.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  if (WEXITSTATUS(status) >= 200) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

TEST_F(LogFileTest, SessionHeaderAndEntries) {
  // The full header ends in four line breaks and the short one in two. Each entry brings another
  // one in front of itself.
  const std::string header =
      kDashes + "\r\nNew log : 31/12/2007 23:59:59.999 [UTC]\r\n\r\n\r\n\r\n";
  const std::string shortHeader = kDashes + "\r\nNew log : 31/12/2007 23:59:59.999 [UTC]\r\n\r\n";
  struct Case {
    const char* what;
    // nullopt means no file is made beforehand, while "" makes an empty one. Both must give a
    // header without the two line breaks that separate it from older content.
    std::optional<std::string> before;
    BOOL noBlankLines;
    BOOL append;
    std::string after;
  } cases[] = {
      {"new file", std::nullopt, FALSE, TRUE, header},
      {"empty file", "", FALSE, TRUE, header},
      {"appending to content", "old", FALSE, TRUE, "old\r\n\r\n" + header},
      {"emptied without appending", "old", FALSE, FALSE, header},
      {"no blank lines", std::nullopt, TRUE, TRUE, shortHeader},
      {"no blank lines, appending", "old", TRUE, TRUE, "old\r\n\r\n" + shortHeader},
  };
  for (const auto& c : cases) {
    const std::string path = kavtest::FreshDir("log") + "KAV2TWR4.log";
    if (c.before) kavtest::WriteFile(path, *c.before);
    // The previous case left the clock in 2008, so it is set back before the header is written.
    m_now = kLastMsOf2007;
    CLogFile log;
    EXPECT_FALSE(log.IsSessionOpen());
    ASSERT_EQ(log.OpenSession(path.c_str(), c.noBlankLines, c.append), 1) << c.what;
    EXPECT_TRUE(log.IsSessionOpen());
    EXPECT_EQ(kavtest::ReadFile(path), c.after) << c.what;
    m_now = kJustAfter;
    EXPECT_EQ(log.AddEntry(std::string("first")), 1);
    // 5 ms is 50000 units, which moves the stamp from 00:00:01.250 to 00:00:01.255.
    m_now += 5 * kMs;
    EXPECT_EQ(log.AddEntry("second"), 1);
    // Each entry begins its own line and ends none.
    EXPECT_EQ(kavtest::ReadFile(path),
              c.after + "\r\n00:00:01.250\tfirst\r\n00:00:01.255\tsecond")
        << c.what;
  }
}

TEST_F(LogFileTest, LocalTimeFormat) {
  // The offset is in minutes: 120 turns 23:59:59.999 on 31 December into 01:59:59.999 on 1
  // January, so the date must shift along with the hour.
  platform::SetTimeZoneOffsetForTesting(120);
  const std::string path = kavtest::FreshDir("local") + "KAV2TWR4.log";
  CLogFile log;
  // The format has to be chosen before the session opens, since SetFormat throws while one is
  // open.
  EXPECT_EQ(log.SetFormat(1), 1);
  ASSERT_EQ(log.OpenSession(path.c_str(), TRUE, FALSE), 1);
  m_now = kJustAfter;
  log.AddEntry("x");
  EXPECT_EQ(kavtest::ReadFile(path), kDashes +
                                         "\r\nNew log : 01/01/2008 01:59:59.999 [Local time]"
                                         "\r\n\r\n\r\n02:00:01.250\tx");
  std::string stamp;
  // The second argument decides whether the date stands in front of the time.
  log.GetTimeStamp(stamp, TRUE);
  EXPECT_EQ(stamp, "01/01/2008 02:00:01.250");
  log.GetTimeStamp(stamp, FALSE);
  EXPECT_EQ(stamp, "02:00:01.250");
  // Any other format is UTC.
  log.CloseSession();
  // This works because the session has just been closed. The same instant now reads two hours
  // earlier, 00:00:01.250 instead of 02:00:01.250.
  EXPECT_EQ(log.SetFormat(7), 1);
  log.GetTimeStamp(stamp, TRUE);
  EXPECT_EQ(stamp, "01/01/2008 00:00:01.250");
}

TEST_F(LogFileTest, EntryTextKeepsItsLineBreaksAsCRLF) {
  const std::string path = kavtest::FreshDir("text") + "a.log";
  CLogFile log;
  log.OpenSession(path.c_str(), TRUE, FALSE);
  m_now = kJustAfter;
  log.AddEntry("COMMENT: two\nlines");
  const std::string file = kavtest::ReadFile(path);
  const std::string entry = "\r\n00:00:01.250\tCOMMENT: two\r\nlines";
  // Compares the tail alone, which leaves the header out. A file shorter than the entry would make
  // substr throw, and so still fail the test.
  EXPECT_EQ(file.substr(file.size() - entry.size()), entry);
}

TEST_F(LogFileTest, DisabledAndSessionRules) {
  const std::string dir = kavtest::FreshDir("rules");
  CLogFile log;
  // Disabled: dropped without a test, even without a session.
  log.SetDisabled(TRUE);
  // Returning 0 tells a dropped entry from a written one, which returns 1. The disabled state is
  // looked at before the missing session, or this call would throw as the next one does.
  EXPECT_EQ(log.AddEntry("dropped"), 0);
  log.SetDisabled(FALSE);
  CGenException e;
  EXPECT_EQ(ThrownMessage([&] { log.AddEntry("lost"); }, &e),
            "Cannot add an entry to the log because a log is not open");
  // Breaking a usage rule gives an exception without source file, line or error number. File
  // errors differ: those carry a file and a line.
  EXPECT_EQ(std::string(e.GetFile()), "");
  EXPECT_EQ(e.GetLine(), 0);
  EXPECT_EQ(e.GetErrorNumber(), 0);
  EXPECT_EQ(e.GetWin32Code(), 0u);
  // A null path is refused here because this object has had no path yet. Once a session has been
  // opened, null means the path it already holds.
  EXPECT_EQ(ThrownMessage([&] { log.OpenSession(nullptr, FALSE, TRUE); }),
            "Cannot open a log session because a log file has not been specified");
  EXPECT_FALSE(log.IsSessionOpen());

  const std::string path = dir + "KAV2TWR4.log";
  ASSERT_EQ(log.OpenSession(path.c_str(), TRUE, FALSE), 1);
  EXPECT_EQ(ThrownMessage([&] { log.SetFormat(1); }),
            "The log format cannot be set while a log is open. Close the log first and then set "
            "the format");
  log.SetDisabled(TRUE);
  EXPECT_EQ(log.AddEntry("dropped"), 0);
  log.SetDisabled(FALSE);
  m_now = kJustAfter;
  EXPECT_EQ(log.AddEntry("kept"), 1);
  // Without a path the session starts again on the same file.
  ASSERT_EQ(log.OpenSession(nullptr, TRUE, FALSE), 1);
  // Append was FALSE, so reopening emptied the file: "kept" is gone and the header bears the time
  // of the new session.
  EXPECT_EQ(kavtest::ReadFile(path),
            kDashes + "\r\nNew log : 01/01/2008 00:00:01.250 [UTC]\r\n\r\n");
}

TEST_F(LogFileTest, CloseSession) {
  const std::string path = kavtest::FreshDir("close") + "a.log";
  std::string shown;
  // Takes the place of the error box, so its text can be checked and no window waits for an
  // answer.
  CGenException::SetErrorBoxHook([&](const std::string& text) {
    shown = text;
    return 1;
  });
  CLogFile log;
  log.OpenSession(path.c_str(), TRUE, FALSE);
  m_now = kJustAfter;
  log.CloseSession();
  EXPECT_FALSE(log.IsSessionOpen());
  const std::string closed = kDashes +
                             "\r\nNew log : 31/12/2007 23:59:59.999 [UTC]\r\n\r\n"
                             "\r\n00:00:01.250\tSESSION CLOSED";
  EXPECT_EQ(kavtest::ReadFile(path), closed);
  // A close that succeeds shows no box.
  EXPECT_EQ(shown, "");

  // Disabled: nothing is written.
  log.OpenSession(path.c_str(), TRUE, TRUE);
  log.SetDisabled(TRUE);
  log.CloseSession();
  EXPECT_FALSE(log.IsSessionOpen());
  // The search starts behind the first session's text, because the appended file still holds that
  // session's own SESSION CLOSED.
  EXPECT_EQ(kavtest::ReadFile(path).find("SESSION CLOSED", closed.size()), std::string::npos);

  // A failing last entry is shown, not passed on, and the session ends all the same.
  log.SetDisabled(FALSE);
  log.OpenSession(path.c_str(), TRUE, TRUE);
  // With the file gone the closing entry cannot be written, as an entry does not create the log
  // anew.
  fs::remove(path);
  EXPECT_NO_THROW(log.CloseSession());
  EXPECT_FALSE(log.IsSessionOpen());
  EXPECT_NE(shown.find("An error has occurred attempting to open " + path), std::string::npos);
}

TEST_F(LogFileTest, DeletedLogIsNotMadeAgain) {
  const std::string path = kavtest::FreshDir("deleted") + "KAV2TWR4.log";
  CLogFile log;
  ASSERT_EQ(log.OpenSession(path.c_str(), FALSE, TRUE), 1);
  fs::remove(path);
  CGenException e;
  EXPECT_EQ(ThrownMessage([&] { log.AddEntry("after"); }, &e),
            "An error has occurred attempting to open " + path + ".\n" + kThrown +
                "The file could not be located \n[CFileException::fileNotFound]");
  // This failure comes from a file operation, so the exception names a source position, yet both
  // error numbers stay 0.
  EXPECT_NE(std::string(e.GetFile()), "");
  EXPECT_NE(e.GetLine(), 0);
  EXPECT_EQ(e.GetErrorNumber(), 0);
  EXPECT_EQ(e.GetWin32Code(), 0u);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(log.IsSessionOpen());  // a failed entry leaves the session as it was
}

TEST_F(LogFileTest, RelativePathIsHeldAsTheFullPath) {
  const std::string dir = kavtest::FreshDir("relative");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  CLogFile log;
  // The result is kept and asserted later. A failing ASSERT here would leave the function with the
  // working folder still changed, and later tests would run in it.
  const bool opened = log.OpenSession("rel.log", TRUE, FALSE) == 1;
  fs::current_path(before);
  ASSERT_TRUE(opened);
  m_now = kJustAfter;
  log.AddEntry("still here");
  EXPECT_NE(kavtest::ReadFile(dir + "rel.log").find("\tstill here"), std::string::npos);
  EXPECT_FALSE(fs::exists(before / "rel.log"));
}

TEST_F(LogFileTest, FileErrorsCarryTheirCause) {
  const std::string dir = kavtest::FreshDir("errors");
  // The messages are compared to the letter, and this wording differs from the one an entry gives
  // when it cannot open the file.
  const std::string open = "An error has occured attempting to create or open the log file.\n";
  const std::string header = "An error has occured attempting to write a header to the log file.\n";
  struct Case {
    const char* what;
    std::string path;
    std::string message;
  } cases[] = {
      {"missing folder", dir + "none/a.log",
       open + kThrown + "The file could not be located \n[CFileException::fileNotFound]"},
      {"a folder", dir,
       open + kThrown + "An unspecified error has occured \n[CFileException::generic]"},
      {"a full disk", "/dev/full",
       header + kThrown + "The disk is full \n[CFileException::diskFull]"},
  };
  for (const auto& c : cases) {
    // /dev/full is a Linux device that opens normally but refuses each write for lack of space.
    // The failure therefore comes at the header, not at the open, and the case is left out where
    // the device is missing.
    if (c.path == "/dev/full" && !fs::exists(c.path)) continue;
    CLogFile log;
    CGenException e;
    EXPECT_EQ(ThrownMessage([&] { log.OpenSession(c.path.c_str(), FALSE, TRUE); }, &e), c.message)
        << c.what;
    EXPECT_NE(e.GetLine(), 0) << c.what;
    // Also holds for the full disk, where the file had been opened before the header failed.
    EXPECT_FALSE(log.IsSessionOpen()) << c.what;
  }
}

TEST_F(LogFileTest, ReadOnlyLogIsAccessDenied) {
  const std::string path = kavtest::FreshDir("readonly") + "a.log";
  kavtest::WriteFile(path, "old");
  ::chmod(path.c_str(), 0444);
  const std::string expected =
      "An error has occured attempting to create or open the log file.\n" + std::string(kThrown) +
      "The file could not be accessed \n[CFileException::accessDenied]";
  // Root may write to a file of mode 0444, so the attempt runs without those rights. ThrownMessage
  // catches the exception inside the child, and the comparison is made there as well.
  const auto matched = RunUnprivileged(path, [&] {
    CLogFile log;
    return ThrownMessage([&] { log.OpenSession(path.c_str(), FALSE, TRUE); }) == expected;
  });
  if (!matched) GTEST_SKIP() << "skipped: a read-only file needs an unprivileged user";
  EXPECT_TRUE(*matched);
  EXPECT_EQ(kavtest::ReadFile(path), "old");
}

TEST_F(LogFileTest, AnEntryIsWrittenWholeOrNotAtAll) {
  const std::string dir = kavtest::FreshDir("whole");
  const std::string target = dir + "real.log";
  const std::string link = dir + "KAV2TWR4.log";
  kavtest::WriteFile(target, "");
  // The session holds the link's path, so the link can later be pointed elsewhere while the
  // session stays open.
  fs::create_symlink(target, link);
  CLogFile log;
  ASSERT_EQ(log.OpenSession(link.c_str(), TRUE, FALSE), 1);
  const std::string session = kavtest::ReadFile(target);

  // A file that may grow by only a few bytes: the part of the line that got out is taken back.
  {
    // Leaves room for five bytes, so the start of the entry, its line break and "23:", can get out
    // before the write fails.
    const rlim_t limit = session.size() + 5;
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error the log can report.
    auto* oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    // Lowers the soft limit alone, since an unprivileged process could not raise the hard one
    // again.
    lim.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    const std::string message =
        ThrownMessage([&] { log.AddEntry("a line longer than five bytes"); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    // Limit and signal are already restored here, so a failing check can print its report without
    // being cut off. An exceeded size limit counts as the generic cause, not as a full disk.
    EXPECT_EQ(message, "An error has occured attempting to write an entry to the log file.\n" +
                           std::string(kThrown) +
                           "An unspecified error has occured \n[CFileException::generic]");
    EXPECT_EQ(kavtest::ReadFile(target), session);
  }

  // The log now leads to a full disk.
  if (fs::exists("/dev/full")) {
    fs::remove(link);
    fs::create_symlink("/dev/full", link);
    EXPECT_EQ(ThrownMessage([&] { log.AddEntry("x"); }),
              "An error has occured attempting to write an entry to the log file.\n" +
                  std::string(kThrown) + "The disk is full \n[CFileException::diskFull]");
    EXPECT_TRUE(log.IsSessionOpen());
  }
}

TEST(LogFileCauses, TextsOfEveryCause) {
  // clang-format off
  const char* texts[] = {
      "No error \n[CFileException::none]",
      "An unspecified error has occured \n[CFileException::generic]",
      "The file could not be located \n[CFileException::fileNotFound]",
      "All or part of the path is invalid \n[CFileException::badPath]",
      "The permitted number of open files was exceeded \n[CFileException::tooManyOpenFiles]",
      "The file could not be accessed \n[CFileException::accessDenied]",
      "There was an attempt to use an ainvalid file handle \n[CFileException::invalidFile]",
      "The current working directory cannot be removed \n[CFileException::removeCurrentDir]",
      "There are no more directory entries \n[CFileException::directoryFull]",
      "An error occured when trying to set the file pointer \n[CFileException::badSeek]",
      "A hardware error has occured \n[CFileException::hardIO]",
      "SHARE.EXE was not loaded or a shared region was locked \n[CFileException::sharingViolation]",
      "There was an attempt to locak a region that was already locked \n[CFileException::lockViolation]",
      "The disk is full \n[CFileException::diskFull]",
      "The end of file was reached \n[CFileException::endOfFile]",
  };
  // clang-format on
  for (int cause = 0; cause < 15; ++cause) {
    std::string text;
    CLogFile::GetFileExceptionText(cause, text);
    EXPECT_EQ(text, texts[cause]) << cause;
  }
  // A cause outside 0 to 14 leaves the caller's string as it was, so callers must give it a
  // sensible value beforehand.
  for (const int outside : {-1, 15, 1000}) {
    std::string text = "unchanged";
    CLogFile::GetFileExceptionText(outside, text);
    EXPECT_EQ(text, "unchanged") << outside;
  }
}

}  // namespace
