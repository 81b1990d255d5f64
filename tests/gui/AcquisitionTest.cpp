// Acquisition control of the desktop program on the simulated board: start and stop with the
// log, the title and the first records of the file; the failed starts; the data folder; the four
// timers, called directly; the communications errors; rotation; saving; the log commands; the
// shutdown while recording. Boxes and dialogs are answered through their seams, the disk through
// its query seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "AppTestSupport.h"
#include "acquisition/KAV2W.h"
#include "acquisition/KrdTestParser.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"
#include "board/SimControl.h"
#include "board/SimTestSupport.h"
#include "common/TestSupport.h"
#include "flightdata/KRDRead.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Globals.h"
#include "gui/app/MainFrm.h"
#include "gui/views/ORB4View.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace {

using namespace std::chrono_literals;
using guitest::ProgramRun;
using krdtest::Flags;
using krdtest::Parsed;

constexpr const char* kStarting = "Starting KAV2 comms initialization (Please wait ...)";
constexpr const char* kInitialising = "Initialising Data Acquisition (Please wait ...)";
// The default scenario's event status: flag set, word and parameter 0.
constexpr const char* kEventStatus =
    "Event status of M6x at start-up: 0x00000000 (0) [param: 0x00000000 (0)]";
constexpr const char* kFailed = "M6x program initialisation FAILED";
constexpr const char* kNotResponding = "*** KAV NOT RESPONDING ***";
constexpr const char* kAbort = "Exception in Comms thread has forced it to abort.";
constexpr const char* kLowDiskBox =
    "Disk space is getting low. Data-saving has been disabled.\n\nTo re-enable data-saving, stop "
    "acquisition if it is running and clear\nsome disk space then re-start acquisition.";
constexpr const char* kProbeBox =
    "Incorrect probe type.\nThis version of the software is desinged to interface to a KAV2 "
    "(TORVEL) type instrument";

// The engine's locks that it keeps to itself, for holding one while the engine runs.
struct EngineLocks : CKAV2 {
  static CTimedMutex& ParticleCount(CKAV2& e) { return e.*(&EngineLocks::m_ParticleCountLock); }
  static CTimedMutex& Status(CKAV2& e) { return e.*(&EngineLocks::m_StatusLock); }
  static PROBESTATUS& Probe(CKAV2& e) { return e.*(&EngineLocks::m_ProbeStatus); }
};

// Holds a lock on a thread of its own from construction until Release or the end.
template <typename Lock>
class Holder {
 public:
  explicit Holder(Lock& lock) : m_Lock(lock) {
    m_Thread = std::thread([this] {
      std::unique_lock held(m_Lock);
      std::unique_lock guard(m_Guard);
      m_bHeld = true;
      m_Changed.notify_all();
      m_Changed.wait(guard, [this] { return m_bRelease; });
    });
    std::unique_lock guard(m_Guard);
    m_Changed.wait(guard, [this] { return m_bHeld; });
  }
  ~Holder() { Release(); }
  void Release() {
    if (!m_Thread.joinable()) return;
    {
      std::lock_guard guard(m_Guard);
      m_bRelease = true;
    }
    m_Changed.notify_all();
    m_Thread.join();
  }

 private:
  Lock& m_Lock;
  std::mutex m_Guard;
  std::condition_variable m_Changed;
  bool m_bHeld = false;
  bool m_bRelease = false;
  std::thread m_Thread;
};

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The last `n` flags, data blocks left out.
std::vector<uint32_t> Tail(const Parsed& p, size_t n) {
  std::vector<uint32_t> flags;
  for (uint32_t f : Flags(p)) {
    if (f != krdtest::kDataBlock) flags.push_back(f);
  }
  if (flags.size() > n) flags.erase(flags.begin(), flags.end() - static_cast<std::ptrdiff_t>(n));
  return flags;
}
size_t CountOf(const Parsed& p, uint32_t flag) {
  const std::vector<uint32_t> f = Flags(p);
  return static_cast<size_t>(std::count(f.begin(), f.end(), flag));
}
const krdtest::Record* Last(const Parsed& p, uint32_t flag) {
  for (auto it = p.records.rbegin(); it != p.records.rend(); ++it) {
    if (it->flag == flag) return &*it;
  }
  return nullptr;
}

class AcquisitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CKAV2::SetStopPauseForTesting(10ms);
    std::error_code ec;
    std::filesystem::remove_all(kavtest::AppDir(), ec);
    std::filesystem::create_directories(kavtest::AppDir(), ec);
    std::filesystem::remove_all(kavtest::DriveC(), ec);
    std::filesystem::create_directories(DataFolder(), ec);
    simtest::CopyDefaultScenario();
    freeMB = 5000;
    diskFails = false;
    platform::SetDiskQueryForTesting([this](const std::string&, platform::DiskSpace& out) {
      if (diskFails) {
        platform::SetLastErrorFromErrno(EIO);
        return false;
      }
      out.freeBytes = freeMB.load() << 20;
      out.totalBytes = uint64_t{10000} << 20;
      return true;
    });
    SetDialogAnswererForTesting([this](QDialog& dialog) { return AnswerDialog(dialog); });
    // The recorder and the view's tick state as at program start.
    g_RawData.m_csFlightName.clear();
    g_RawData.m_csBaseName.clear();
    g_RawData.ClearNames();
    CORB4View::ResetTimerStateForTesting();
    guitest::WriteSettings();
  }
  void TearDown() override {
    if (m_bStarted) {
      if (g_Engine.m_bCommsRunning.Get() != 0) g_Engine.Stop();
      g_RawData.SetDataSaving(FALSE);
      g_RawData.StopCapture();
      run.End();
    }
    g_Engine.Stop();
    g_RawData.m_csFlightName.clear();
    g_Settings.LowDiskSpace = 0;
    platform::SetDiskQueryForTesting({});
    platform::SetFileWriteFailureForTesting({});
    platform::SetProgramStarterForTesting({});
    CKAV2::SetStopPauseForTesting(500ms);
  }

  // The program started on the settings file as it is now; the test plays the timers.
  void StartProgram() {
    // The engine's texts of an earlier test's stop are gone, as in a new process.
    std::string text;
    while (g_Engine.GetErrorText(text)) {
    }
    while (g_Engine.GetStatusText(text)) {
    }
    ASSERT_TRUE(run.Start());
    m_bStarted = true;
    View().KillTimers();
    m_nLogLines = Lines().size();
    run.boxes.clear();
  }
  // The default settings with one text replaced.
  static void EditSettings(const std::string& from, const std::string& to) {
    guitest::WriteSettings(from, to);
  }

  int AnswerDialog(QDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>("1038");
    if (edit == nullptr) return IDCANCEL;
    ++flightDialogs;
    proposed = edit->text().toStdString();
    if (flight.empty()) return IDCANCEL;
    edit->setText(QString::fromStdString(flight));
    dialog.findChild<QPushButton*>("1")->click();
    return dialog.result() == IDOK ? IDOK : IDCANCEL;
  }

  CORB4View& View() { return run.AcqView(); }
  static std::string DataFolder() { return kavtest::DriveC() + "KAV2T/Data/"; }
  static std::string FilePath(const std::string& name, int number) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%03d.krd", number);
    return DataFolder() + name + suffix;
  }
  static Parsed File(const std::string& name, int number) {
    return krdtest::Parse(kavtest::ReadFile(FilePath(name, number)));
  }
  static bool Running() { return g_Engine.m_bCommsRunning.Get() != 0; }
  std::string Title() { return run.Frame().windowTitle().toStdString(); }

  // The log window's lines without their time stamps.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (const std::string& line : Split(View().LogText())) {
      const size_t at = line.find("\t  ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 3));
    }
    return out;
  }
  // The lines logged since the last call (or the program's start).
  std::vector<std::string> NewLines() {
    const std::vector<std::string> all = Lines();
    std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(m_nLogLines), all.end());
    m_nLogLines = all.size();
    return out;
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const BoxRequest& b : run.boxes) out.push_back(b.text);
    run.boxes.clear();
    return out;
  }

  // A start that records flight `name`; its log lines are taken.
  void StartFlight(const std::string& name) {
    flight = name;
    View().OnAcquisitionStartStop();
    ASSERT_TRUE(Running());
    ASSERT_EQ(g_RawData.m_bRecording.load(), 1);
    NewLines();
  }
  void StopFlight() {
    ASSERT_TRUE(Running());
    View().OnAcquisitionStartStop();
    Drain();
  }
  // A communications tick, as the timer would run it soon after a command: the engine's texts
  // reach the log; the lines are taken.
  std::vector<std::string> Drain() {
    View().OnTimer(IDT_COMMS_MESSAGES);
    return NewLines();
  }
  // Waits until the file holds at least `blocks` data blocks.
  static bool WaitForBlocks(const std::string& name, int number, size_t blocks) {
    return kavtest::WaitFor(
        [&] { return CountOf(File(name, number), krdtest::kDataBlock) >= blocks; }, 10000ms);
  }
  // Ticks of the status timer.
  void StatusTicks(int n) {
    for (int i = 0; i < n; ++i) View().OnTimer(IDT_STATUS);
  }

  simtest::BoardGuard guard;
  ProgramRun run;
  std::string flight = "F1";
  std::string proposed;
  int flightDialogs = 0;
  std::atomic<uint64_t> freeMB{5000};
  std::atomic<bool> diskFails{false};

 private:
  bool m_bStarted = false;
  size_t m_nLogLines = 0;
};

// ---- start and stop ---------------------------------------------------------------------------

TEST_F(AcquisitionTest, StartAndStopLogTitleAndFile) {
  StartProgram();
  View().OnAcquisitionStartStop();
  // The dialog proposed the default name of the program's clock, 31/12/2007 23:59 UTC.
  EXPECT_EQ(flightDialogs, 1);
  EXPECT_EQ(proposed, "31Dec07#2359");
  ASSERT_TRUE(Running()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(NewLines(), (std::vector<std::string>{kStarting, kInitialising, kEventStatus,
                                                  "KAV2 Running.", "--- START OF FLIGHT: F1 ---"}));
  EXPECT_EQ(Title(), "KAV2T - F1");
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(g_RawData.m_bDataSaving.load(), 1) << "[Startup] DataSaving=1";
  EXPECT_EQ(run.Frame().MenuItem(2, 0)->text().toStdString(), "&Stop data acquisition");

  // The first records: header of file 1 of flight F1 with saving off when it was written, the
  // airspeed, the laser calibration, saving on; then the raw blocks.
  ASSERT_TRUE(WaitForBlocks("F1", 1, 2));
  View().OnAcquisitionStartStop();
  EXPECT_FALSE(Running());
  EXPECT_EQ(NewLines(), std::vector<std::string>{"--- END OF FLIGHT: F1 ---"});
  EXPECT_EQ(Title(), "KAV2T");
  EXPECT_EQ(run.Frame().MenuItem(2, 0)->text().toStdString(), "Start data acquisition");
  EXPECT_EQ(g_RawData.m_csFlightName, "");
  const Parsed p = File("F1", 1);
  EXPECT_EQ(p.error, "");
  ASSERT_GE(p.records.size(), 7u);
  const std::vector<uint32_t> flags = Flags(p);
  EXPECT_EQ(std::vector<uint32_t>(flags.begin(), flags.begin() + 5),
            (std::vector<uint32_t>{krdtest::kHeader, krdtest::kAirspeed, krdtest::kLaserCal,
                                   krdtest::kSavingOn, krdtest::kDataBlock}));
  const krdtest::Record& header = p.records[0];
  EXPECT_EQ(header.U32(8), 1u);   // FileNumber
  EXPECT_EQ(header.U32(12), 5u);  // FormatVersion
  EXPECT_EQ(header.U32(24), 0u);  // DataSavingState
  EXPECT_EQ(header.U32(36), 2u);  // NameLength
  EXPECT_EQ(header.Name(), "F1");
  // Saving off, then the last footer: the file ends with it, marked last.
  EXPECT_EQ(Tail(p, 2), (std::vector<uint32_t>{krdtest::kSavingOff, krdtest::kFooter}));
  EXPECT_EQ(p.records.back().flag, krdtest::kFooter);
  EXPECT_EQ(p.records.back().U32(4), 1u);
}

// Every failed start is reported and leaves the file counter as it was: the next good start of
// the same flight opens file 001.
TEST_F(AcquisitionTest, FailedStartsThenAGoodOne) {
  constexpr unsigned kWarn = MB_ICONEXCLAMATION;
  enum class Setup { Scenario, FileExists, LowDisk, LockHeld };
  struct Case {
    const char* what;
    Setup setup;
    std::string scenario;            // lines added to the default scenario
    std::vector<std::string> lines;  // after the start line
    std::string box;                 // empty: none; a trailing '*' matches any rest
    bool running;                    // the engine goes on without a file
  } cases[] = {
      {"-6 probe not responding",
       Setup::Scenario,
       "Event = 0 noprobe",
       {kInitialising, kNotResponding},
       "ERROR: KAV is not responding, it may not be powered-up.\n\nEnsure that power is switched "
       "on and try starting\nacquisition again.",
       false},
      {"-7 no clock start",
       Setup::Scenario,
       "Status.27 = 0",
       {kInitialising, kNotResponding},
       "ERROR in CRawData::StartCapture():\nTime-out occured waiting for  KAV clock start time "
       "to be sent to\nthe HOST.\nThe Omnibus card may not be plugged-in.",
       false},
      {"-2 file exists",
       Setup::FileExists,
       "",
       {kInitialising},
       "ERROR creating raw-data file:-  C:\\KAV2T\\Data\\S-001.krd\n\nFile exists",
       true},
      {"-5 low disk",
       Setup::LowDisk,
       "",
       {kInitialising, "THERE IS NOT ENOUGH DISK SPACE TO SAVE DATA !"},
       "",
       true},
      {"-3 recorder busy",
       Setup::LockHeld,
       "",
       {kInitialising},
       "ERROR: the raw-data recorder was busy; no raw-data file was opened.",
       true},
      {"board error",
       Setup::Scenario,
       "Fault = handshake1 word 0x1234",
       {kFailed},
       "M6x program initialisation failed\nCM6x class exception thrown:\nInvalid handshake from "
       "TARGET (0x1234). TARGET program must call Initialization function at startup.",
       false},
      {"engine error",
       Setup::Scenario,
       "Fault = initrequest word 0x10000001",
       {kFailed},
       "M6x program initialisation failed\nCKAV2 class exception thrown:\n*",
       false},
  };
  StartProgram();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    simtest::WriteScenario(c.scenario);
    freeMB = c.setup == Setup::LowDisk ? 150 : 5000;
    flight = "S";
    if (c.setup == Setup::FileExists) kavtest::WriteFile(FilePath("S", 1), "an older flight");
    std::unique_ptr<Holder<CRecursiveTimedMutex>> held;
    if (c.setup == Setup::LockHeld) {
      held = std::make_unique<Holder<CRecursiveTimedMutex>>(g_RawData.FileLockForTesting());
    }
    View().OnAcquisitionStartStop();
    held.reset();
    std::vector<std::string> lines = {kStarting};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(NewLines(), lines);
    const std::vector<BoxRequest> boxes = run.boxes;
    run.boxes.clear();
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      if (c.box.back() == '*') {
        // The engine's full report follows, with its message.
        EXPECT_EQ(boxes[0].text.rfind(c.box.substr(0, c.box.size() - 1), 0), 0u) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("Error attempting to send initialization data to M6x "
                                     "(SendInitData()):\nExpected handshake message is incorrect"),
                  std::string::npos)
            << boxes[0].text;
      } else {
        EXPECT_EQ(boxes[0].text, c.box);
      }
      EXPECT_EQ(boxes[0].type, kWarn);
    }
    EXPECT_EQ(Running(), c.running);
    EXPECT_EQ(g_RawData.m_bRecording.load(), 0);
    EXPECT_EQ(g_RawData.m_bDataSaving.load(), 0);
    if (c.running) {
      EXPECT_EQ(g_RawData.m_csFilePath, "");
    }
    // The flight name chosen stays with the recorder, which had no file to end.
    EXPECT_EQ(Title(), "KAV2T - S");
    if (c.running) {
      // Without a file: Save Data is refused, the flight number may change, the stop command
      // stops the engine.
      EXPECT_FALSE(run.Frame().IsCommandEnabled(ID_SAVE_DATA));
      EXPECT_TRUE(run.Frame().IsCommandEnabled(ID_FILE_FLIGHT_NUMBER));
      View().OnAcquisitionStartStop();
      EXPECT_FALSE(Running());
      EXPECT_EQ(NewLines(), std::vector<std::string>{"--- END OF FLIGHT: S ---"});
    }
    Drain();
    if (c.setup == Setup::FileExists) {
      EXPECT_EQ(kavtest::ReadFile(FilePath("S", 1)), "an older flight");
      std::filesystem::remove(FilePath("S", 1));
    }
    EXPECT_FALSE(std::filesystem::exists(FilePath("S", 1)));
    EXPECT_EQ(flightDialogs, 1) << "asked once: the name stays with the recorder";
  }
  simtest::CopyDefaultScenario();
  freeMB = 5000;
  View().OnAcquisitionStartStop();
  ASSERT_TRUE(Running());
  EXPECT_EQ(NewLines(), (std::vector<std::string>{kStarting, kInitialising, kEventStatus,
                                                  "KAV2 Running.", "--- START OF FLIGHT: S ---"}));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(g_RawData.m_csFileName, "S-001.krd");
  EXPECT_EQ(File("S", 1).records.at(0).U32(8), 1u);
  View().OnAcquisitionStartStop();
}

TEST_F(AcquisitionTest, CancelInTheFlightDialogTouchesNothing) {
  StartProgram();
  flight.clear();
  const std::string logFile = kavtest::ReadFile(guitest::LogPath());
  View().OnAcquisitionStartStop();
  EXPECT_EQ(flightDialogs, 1);
  EXPECT_TRUE(NewLines().empty());
  EXPECT_EQ(kavtest::ReadFile(guitest::LogPath()), logFile);
  EXPECT_FALSE(Running());
  EXPECT_FALSE(m62sim::IsOpen());
  EXPECT_EQ(Title(), "KAV2T - ");
  EXPECT_TRUE(BoxTexts().empty());
  // A name the recorder would refuse: the dialog's box, the dialog stays open (and is then
  // cancelled here); nothing starts.
  flight = "F/1";
  View().OnAcquisitionStartStop();
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{
                "The flight name must not contain \\ or / and can have at most 252 characters."});
  EXPECT_TRUE(NewLines().empty());
  EXPECT_FALSE(Running());
  EXPECT_EQ(g_RawData.m_csFlightName, "");
}

// The data folder C:\KAV2T\Data\ is made when it is missing, with its parent or without; a file
// in the way of its parent stops the start.
TEST_F(AcquisitionTest, DataFolderIsCreatedWhenMissing) {
  StartProgram();
  const std::string drive = kavtest::DriveC();
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::vector<std::string> lines;
    std::string box;
  } cases[] = {
      {"folder missing, parent there",
       [&] { std::filesystem::remove_all(drive + "KAV2T/Data"); },
       {"Data directory C:\\KAV2T\\Data\\ created", kStarting},
       ""},
      {"parent missing too",
       [&] { std::filesystem::remove_all(drive + "KAV2T"); },
       {"Data directory C:\\KAV2T\\Data\\ created", kStarting},
       ""},
      {"a file in the parent's place",
       [&] {
         std::filesystem::remove_all(drive + "KAV2T");
         kavtest::WriteFile(drive + "KAV2T", "not a folder");
       },
       {"ERROR: Could not create data directory.",
        "Could not start data acquisition. Data directory could not be created."},
       "Error attempting to create data directory.\nSystem error 3!"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setup();
    flight = "D" + std::to_string(++n);
    View().OnAcquisitionStartStop();
    const std::vector<std::string> lines = NewLines();
    ASSERT_GE(lines.size(), c.lines.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.lines.size()), c.lines);
    EXPECT_EQ(BoxTexts(),
              c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    if (c.box.empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(DataFolder()));
      EXPECT_TRUE(std::filesystem::exists(FilePath(flight, 1)));
      StopFlight();
    } else {
      EXPECT_FALSE(Running());
      EXPECT_EQ(flightDialogs, n - 1) << "no dialog before the folder is there";
      EXPECT_EQ(Title(), "KAV2T") << "the title is left as it was";
    }
  }
  std::filesystem::remove(drive + "KAV2T");
}

// ---- status ticks -----------------------------------------------------------------------------

// Free space measured every 5th tick: the latch is set once below 200 MB, with one box, the
// low-disk event and saving off; exactly 200 leaves it; above 200 clears it. A failed query
// changes neither the figures nor the latch.
TEST_F(AcquisitionTest, LowDiskLatchOverStatusTicks) {
  StartProgram();
  StartFlight("L");
  struct Row {
    uint64_t freeMB;
    bool queryFails;
    uint32_t shownMB;
    int latch;
    bool box;
    bool saving;
  } rows[] = {
      {250, false, 250, 0, false, true},  {199, false, 199, 1, true, false},
      {199, false, 199, 1, false, false}, {200, false, 200, 1, false, false},
      {150, true, 200, 1, false, false},  {201, false, 201, 0, false, false},
      {150, true, 201, 0, false, false},
  };
  bool first = true;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.freeMB << (r.queryFails ? " (query fails)" : ""));
    freeMB = r.freeMB;
    diskFails = r.queryFails;
    // The first tick of the program measures at once; then every 5th.
    StatusTicks(first ? 1 : 5);
    first = false;
    EXPECT_EQ(g_Settings.DiskFreeMB, r.shownMB);
    EXPECT_EQ(g_Settings.DiskTotalMB, 10000u);
    EXPECT_EQ(g_Settings.LowDiskSpace, r.latch);
    EXPECT_EQ(g_RawData.m_bDataSaving.load(), r.saving ? 1 : 0);
    EXPECT_EQ(BoxTexts(),
              r.box ? std::vector<std::string>{kLowDiskBox} : std::vector<std::string>{});
    EXPECT_EQ(NewLines(),
              r.box ? std::vector<std::string>{"Data saving disabled due to low disk space."}
                    : std::vector<std::string>{});
    // Save Data is refused while the latch is set.
    EXPECT_EQ(run.Frame().IsCommandEnabled(ID_SAVE_DATA), r.latch == 0);
  }
  EXPECT_TRUE(Running());
  StopFlight();
  const Parsed p = File("L", 1);
  EXPECT_EQ(CountOf(p, krdtest::kLowDisk), 1u);
  // The event, then saving off, each once, before the footer.
  const std::vector<uint32_t> flags = Flags(p);
  const auto low = std::find(flags.begin(), flags.end(), krdtest::kLowDisk);
  ASSERT_NE(low, flags.end());
  std::vector<uint32_t> after;
  for (auto it = low; it != flags.end(); ++it) {
    if (*it != krdtest::kDataBlock) after.push_back(*it);
  }
  EXPECT_EQ(after,
            (std::vector<uint32_t>{krdtest::kLowDisk, krdtest::kSavingOff, krdtest::kFooter}));
}

// The size is tested every 5th tick against MaxFileSize MB in 64 bits: 4096 MB is 4 GiB, not 0.
TEST_F(AcquisitionTest, RotationBySizeBeyondFourGigabytes) {
  EditSettings("MaxFileSize=20", "MaxFileSize=4096");
  StartProgram();
  ASSERT_EQ(g_RawData.MaxFileSize(0), 4096);
  StartFlight("R");
  ASSERT_TRUE(WaitForBlocks("R", 1, 1));
  const uint64_t limit = uint64_t{4096} << 20;
  struct Row {
    uint64_t bytes;  // 0: as written, a few KB
    bool rotates;
  } rows[] = {{0, false}, {limit, false}, {limit + 1, true}, {uint64_t{5} << 30, true}};
  int number = 1;
  bool first = true;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bytes);
    if (r.bytes != 0) g_RawData.SetFileBytesForTesting(r.bytes);
    if (r.bytes == 0) {
      ASSERT_LT(g_RawData.GetFileBytes(), 65536u);
    }
    StatusTicks(first ? 1 : 5);
    first = false;
    if (r.rotates) ++number;
    char name[32];
    std::snprintf(name, sizeof name, "R-%03d.krd", number);
    EXPECT_EQ(g_RawData.m_csFileName, name);
  }
  ASSERT_EQ(number, 3);
  StopFlight();
  // Files 1 and 2 end in a footer that does not mark them last, then saving off; file 2 and 3
  // open with their header, the airspeed, the calibration and saving on.
  for (int n : {1, 2}) {
    const Parsed p = File("R", n);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(Tail(p, 2), (std::vector<uint32_t>{krdtest::kFooter, krdtest::kSavingOff}));
    EXPECT_EQ(Last(p, krdtest::kFooter)->U32(4), 0u);
  }
  for (int n : {2, 3}) {
    const Parsed p = File("R", n);
    const std::vector<uint32_t> flags = Flags(p);
    ASSERT_GE(flags.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(flags.begin(), flags.begin() + 4),
              (std::vector<uint32_t>{krdtest::kHeader, krdtest::kAirspeed, krdtest::kLaserCal,
                                     krdtest::kSavingOn}));
    EXPECT_EQ(p.records[0].U32(8), static_cast<uint32_t>(n));
  }
  EXPECT_EQ(Last(File("R", 3), krdtest::kFooter)->U32(4), 1u);
}

// The probe type is tested once per start, at the 31st tick after the last one that found
// acquisition stopped: type 0 and no type stop the flight; type 1 passes, and a later status
// block of another type does not stop it.
TEST_F(AcquisitionTest, ProbeTypeTestedOncePerStart) {
  struct Case {
    const char* what;
    std::string scenario;
    bool stops;
  } cases[] = {
      {"type 0", "InstrumentType = 0", true},
      {"no type", "Status.32 = 4095", true},
      {"type 1", "", false},
  };
  StartProgram();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    simtest::WriteScenario(c.scenario);
    StatusTicks(1);  // stopped: the test is armed
    const std::string name = "P" + std::to_string(++n);
    StartFlight(name);
    StatusTicks(30);
    EXPECT_TRUE(Running());
    EXPECT_TRUE(BoxTexts().empty());
    StatusTicks(1);
    EXPECT_EQ(g_ProbeStatus.InstrumentType, c.stops ? (c.what[0] == 'n' ? -1 : 0) : 1);
    if (c.stops) {
      EXPECT_FALSE(Running());
      ASSERT_EQ(run.boxes.size(), 1u);
      EXPECT_EQ(run.boxes[0].text, kProbeBox);
      EXPECT_EQ(run.boxes[0].type, MB_OK);
      run.boxes.clear();
      EXPECT_EQ(NewLines(), std::vector<std::string>{"Incorrect probe attached."});
      const Parsed p = File(name, 1);
      EXPECT_EQ(Tail(p, 2), (std::vector<uint32_t>{krdtest::kSavingOff, krdtest::kFooter}));
      EXPECT_EQ(p.records.back().U32(4), 1u);
      Drain();
      continue;
    }
    EXPECT_TRUE(Running());
    // A status block of type 0 arrives later: the test is not made again.
    bool seen = false;
    for (int tries = 0; tries < 200 && !seen; ++tries) {
      {
        std::lock_guard lock(EngineLocks::Status(g_Engine));
        EngineLocks::Probe(g_Engine).InstrumentType = 0;
      }
      StatusTicks(1);
      seen = g_ProbeStatus.InstrumentType == 0;
    }
    ASSERT_TRUE(seen);
    StatusTicks(40);
    EXPECT_TRUE(Running());
    EXPECT_TRUE(BoxTexts().empty());
    StopFlight();
  }
}

// ---- communications ticks ---------------------------------------------------------------------

// The probe is silent until 3.5 s into the program's cycle, so that the first raw block, and a
// fault on it, comes after the start.
constexpr const char* kLateParticles = "Event = 0 probestop\nEvent = 3500 proberesume\n";
constexpr const char* kTerminated =
    "\n\nData acquisition will be terminated. Acquisition must be"
    "\n restarted from the menu option.";

struct CommsRow {
  const char* what;
  std::string scenario;
  bool holdCountLock;  // the engine's particle-count lock held: the next count transfer fails
  int action;          // -1: the engine's own; else the action the error object is given
  int number;
  std::string message;
  std::string box;  // after the message; "report": the full report
};

const CommsRow kCommsRows[] = {
    {"none: a board error", std::string(kLateParticles) + "Fault = rawsize word 0x40001", false, -1,
     111, "Block size specified is greater than the BusMaster memory.", ""},
    {"restart", "Event = 3500 freeze", false, ACTION_RESTART, 6,
     "Time-out has occured waiting for MT_M6XREADY message from M6x",
     "\n\nTerminate the program and re-start !"},
    {"terminate the target", std::string(kLateParticles) + "Fault = rawsize failed", false, -1, 4,
     "ERROR receiving raw-data block-size from M6x. ",
     "\n\nThe TARGET program has been terminated!"},
    {"warning", "Event = 3500 freeze", false, -1, 6,
     "Time-out has occured waiting for MT_M6XREADY message from M6x", ""},
    {"report", "", true, -1, 224, "PrReadParticleCount(): Mutex synchronization time-out",
     "report"},
    {"stop acquisition", "Event = 3500 freeze", false, ACTION_STOP_ACQUISITION, 6,
     "Time-out has occured waiting for MT_M6XREADY message from M6x", kTerminated},
};

class CommsTickTest : public AcquisitionTest {
 protected:
  // Starts flight `name` on the row's scenario and waits until the thread ended on its error.
  void StartAndFail(const CommsRow& r, const std::string& name) {
    simtest::WriteScenario(r.scenario);
    StartFlight(name);
    std::unique_ptr<Holder<CTimedMutex>> held;
    if (r.holdCountLock) {
      held = std::make_unique<Holder<CTimedMutex>>(EngineLocks::ParticleCount(g_Engine));
    }
    ASSERT_TRUE(kavtest::WaitFor([] { return g_Engine.m_bCommsError.Get() == 1; }, 15000ms));
    held.reset();
    if (r.action >= 0) g_Engine.RecordError(g_Engine.GetException(), r.action);
    CKAV2Exception e = g_Engine.GetException();
    ASSERT_EQ(e.GetErrorNumber(), r.number);
    ASSERT_EQ(std::string(e.GetMessageText()), r.message);
    report = e.GetReport();
  }
  std::string report;
};

TEST_F(CommsTickTest, EachActionOfACommunicationsError) {
  StartProgram();
  int n = 0;
  for (const CommsRow& r : kCommsRows) {
    SCOPED_TRACE(r.what);
    const std::string name = "C" + std::to_string(++n);
    StartAndFail(r, name);
    if (HasFatalFailure()) return;
    DWORD clock[4] = {};
    ASSERT_NE(g_Engine.GetClockStart(clock)[1], 0u) << "latched at the start";
    View().OnTimer(IDT_COMMS_MESSAGES);
    EXPECT_EQ(g_Engine.m_bCommsError.Get(), 0);
    // The box of the action.
    std::vector<std::string> boxes = BoxTexts();
    if (r.box.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_EQ(boxes, std::vector<std::string>{r.box == "report" ? report : r.message + r.box});
    }
    // The lines: the action's own, then the two of the abort, last.
    const std::vector<std::string> lines = NewLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{kAbort, "COMMS THREAD ERROR - " + r.message + " (#" +
                                                    std::to_string(r.number) + ")"}));
    const bool warned =
        std::find(lines.begin(), lines.end(), "** WARNING: " + r.message + " **") != lines.end();
    EXPECT_EQ(warned, r.action < 0 && r.number == 6);
    // The file: the exception event with the error's number, saving off, the last footer.
    EXPECT_EQ(g_RawData.m_bRecording.load(), 0);
    EXPECT_EQ(g_RawData.m_csFlightName, "");
    const Parsed p = File(name, 1);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(Tail(p, 3),
              (std::vector<uint32_t>{krdtest::kException, krdtest::kSavingOff, krdtest::kFooter}));
    ASSERT_NE(Last(p, krdtest::kException), nullptr);
    EXPECT_EQ(Last(p, krdtest::kException)->U32(12), static_cast<uint32_t>(r.number));
    EXPECT_EQ(p.records.back().U32(4), 1u);
    // The engine's data were reset.
    EXPECT_EQ(g_Engine.GetClockStart(clock)[1], 0u);
    EXPECT_FALSE(Running());
    // The target program was closed by its action (and by the stop of the last row).
    if (r.number == 4 || r.action == ACTION_STOP_ACQUISITION) {
      EXPECT_FALSE(m62sim::IsOpen());
    }
    // The next tick has nothing more to report; the next row's flight starts from here, as the
    // operator's start command would after the error.
    View().OnTimer(IDT_COMMS_MESSAGES);
    EXPECT_TRUE(BoxTexts().empty());
    Drain();
  }
}

// While the box of a communications error is open, the other timers go on and the same tick
// reports nothing twice; the tick's later steps run once the box is answered.
TEST_F(CommsTickTest, TimersGoOnWhileItsBoxIsOpen) {
  StartProgram();
  run.answer = [](const BoxRequest& b) {
    return b.text.find("TARGET program has been terminated") != std::string::npos
               ? 0
               : BoxDefaultAnswer(b.type);
  };
  const CommsRow& r = kCommsRows[2];
  StartAndFail(r, "T");
  if (HasFatalFailure()) return;
  View().OnTimer(IDT_COMMS_MESSAGES);
  std::vector<BoxRequest> open = OpenBoxes();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].text, r.message + r.box);
  NewLines();
  // The other timers, and the same tick again.
  for (int i = 0; i < 6; ++i) {
    View().OnTimer(IDT_STATUS);
    View().OnTimer(IDT_PROCESSED_DATA);
    View().OnTimer(IDT_COMMS_MESSAGES);
  }
  View().OnTimer(IDT_NEW_FILE);
  EXPECT_EQ(OpenBoxes().size(), 1u);
  EXPECT_EQ(g_RawData.m_bRecording.load(), 1) << "the file is closed once the box is answered";
  for (const std::string& line : NewLines()) EXPECT_NE(line, kAbort);
  // OK.
  QMessageBox* box = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* b = qobject_cast<QMessageBox*>(w); b != nullptr && b->isVisible()) box = b;
  }
  ASSERT_NE(box, nullptr);
  box->button(QMessageBox::Ok)->click();
  QApplication::processEvents();
  EXPECT_TRUE(OpenBoxes().empty());
  EXPECT_EQ(g_RawData.m_bRecording.load(), 0);
  const std::vector<std::string> lines = NewLines();
  EXPECT_EQ(lines,
            (std::vector<std::string>{kAbort, "COMMS THREAD ERROR - " + r.message + " (#4)"}));
  EXPECT_EQ(Tail(File("T", 1), 3),
            (std::vector<uint32_t>{krdtest::kException, krdtest::kSavingOff, krdtest::kFooter}));
}

// An error of the interrupt handler: the event and the action, and nothing else; a warning leaves
// the flight recording, a power loss stops it through its action.
TEST_F(AcquisitionTest, InterruptErrorActsAndGoesOn) {
  StartProgram();
  struct Case {
    const char* what;
    std::string scenario;
    int number;
    std::string message;
    bool stops;
  } cases[] = {
      {"warning", "Event = 3500 message error 6 9", 201,
       "M6x error (MT_SEND_ERROR): TARGET message to HOST failed (location 9)", false},
      {"power loss", "Event = 3500 powerloss", 215,
       "M6x error (MT_KAV_POWER_LOSS): ERROR DUE TO POWER LOSS TO KAV2\nThere was a loss of power "
       "to KAV which has now been restored.\nHowever, the KAV clock was re-set and particle "
       "time-stamps\nare no longer synchronised with earlier data.\nIf data is being saved the "
       "time-stamps are no longer valid.",
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    simtest::WriteScenario(c.scenario);
    const std::string name = "I" + std::to_string(++n);
    StartFlight(name);
    ASSERT_TRUE(kavtest::WaitFor([] { return g_Engine.m_bInterruptError.Get() == 1; }, 10000ms));
    CKAV2Exception e = g_Engine.GetException();
    ASSERT_EQ(e.GetErrorNumber(), c.number);
    ASSERT_EQ(std::string(e.GetMessageText()), c.message);
    View().OnTimer(IDT_COMMS_MESSAGES);
    EXPECT_EQ(g_Engine.m_bInterruptError.Get(), 0);
    const std::vector<std::string> lines = NewLines();
    for (const std::string& line : lines)
      EXPECT_EQ(line.find("COMMS THREAD ERROR"), std::string::npos);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), kAbort), lines.end());
    DWORD clock[4] = {};
    if (c.stops) {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message + kTerminated});
      EXPECT_FALSE(Running());
      EXPECT_EQ(g_RawData.m_bRecording.load(), 0);
      const Parsed p = File(name, 1);
      EXPECT_EQ(Tail(p, 3), (std::vector<uint32_t>{krdtest::kException, krdtest::kSavingOff,
                                                   krdtest::kFooter}));
      EXPECT_EQ(Last(p, krdtest::kException)->U32(12), static_cast<uint32_t>(c.number));
      Drain();
      continue;
    }
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "** WARNING: " + c.message + " **"),
              lines.end());
    // Recording goes on, the engine's data as they were.
    EXPECT_TRUE(Running());
    EXPECT_EQ(g_RawData.m_bRecording.load(), 1);
    EXPECT_EQ(g_RawData.m_bDataSaving.load(), 1);
    EXPECT_NE(g_Engine.GetClockStart(clock)[1], 0u);
    const Parsed p = File(name, 1);
    ASSERT_NE(Last(p, krdtest::kException), nullptr);
    EXPECT_EQ(Last(p, krdtest::kException)->U32(12), static_cast<uint32_t>(c.number));
    StopFlight();
  }
}

// ---- rotation by interval and by the operator -------------------------------------------------

// The minute counter runs also while stopped and the start does not reset it; Ctrl+N rotates and
// names the new file, and a rotation that kept the current file logs no new file; a new file
// whose header cannot be written is given up. The flight stays readable throughout.
TEST_F(AcquisitionTest, MinuteTicksAndOperatorRotation) {
  EditSettings("NewFileInterval=10", "NewFileInterval=2");
  StartProgram();
  StartFlight("M");
  View().OnTimer(IDT_NEW_FILE);
  EXPECT_EQ(g_RawData.m_csFileName, "M-001.krd");
  View().OnTimer(IDT_NEW_FILE);
  EXPECT_EQ(g_RawData.m_csFileName, "M-002.krd");
  EXPECT_EQ(View().m_nMinutes, 0);
  StopFlight();
  // One minute while stopped: the next flight rotates after its first minute.
  View().OnTimer(IDT_NEW_FILE);
  EXPECT_EQ(View().m_nMinutes, 1);
  StartFlight("N");
  View().OnTimer(IDT_NEW_FILE);
  EXPECT_EQ(g_RawData.m_csFileName, "N-002.krd");
  EXPECT_TRUE(NewLines().empty()) << "the timer's rotation logs nothing";

  // Ctrl+N.
  ASSERT_TRUE(run.Frame().RouteCommand(ID_FILE_NEW));
  EXPECT_EQ(g_RawData.m_csFileName, "N-003.krd");
  EXPECT_EQ(NewLines(), std::vector<std::string>{"New file created by operator (N-003.krd)."});

  // The next file exists: the flight goes on in file 3, and only the engine's error is logged.
  kavtest::WriteFile(FilePath("N", 4), "in the way");
  ASSERT_TRUE(run.Frame().RouteCommand(ID_FILE_NEW));
  EXPECT_EQ(g_RawData.m_csFileName, "N-003.krd");
  EXPECT_TRUE(NewLines().empty());
  EXPECT_EQ(Drain(), std::vector<std::string>{"ERROR creating raw-data file "
                                              "C:\\KAV2T\\Data\\N-004.krd: File exists. "
                                              "Recording goes on in N-003.krd."});
  std::filesystem::remove(FilePath("N", 4));

  // The next file's header cannot be written: the file goes again, the flight goes on in 3.
  platform::SetFileWriteFailureForTesting(
      [](const std::string& path, size_t) { return path.ends_with("N-004.krd") ? ENOSPC : 0; });
  ASSERT_TRUE(run.Frame().RouteCommand(ID_FILE_NEW));
  platform::SetFileWriteFailureForTesting({});
  EXPECT_EQ(g_RawData.m_csFileName, "N-003.krd");
  EXPECT_FALSE(std::filesystem::exists(FilePath("N", 4)));
  EXPECT_TRUE(NewLines().empty());
  EXPECT_EQ(Drain(), std::vector<std::string>{"ERROR creating raw-data file "
                                              "C:\\KAV2T\\Data\\N-004.krd: No space left on "
                                              "device. Recording goes on in N-003.krd."});
  // The next one works again.
  ASSERT_TRUE(run.Frame().RouteCommand(ID_FILE_NEW));
  EXPECT_EQ(NewLines(), std::vector<std::string>{"New file created by operator (N-004.krd)."});
  ASSERT_TRUE(WaitForBlocks("N", 4, 1));
  StopFlight();
  // Not recording: Ctrl+N is refused.
  EXPECT_FALSE(run.Frame().RouteCommand(ID_FILE_NEW));

  CKRDRead reader;
  ASSERT_TRUE(reader.OpenFlight("C:\\KAV2T\\Data\\N", TRUE));
  FLIGHTINFO info{};
  ASSERT_TRUE(reader.GetFlightInfo(&info));
  EXPECT_EQ(info.NumFiles, 4);
  PARTICLE particle{};
  EXPECT_TRUE(reader.ReadParticle(&particle));
}

// The first file's header cannot be written: the start reports it with the system's text and the
// engine runs on without a file; the retried start opens file 001 and records a readable flight.
TEST_F(AcquisitionTest, HeaderWriteFailingAtStart) {
  StartProgram();
  platform::SetFileWriteFailureForTesting(
      [](const std::string& path, size_t) { return path.ends_with("H-001.krd") ? ENOSPC : 0; });
  flight = "H";
  View().OnAcquisitionStartStop();
  platform::SetFileWriteFailureForTesting({});
  EXPECT_TRUE(Running());
  EXPECT_EQ(g_RawData.m_bRecording.load(), 0);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(
      run.boxes[0].text,
      "ERROR creating raw-data file:-  C:\\KAV2T\\Data\\H-001.krd\n\nNo space left on device");
  EXPECT_EQ(run.boxes[0].type, MB_ICONEXCLAMATION);
  run.boxes.clear();
  EXPECT_FALSE(std::filesystem::exists(FilePath("H", 1)));
  StopFlight();

  View().OnAcquisitionStartStop();
  ASSERT_TRUE(Running());
  EXPECT_EQ(flightDialogs, 1) << "the recorder kept the name";
  EXPECT_EQ(g_RawData.m_csFileName, "H-001.krd");
  ASSERT_TRUE(WaitForBlocks("H", 1, 1));
  StopFlight();
  CKRDRead reader;
  ASSERT_TRUE(reader.OpenFlight("C:\\KAV2T\\Data\\H", TRUE));
  PARTICLE particle{};
  EXPECT_TRUE(reader.ReadParticle(&particle));
}

// ---- commands ---------------------------------------------------------------------------------

TEST_F(AcquisitionTest, SaveDataOnAndOff) {
  EditSettings("DataSaving=1", "DataSaving=0");
  StartProgram();
  // Not recording: refused.
  EXPECT_FALSE(run.Frame().RouteCommand(ID_SAVE_DATA));
  StartFlight("V");
  EXPECT_EQ(g_RawData.m_bDataSaving.load(), 0) << "[Startup] DataSaving=0";
  ASSERT_TRUE(run.Frame().RouteCommand(ID_SAVE_DATA));
  EXPECT_EQ(g_RawData.m_bDataSaving.load(), 1);
  EXPECT_EQ(NewLines(), std::vector<std::string>{"Data-saving switched ON."});
  ASSERT_TRUE(WaitForBlocks("V", 1, 1));
  ASSERT_TRUE(run.Frame().RouteCommand(ID_SAVE_DATA));
  EXPECT_EQ(g_RawData.m_bDataSaving.load(), 0);
  EXPECT_EQ(NewLines(), std::vector<std::string>{"Data-saving switched OFF."});
  const size_t blocks = CountOf(File("V", 1), krdtest::kDataBlock);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(CountOf(File("V", 1), krdtest::kDataBlock), blocks) << "no block while saving is off";
  // The comms-event flag: the cycle's last event while running.
  View().OnReadCommsEventFlag();
  const std::vector<std::string> lines = NewLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Current comms-thread event number: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" (parameter: "), std::string::npos) << lines[0];
  StopFlight();
  std::vector<uint32_t> events;
  for (uint32_t f : Flags(File("V", 1))) {
    if (f == krdtest::kSavingOn || f == krdtest::kSavingOff) events.push_back(f);
  }
  EXPECT_EQ(events, (std::vector<uint32_t>{krdtest::kSavingOn, krdtest::kSavingOff}));
}

TEST_F(AcquisitionTest, LogEventsAndClear) {
  StartProgram();
  const std::string entry = "\r\n23:59:59.999\t";
  View().OnSettingsLogEvents();
  View().LogMessage("not in the file");
  View().OnSettingsLogEvents();
  std::string file = kavtest::ReadFile(guitest::LogPath());
  EXPECT_NE(file.find(entry + "Disabling log" + entry + "Enabling log"), std::string::npos);
  EXPECT_EQ(file.find("not in the file"), std::string::npos);
  EXPECT_EQ(NewLines(),
            (std::vector<std::string>{"Disabling log", "not in the file", "Enabling log"}));
  // No: nothing changes. Yes: a new header and one entry; the window keeps its lines.
  run.answer = [](const BoxRequest&) { return IDNO; };
  ASSERT_TRUE(run.Frame().RouteCommand(ID_LOG_CLEAR));
  EXPECT_EQ(kavtest::ReadFile(guitest::LogPath()), file);
  run.answer = [](const BoxRequest&) { return IDYES; };
  const std::string window = View().LogText();
  ASSERT_TRUE(run.Frame().RouteCommand(ID_LOG_CLEAR));
  EXPECT_EQ(kavtest::ReadFile(guitest::LogPath()), guitest::LogHeader() + entry + "Log cleared.");
  EXPECT_EQ(View().LogText(), window);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            "Are you sure you want to delete the contents of the log file ?",
                            "Are you sure you want to delete the contents of the log file ?"}));
  // While running Clear is refused.
  StartFlight("K");
  EXPECT_FALSE(run.Frame().RouteCommand(ID_LOG_CLEAR));
  EXPECT_TRUE(BoxTexts().empty());
  StopFlight();
}

TEST_F(AcquisitionTest, EditSettingsFileStartsTheEditor) {
  StartProgram();
  std::vector<std::pair<std::string, std::string>> started;
  bool fail = false;
  platform::SetProgramStarterForTesting([&](const std::string& program, const std::string& arg) {
    started.emplace_back(program, arg);
    if (fail) platform::SetLastErrorFromErrno(EACCES);
    return !fail;
  });
  const std::string notice =
      "Any changes made to the file will not take\neffect until the application is restarted!";
  ASSERT_TRUE(run.Frame().RouteCommand(ID_EDIT_SETTINGS_FILE));
  EXPECT_EQ(started, (std::vector<std::pair<std::string, std::string>>{
                         {"xdg-open", kavtest::AppDir() + "KAV2T.INI"}}));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{notice});
  fail = true;
  ASSERT_TRUE(run.Frame().RouteCommand(ID_EDIT_SETTINGS_FILE));
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[1].type, MB_ICONEXCLAMATION);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{notice,
                                      "Could not open the settings file for editing.\n\nWin32 "
                                      "Error : Permission denied"}));
}

// Closing the frame while recording: the engine stops and the timers go; the file is left whole
// for the end of the process, whose recorder writes the last footer (the whole-program pass
// checks that footer).
TEST_F(AcquisitionTest, ShutdownWhileRecording) {
  StartProgram();
  StartFlight("Z");
  ASSERT_TRUE(WaitForBlocks("Z", 1, 1));
  run.Frame().close();
  EXPECT_FALSE(Running());
  EXPECT_FALSE(m62sim::IsOpen());
  EXPECT_FALSE(View().HasTimer(IDT_STATUS));
  EXPECT_EQ(g_RawData.m_bRecording.load(), 1);
  const Parsed p = File("Z", 1);
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(CountOf(p, krdtest::kFooter), 0u);
}

// The processed-data tick: the history is brought up to date, and the detector outputs are
// taken as signed words while the detector chart is shown.
TEST_F(AcquisitionTest, ProcessedTickTakesDetectorOutputsAsSigned) {
  simtest::WriteScenario("Fault = detector.1 word 1234\nFault = detector.28 word 0xFFFFFFF6");
  StartProgram();
  StartFlight("O");
  View().m_DetectorSettings.bShow = 0;
  View().OnTimer(IDT_PROCESSED_DATA);
  EXPECT_EQ(View().m_DetectorWords[0], 0) << "not shown: not taken";
  View().m_DetectorSettings.bShow = 1;
  ASSERT_TRUE(kavtest::WaitFor(
      [&] {
        View().OnTimer(IDT_PROCESSED_DATA);
        return View().m_DetectorWords[0] == 1234;
      },
      10000ms));
  EXPECT_EQ(View().m_DetectorWords[27], -10);
  EXPECT_EQ(View().m_DetectorValues[0], 1234.0);
  EXPECT_EQ(View().m_DetectorValues[27], -10.0);
  EXPECT_GT(g_Engine.m_nHistCount, 0);
  StopFlight();
}

}  // namespace
