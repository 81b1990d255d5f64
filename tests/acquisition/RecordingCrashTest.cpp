// A recording that ends abruptly: a child process records from the simulated board, rotating
// its files, and is killed in the middle of the flight. Every closed file is whole, the cut file
// is whole records up to its last one, the reader reports the cut file's missing footer, and
// once the file before the cut one is marked last the reader opens the flight and reads
// every particle of the closed files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "acquisition/RawData.h"
#include "acquisition/RecordingSupport.h"
#include "board/SimTestSupport.h"
#include "common/TestSupport.h"
#include "flightdata/KRDRead.h"
#include "platform/Paths.h"

namespace {

using namespace std::chrono_literals;
using namespace krdtest;

constexpr const char* kFolder = "C:\\Crash\\";
constexpr const char* kFlight = "CRASH";
constexpr DWORD kRotateBytes = 300 * 1024;

// The child: records until it is killed (or gives up after a minute). It says it is ready, by a
// file of its own, once two files are closed and the third holds data.
[[noreturn]] void RecordUntilKilled(const std::string& scenario) {
  CKAV2W engine;
  CRawData rec(&engine);
  engine.SetRecorder(&rec);
  rec.SetDataDrive("C:");
  rec.SetDataFolder("\\Crash\\");
  rec.SetBaseName(kFlight);
  rec.SetFlightName(kFlight);
  try {
    engine.Run(scenario.c_str(), TRUE, nullptr);
  } catch (...) {
    _exit(3);
  }
  if (rec.StartCapture() != RAWDATA_STARTED) _exit(4);
  rec.SetDataSaving(TRUE);
  const std::string ready = platform::NativePath(std::string(kFolder) + "ready");
  int rotations = 0;
  bool said = false;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    if (rec.GetFileSize() > kRotateBytes) {
      rec.NewFile();
      ++rotations;
    }
    if (!said && rotations >= 2 && rec.GetFileSize() > kRotateBytes / 3) {
      kavtest::WriteFile(ready, "ready");
      said = true;
    }
    if (engine.m_bCommsError.Get()) _exit(5);
    std::this_thread::sleep_for(5ms);
  }
  _exit(6);
}

TEST(RecordingCrashTest, CutFlightOpensOnceTheFileBeforeTheCutIsMarkedLast) {
  simtest::BoardGuard guard;
  const std::string scenario = simtest::WriteScenario("Rate = 20000\nSeed = 5\n");
  const std::string folder = platform::NativePath(kFolder);
  std::filesystem::create_directories(folder);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) RecordUntilKilled(scenario);

  const bool ready =
      kavtest::WaitFor([&] { return std::filesystem::exists(folder + "ready"); }, 60000ms);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(ready) << "the child ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  ASSERT_TRUE(WIFSIGNALED(status));

  // ---- the files as the killed process left them ----
  const auto files = rectest::ReadFlight(folder, kFlight);
  ASSERT_GE(files.size(), 3u);
  for (size_t n = 0; n + 1 < files.size(); ++n) {
    SCOPED_TRACE("closed file " + std::to_string(n + 1));
    const Parsed& p = files[n].parsed;
    ASSERT_EQ(p.error, "");
    ASSERT_GE(p.records.size(), 2u);
    EXPECT_EQ(p.records[p.records.size() - 2].flag, kFooter);
    EXPECT_EQ(p.records.back().flag, kSavingOff);
  }
  const rectest::FlightFile& cut = files.back();
  // Whole records up to the last one; at most a record cut short after them.
  EXPECT_TRUE(cut.parsed.error.empty() || cut.parsed.error.rfind("record cut short", 0) == 0)
      << cut.parsed.error;
  ASSERT_GE(cut.parsed.records.size(), 4u);
  EXPECT_EQ(Flags(cut.parsed).front(), kHeader);
  for (const Record& r : cut.parsed.records) EXPECT_NE(r.flag, kFooter);

  // ---- the reader: the cut file's missing footer reported, then opened without it ----
  const std::string flight = std::string(kFolder) + kFlight;
  {
    CKRDRead reader;
    EXPECT_FALSE(reader.OpenFlight(flight.c_str(), TRUE));
    std::string report;
    EXPECT_TRUE(reader.GetErrorReport(report));
    const int cutNumber = static_cast<int>(files.size());
    EXPECT_EQ(report, "Missing footer in file " + std::to_string(cutNumber) + " (" + kFolder +
                          KrdFileName(kFlight, cutNumber) + "). Data recovery attempted\n");
  }
  const int lastClosed = static_cast<int>(files.size()) - 1;
  {
    CKRDRead tool;
    ASSERT_TRUE(tool.SetLastFile(flight.c_str(), lastClosed));
  }

  std::vector<rectest::FlightFile> closed(files.begin(), files.end() - 1);
  std::vector<uint32_t> words;
  for (const auto& block : rectest::RecordedBlocks(closed))
    words.insert(words.end(), block.begin(), block.end());
  const auto expected = rectest::CompleteParticles(words);
  ASSERT_GT(expected.size(), 0u);

  CKRDRead reader;
  reader.SetCorrection(false);
  ASSERT_TRUE(reader.OpenFlight(flight.c_str(), TRUE));
  FLIGHTINFO info;
  reader.GetFlightInfo(&info);
  EXPECT_EQ(info.NumFiles, lastClosed);
  size_t n = 0;
  PARTICLE p{};
  while (reader.ReadParticle(&p)) {
    ASSERT_LT(n, expected.size());
    ASSERT_EQ(p.Valid, 1) << n;
    ASSERT_EQ(p.RawClock, expected[n].clock) << n;
    ASSERT_EQ(p.Crc, 0u) << n;
    for (int i = 0; i < 28; ++i) ASSERT_EQ(p.Det[i], expected[n].det[i]) << n;
    ++n;
  }
  EXPECT_EQ(n, expected.size());
}

}  // namespace
