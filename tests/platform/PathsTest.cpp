#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/TestSupport.h"
#include "platform/Error.h"
#include "platform/Paths.h"

namespace {

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The returned folder name ends in a slash, so the drive names are appended directly. The
    // drive folders themselves are not created here; tests that need them make them.
    root_ = kavtest::FreshDir("paths");
    setenv("KAV2_DRIVE_C", (root_ + "c").c_str(), 1);
    setenv("KAV2_DRIVE_D", (root_ + "d").c_str(), 1);
    // Drive E must have no variable, whatever the surrounding environment holds, for the home
    // folder fallback to be reached.
    unsetenv("KAV2_DRIVE_E");
    setenv("HOME", (root_ + "home").c_str(), 1);
  }
  std::string root_;
};

TEST_F(PathsTest, DrivesMapToTheirFolders) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"C:\\KAV2T\\Data\\", root_ + "c/KAV2T/Data/"},
      {"c:\\KAV2T\\Data\\", root_ + "c/KAV2T/Data/"},
      {"D:/flights/x.krd", root_ + "d/flights/x.krd"},
      {"E:\\x", root_ + "home/x"},  // a drive without its variable is the home folder
      {"\\KAV2T\\Data", root_ + "c/KAV2T/Data"},
      {"/usr/share/x", "/usr/share/x"},
      {"flights\\F012", "flights/F012"},
      {"./F012", "./F012"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::NativePath(c.in), c.out) << c.in;
}

TEST_F(PathsTest, FindFilesMatchesPrefixLiterallyAndExtensionWithoutCase) {
  namespace fs = std::filesystem;
  const std::string dir = root_ + "c/data/";
  fs::create_directories(dir);
  // If the star were a wildcard, the name with x in its place would match too. The last two
  // matching names are created in reverse order, so the result also shows sorting.
  for (const char* name : {"F[1]*-002.krd", "F[1]*-001.KRD", "F[1]x-003.krd", "F[1]*-004.krx",
                           "other-001.krd", "F[1]*-005.krd.bak"}) {
    kavtest::WriteFile(dir + name, "x");
  }
  fs::create_directories(dir + "F[1]*-009.krd");  // a folder is no file
  const auto names = platform::FindFiles("C:\\data\\", "F[1]*-", "krd");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "F[1]*-001.KRD");
  EXPECT_EQ(names[1], "F[1]*-002.krd");
  EXPECT_TRUE(platform::FindFiles("C:\\missing\\", "F", "krd").empty());
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PathsTest, ProgramDirectoryFollowsTheVariable) {
  setenv("KAV2_APPDIR", "/opt/kav", 1);
  EXPECT_EQ(platform::ProgramDirectory(), "/opt/kav/");
  unsetenv("KAV2_APPDIR");
  const std::string exeDir = platform::ProgramDirectory();
  EXPECT_EQ(exeDir.back(), '/');
  // The fallback is the folder of the running program, recognised by the test binary's name.
  // Renaming that binary breaks this check.
  EXPECT_TRUE(std::filesystem::exists(exeDir + "platform_test"));
}

TEST_F(PathsTest, CreateDirectoryReportsWindowsCodes) {
  // The folder for drive C has to exist first, because parents are not created along the way, as
  // the no\\such case shows.
  ASSERT_TRUE(platform::CreateDirectory("C:\\"));
  EXPECT_TRUE(platform::CreateDirectory("C:\\KAV2T"));
  EXPECT_FALSE(platform::CreateDirectory("C:\\KAV2T"));
  // An existing folder gives a different code from an existing file, which is reported as
  // ERROR_FILE_EXISTS.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(platform::CreateDirectory("C:\\no\\such"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(platform::DirectoryExists("C:\\KAV2T\\"));
}

// The data folder's check tells a missing folder from a missing folder on the way to it, and a
// name too long from both; the answer follows links.
TEST_F(PathsTest, PathExistsTellsWhatIsMissing) {
  namespace fs = std::filesystem;
  const std::string c = root_ + "c/";
  fs::create_directories(c + "KAV2T/Data");
  kavtest::WriteFile(c + "KAV2T/Data/F012-001.krd", "x");
  fs::create_directory_symlink(c + "KAV2T/Data", c + "KAV2T/DataLink");
  fs::create_symlink(c + "KAV2T/Gone", c + "KAV2T/Dangling");
  const std::string tooLong(300, 'n');
  struct Case {
    std::string path;
    bool exists;
    DWORD error;
  } cases[] = {
      {"C:\\", true, 0},
      {"C:\\KAV2T\\Data", true, 0},
      {"C:\\KAV2T\\Data\\", true, 0},
      {"c:/KAV2T/Data/F012-001.krd", true, 0},
      {"C:\\KAV2T\\DataLink\\F012-001.krd", true, 0},  // through a link to a folder
      {root_ + "c/KAV2T/Data", true, 0},               // a native absolute path
      {"C:\\KAV2T\\Missing", false, ERROR_FILE_NOT_FOUND},
      {"C:\\KAV2T\\Missing\\", false, ERROR_FILE_NOT_FOUND},
      {"C:\\KAV2T\\Dangling", false, ERROR_FILE_NOT_FOUND},  // the link's target is gone
      {"C:\\KAV2T\\No\\Data\\", false, ERROR_PATH_NOT_FOUND},
      {"C:\\KAV2T\\Dangling\\Data", false, ERROR_PATH_NOT_FOUND},
      {"C:\\KAV2T\\Data\\F012-001.krd\\Data", false, ERROR_PATH_NOT_FOUND},  // a file on the way
      {"C:\\KAV2T\\Data\\F012-001.krd\\", false, ERROR_PATH_NOT_FOUND},
      {"C:\\KAV2T\\" + tooLong, false, ERROR_INVALID_NAME},
      {"C:\\" + tooLong + "\\Data", false, ERROR_INVALID_NAME},
      {"kav2-paths-test-no-such-name", false, ERROR_FILE_NOT_FOUND},  // in the working folder
  };
  for (const auto& t : cases) {
    SetLastError(0);
    EXPECT_EQ(platform::PathExists(t.path), t.exists) << t.path;
    EXPECT_EQ(GetLastError(), t.error) << t.path;
  }
}

// Creating the data folder makes every missing folder on the way; a name that exists in any
// form is "already exists"; a file on the way or a name too long fails with the system's code.
TEST_F(PathsTest, CreateDirectoryTreeMakesTheWholeWay) {
  namespace fs = std::filesystem;
  const std::string c = root_ + "c/";
  const std::string tooLong(300, 'n');
  struct Step {
    std::string path;
    bool made;
    DWORD error;
    const char* folder;  // the native folder that exists afterwards, below drive C:
  } steps[] = {
      // Not even the drive's folder exists yet.
      {"C:\\KAV2T\\Data\\Flights\\", true, 0, "KAV2T/Data/Flights"},
      {"C:\\KAV2T\\Data\\Flights", false, ERROR_ALREADY_EXISTS, "KAV2T/Data/Flights"},
      {"c:/KAV2T/Data", false, ERROR_ALREADY_EXISTS, "KAV2T/Data"},
      {"C:\\KAV2T\\Data\\Other\\", true, 0, "KAV2T/Data/Other"},
      {"C:\\KAV2T\\note.txt", false, ERROR_ALREADY_EXISTS, nullptr},
      {"C:\\KAV2T\\note.txt\\Data", false, ERROR_PATH_NOT_FOUND, nullptr},
      {"C:\\KAV2T\\note.txt\\Data\\More", false, ERROR_PATH_NOT_FOUND, nullptr},
      {"C:\\KAV2T\\" + tooLong, false, ERROR_INVALID_NAME, nullptr},
      {"C:\\KAV2T\\" + tooLong + "\\Data", false, ERROR_INVALID_NAME, nullptr},
      {"C:\\KAV2T\\Link\\Data", true, 0, "KAV2T/Data/Other/Data"},  // through a link
  };
  for (const auto& t : steps) {
    if (t.path.find("note.txt") != std::string::npos && !fs::exists(c + "KAV2T/note.txt")) {
      kavtest::WriteFile(c + "KAV2T/note.txt", "x");
    }
    if (t.path.find("Link") != std::string::npos && !fs::exists(c + "KAV2T/Link")) {
      fs::create_directory_symlink(c + "KAV2T/Data/Other", c + "KAV2T/Link");
    }
    SetLastError(0);
    EXPECT_EQ(platform::CreateDirectoryTree(t.path), t.made) << t.path;
    EXPECT_EQ(GetLastError(), t.error) << t.path;
    if (t.folder != nullptr) {
      EXPECT_TRUE(fs::is_directory(c + t.folder)) << t.path;
    }
  }
  EXPECT_TRUE(fs::is_regular_file(c + "KAV2T/note.txt"));
}

// A folder that may not be written to: the folders on the way that exist are passed, and the
// first that cannot be made gives the system's "access denied".
TEST_F(PathsTest, CreateDirectoryTreeReportsRefusedCreation) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write to any folder";
  namespace fs = std::filesystem;
  const std::string c = root_ + "c/";
  fs::create_directories(c + "locked/open");
  ASSERT_EQ(chmod((c + "locked").c_str(), 0555), 0);
  SetLastError(0);
  EXPECT_FALSE(platform::CreateDirectoryTree("C:\\locked\\new\\Data"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(platform::CreateDirectoryTree("C:\\locked\\open\\Data"));
  chmod((c + "locked").c_str(), 0755);
}

TEST_F(PathsTest, DiskQueryIsReplaceable) {
  platform::DiskSpace space;
  ASSERT_TRUE(platform::GetDiskSpace("/", space));
  EXPECT_GT(space.totalBytes, 0u);
  EXPECT_LE(space.freeBytes, space.totalBytes);
  std::string asked;
  platform::SetDiskQueryForTesting([&](const std::string& root, platform::DiskSpace& out) {
    asked = root;
    out = {150ULL << 20, 1ULL << 40};
    return true;
  });
  ASSERT_TRUE(platform::GetDiskSpace("C:\\", space));
  // The replacement query receives the mapped native folder, not the drive name the caller passed.
  EXPECT_EQ(asked, root_ + "c/");
  EXPECT_EQ(space.freeBytes, 150ULL << 20);
  platform::SetDiskQueryForTesting({});
}

TEST(AsciiText, UpperCasesOnlyAscii) {
  // The two bytes of the UTF-8 letter must pass unchanged; altering either one would break the
  // character.
  EXPECT_EQ(platform::AsciiUpper("working\xc3\xa4z"), "WORKING\xc3\xa4Z");
  EXPECT_TRUE(platform::AsciiIEquals("Working", "WORKING"));
  EXPECT_FALSE(platform::AsciiIEquals("Workin", "WORKING"));
}

}  // namespace
