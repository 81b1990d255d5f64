// Whether a path exists and the creation of a folder tree, with the codes the system reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/TestSupport.h"
#include "platform/Error.h"
#include "platform/PathsTree.h"

namespace {

namespace fs = std::filesystem;

TEST(PathsTree, LookupTellsAMissingNameFromAMissingParent) {
  const std::string root = kavtest::FreshDir("lookup");
  kavtest::WriteFile(root + "file", "x");
  struct Case {
    std::string path;
    bool exists;
    DWORD error;
  } cases[] = {
      {root, true, 0},
      {root + "file", true, 0},
      {root + "missing", false, 2},
      {root + "missing/", false, 2},
      {root + "missing/deeper", false, 3},
      {root + "file/below", false, 3},
      {root + std::string(300, 'n'), false, 123},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(platform::PathExists(c.path), c.exists) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
}

TEST(PathsTree, CreationMakesEveryMissingParent) {
  const std::string root = kavtest::FreshDir("create");
  kavtest::WriteFile(root + "file", "x");
  EXPECT_TRUE(platform::CreateDirectoryTree(root + "a/b/c"));
  EXPECT_TRUE(fs::is_directory(root + "a/b/c"));
  // Something at the path already: 183, folder or file.
  EXPECT_FALSE(platform::CreateDirectoryTree(root + "a/b/c/"));
  EXPECT_EQ(GetLastError(), 183u);
  EXPECT_FALSE(platform::CreateDirectoryTree(root + "file"));
  EXPECT_EQ(GetLastError(), 183u);
  // A parent that is a file.
  EXPECT_FALSE(platform::CreateDirectoryTree(root + "file/x/y"));
  EXPECT_EQ(GetLastError(), 3u);
  // A name too long for the file system.
  EXPECT_FALSE(platform::CreateDirectoryTree(root + "a/" + std::string(300, 'n')));
  EXPECT_EQ(GetLastError(), 123u);
  // The system's drive form maps as every path does.
  setenv("KAV2_DRIVE_Q", root.c_str(), 1);
  EXPECT_TRUE(platform::CreateDirectoryTree("q:\\x\\y\\"));
  EXPECT_TRUE(fs::is_directory(root + "x/y"));
  EXPECT_TRUE(platform::PathExists("Q:\\x\\y"));
}

}  // namespace
