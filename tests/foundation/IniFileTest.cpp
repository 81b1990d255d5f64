/*
 * Exercises reading, opening, rewriting and creating settings files with CIniFile, mostly from
 * tables of file contents and expected result codes. A typical case writes exact bytes to a file,
 * opens it, performs one operation, closes it and compares the bytes on disk, so an unwanted
 * change shows as well as a wrong result. Negative codes have a different meaning in each method,
 * so a number has to be read together with the call it came from. Helpers limit the process's
 * rights or its file size to provoke failures, and the tests of the default file pin the clock and
 * the time zone.
 */
#include "foundation/IniFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/TestSupport.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Time.h"

namespace {

using Params = std::vector<std::string>;

std::string WriteIni(const std::string& name, const std::string& bytes) {
  // The name is appended as it is, so the folder string has to end with its separator.
  const std::string path = kavtest::FreshDir("ini") + name;
  kavtest::WriteFile(path, bytes);
  return path;
}

// Reads an entry through rows allocated to the exact size asked for, so that the sanitizer
// build sees any write outside them.
int Read(CIniFile& ini, const std::string& section, const std::string& key, Params& out,
         size_t rowCount = 10, size_t rowSize = INI_PARAM_SIZE) {
  // The rows start without a single zero byte, so the end of each string has to be written by
  // ReadEntry itself.
  std::vector<char> rows(rowCount * rowSize, '\x7f');
  const int n = ini.ReadEntry(section.c_str(), key.c_str(), rows.data(), rowCount, rowSize);
  out.clear();
  // A negative code skips the loop and leaves `out` empty, which is why the failing cases in the
  // tables expect no parameters.
  for (int i = 0; i < n; ++i) out.emplace_back(rows.data() + static_cast<size_t>(i) * rowSize);
  return n;
}

// Runs `op` as an unprivileged user when the tests run as root, so that a read-only file is
// read-only. nullopt when no unprivileged user can be had (the case then proves nothing).
std::optional<int> RunUnprivileged(const std::string& mustRead, const std::function<int()>& op) {
  if (::geteuid() != 0) return op();
  // The rights are dropped in a child process because the parent could not get them back and needs
  // them for the following tests.
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // The group has to change first: once the user is switched, the process no longer has the
    // right to change its group. _exit ends the child without running the exit handlers or
    // flushing the output buffers copied from the parent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(200);
    // If this user cannot even read the file, for example because of a folder above it, a failed
    // open would say nothing about the read-only flag.
    if (::access(mustRead.c_str(), R_OK) != 0) ::_exit(201);
    ::_exit(op() + 100);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  // An exit status carries only 0 to 255, so the child adds 100 to the result: -1 travels as 99
  // and 0 as 100. Codes from 200 on report a failed preparation, so `op` has to return a value
  // between -100 and 99.
  const int code = WEXITSTATUS(status);
  if (code >= 200) return std::nullopt;
  return code - 100;
}

// Holds the process's file-size limit at `limit` bytes for one test: growing a file past it
// fails with EFBIG as a full disk fails with ENOSPC.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    // The default action of SIGXFSZ ends the process. With the signal ignored the write returns an
    // error, which is what the test wants to see handled.
    m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = m_old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may raise
    // the soft one again without special rights.
    lim.rlim_cur = limit;
    m_ok = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    // The old handler returns after the limit has been lifted, so no write can meet the low limit
    // with the default action in force.
    std::signal(SIGXFSZ, m_oldSignal);
  }
  // Has to be asked before relying on the limit, since the constructor cannot report a failure in
  // any other way.
  bool ok() const { return m_ok; }

 private:
  rlimit m_old{};
  void (*m_oldSignal)(int) = nullptr;
  bool m_ok = false;
};

// ---------------------------------------------------------------------------------------------
// Reading

TEST(IniRead, MatchingRulesAndValues) {
  // A positive code is the number of parameters, -1 means no such section or no parameter, -2 no
  // such key. The key cases fit one rule: from the first place where the key's first character
  // occurs, the text up to '=' has to equal the key. So "OverrideTimer=1" answers to "Timer",
  // because its first 'T' starts "Timer", while "TTimer=5" is passed over and the next line gives
  // 2. In "The note" the text up to '=' runs on into the following line and takes that line's
  // entry with it.
  struct Case {
    const char* what;
    std::string content;
    const char* section;
    const char* key;
    int code;
    Params params;
  } cases[] = {
      {"plain entry", "[S]\r\nK=1\r\n", "S", "K", 1, {"1"}},
      {"blank before '=' is not the key", "[S]\r\nKey =1\r\n", "S", "Key", -2, {}},
      {"blanks before the key are allowed", "[S]\r\n   Key=1\r\n", "S", "Key", 1, {"1"}},
      {"key found at the end of a longer key", "[S]\r\nOverrideTimer=1\r\nTimer=2\r\n", "S",
       "Timer", 1, {"1"}},
      {"earlier first character hides the key", "[S]\r\nTTimer=5\r\nTimer=2\r\n", "S", "Timer",
       1, {"2"}},
      {"line without '=' runs into the next", "[S]\r\nThe note\r\nTimer=2\r\n", "S", "Timer", -2,
       {}},
      {"quotes join and vanish", "[S]\r\nK=ab\"c d\"e\r\n", "S", "K", 1, {"abc de"}},
      {"two quotes are no parameter", "[S]\r\nK=\"\"\r\n", "S", "K", -1, {}},
      {"quoted blank is a parameter", "[S]\r\nK=\" \"\r\n", "S", "K", 1, {" "}},
      {"';' inside quotes ends the value", "[S]\r\nK=\"a;b\"\r\n", "S", "K", 1, {"a"}},
      {"unclosed quote keeps the CR", "[S]\r\nK=\"abc\r\nL=2\r\n", "S", "K", 1, {"abc\r"}},
      {"opening quote at the line end", "[S]\r\nK=a \"\r\nL=2\r\n", "S", "K", 1, {"a"}},
      {"a value holding the key is skipped", "[S]\r\nA=Timer\r\nTimer=2\r\n", "S", "Timer", 1,
       {"2"}},
      {"blanks and comment after the value", "[S]\r\nK=1 2   ; note\r\n", "S", "K", 2,
       {"1", "2"}},
      {"nothing after '='", "[S]\r\nK=\r\nL=2\r\n", "S", "K", -1, {}},
      {"blanks only after '='", "[S]\r\nK=   \r\n", "S", "K", -1, {}},
      {"tab, vertical tab and form feed separate", "[S]\r\nK=\ta\vb\fc \r\n", "S", "K", 3,
       {"a", "b", "c"}},
      {"quoted path with blanks", "[Data]\r\nFilePath=\"\\My Data\\KAV2T\\\"\r\n", "Data",
       "FilePath", 1, {"\\My Data\\KAV2T\\"}},
      {"bytes above 127 are characters", "[S]\r\nK=\xe9t\xe9 \xff\r\n", "S", "K", 2,
       {"\xe9t\xe9", "\xff"}},
      {"last line without line end", "[S]\r\nK=last", "S", "K", 1, {"last"}},
      {"LF line ends", "[S]\nK=1\nL=2", "S", "L", 1, {"2"}},
      {"section not found", "[S]\r\nK=1\r\n", "T", "K", -1, {}},
      {"section names are case-sensitive", "[s]\r\nK=1\r\n", "S", "K", -1, {}},
      {"keys are case-sensitive", "[S]\r\nkey=1\r\n", "S", "Key", -2, {}},
      {"entry of the next section is not found", "[A]\r\nX=1\r\n[B]\r\nK=2\r\n", "A", "K", -2,
       {}},
      {"same key in two sections", "[A]\r\nK=1\r\n[B]\r\nK=2\r\n", "B", "K", 1, {"2"}},
      {"commented section header", "; [S]\r\nK=1\r\n", "S", "K", -1, {}},
      {"commented entry", "[S]\r\n;K=1\r\nK=2\r\n", "S", "K", 1, {"2"}},
      {"header anywhere on its line", "junk [S]K=1\r\n", "S", "K", 1, {"1"}},
      {"'[' inside a value starts a header", "[A]\r\nK=[S]\r\nV=2\r\n", "S", "V", 1, {"2"}},
      {"section name across line ends", "[S\r\nX]\r\nK=1\r\n", "S\r\nX", "K", 1, {"1"}},
      {"section header with comment", "[S]   ; the section\r\nK=1\r\n", "S", "K", 1, {"1"}},
      {"comment without line end ends the file", "; only a comment", "S", "K", -1, {}},
  };
  for (const auto& c : cases) {
    const std::string path = WriteIni("a.ini", c.content);
    CIniFile ini;
    // Without a version buffer Open does not ask for an INI section, so contents lacking one open
    // with 0.
    ASSERT_EQ(ini.Open(path.c_str()), 0) << c.what;
    Params got;
    EXPECT_EQ(Read(ini, c.section, c.key, got), c.code) << c.what;
    EXPECT_EQ(got, c.params) << c.what;
    ini.Close();
    EXPECT_EQ(kavtest::ReadFile(path), c.content) << c.what << ": reading changed the file";
  }
}

// Calls the scanning steps one by one, since each starts where the one before stopped. The order
// of the calls is therefore part of what is tested.
TEST(IniRead, ScannersLeaveThePositionForTheNextStep) {
  const std::string path = WriteIni("a.ini", "[A]   ; c\r\nX=1\r\n[B]\r\nK=2 3\r\nL=4");
  CIniFile ini;
  ASSERT_EQ(ini.Open(path.c_str()), 0);
  char rows[3][INI_PARAM_SIZE];
  ASSERT_EQ(ini.FindSection("A"), 0);
  EXPECT_EQ(ini.FindEntry("K"), -3);  // stops at B's '['
  // This works because the failed search before it stopped in front of the '[' and did not consume
  // it.
  ASSERT_EQ(ini.FindSection("B"), 0);
  // Takes the rest of the header line of B, so that the key search starts on the next line.
  EXPECT_EQ(ini.SkipLine(), 0);
  ASSERT_EQ(ini.FindEntry("K"), 0);
  ASSERT_EQ(ini.ReadParams(rows), 2);
  EXPECT_STREQ(rows[0], "2");
  EXPECT_STREQ(rows[1], "3");
  // The reader stopped at the CR; the next entry is found from there.
  ASSERT_EQ(ini.FindEntry("L"), 0);
  ASSERT_EQ(ini.ReadParams(rows), 1);
  EXPECT_STREQ(rows[0], "4");
  // The value of L ended with the file, so there is no further line to go to.
  EXPECT_EQ(ini.SkipLine(), -1);
  // The end of the file gives -1, whereas the start of another section gave -3 above. A caller can
  // tell the two apart.
  EXPECT_EQ(ini.FindEntry("M"), -1);
  EXPECT_EQ(ini.FindSection("C"), -1);
}

TEST(IniRead, ParametersNeverLeaveTheCallersRows) {
  // 771 characters and the terminating zero make 772 bytes, the size of a full row. The next
  // longer value is the first that has to be refused.
  const std::string p771(771, 'p');
  // A parameter needs its length plus one byte: "abc" fits a row of 4, "abcd" does not and gives
  // -4. The same code reports too few rows. With no rows at all a blank value still gives -1,
  // because nothing had to be stored.
  struct Case {
    const char* what;
    std::string value;
    size_t rowCount;
    size_t rowSize;
    int code;
  } cases[] = {
      {"exactly as many parameters as rows", "a b c", 3, INI_PARAM_SIZE, 3},
      {"one parameter more than rows", "a b c", 2, INI_PARAM_SIZE, -4},
      {"771 characters fill a row", p771, 1, INI_PARAM_SIZE, 1},
      {"772 characters do not", p771 + "p", 1, INI_PARAM_SIZE, -4},
      {"a small row size is honoured", "abcd efg", 2, 4, -4},
      {"three characters in rows of four", "abc efg", 2, 4, 2},
      {"a quoted blank needs room too", "\"   \"", 1, 3, -4},
      {"no rows, no parameter", "   ", 0, INI_PARAM_SIZE, -1},
      {"no rows, a parameter", "x", 0, INI_PARAM_SIZE, -4},
  };
  for (const auto& c : cases) {
    const std::string path = WriteIni("a.ini", "[S]\r\nK=" + c.value + "\r\n");
    CIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 0);
    // One guard row past the rows handed over must stay as it was.
    std::vector<char> rows((c.rowCount + 1) * c.rowSize, '#');
    EXPECT_EQ(ini.ReadEntry("S", "K", rows.data(), c.rowCount, c.rowSize), c.code) << c.what;
    // The last row of the buffer was not part of the count passed in. In the cases without rows it
    // is the whole buffer, so there not one byte may be written.
    EXPECT_EQ(std::string(rows.end() - static_cast<long>(c.rowSize), rows.end()),
              std::string(c.rowSize, '#'))
        << c.what;
  }
  // Fifty parameters are read whole into fifty rows.
  std::string fifty;
  for (int i = 1; i <= 50; ++i) fifty += "p" + std::to_string(i) + " ";
  const std::string path = WriteIni("a.ini", "[S]\r\nK=" + fifty + "\r\n");
  CIniFile ini;
  ASSERT_EQ(ini.Open(path.c_str()), 0);
  Params got;
  ASSERT_EQ(Read(ini, "S", "K", got, 50), 50);
  EXPECT_EQ(got.front(), "p1");
  EXPECT_EQ(got.back(), "p50");
  // One row short makes the whole entry fail with -4. The caller does not get the first 49
  // parameters as a success.
  EXPECT_EQ(Read(ini, "S", "K", got, 49), -4);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

TEST(IniOpen, VersionEntry) {
  // Open reads the version into two rows, so "1.0 beta" yields its first parameter while "1 2 3"
  // is refused. The text needs its zero too: "1.0.1" fits 6 bytes but not 5. Each way of failing
  // here gives the same -2, so the code does not tell a missing entry from one that is too long.
  struct Case {
    const char* what;
    std::string content;
    size_t bufferSize;
    int code;
    const char* version;
  } cases[] = {
      {"version read", "[INI]\r\nVersion=1.0          \r\n", 20, 0, "1.0"},
      {"first of two parameters", "[INI]\r\nVersion=1.0 beta\r\n", 20, 0, "1.0"},
      {"quoted version", "[INI]\r\nVersion=\"1 0\"\r\n", 20, 0, "1 0"},
      {"no INI section", "[Startup]\r\nVersion=1.0\r\n", 20, -2, ""},
      {"no Version entry", "[INI]\r\ncreated=0\r\n", 20, -2, ""},
      {"empty Version", "[INI]\r\nVersion=\r\n", 20, -2, ""},
      {"three parameters do not fit two rows", "[INI]\r\nVersion=1 2 3\r\n", 20, -2, ""},
      {"version as long as the buffer allows", "[INI]\r\nVersion=1.0.1\r\n", 6, 0, "1.0.1"},
      {"version longer than the buffer", "[INI]\r\nVersion=1.0.1\r\n", 5, -2, ""},
  };
  for (const auto& c : cases) {
    const std::string path = WriteIni("v.ini", c.content);
    CIniFile ini;
    // The buffer starts zeroed, so comparing it with "" also shows that a refused version leaves
    // no part of itself behind.
    std::vector<char> version(c.bufferSize, '\0');
    EXPECT_EQ(ini.Open(path.c_str(), version.data(), version.size()), c.code) << c.what;
    EXPECT_STREQ(version.data(), c.version) << c.what;
    // Open with a bad version keeps the file open and its path stored.
    EXPECT_NE(ini.FindSection("INI"), -3) << c.what;
    // Close returns 1 when it closed a file and 0 when none was open.
    EXPECT_EQ(ini.Close(), 1) << c.what;
    // With no path given the stored one is used again. No version is asked for this time, so the
    // contents refused above open with 0.
    EXPECT_EQ(ini.Open(nullptr), 0) << c.what;
  }
}

// The stored path changes only with a successful open of a closed object. The two files hold
// different values under the same key, so the value read shows which of them is open.
TEST(IniOpen, StoredPathAndAlreadyOpen) {
  const std::string first = WriteIni("first.ini", "[A]\r\nK=first\r\n");
  const std::string second = WriteIni("second.ini", "[A]\r\nK=second\r\n");
  CIniFile ini;
  EXPECT_EQ(ini.Open(nullptr), -3);
  EXPECT_EQ(ini.Close(), 0);
  EXPECT_EQ(ini.Open((first + ".missing").c_str()), -1);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ini.Open(nullptr), -3);  // a failed open stores nothing

  ASSERT_EQ(ini.Open(first.c_str()), 0);
  // The 0 means that a file is open, not that it is the one named in the call. Switching files
  // takes a Close first.
  EXPECT_EQ(ini.Open(second.c_str()), 0);  // already open: the first file stays
  Params got;
  EXPECT_EQ(Read(ini, "A", "K", got), 1);
  EXPECT_EQ(got, Params{"first"});
  EXPECT_EQ(ini.Close(), 1);
  EXPECT_EQ(ini.Close(), 0);
  ASSERT_EQ(ini.Open(nullptr), 0);  // reopens the stored path
  EXPECT_EQ(Read(ini, "A", "K", got), 1);
  EXPECT_EQ(got, Params{"first"});
  ini.Close();

  // A path too long to be stored is refused rather than cut.
  const std::string longPath = "/" + std::string(259, 'x');
  // The path has 1 + 259 = 260 characters. The refusal must also keep the path stored earlier,
  // which the next open relies on.
  EXPECT_EQ(ini.Open(longPath.c_str()), -1);
  ASSERT_EQ(ini.Open(nullptr), 0);
  EXPECT_EQ(Read(ini, "A", "K", got), 1);
  EXPECT_EQ(got, Params{"first"});
}

// The file is held exclusively even against a second object in the same process. An object left
// open therefore blocks other users of the file until it is closed.
TEST(IniOpen, NoOtherOpenerWhileOpen) {
  const std::string path = WriteIni("shared.ini", "[A]\r\nK=1\r\n");
  CIniFile one, two;
  ASSERT_EQ(one.Open(path.c_str()), 0);
  EXPECT_EQ(two.Open(path.c_str()), -1);
  // Overwriting is allowed here, yet the call has to fail. The contents are compared next because
  // a file emptied before the exclusive open was refused would be lost.
  EXPECT_EQ(two.CreateDefault(path.c_str(), "1.0", "", TRUE), 0);
  EXPECT_EQ(kavtest::ReadFile(path), "[A]\r\nK=1\r\n");
  one.Close();
  EXPECT_EQ(two.Open(path.c_str()), 0);
}

// The code for "not open" differs between the methods. FindEntry uses -4 because its -3 already
// means that the next section was reached, and the writing methods use -1.
TEST(IniOpen, EveryOperationOfAClosedObjectSaysNotOpen) {
  CIniFile ini;
  char rows[2][INI_PARAM_SIZE];
  EXPECT_EQ(ini.FindSection("INI"), -3);
  EXPECT_EQ(ini.FindEntry("Version"), -4);
  EXPECT_EQ(ini.SkipLine(), -3);
  EXPECT_EQ(ini.ReadParams(rows), -3);
  EXPECT_EQ(ini.ReadEntry("INI", "Version", rows), -3);
  EXPECT_EQ(ini.WriteEntry("INI", "Version", "1.0", nullptr), -1);
  EXPECT_EQ(ini.AddEntry("INI", "Version"), -1);
  EXPECT_EQ(ini.AddSection("INI", nullptr), -1);
  EXPECT_EQ(ini.WriteCRLF(), FALSE);
  std::string text = "a";
  // Works on a string alone, so it needs neither an object nor an open file.
  CIniFile::AppendCRLF(text);
  EXPECT_EQ(text, "a\r\n");
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(IniWrite, WriteEntryRewritesTheValueAndKeepsTheRest) {
  // The new value is followed by the same run of blanks whatever its length, then by the comment
  // if there is one. The blanks that stood before an old comment are dropped, so repeated writes
  // do not widen the gap. A null comment keeps the old one. The line end is left as found, LF or
  // CR LF, and is not added when the entry ends the file. Codes -2 and -3 tell a missing section
  // from a missing entry, and both leave the file unchanged.
  struct Case {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    const char* comment;
    int code;
    std::string after;
  } cases[] = {
      {"old comment kept", "[S]\r\nK=old   ; note\r\nL=2", "S", "K", "new", nullptr, 0,
       "[S]\r\nK=new          ; note\r\nL=2"},
      {"old comment replaced", "[S]\r\nK=old   ; note\r\nL=2", "S", "K", "new", "fresh", 0,
       "[S]\r\nK=new          ; fresh\r\nL=2"},
      {"comment added", "[S]\r\nK=old\r\n", "S", "K", "new", "c", 0,
       "[S]\r\nK=new          ; c\r\n"},
      {"entry ends the file", "[S]\r\nK=old", "S", "K", "v", nullptr, 0, "[S]\r\nK=v          "},
      {"LF line ends", "[S]\nK=old\nL=1", "S", "K", "new", nullptr, 0,
       "[S]\nK=new          \nL=1"},
      {"value written unchanged", "[S]\r\nK=x\r\n", "S", "K", "\"C:\\My Data\\\"", nullptr, 0,
       "[S]\r\nK=\"C:\\My Data\\\"          \r\n"},
      {"longer value shifts the rest", "[S]\r\nK=1\r\n[T]\r\nK=2\r\n", "S", "K",
       "a much longer value", nullptr, 0,
       "[S]\r\nK=a much longer value          \r\n[T]\r\nK=2\r\n"},
      {"right section of two", "[A]\r\nK=1\r\n[B]\r\nK=2", "B", "K", "9", nullptr, 0,
       "[A]\r\nK=1\r\n[B]\r\nK=9          "},
      {"empty old value", "[S]\r\nK=\r\nL=1", "S", "K", "5", nullptr, 0,
       "[S]\r\nK=5          \r\nL=1"},
      {"section not found", "[S]\r\nK=1", "T", "K", "5", nullptr, -2, "[S]\r\nK=1"},
      {"entry not found", "[S]\r\nK=1", "S", "L", "5", nullptr, -3, "[S]\r\nK=1"},
  };
  for (const auto& c : cases) {
    const std::string path = WriteIni("w.ini", c.before);
    CIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 0);
    EXPECT_EQ(ini.WriteEntry(c.section, c.key, c.value, c.comment), c.code) << c.what;
    ini.Close();
    EXPECT_EQ(kavtest::ReadFile(path), c.after) << c.what;
  }
  // The comment limit: 243 characters are written, 244 refused with nothing written.
  const std::string path = WriteIni("w.ini", "[S]\r\nK=1");
  CIniFile ini;
  ASSERT_EQ(ini.Open(path.c_str()), 0);
  EXPECT_EQ(ini.WriteEntry("S", "K", "2", std::string(243, 'c').c_str()), 0);
  EXPECT_EQ(ini.WriteEntry("S", "K", "3", std::string(244, 'c').c_str()), -6);
  ini.Close();
  // The value is 2 and not 3, which shows that the comment's length is checked before the value is
  // written.
  EXPECT_EQ(kavtest::ReadFile(path), "[S]\r\nK=2          ; " + std::string(243, 'c'));
}

TEST(IniWrite, AddEntryPutsTheKeyFirstInItsSection) {
  // A new key goes directly below the header line with a single blank as its value. Adding K1 and
  // then K2 to "[S]" therefore gives K2 above K1. The line end is written in front of the key when
  // the header is the last thing in the file. A key already present counts as success and keeps
  // its value, and a key of the same name in another section does not count as present.
  struct Case {
    const char* what;
    std::string before;
    const char* section;
    std::vector<const char*> keys;
    int code;
    std::string after;
  } cases[] = {
      {"twice into the last section", "[A]\r\nX=1\r\n\r\n[S]", "S", {"K1", "K2"}, 0,
       "[A]\r\nX=1\r\n\r\n[S]\r\nK2= \r\nK1= "},
      {"into a section in the middle", "[A]\r\nX=1\r\n[B]\r\nY=2\r\n", "A", {"K"}, 0,
       "[A]\r\nK= \r\nX=1\r\n[B]\r\nY=2\r\n"},
      {"header with comment", "[A]   ; c\r\nX=1", "A", {"K"}, 0, "[A]   ; c\r\nK= \r\nX=1"},
      {"present already", "[A]\r\nK=1\r\n", "A", {"K"}, 0, "[A]\r\nK=1\r\n"},
      {"present in another section only", "[A]\r\n[B]\r\nK=1", "A", {"K"}, 0,
       "[A]\r\nK= \r\n[B]\r\nK=1"},
      {"section not found", "[A]\r\nK=1\r\n", "B", {"K"}, -2, "[A]\r\nK=1\r\n"},
  };
  for (const auto& c : cases) {
    const std::string path = WriteIni("e.ini", c.before);
    CIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 0);
    // Both keys go through the same open object, so the second call has to find the section again
    // in the file the first one has just changed.
    for (const char* key : c.keys) EXPECT_EQ(ini.AddEntry(c.section, key), c.code) << c.what;
    ini.Close();
    EXPECT_EQ(kavtest::ReadFile(path), c.after) << c.what;
  }
}

TEST(IniWrite, AddSectionAppendsOnlyANewSection) {
  // Two line ends are written before the header and none after it, so a file that already ends
  // with a line end gets one more empty line. A header may have 775 characters: 768 for the name,
  // 2 for the brackets and 5 for "   ; ", which an empty comment still brings along. The
  // 772-character name makes a header of only 774, but it is refused because the name and its zero
  // would not fit 772 bytes when searched for.
  struct Case {
    const char* what;
    std::string before;
    std::string name;
    const char* comment;
    int code;
    std::string after;
  } cases[] = {
      {"new section", "[A]\r\nX=1", "B", nullptr, 0, "[A]\r\nX=1\r\n\r\n[B]"},
      {"new section with comment", "[A]\r\nX=1\r\n", "B", "note", 0,
       "[A]\r\nX=1\r\n\r\n\r\n[B]   ; note"},
      {"existing section", "[A]\r\nX=1", "A", "note", 0, "[A]\r\nX=1"},
      {"into an empty file", "", "A", nullptr, 0, "\r\n\r\n[A]"},
      {"header of 775 characters", "", std::string(768, 'n'), "", 0,
       "\r\n\r\n[" + std::string(768, 'n') + "]   ; "},
      {"header of 776 characters", "", std::string(769, 'n'), "", -2, ""},
      {"name too long to be found again", "", std::string(772, 'n'), nullptr, -2, ""},
  };
  for (const auto& c : cases) {
    const std::string path = WriteIni("s.ini", c.before);
    CIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 0);
    EXPECT_EQ(ini.AddSection(c.name.c_str(), c.comment), c.code) << c.what;
    ini.Close();
    EXPECT_EQ(kavtest::ReadFile(path), c.after) << c.what;
  }
}

// A rewrite that makes the file longer has to obtain the extra room before it moves any byte.
// Otherwise a full disk would leave the user's settings half shifted.
TEST(IniWrite, ARewriteThatCannotGetItsRoomLeavesTheFileAsItWas) {
  const std::string original = "[A]\r\nK=1          ; note\r\n[B]\r\nL=2\r\n" +
                               std::string(20000, 'x') + "\r\nM=3";
  const std::string path = WriteIni("full.ini", original);
  CIniFile ini;
  ASSERT_EQ(ini.Open(path.c_str()), 0);
  {
    // With the limit at the present size, growing by one byte fails while a rewrite of equal
    // length passes. The inner block ends the limit before the file is closed, and leaving through
    // the skip below lifts it as well.
    FileSizeLimit limit(original.size());
    ASSERT_TRUE(limit.ok());
    // The limit must really stop a file from growing here, or the case proves nothing.
    const std::string probe = WriteIni("probe", "");
    platform::File f;
    ASSERT_TRUE(f.Open(probe, platform::OpenMode::ReadWrite));
    if (f.Reserve(static_cast<int64_t>(original.size()) + 1)) {
      GTEST_SKIP() << "skipped: this file system ignores the file-size limit";
    }
    // Lack of room has its own code in each method: -5 here, -4 for AddEntry and -3 for
    // AddSection.
    EXPECT_EQ(ini.WriteEntry("A", "K", "a longer value", nullptr), -5);
    EXPECT_EQ(ini.AddEntry("B", "N"), -4);
    EXPECT_EQ(ini.AddSection("C", nullptr), -3);
    // Compared while the file is still open and after all three failures, so damage done by any of
    // them would show.
    EXPECT_EQ(kavtest::ReadFile(path), original);
    // A rewrite that does not grow the file needs no new room and still works.
    EXPECT_EQ(ini.WriteEntry("A", "K", "0", nullptr), 0);
  }
  ini.Close();
  EXPECT_EQ(kavtest::ReadFile(path), "[A]\r\nK=0          ; note\r\n[B]\r\nL=2\r\n" +
                                         std::string(20000, 'x') + "\r\nM=3");
}

TEST(IniWrite, EveryByteOfTheRestSurvives) {
  // All 256 byte values occur, four times over, so the tail contains zeros, lone line ends, ';'
  // and '['. Moving it as text or up to the first zero would lose data.
  std::string binary;
  for (int r = 0; r < 4; ++r)
    for (int b = 0; b < 256; ++b) binary += static_cast<char>(b);
  const std::string head = "[INI]\r\nVersion=1.0\r\n";
  const std::string path = WriteIni("bin.ini", head + binary);
  CIniFile ini;
  ASSERT_EQ(ini.Open(path.c_str()), 0);
  ASSERT_EQ(ini.WriteEntry("INI", "Version", "2.0", nullptr), 0);
  // The second rewrite starts from the result of the first, so the tail is shifted twice before it
  // is compared.
  ASSERT_EQ(ini.AddEntry("INI", "New"), 0);
  ini.Close();
  EXPECT_EQ(kavtest::ReadFile(path), "[INI]\r\nNew= \r\nVersion=2.0          \r\n" + binary);
}

// ---------------------------------------------------------------------------------------------
// The default file

class IniDefault : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(128160072000000000ULL);  // 15 February 2007 10:00:00 UTC
    // The offset counts minutes east of UTC, so the 10:00 above appears as 11:00:00 in the file.
    platform::SetTimeZoneOffsetForTesting(60);
  }
  // Both settings belong to the whole process and would otherwise reach the tests that run later.
  void TearDown() override {
    platform::SetClockForTesting({});
    platform::ResetTimeZoneForTesting();
  }
  static void SetClock(uint64_t ticks) {
    // The ticks are captured by value because the clock function is called long after this method
    // has returned.
    platform::SetClockForTesting([ticks] { return ticks; });
  }

  // The banner and header block of a file named `name` with the header that the settings of
  // the desktop program carry.
  static std::string Banner(const std::string& name) {
    const std::string rule(80, ';');
    // The mixed line ends are intended. A header line keeps its own '\n' and gets CR LF after it,
    // so the four '\n' of kHeader make four lines ending in "\n\r\n". The empty rest after the
    // last one still becomes a line of its own, the final "; \r\n".
    return rule + "\r\n" +                                                  //
           ";                " + name + "\r\n" +                             //
           rule + "\r\n" +                                                  //
           "; This settings file was created automatically . \r\n" +        //
           rule + "\r\n" +                                                  //
           "; If an entry has more than one parameter, they must be separated by one or\r\n"
           "; more white spaces. If a parameter string requires a space as part of the\r\n"
           "; parameter string, it must be enclosed in double quotes. Everything within\r\n"
           "; the quotes is treated as a single parameter.\r\n" +
           rule + "\r\n" +  //
           "; \r\n"
           "; System and setup data for KAV2 TORVEL \n\r\n"
           "; \n\r\n"
           "; This file was generated automatically with default settings by KAV2W.\n\r\n"
           "; \n\r\n"
           "; \r\n";
  }
  static constexpr const char* kHeader =
      "System and setup data for KAV2 TORVEL \n\nThis file was generated automatically with "
      "default settings by KAV2W.\n\n";
};

TEST_F(IniDefault, FileMatchesByteForByte) {
  const std::string path = kavtest::FreshDir("default") + "KAV2T.INI";
  CIniFile ini;
  ASSERT_EQ(ini.CreateDefault(path.c_str(), "1.0", kHeader, TRUE), 1);
  // The file is left open for the caller's sections.
  EXPECT_EQ(ini.AddSection("Startup", nullptr), 0);
  EXPECT_EQ(ini.Close(), 1);
  // The created value counts seconds since 1970 in UTC: 128160072000000000 ticks are 12816007200
  // s, less the 11644473600 s between 1601 and 1970 gives 1171533600. Only the comment after it is
  // in local time. The section added last follows that comment directly, separated by the two line
  // ends AddSection writes itself.
  EXPECT_EQ(kavtest::ReadFile(path),
            Banner("KAV2T.INI") +
                "\r\n\r\n"
                "[INI]   ; DO NOT REMOVE THE ENTRIES IN THIS SECTION !\r\n"
                "Version=1.0          \r\n"
                "created=1171533600          ; Thursday February 15 2007, 11:00:00"
                "\r\n\r\n[Startup]");

  // What was written reads back: the version check passes and the time is one parameter.
  char version[20] = {};
  // CreateDefault has stored the path, so a null path opens the new file.
  ASSERT_EQ(ini.Open(nullptr, version), 0);
  EXPECT_STREQ(version, "1.0");
  Params got;
  // The readable date contains blanks but stands behind ';', so it does not count as further
  // parameters.
  EXPECT_EQ(Read(ini, "INI", "created", got), 1);
  EXPECT_EQ(got, Params{"1171533600"});
}

TEST_F(IniDefault, CreatedEntryIsTheLowThirtyTwoBitsAsASignedNumber) {
  // The number wraps once the seconds pass 2147483647: 2208988800 - 4294967296 = -2085978496. The
  // readable date must not wrap with it. At -300 minutes it is also five hours earlier, which
  // moves it into the year before.
  struct Case {
    uint64_t ticks;
    int zoneMinutes;
    const char* entry;
  } cases[] = {
      // 1 January 2040 00:00:00 UTC is 2208988800 s after 1970, -2085978496 in 32 bits.
      {138534624000000000ULL, -300,
       "created=-2085978496          ; Saturday December 31 2039, 19:00:00"},
      // 29 February 2008 12:34:56 UTC.
      {128487620960000000ULL, 0, "created=1204288496          ; Friday February 29 2008, 12:34:56"},
  };
  for (const auto& c : cases) {
    SetClock(c.ticks);
    platform::SetTimeZoneOffsetForTesting(c.zoneMinutes);
    const std::string path = kavtest::FreshDir("created") + "x.ini";
    CIniFile ini;
    ASSERT_EQ(ini.CreateDefault(path.c_str(), "1.0", "", TRUE), 1);
    ini.Close();
    const std::string file = kavtest::ReadFile(path);
    const std::string entry = c.entry;
    // A file shorter than the entry would make the subtraction below wrap around and substr throw,
    // so the test stops here instead.
    ASSERT_GE(file.size(), entry.size());
    EXPECT_EQ(file.substr(file.size() - entry.size()), entry);
  }
}

TEST_F(IniDefault, HeaderWithoutFinalLineEnd) {
  const std::string path = kavtest::FreshDir("header") + "h.ini";
  CIniFile ini;
  ASSERT_EQ(ini.CreateDefault(path.c_str(), "2.5", "one\ntwo", TRUE), 1);
  ini.Close();
  const std::string rule(80, ';');
  const std::string file = kavtest::ReadFile(path);
  // "one" keeps its '\n' before the CR LF, while "two", which has none, ends in CR LF alone. The
  // two empty lines before the section are there in both cases.
  const std::string tail = rule + "\r\n; \r\n; one\n\r\n; two\r\n\r\n\r\n[INI]";
  EXPECT_NE(file.find(tail), std::string::npos);
  EXPECT_NE(file.find("\r\nVersion=2.5          \r\ncreated="), std::string::npos);
}

TEST_F(IniDefault, NamingAndOverwriting) {
  // ".ini" is added only when the whole path has no '.'.
  const std::string plain = kavtest::FreshDir("plain") + "settings";
  // The dot in the folder's name is enough to suppress the extension, so this file is created as
  // plain "settings".
  const std::string dotted = kavtest::FreshDir("cfg.d") + "settings";
  CIniFile ini;
  ASSERT_EQ(ini.CreateDefault(plain.c_str(), "1.0", "", TRUE), 1);
  ini.Close();
  EXPECT_TRUE(platform::FileExists(plain + ".ini"));
  ASSERT_EQ(ini.CreateDefault(dotted.c_str(), "1.0", "", TRUE), 1);
  ini.Close();
  EXPECT_TRUE(platform::FileExists(dotted));
  const std::string named = "\r\n;                settings\r\n";
  // The first 80 characters are the rule of ';'. The title line after it holds the file's name
  // without its folder.
  EXPECT_EQ(kavtest::ReadFile(dotted).substr(80, named.size()), named);

  // A path in the system's form: the drive maps to its folder, the banner names the file.
  const std::string drive = kavtest::DriveC();
  std::filesystem::create_directories(drive + "KAV2T");
  // Overwriting is off here, so the call succeeds only because no such file exists yet.
  ASSERT_EQ(ini.CreateDefault("C:\\KAV2T\\KAV2T.INI", "1.0", kHeader, FALSE), 1);
  ini.Close();
  const std::string created = kavtest::ReadFile(drive + "KAV2T/KAV2T.INI");
  EXPECT_EQ(created.substr(0, Banner("KAV2T.INI").size()), Banner("KAV2T.INI"));

  // Without overwriting an existing file is left alone and the error is "the file exists".
  const std::string existing = WriteIni("KAV2T.INI", "[INI]\r\nVersion=0.9\r\n");
  EXPECT_EQ(ini.CreateDefault(existing.c_str(), "1.0", kHeader, FALSE), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  // The refused call leaves the object closed, which -3 reports, so the caller cannot go on to add
  // sections to the existing file.
  EXPECT_EQ(ini.FindSection("INI"), -3);
  EXPECT_EQ(kavtest::ReadFile(existing), "[INI]\r\nVersion=0.9\r\n");
  // Only 1 means overwrite.
  EXPECT_EQ(ini.CreateDefault(existing.c_str(), "1.0", kHeader, 2), 0);
  ASSERT_EQ(ini.CreateDefault(existing.c_str(), "1.0", kHeader, TRUE), 1);
  ini.Close();
  const std::string replaced = kavtest::ReadFile(existing);
  EXPECT_EQ(replaced.substr(0, Banner("KAV2T.INI").size()), Banner("KAV2T.INI"));
  // The folder does not exist: nothing is created.
  EXPECT_EQ(ini.CreateDefault((existing + ".d/x.ini").c_str(), "1.0", "", TRUE), 0);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// ---------------------------------------------------------------------------------------------
// Bad input: whatever a file holds, the result is one of the codes and nothing is overrun.

TEST(IniBadInput, AnyContentGetsItsResultCodes) {
  // The order of the bytes decides what the section search meets. Ascending, ';' (59) comes before
  // '[' (91), so the bracket lies inside a comment that runs to the next line end. Descending, '['
  // comes first and a header is started in the middle of binary data.
  std::string ascending, descending;
  for (int r = 0; r < 4; ++r) {
    for (int b = 0; b < 256; ++b) {
      ascending += static_cast<char>(b);
      descending += static_cast<char>(255 - b);
    }
  }
  std::string fifty;
  // These fifty parameters exceed both the two rows Open has for the version and the ten rows Read
  // passes by default, so the version and the entry are each refused.
  for (int i = 1; i <= 50; ++i) fifty += " p" + std::to_string(i);
  const std::string x100k(100000, 'x');
  const std::string name100k(100000, 'n');
  const std::string key100k(100000, 'k');

  // One ReadEntry call on the opened file with the result it has to give.
  struct Probe {
    std::string section;
    std::string key;
    int code;
    Params params;
  };
  enum Kind { Content, Missing, ReadOnly };
  // Open and the probes may judge the same text differently. In "[INI]Version=1.0 [S]K=a b c" the
  // value runs to the end of the file and has four parameters: too many for the two rows of Open,
  // so -2, but fine for the ten rows of a probe, so 4. An oversized item must not disturb its
  // neighbours: the 100000-character value gives -4, yet K and M behind it are still found. The
  // section with the oversized name cannot be found at all and gives -1.
  struct Case {
    const char* what;
    Kind kind;
    std::string content;
    int openCode;
    const char* version;
    std::vector<Probe> probes;
  } cases[] = {
      {"binary bytes, ';' before '['", Content, ascending, -2, "", {{"INI", "Version", -1, {}}}},
      {"binary bytes, '[' before ';'", Content, descending, -2, "", {{"S", "K", -1, {}}}},
      {"binary bytes after the INI section",
       Content,
       "[INI]\r\nVersion=1.0\r\n" + ascending,
       0,
       "1.0",
       {{"INI", "Missing", -2, {}}, {"S", "K", -1, {}}}},
      {"no line ends: the version runs on",
       Content,
       "[INI]Version=1.0 [S]K=a b c",
       -2,
       "",
       {{"S", "K", 3, {"a", "b", "c"}}, {"INI", "Version", 4, {"1.0", "[S]K=a", "b", "c"}}}},
      {"one line of 100 kB",
       Content,
       "[INI]Version=1.0;" + x100k,
       0,
       "1.0",
       {{"INI", "Other", -2, {}}}},
      {"lines of 100 kB",
       Content,
       "[INI]\r\nVersion=1.0\r\n[S]\r\nLong=" + x100k + "\r\nK=1\r\n;" + x100k + "\r\n" +
           key100k + "=3\r\nM=4\r\n[" + name100k + "]\r\nL=2\r\n",
       0,
       "1.0",
       {{"S", "Long", -4, {}},
        {"S", "K", 1, {"1"}},
        {"S", "M", 1, {"4"}},
        {"S", key100k, -2, {}},
        {"S", "L", -2, {}},
        {name100k, "L", -1, {}}}},
      {"a value of 50 parameters",
       Content,
       "[INI]\r\nVersion=1.0\r\n[KAV2T]\r\nCh3=" + fifty + "\r\n",
       0,
       "1.0",
       {{"KAV2T", "Ch3", -4, {}}}},
      {"a version of 50 parameters", Content, "[INI]\r\nVersion=" + fifty + "\r\n", -2, "", {}},
      {"missing file", Missing, "", -1, "", {{"INI", "Version", -3, {}}}},
      {"read-only file", ReadOnly, "[INI]\r\nVersion=1.0\r\n", -1, "", {}},
  };
  std::vector<std::string> unproven;
  for (const auto& c : cases) {
    const std::string path = kavtest::FreshDir("bad") + "KAV2T.INI";
    if (c.kind != Missing) kavtest::WriteFile(path, c.content);
    if (c.kind == ReadOnly) {
      ::chmod(path.c_str(), 0444);
      // The file is opened for writing too, so read access alone gives -1. The lambda only returns
      // the code and the check is made out here, because a failure recorded in a child process
      // would be lost with it.
      const auto code = RunUnprivileged(path, [&] {
        CIniFile ini;
        char version[20] = {};
        return ini.Open(path.c_str(), version);
      });
      if (!code) {
        // Skipping at once would leave the test and drop the remaining cases, so the case is noted
        // and reported after the loop.
        unproven.push_back(c.what);
        continue;
      }
      EXPECT_EQ(*code, c.openCode) << c.what;
      EXPECT_EQ(kavtest::ReadFile(path), c.content) << c.what;
      continue;
    }
    CIniFile ini;
    char version[20] = {};
    EXPECT_EQ(ini.Open(path.c_str(), version), c.openCode) << c.what;
    // On a failed open the buffer still has to hold an empty string.
    EXPECT_STREQ(version, c.version) << c.what;
    // For the missing file the probes run on a closed object and have to answer -3.
    for (const auto& p : c.probes) {
      Params got;
      // The key is cut to 8 characters so that a failure does not print one of 100000.
      EXPECT_EQ(Read(ini, p.section, p.key, got), p.code) << c.what << ": " << p.key.substr(0, 8);
      EXPECT_EQ(got, p.params) << c.what;
    }
    ini.Close();
    if (c.kind == Content) {
      // Reading damaged contents must not try to repair them. A missing file has nothing to
      // compare, and the read-only one was compared above.
      EXPECT_EQ(kavtest::ReadFile(path), c.content) << c.what;
    }
  }
  if (!unproven.empty()) {
    GTEST_SKIP() << "skipped: \"" << unproven.front()
                 << "\" needs an unprivileged user to be meaningful";
  }
}

}  // namespace
