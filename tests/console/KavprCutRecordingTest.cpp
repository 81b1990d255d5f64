// A flight recorded from the simulated board and killed in its second file, processed by the
// console program as a user would: the report names the file without footer, /i writes every
// complete particle that reached the files, and /l still marks the first file last.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "acquisition/RecordingSupport.h"
#include "board/SimTestSupport.h"
#include "common/TestSupport.h"
#include "console/KavprProcess.h"
#include "platform/Paths.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kFolder = "C:\\Cut\\";
constexpr const char* kFlight = "CUT";
constexpr DWORD kRotateBytes = 200 * 1024;

// The program's engine that, once the recorder has written a raw block (data saving on before
// and after), appends it to a log of its own: a word count, then the words, in one write, so
// that the log survives the kill as whole entries and at most one cut short.
class LoggingEngine : public CKAV2W {
 public:
  explicit LoggingEngine(int log) : m_nLog(log) {}
  void SetLogRecorder(CRawData* recorder) { m_pLogRecorder = recorder; }
  int OnRawBlock() override {
    const int words = m_nRawBlockWords.Get();
    const DWORD* raw = GetRawBuffer();
    std::vector<uint32_t> entry(1, static_cast<uint32_t>(words > 0 ? words : 0));
    entry.insert(entry.end(), raw, raw + entry[0]);
    const bool saving = m_pLogRecorder->IsDataSaving() != 0;
    const int result = CKAV2W::OnRawBlock();
    if (saving && m_pLogRecorder->IsDataSaving()) {
      const ssize_t n = write(m_nLog, entry.data(), entry.size() * 4);
      (void)n;
    }
    return result;
  }

 private:
  CRawData* m_pLogRecorder = nullptr;
  int m_nLog;
};

// The child: records, rotates once, and says it is ready (by a file of its own) once the second
// file holds data; then records until it is killed, or gives up after a minute.
[[noreturn]] void RecordUntilKilled(const std::string& scenario, const std::string& logPath) {
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (log < 0) _exit(2);
  LoggingEngine engine(log);
  CRawData rec(&engine);
  engine.SetLogRecorder(&rec);
  engine.SetRecorder(&rec);
  rec.SetDataDrive("C:");
  rec.SetDataFolder("\\Cut\\");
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
  bool rotated = false;
  bool said = false;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    if (!rotated && rec.GetFileSize() > kRotateBytes) {
      rec.NewFile();
      rotated = true;
    }
    if (rotated && !said && rec.GetFileSize() > kRotateBytes / 3) {
      kavtest::WriteFile(ready, "ready");
      said = true;
    }
    if (engine.m_bCommsError.Get()) _exit(5);
    std::this_thread::sleep_for(5ms);
  }
  _exit(6);
}

// The words of the whole entries of the log.
std::vector<uint32_t> LoggedWords(const std::string& bytes) {
  std::vector<uint32_t> words;
  size_t at = 0;
  const auto u32 = [&](size_t offset) {
    uint32_t w = 0;
    std::memcpy(&w, bytes.data() + offset, 4);
    return w;
  };
  while (at + 4 <= bytes.size()) {
    const uint32_t n = u32(at);
    if (at + 4 + 4 * static_cast<size_t>(n) > bytes.size()) break;
    for (uint32_t i = 0; i < n; ++i) words.push_back(u32(at + 4 + 4 * i));
    at += 4 + 4 * static_cast<size_t>(n);
  }
  return words;
}

// The clocks of the particles that are not forced.
std::vector<uint64_t> NotForcedClocks(const std::vector<uint32_t>& words) {
  std::vector<uint64_t> clocks;
  for (const rectest::Particle& p : rectest::CompleteParticles(words)) {
    if (!p.forced) clocks.push_back(p.clock);
  }
  return clocks;
}

// The second column of each row of a detector CSV: the particle's instrument clock.
std::vector<uint64_t> DetectorClocks(const std::string& csv) {
  std::vector<uint64_t> clocks;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // the head line
  while (std::getline(in, line)) {
    const size_t a = line.find(',');
    const size_t b = line.find(',', a + 1);
    if (a == std::string::npos || b == std::string::npos) {
      ADD_FAILURE() << "row: " << line;
      break;
    }
    clocks.push_back(std::stoull(line.substr(a + 1, b - a - 1)));
  }
  return clocks;
}

TEST(KavprCutRecording, AFlightKilledInItsSecondFileIsReadToItsLastWholeParticle) {
  simtest::BoardGuard guard;
  const std::string scenario = simtest::WriteScenario("Rate = 20000\nSeed = 7\n");
  const std::string folder = platform::NativePath(kFolder);
  std::filesystem::create_directories(folder);
  const std::string logPath = kavtest::FreshDir("cut-log") + "handed";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) RecordUntilKilled(scenario, logPath);
  const bool ready =
      kavtest::WaitFor([&] { return std::filesystem::exists(folder + "ready"); }, 60000ms);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(ready) << "the child ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  ASSERT_TRUE(WIFSIGNALED(status));

  // ---- the files as the killed process left them, read by the recording tests' parser ----
  const auto files = rectest::ReadFlight(folder, kFlight);
  ASSERT_EQ(files.size(), 2u);
  ASSERT_EQ(files[0].parsed.error, "");
  const rectest::FlightFile& cut = files[1];
  for (const krdtest::Record& r : cut.parsed.records) ASSERT_NE(r.flag, krdtest::kFooter);
  std::vector<uint32_t> written;
  for (const auto& block : rectest::RecordedBlocks(files))
    written.insert(written.end(), block.begin(), block.end());
  // A data block cut short by the kill holds the words before the cut.
  const size_t tail = cut.parsed.wholeBytes;
  uint32_t flag = 0;
  if (tail + 16 <= cut.bytes.size()) std::memcpy(&flag, cut.bytes.data() + tail, 4);
  if (flag == krdtest::kDataBlock) {
    for (size_t at = tail + 16; at + 4 <= cut.bytes.size(); at += 4) {
      uint32_t w = 0;
      std::memcpy(&w, cut.bytes.data() + at, 4);
      written.push_back(w);
    }
  }
  const std::vector<uint64_t> expected = NotForcedClocks(written);
  const std::vector<uint64_t> handed = NotForcedClocks(LoggedWords(kavtest::ReadFile(logPath)));
  ASSERT_GT(handed.size(), 0u);

  const std::string flight = std::string(kFolder) + kFlight;
  using kavtest::RunKavprProgram;

  // ---- without /i: the report names the file without footer ----
  const kavtest::RunResult refused = RunKavprProgram({flight, "/pdet"});
  EXPECT_EQ(refused.exitCode, 0);
  EXPECT_EQ(refused.out,
            kavtest::Banner(refused.out) +
                "The following errors have been detected in the flight data\n\n"
                "Missing footer in file 2 (C:\\Cut\\CUT-002.krd). Data recovery attempted\n"
                "\n\n"
                "You can ignore the errors and force the flight to be opened by\n"
                "specifying /i switch but the result may cause the program to crash\n"
                "or generate misleading data. ON YOUR HEAD BE IT !!\n\n\n");
  EXPECT_FALSE(std::filesystem::exists(folder + "CUT.det.01.csv"));

  // ---- with /i: both files' particles, up to the last whole one before the kill ----
  const kavtest::RunResult opened = RunKavprProgram({flight, "/i", "/pdet"});
  EXPECT_EQ(opened.exitCode, 0);
  EXPECT_NE(opened.out.find("          Flight: CUT\n Number of files: 2\n"), std::string::npos)
      << opened.out;
  EXPECT_NE(
      opened.out.find("\n         # particles: " + std::to_string(expected.size()) + "  (forced: "),
      std::string::npos)
      << opened.out;
  const std::vector<uint64_t> exported =
      DetectorClocks(kavtest::ReadFile(folder + "CUT.det.01.csv"));
  EXPECT_EQ(exported, expected);
  // Every particle handed to the recorder before the kill is among them, in order; only the
  // block being written when the process died may add more.
  ASSERT_GE(exported.size(), handed.size());
  EXPECT_TRUE(std::equal(handed.begin(), handed.end(), exported.begin()));

  // ---- /l1: file 1 marked last, with its backup; the cut file untouched ----
  const std::string before = files[0].bytes;
  size_t footer = std::string::npos;
  for (const krdtest::Record& r : files[0].parsed.records) {
    if (r.flag == krdtest::kFooter) footer = r.offset;
  }
  ASSERT_NE(footer, std::string::npos);
  const kavtest::RunResult marked = RunKavprProgram({flight, "/l1"});
  EXPECT_EQ(marked.out, "\n\nModifying C:\\Cut\\CUT, file 1 ... Done\n" + kavtest::kClosing);
  std::string expectedFile = before;
  expectedFile.replace(footer + 4, 4, std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(kavtest::ReadFile(folder + "CUT-001.krd"), expectedFile);
  EXPECT_EQ(kavtest::ReadFile(folder + "CUT-001.bak"), before);
  EXPECT_EQ(kavtest::ReadFile(folder + "CUT-002.krd"), cut.bytes);
}

}  // namespace
