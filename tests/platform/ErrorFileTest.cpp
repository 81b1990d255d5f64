#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "common/TestSupport.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace {

TEST(LastError, ErrnoMapsToTheSystemsCodes) {
  // Two errno values may share a code, as EACCES and EPERM do with 5. ENOSPC keeps its own number,
  // and 0 stays 0.
  struct Case {
    int err;
    DWORD code;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {EEXIST, 80},
               {ENAMETOOLONG, 123}, {ENOSPC, static_cast<DWORD>(ENOSPC)}, {0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform::SetLastErrorFromErrno(c.err), c.code) << c.err;
    EXPECT_EQ(GetLastError(), c.code);
  }
}

TEST(LastError, TextIsStrerrorWithoutLineEnd) {
  platform::SetLastErrorFromErrno(ENOENT);
  EXPECT_EQ(platform::ErrorText(GetLastError()), "No such file or directory");
  // The code is translated back before the text is looked up. Code 5 taken directly as an errno on
  // Linux would give an input/output error instead.
  EXPECT_EQ(platform::ErrorText(ERROR_ACCESS_DENIED), "Permission denied");
  EXPECT_EQ(platform::ErrorText(static_cast<DWORD>(ENOSPC)), "No space left on device");
  EXPECT_EQ(platform::ErrorText(0), "");
  EXPECT_EQ(platform::ErrorText(987654), "");
}

TEST(FileHandle, CreateWriteReadSeekAndErrors) {
  const std::string dir = kavtest::FreshDir("file");
  const std::string path = dir + "a.bin";
  {
    // The handle lives in its own scope, so it is destroyed before the path is opened again and
    // copied.
    platform::File f;
    ASSERT_TRUE(f.Open(path, platform::OpenMode::CreateNew));
    ASSERT_TRUE(f.Write("abcdef", 6));
    ASSERT_TRUE(f.Seek(2, SEEK_SET));
    char buf[8] = {};
    size_t got = 0;
    // Eight bytes are asked for and 6 - 2 = 4 remain. A short read still succeeds and reports its
    // count, while ReadExact at the end of the file fails.
    ASSERT_TRUE(f.Read(buf, sizeof buf, got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, got), "cdef");
    EXPECT_EQ(f.Size(), 6);
    EXPECT_FALSE(f.ReadExact(buf, 1));
  }
  platform::File again;
  EXPECT_FALSE(again.Open(path, platform::OpenMode::CreateNew));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(again.Open(dir + "missing.bin", platform::OpenMode::Read));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // POSIX open gives ENOENT for a missing file and a missing folder alike, so telling them apart
  // takes more than the errno mapping.
  EXPECT_FALSE(again.Open(dir + "nofolder/missing.bin", platform::OpenMode::Read));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(platform::CopyFile(path, dir + "b.bin", true));
  EXPECT_FALSE(platform::CopyFile(path, dir + "b.bin", true));
  EXPECT_EQ(kavtest::ReadFile(dir + "b.bin"), "abcdef");
}

TEST(FileHandle, WriteFailureSeamFailsTheWritesItChooses) {
  const std::string dir = kavtest::FreshDir("writefail");
  const std::string path = dir + "a.bin";
  std::vector<std::pair<std::string, size_t>> asked;
  platform::SetFileWriteFailureForTesting([&](const std::string& native, size_t bytes) {
    asked.emplace_back(native, bytes);
    return bytes == 3 ? ENOSPC : 0;
  });
  platform::File f;
  ASSERT_TRUE(f.Open(path, platform::OpenMode::CreateNew));
  EXPECT_TRUE(f.Write("ab", 2));
  EXPECT_FALSE(f.Write("xyz", 3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOSPC));
  EXPECT_EQ(platform::LastErrno(), ENOSPC);
  EXPECT_EQ(f.Size(), 2);  // a failed write writes nothing
  // The handle keeps its path when it moves.
  platform::File g = std::move(f);
  EXPECT_FALSE(g.Write("xyz", 3));
  const std::string native = platform::NativePath(path);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], std::make_pair(native, size_t{2}));
  EXPECT_EQ(asked[2], std::make_pair(native, size_t{3}));

  platform::SetFileWriteFailureForTesting({});
  EXPECT_TRUE(g.Write("xyz", 3));
  g.Close();
  EXPECT_EQ(kavtest::ReadFile(path), "abxyz");
  EXPECT_EQ(asked.size(), 3u);
}

TEST(OutsideProgram, StarterSeamSeesOneArgument) {
  std::string prog, arg;
  platform::SetProgramStarterForTesting([&](const std::string& p, const std::string& a) {
    prog = p;
    arg = a;
    return true;
  });
  EXPECT_TRUE(platform::OpenWithDesktop("/tmp/a b; rm -rf x"));
  EXPECT_EQ(prog, "xdg-open");
  EXPECT_EQ(arg, "/tmp/a b; rm -rf x");
  // The starter holds references to the local strings and must be removed before they go. It also
  // lets the next call try a real start.
  platform::SetProgramStarterForTesting({});
  EXPECT_FALSE(platform::StartProgram("/no/such/program-kav", "x"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
