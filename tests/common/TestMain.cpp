// The main of every test executable: makes the test's program folder and drive C: afresh, so a
// run never sees what an earlier one left.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

#include "common/TestSupport.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(kavtest::TestRoot(), ec);
  fs::create_directories(kavtest::AppDir(), ec);
  fs::create_directories(kavtest::DriveC(), ec);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
