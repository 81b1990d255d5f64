// The frame's commands: update rules over the program's states, keys and their routing, the
// outside programs, and the commands that part of start-up shares.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QtTest/QTest>
#include <filesystem>
#include <map>

#include "AppTestSupport.h"
#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"
#include "common/TestSupport.h"
#include "gui/app/CommandIds.h"
#include "gui/app/MainFrm.h"
#include "gui/views/ORB4View.h"
#include "gui/views/ProcessingView.h"
#include "gui/widgets/Controls.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Process.h"

using guitest::ProgramRun;

namespace {

struct Item {
  bool enabled;
  int checked;  // -1: not checkable
  std::string text;
};
bool operator==(const Item& a, const Item& b) {
  return a.enabled == b.enabled && a.checked == b.checked && a.text == b.text;
}
void PrintTo(const Item& i, std::ostream* os) {
  *os << "{" << i.enabled << ", " << i.checked << ", \"" << i.text << "\"}";
}

// Every item of the frame's menu after the rules ran, by command id.
std::map<int, Item> MenuItems(CMainFrame& frame) {
  frame.RunMenuRules();
  std::map<int, Item> items;
  std::vector<QMenu*> menus;
  for (QAction* top : frame.menuBar()->actions()) menus.push_back(top->menu());
  for (size_t i = 0; i < menus.size(); ++i) {
    for (QAction* a : menus[i]->actions()) {
      if (a->menu() != nullptr) menus.push_back(a->menu());
      const QVariant id = a->property("kavCommandId");
      if (!id.isValid()) continue;
      items[id.toInt()] = {a->isEnabled(), a->isCheckable() ? (a->isChecked() ? 1 : 0) : -1,
                           a->text().toStdString()};
    }
  }
  return items;
}

// A started program on a default settings file; the engine's and recorder's flags can be set as
// a state needs them and are put back at the end.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    std::filesystem::remove_all(kavtest::AppDir(), ec);
    std::filesystem::create_directories(kavtest::AppDir(), ec);
    guitest::WriteSettings();
    ASSERT_TRUE(run.Start());
  }
  void TearDown() override {
    SetState(false, false, false);
    g_Settings.LowDiskSpace = 0;
    platform::SetProgramStarterForTesting({});
    run.End();
  }
  static void SetState(bool running, bool recording, bool saving) {
    g_Engine.m_bCommsRunning.Set(running ? 1 : 0);
    g_RawData.m_bRecording = recording ? 1 : 0;
    g_RawData.m_bDataSaving = saving ? 1 : 0;
    g_RawData.m_bNameMayChange = recording ? 0 : 1;
  }
  // Sends a key to the frame's focused widget as the desktop would.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* to = nullptr) {
    QWidget* target = to != nullptr ? to : run.Frame().focusWidget();
    if (target == nullptr) target = &run.Frame();
    QTest::keyClick(target, key, mods);
  }
  ProgramRun run;
};

TEST_F(CommandsTest, UpdateRulesOverStates) {
  CORB4View& view = run.AcqView();
  struct Case {
    const char* what;
    std::function<void()> state;
    std::map<int, Item> expect;
  } cases[] = {
      {"idle, count mode",
       [] {},
       {{ID_FILE_POST_PROCESSING, {true, -1, "Post P&rocessing\tF3"}},
        {ID_FILE_FLIGHT_NUMBER, {true, -1, "&Flight Number ..."}},
        {ID_DISPLAY_HISTORY_TYPE, {true, -1, "&Display Concentration History\tF9"}},
        {ID_HISTORY_LINEAR, {true, 0, "Linear"}},
        {ID_HISTORY_LOG, {true, 1, "Log"}},
        {ID_HISTORY_AUTO_SCALE, {true, 0, "Auto scale"}},
        {ID_HISTORY_RANGE_1, {false, 0, "0 - 10,000"}},
        {ID_HISTORY_RANGE_2, {false, 0, "0 - 1,000"}},
        {ID_HISTORY_RANGE_3, {false, 0, "0 - 100"}},
        {ID_DETECTOR_AUTO_SCALE, {true, 0, "Auto-scale"}},
        {ID_DETECTOR_MAX_SCALE, {true, 1, "Max-scale"}},
        {ID_ACQUISITION_START_STOP, {true, -1, "Start data acquisition"}},
        {ID_SET_DETECTOR_GAIN, {false, -1, "Set Detector &Gain ..."}},
        {ID_SAVE_DATA, {false, 0, "Save &Data\tF5"}},
        {ID_SETTINGS_LOG_EVENTS, {true, 1, "Log events"}},
        {ID_LOG_READ, {true, -1, "Read\tCtrl-L"}},
        {ID_LOG_CLEAR, {true, -1, "Clear"}},
        {ID_LOG_ADD_COMMENT, {true, -1, "Add comment ...\tCtrl-A"}},
        {ID_EDIT_SETTINGS_FILE, {true, -1, "Edit settings file ..."}},
        {ID_CREATE_SETTINGS_FILE, {true, -1, "Create new settings file"}},
        {ID_READ_COMMS_EVENT_FLAG, {true, -1, "Read comms-event flag"}},
        {ID_SETTINGS_GENERAL, {true, -1, "General ...\tF8"}},
        {ID_SYSTEM_TEST, {true, -1, "Test ..."}},
        {ID_FILE_OPEN_DATA_DIRECTORY, {true, -1, "Open data directory ...\tCtrl+Shift+O"}},
        {ID_HELP_CONTENTS, {true, -1, "Help\tF1"}},
        {ID_HELP_ABOUT, {true, -1, "&About KAV2W..."}},
        {ID_APP_EXIT, {true, -1, "E&xit"}}}},
      {"running and saving",
       [] { SetState(true, true, true); },
       {{ID_FILE_POST_PROCESSING, {false, -1, "Post P&rocessing\tF3"}},
        {ID_FILE_FLIGHT_NUMBER, {false, -1, "&Flight Number ..."}},
        {ID_ACQUISITION_START_STOP, {true, -1, "&Stop data acquisition"}},
        {ID_SET_DETECTOR_GAIN, {true, -1, "Set Detector &Gain ..."}},
        {ID_SAVE_DATA, {true, 1, "Save &Data\tF5"}},
        {ID_LOG_READ, {false, -1, "Read\tCtrl-L"}},
        {ID_LOG_CLEAR, {false, -1, "Clear"}},
        {ID_EDIT_SETTINGS_FILE, {false, -1, "Edit settings file ..."}},
        {ID_CREATE_SETTINGS_FILE, {false, -1, "Create new settings file"}}}},
      {"recording, saving off",
       [] { SetState(true, true, false); },
       {{ID_SAVE_DATA, {true, 0, "Save &Data\tF5"}}}},
      {"recording with low disk space",
       [] {
         SetState(true, true, true);
         g_Settings.LowDiskSpace = 1;
       },
       {{ID_SAVE_DATA, {false, 0, "Save &Data\tF5"}}}},
      {"concentration mode, linear axis at a range",
       [&] {
         view.OnDisplayHistoryType();
         view.m_ConcSettings.bLog = 0;
         view.m_ConcSettings.dMax = 500.0;
       },
       {{ID_DISPLAY_HISTORY_TYPE, {true, -1, "&Display Count History\tF9"}},
        {ID_HISTORY_LINEAR, {true, 1, "Linear"}},
        {ID_HISTORY_LOG, {true, 0, "Log"}},
        {ID_HISTORY_RANGE_1, {true, 0, "0 - 1,000"}},
        {ID_HISTORY_RANGE_2, {true, 1, "0 - 500"}},
        {ID_HISTORY_RANGE_3, {true, 0, "0 - 100"}}}},
      {"auto scale",
       [&] {
         view.m_CountSettings.bAutoScale = 1;
         view.m_CountSettings.bLog = 0;
         view.m_CountSettings.dMax = 100.0;
         view.m_DetectorSettings.bAutoScale = 1;
       },
       {{ID_HISTORY_LINEAR, {false, 1, "Linear"}},
        {ID_HISTORY_LOG, {false, 0, "Log"}},
        {ID_HISTORY_AUTO_SCALE, {true, 1, "Auto scale"}},
        {ID_HISTORY_RANGE_3, {false, 0, "0 - 100"}},
        {ID_DETECTOR_AUTO_SCALE, {true, 1, "Auto-scale"}},
        {ID_DETECTOR_MAX_SCALE, {true, 0, "Max-scale"}}}},
      {"log disabled",
       [&] { view.m_bLogDisabled = 1; },
       {{ID_SETTINGS_LOG_EVENTS, {true, 0, "Log events"}},
        {ID_LOG_ADD_COMMENT, {false, -1, "Add comment ...\tCtrl-A"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.SetDefaultChartSettings();
    view.m_bLogDisabled = 0;
    SetState(false, false, false);
    g_Settings.LowDiskSpace = 0;
    c.state();
    const std::map<int, Item> items = MenuItems(run.Frame());
    for (const auto& [id, item] : c.expect) {
      ASSERT_TRUE(items.count(id)) << id;
      EXPECT_EQ(items.at(id), item) << id;
    }
  }
  // The processing menu's items have no rules: all enabled.
  SetState(false, false, false);
  view.SetDefaultChartSettings();
  view.OnFilePostProcessing();
  const std::map<int, Item> items = MenuItems(run.Frame());
  const std::map<int, Item> expect = {
      {ID_PROC_CLOSE, {true, -1, "&Close\tF4"}},
      {ID_PROC_OPEN_FLIGHT, {true, -1, "&Open Flight Data ...\tCtrl+O, F2"}},
      {ID_OPEN_LOG, {true, -1, "Open &Log...\tCtrl+L"}},
      {ID_PROC_OPEN_DATA_DIRECTORY, {true, -1, "Open &data directory...\tCtlr+Shift+O"}},
      {ID_APP_EXIT, {true, -1, "E&xit"}},
      {ID_PROC_HELP, {true, -1, "Help\tF1"}},
      {ID_PROC_ABOUT, {true, -1, "About KAV2W..."}}};
  EXPECT_EQ(items, expect);
}

TEST_F(CommandsTest, MenusHoldTheirItemsInOrder) {
  auto popups = [&] {
    std::vector<std::string> out;
    for (QAction* top : run.Frame().menuBar()->actions()) {
      std::string line = top->text().toStdString() + ":";
      for (QAction* a : top->menu()->actions()) {
        line += " " + (a->isSeparator() ? std::string("-")
                                        : a->menu() ? "[" + a->text().toStdString() + "]"
                                                    : a->property("kavCommandId").toString().toStdString());
      }
      out.push_back(line);
    }
    return out;
  };
  EXPECT_EQ(popups(), (std::vector<std::string>{
                          "&File: 32865 - 32828 - 32793 - 57665",
                          "&Display: 200 - [History Chart Settings] [Detector Output Display]",
                          "&KAV2T: 32795 - 32897 - 32797 - 32833",
                          "S&ettings: 32777 - 32778 [Log] - 32825 32831 - 32832",
                          "&Help: 32898 - 147"}));
  run.AcqView().OnFilePostProcessing();
  EXPECT_EQ(popups(), (std::vector<std::string>{"&File: 32845 32862 - 32888 - 32893 - 57665",
                                                "&Help: 32903 - 32895"}));
}

TEST_F(CommandsTest, KeysRunTheirCommandsOnceAndObeyTheRules) {
  CORB4View& view = run.AcqView();
  // F9 once: the history type switches once.
  Key(Qt::Key_F9);
  EXPECT_FALSE(view.m_bCountMode);
  Key(Qt::Key_F9);
  EXPECT_TRUE(view.m_bCountMode);
  // F3 is refused while running, carried out when not.
  SetState(true, false, false);
  Key(Qt::Key_F3);
  EXPECT_EQ(run.Frame().CurrentMenu(), IDR_MAINFRAME);
  SetState(false, false, false);
  Key(Qt::Key_F3);
  EXPECT_EQ(run.Frame().CurrentMenu(), IDR_PROCESSING_MENU);
  EXPECT_TRUE(run.ProcView().isVisible());
  // The acquisition view's keys do not reach it in processing mode: F9 and Ctrl+N do nothing.
  const std::string log = view.LogText();
  Key(Qt::Key_F9);
  EXPECT_TRUE(view.m_bCountMode);
  SetState(false, true, false);
  Key(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(view.LogText(), log);
  SetState(false, false, false);
  // F4 closes processing mode.
  Key(Qt::Key_F4);
  EXPECT_EQ(run.Frame().CurrentMenu(), IDR_MAINFRAME);
  EXPECT_TRUE(view.isVisible());
  EXPECT_FALSE(run.ProcView().isVisible());
  EXPECT_EQ(run.Frame().windowTitle().toStdString(), "KAV2T");
}

TEST_F(CommandsTest, TableKeysNeverReachAnEditButOtherKeysDo) {
  run.AcqView().OnFilePostProcessing();
  auto* edit = run.ProcView().findChild<QLineEdit*>("1126");
  ASSERT_NE(edit, nullptr);
  // Enabled, as a loaded history leaves it; an empty form has it disabled.
  edit->setEnabled(true);
  edit->setText("12:00:00");
  edit->setFocus();
  edit->setCursorPosition(8);
  // Home, Ctrl+A, Delete and Left are the frame's keys: the edit keeps its text and caret.
  for (auto [key, mods] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
           {Qt::Key_Home, Qt::NoModifier},
           {Qt::Key_A, Qt::ControlModifier},
           {Qt::Key_Delete, Qt::NoModifier},
           {Qt::Key_Left, Qt::NoModifier},
           {Qt::Key_End, Qt::NoModifier}}) {
    Key(key, mods, edit);
    EXPECT_EQ(edit->text().toStdString(), "12:00:00");
    EXPECT_EQ(edit->cursorPosition(), 8);
    EXPECT_FALSE(edit->hasSelectedText());
  }
  // Shift+Home is no table key, with or without the keypad: the edit selects.
  Key(Qt::Key_Home, Qt::ShiftModifier, edit);
  EXPECT_EQ(edit->selectedText().toStdString(), "12:00:00");
  edit->setCursorPosition(8);
  Key(Qt::Key_Backspace, Qt::NoModifier, edit);
  EXPECT_EQ(edit->text().toStdString(), "12:00:0");
  // The keypad's Home is still Home.
  edit->setCursorPosition(7);
  Key(Qt::Key_Home, Qt::KeypadModifier, edit);
  EXPECT_EQ(edit->cursorPosition(), 7);
}

TEST_F(CommandsTest, OutsidePrograms) {
  std::vector<std::pair<std::string, std::string>> started;
  bool fail = false;
  platform::SetProgramStarterForTesting([&](const std::string& program, const std::string& arg) {
    started.emplace_back(program, arg);
    if (fail) platform::SetLastErrorFromErrno(EACCES);
    return !fail;
  });
  const std::string app = kavtest::AppDir();
  std::string folder;
  g_RawData.GetDataFolder(folder);
  const std::string dataFolder = platform::NativePath(folder);

  Key(Qt::Key_L, Qt::ControlModifier);
  Key(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(started, (std::vector<std::pair<std::string, std::string>>{
                         {"xdg-open", app + "KAV2TWR4.log"}, {"xdg-open", dataFolder}}));
  // The log is left alone while the comms thread runs.
  started.clear();
  SetState(true, false, false);
  Key(Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(started.empty());
  SetState(false, false, false);

  // No help file here: the box says so and nothing starts; with the file it opens.
  run.boxes.clear();
  Key(Qt::Key_F1);
  EXPECT_TRUE(started.empty());
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text,
            "ERROR occured trying to open KAV2 help. \n\nWin32 Error : No such file or directory");
  EXPECT_EQ(run.boxes[0].type, MB_ICONEXCLAMATION);
  kavtest::WriteFile(app + "KAV2HELP.CHM", "help");
  run.AcqView().OnFilePostProcessing();
  Key(Qt::Key_F1);
  EXPECT_EQ(started, (std::vector<std::pair<std::string, std::string>>{
                         {"xdg-open", app + "KAV2HELP.CHM"}}));

  // A failure to start shows the system's text.
  fail = true;
  run.boxes.clear();
  run.Frame().OnOpenLog();
  run.Frame().OnOpenDataDirectory();
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[0].text, "Could not open the log file for editing.\nPermission denied");
  EXPECT_EQ(run.boxes[1].text,
            "ERROR occured trying to open raw-data directory \n\nWin32 Error : Permission denied");
}

TEST_F(CommandsTest, CreateSettingsFile) {
  const std::string path = guitest::SettingsPath();
  kavtest::WriteFile(path, "old");
  run.answer = [](const BoxRequest&) { return IDNO; };
  run.AcqView().OnCreateSettingsFile();
  EXPECT_EQ(kavtest::ReadFile(path), "old");
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text,
            "Creating a new default INI file will overwrite any exisiting\nfile in the working "
            "directory\nContinue ?");
  EXPECT_EQ(run.boxes[0].type, MB_YESNO);
  run.answer = [](const BoxRequest&) { return IDYES; };
  run.AcqView().OnCreateSettingsFile();
  EXPECT_NE(kavtest::ReadFile(path).find("[Startup]"), std::string::npos);
  // A folder where the file should be: the failure's code is shown.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path + "/x");
  run.boxes.clear();
  run.AcqView().OnCreateSettingsFile();
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[1].type, MB_ICONEXCLAMATION);
  EXPECT_EQ(run.boxes[1].text.rfind("Creating the settings file KAV2T.INI failed.\nWin Error code: ",
                                    0),
            0u)
      << run.boxes[1].text;
  std::filesystem::remove_all(path);
}

}  // namespace
