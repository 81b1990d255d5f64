/*
 * Checks how Windows-style paths, file searches, folder creation and disk queries work on a native
 * file system. Drive letters become folders named by environment variables, which the fixture
 * points into a fresh test folder, so the tests of drive C stay inside it. Searches and folder
 * calls take the Windows form and go through the same mapping before they touch the disk. Failures
 * are read from the last error straight after the call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
