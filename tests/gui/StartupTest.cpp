// Start-up of the desktop program over the settings file's cases, the window rule, the start
// paths, and the shutdown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QtTest/QTest>
#include <chrono>
#include <filesystem>

#include "AppTestSupport.h"
#include "acquisition/Settings.h"
#include "common/TestSupport.h"
#include "gui/app/CommandIds.h"
#include "gui/app/MainFrm.h"
#include "gui/app/ORB4App.h"
#include "gui/views/ORB4View.h"
#include "gui/views/ProcessingView.h"

using guitest::LogHeader;
using guitest::LogPath;
using guitest::ProgramRun;
using guitest::WriteSettings;

namespace {

constexpr const char* kFailed = "Reading the settings file KAV2T.INI failed.";
const std::string kOpening = "23:59:59\t  Opening log file (KAV2TWR4.log).";
const std::string kReading = "23:59:59\t  Reading settings file (KAV2T.INI).";

// A log-file entry: its own line, every line break inside it as CR LF.
std::string Entry(const std::string& text) {
  std::string out = "\r\n23:59:59.999\t";
  for (char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  return out;
}
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}
std::string Line(const std::string& text) { return "23:59:59\t  " + text; }

void Reset() {
  std::error_code ec;
  std::filesystem::remove_all(kavtest::AppDir(), ec);
  std::filesystem::create_directories(kavtest::AppDir(), ec);
}

struct Box {
  std::string text;
  unsigned type;
};
bool operator==(const Box& a, const Box& b) { return a.text == b.text && a.type == b.type; }
// The boxes shown, captioned with the application's name.
std::vector<Box> Shown(const std::vector<BoxRequest>& requests) {
  std::vector<Box> out;
  for (const BoxRequest& r : requests) {
    out.push_back({r.caption == "ORB3" ? r.text : r.caption + "|" + r.text, r.type});
  }
  return out;
}
void PrintTo(const Box& b, std::ostream* os) {
  *os << "{\"" << b.text << "\", 0x" << std::hex << b.type << std::dec << "}";
}

TEST(Startup, SettingsCases) {
  const std::string missing = std::string(kFailed) +
                              "\nCould not open file.\nCheck that it is in the working directory.";
  const Box openFailed{missing, MB_ICONEXCLAMATION};
  const Box question{"Create default settings file ?", MB_YESNO | MB_ICONQUESTION};
  enum class Ini { Missing, Default, WrongVersion, NoVersion, Corrupt };
  struct Case {
    const char* what;
    Ini ini;
    int answer;  // to the question
    bool createMeanwhile;
    std::vector<Box> boxes;
    std::vector<std::string> lines;  // after the two start-up lines
    std::string logEntries;          // after the header, while the log is writable
    bool settingsRead;
  } cases[] = {
      {"missing, No", Ini::Missing, IDNO, false, {openFailed, question}, {Line(kFailed)},
       Entry(kReading.substr(11)) +
           Entry(std::string(kFailed) + " Could not open file.") + Entry(kFailed),
       false},
      {"missing, Yes", Ini::Missing, IDYES, false, {openFailed, question},
       {Line("Creating default INI settings file.")},
       Entry(kReading.substr(11)) + Entry(std::string(kFailed) + " Could not open file.") +
           Entry("Creating default INI settings file."),
       true},
      {"missing, Yes, created meanwhile", Ini::Missing, IDYES, true,
       {openFailed, question,
        {"Creating the settings file KAV2T.INI failed.\nWin Error code: 80", MB_ICONEXCLAMATION}},
       {Line("Creating default INI settings file.")},
       Entry(kReading.substr(11)) + Entry(std::string(kFailed) + " Could not open file.") +
           Entry("Creating default INI settings file.") +
           Entry("Creating the settings file KAV2T.INI failed.\nWin Error code: 80"),
       false},
      {"wrong version", Ini::WrongVersion, IDNO, false,
       {{std::string(kFailed) + "\nThe file version is incorrect", MB_OK}},
       {Line(std::string(kFailed) + "\nThe file version is incorrect")},
       Entry(kReading.substr(11)) + Entry(std::string(kFailed) + "\nThe file version is incorrect"),
       false},
      {"no version", Ini::NoVersion, IDNO, false,
       {{std::string(kFailed) + "\nVersion String in the file not found", MB_OK}},
       {Line(std::string(kFailed) + " Version String in thefile not found")},
       Entry(kReading.substr(11)) +
           Entry(std::string(kFailed) + " Version String in thefile not found"),
       false},
      {"corrupt entry", Ini::Corrupt, IDNO, false,
       {{std::string(kFailed) + "\nCorrupt or missing entry!", MB_OK}},
       {Line(std::string(kFailed) + " Corrupt or missing entry!")},
       Entry(kReading.substr(11)) + Entry(std::string(kFailed) + " Corrupt or missing entry!"),
       false},
      {"default", Ini::Default, IDNO, false, {}, {}, Entry(kReading.substr(11)), true},
  };
  for (bool writableLog : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (writableLog ? "" : ", log unwritable"));
      Reset();
      switch (c.ini) {
        case Ini::Missing: break;
        case Ini::Default: WriteSettings(); break;
        case Ini::WrongVersion: WriteSettings("Version=1.0", "Version=1.1"); break;
        case Ini::NoVersion: WriteSettings("Version=1.0", "Versions=1.0"); break;
        case Ini::Corrupt: WriteSettings("DisplayCount=", "DisplayCountX="); break;
      }
      // A folder where the log file should be: it cannot be opened for writing.
      if (!writableLog) std::filesystem::create_directories(LogPath());
      ProgramRun run;
      run.answer = [&](const BoxRequest& r) {
        if (r.text == "Create default settings file ?") {
          if (c.createMeanwhile) WriteSettings();
          return c.answer;
        }
        return IDOK;
      };
      ASSERT_TRUE(run.Start());
      std::vector<Box> boxes = c.boxes;
      if (!writableLog) {
        // The log's error box comes first, and the file-only entries go nowhere.
        ASSERT_FALSE(run.boxes.empty());
        EXPECT_EQ(run.boxes[0].type, MB_ICONEXCLAMATION);
        EXPECT_NE(run.boxes[0].text.find("create or open the log file"), std::string::npos) << run.boxes[0].text;
        run.boxes.erase(run.boxes.begin());
      }
      EXPECT_EQ(Shown(run.boxes), boxes);
      std::vector<std::string> lines = {kOpening, kReading};
      lines.insert(lines.end(), c.lines.begin(), c.lines.end());
      EXPECT_EQ(run.AcqView().LogText(), Joined(lines));
      if (writableLog) {
        EXPECT_EQ(kavtest::ReadFile(LogPath()), LogHeader() + c.logEntries);
      }
      // What the settings block holds: the file's values, or zeros for what was not read.
      EXPECT_EQ(g_Settings.ProcessedData != 0, c.settingsRead);
      EXPECT_EQ(run.AcqView().TimerPeriod(IDT_PROCESSED_DATA), c.settingsRead ? 1000 : 1000);
    }
  }
}

TEST(Startup, TimersAndTheirPeriods) {
  Reset();
  WriteSettings("ProcessedData=1000", "ProcessedData=750");
  ProgramRun run;
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(run.AcqView().TimerPeriod(IDT_PROCESSED_DATA), 750);
  EXPECT_EQ(run.AcqView().TimerPeriod(IDT_STATUS), 500);
  EXPECT_EQ(run.AcqView().TimerPeriod(IDT_NEW_FILE), 60000);
  EXPECT_EQ(run.AcqView().TimerPeriod(IDT_COMMS_MESSAGES), 500);
  EXPECT_EQ(run.Frame().windowTitle().toStdString(), "KAV2T");
  run.End();
}

TEST(Startup, StartPaths) {
  using Edits = std::vector<std::pair<std::string, std::string>>;
  const std::pair<std::string, std::string> autoRun{"AutoRunDSP=0", "AutoRunDSP=1"};
  const std::pair<std::string, std::string> procMode{"DataProcessingMode=0",
                                                     "DataProcessingMode=1"};
  struct Case {
    const char* what;
    Edits edits;
    QStringList args;
    bool processing;
  } cases[] = {
      {"nothing asked", {}, {}, false},
      {"processing mode", {procMode}, {}, true},
      {"switches name no flight", {}, {"-x", "/nosuchfolder/F012"}, false},
      // Acquisition is posted; a flight and the processing mode are then ignored.
      {"auto run with a flight", {autoRun}, {"F012-003.krd"}, false},
      {"auto run with processing mode", {autoRun, procMode}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    WriteSettings();
    std::string text = kavtest::ReadFile(guitest::SettingsPath());
    for (const auto& [from, to] : c.edits) text.replace(text.find(from), from.size(), to);
    kavtest::WriteFile(guitest::SettingsPath(), text);
    ProgramRun run;
    ASSERT_TRUE(run.Start(c.args));
    EXPECT_EQ(run.Frame().GetActiveView() == static_cast<CView*>(&run.ProcView()), c.processing);
    EXPECT_EQ(run.Frame().CurrentMenu(), c.processing ? IDR_PROCESSING_MENU : IDR_MAINFRAME);
    EXPECT_EQ(run.ProcView().isVisible(), c.processing);
    EXPECT_EQ(run.AcqView().isVisible(), !c.processing);
    run.End();
  }
}

TEST(Startup, CommandLineFlight) {
  EXPECT_EQ(CommandLineFlight({}), "");
  EXPECT_EQ(CommandLineFlight({"-a", "F12-001.krd", "G"}), "F12-001.krd");
  const std::string folder = kavtest::FreshDir("cmd");
  const QString path = QString::fromStdString(folder + "F12");
  EXPECT_EQ(CommandLineFlight({"/s10:00:00", path}), path.toStdString());
  EXPECT_EQ(CommandLineFlight({"/nosuchfolder/F12"}), "");
}

// The window rule for the screen this test runs on (CTest runs it on three screen sizes).
TEST(WindowRule, FrameOnThisScreen) {
  Reset();
  WriteSettings();
  ProgramRun run;
  ASSERT_TRUE(run.Start());
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const CMainFrame& frame = run.Frame();
  const bool small = screen.width() < 1024 || screen.height() < 768;
  const bool exact = screen == QSize(1024, 768);
  EXPECT_EQ(frame.size(), QSize(1024, 768));
  EXPECT_EQ(frame.isMaximized(), exact);
  // Fixed: neither larger nor smaller can be asked for.
  EXPECT_EQ(frame.minimumSize() == frame.maximumSize(), !small);
  const Box warning{"RURU2 is designed to run with a resolution\nof at least 1024 x 768", MB_OK};
  EXPECT_EQ(Shown(run.boxes), small ? std::vector<Box>{warning} : std::vector<Box>{});
  run.End();
  // Once in the process.
  ProgramRun again;
  CMainFrame::ResetScreenWarningForTesting();
  ASSERT_TRUE(again.Start());
  EXPECT_EQ(again.boxes.size(), small ? 1u : 0u);
}

TEST(WindowRule, StyleBySize) {
  EXPECT_EQ(FrameStyleFor({1024, 768}), FrameStyle::MaximisedFixed);
  EXPECT_EQ(FrameStyleFor({1280, 1024}), FrameStyle::Fixed);
  EXPECT_EQ(FrameStyleFor({1024, 769}), FrameStyle::Fixed);
  EXPECT_EQ(FrameStyleFor({1023, 768}), FrameStyle::Platform);
  EXPECT_EQ(FrameStyleFor({1280, 767}), FrameStyle::Platform);
}

TEST(Shutdown, IdleStopKeepsTheLogAndWaits) {
  Reset();
  WriteSettings();
  ProgramRun run;
  ASSERT_TRUE(run.Start());
  const std::string before = kavtest::ReadFile(LogPath());
  const auto start = std::chrono::steady_clock::now();
  run.Frame().close();
  const auto waited = std::chrono::steady_clock::now() - start;
  // The engine's pause before the board closes is kept even when nothing ran.
  EXPECT_GE(waited, std::chrono::milliseconds(450));
  EXPECT_EQ(kavtest::ReadFile(LogPath()), before);
  EXPECT_FALSE(run.AcqView().HasTimer(IDT_STATUS));
  EXPECT_FALSE(run.AcqView().HasTimer(IDT_COMMS_MESSAGES));
}

}  // namespace

namespace {

// A log file that stops taking entries: one box at a time, and every line still reaches the
// log window.
TEST(LogWindow, FailingLogFileShowsOneBoxAtATime) {
  Reset();
  WriteSettings();
  ProgramRun run;
  bool show = false;
  run.answer = [&](const BoxRequest&) { return show ? 0 : IDOK; };
  ASSERT_TRUE(run.Start());
  run.boxes.clear();
  std::filesystem::remove(LogPath());
  std::filesystem::create_directories(LogPath());
  show = true;
  CORB4View& view = run.AcqView();
  view.LogMessage("first");
  view.LogMessage("second");
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_NE(run.boxes[0].text.find("KAV2TWR4.log"), std::string::npos) << run.boxes[0].text;
  EXPECT_EQ(OpenBoxes().size(), 1u);
  const std::string text = view.LogText();
  EXPECT_NE(text.find("\t  first"), std::string::npos);
  EXPECT_NE(text.find("\t  second"), std::string::npos);
  // Answered, the next failure shows its box again.
  QWidget* box = QApplication::activeModalWidget();
  ASSERT_NE(box, nullptr);
  QTest::keyClick(box, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(OpenBoxes().empty());
  show = false;
  view.LogMessage("third");
  EXPECT_EQ(run.boxes.size(), 2u);
}

}  // namespace
