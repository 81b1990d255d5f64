// The operator dialogs: their templates (every control with an id at its place, of its kind,
// with its text; tab order and first focus), and what each one's handlers do to the recorder,
// the engine, the settings and the log. Where a dialog talks to the engine it runs against the
// simulated board; boxes are answered by the test's answerer and read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "acquisition/EngineTestSupport.h"
#include "acquisition/KAV2W.h"
#include "acquisition/KrdTestParser.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"
#include "board/SimControl.h"
#include "board/SimTestSupport.h"
#include "common/TestSupport.h"
#include "foundation/GenBase.h"
#include "foundation/GenException.h"
#include "foundation/LogFile.h"
#include "gui/app/Boxes.h"
#include "gui/dialogs/AboutDlg.h"
#include "gui/dialogs/DlgDetectorGain.h"
#include "gui/dialogs/DlgFlightNum.h"
#include "gui/dialogs/DlgLogComment.h"
#include "gui/dialogs/DlgSystemTest.h"
#include "gui/widgets/Controls.h"
#include "platform/Paths.h"
#include "platform/Time.h"

namespace {

using namespace std::chrono_literals;

// ---- helpers ------------------------------------------------------------------------------

// The engine's command lock, which the engine keeps to itself: the queue's lock missed.
struct CommandLockOf : CKAV2 {
  static CTimedMutex& Of(CKAV2& engine) { return engine.*(&CommandLockOf::m_CommandLock); }
};

// 100 ns ticks since 1601 of a UTC time.
uint64_t Ticks(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  FILETIME ft{};
  EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
  return platform::FileTimeToU64(ft);
}

template <typename W>
W* Control(QWidget& dialog, int id) {
  return qobject_cast<W*>(FindControl(&dialog, id));
}

std::string Text(QWidget& dialog, int id) {
  QWidget* w = FindControl(&dialog, id);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
  return "<no control " + std::to_string(id) + ">";
}

void Click(QWidget& dialog, int id) {
  auto* button = Control<QAbstractButton>(dialog, id);
  ASSERT_NE(button, nullptr) << id;
  button->click();
}

// The id of a widget, or its class when it has none.
std::string Name(const QWidget* w) {
  if (w == nullptr) return "<none>";
  const int id = GetControlId(w);
  return id == -1 ? w->metaObject()->className() : std::to_string(id);
}

// Shows a dialog, waits until it is the active window and returns the control with the focus
// and the ids met by Tab from there until the focus comes back round.
struct FocusWalk {
  std::string first;
  std::vector<std::string> order;
};
FocusWalk WalkFocus(QDialog& dialog) {
  FocusWalk walk;
  dialog.show();
  dialog.activateWindow();
  if (!QTest::qWaitForWindowActive(&dialog, 5000)) {
    ADD_FAILURE() << "the dialog never became active";
    return walk;
  }
  walk.first = Name(QApplication::focusWidget());
  walk.order.push_back(walk.first);
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const std::string now = Name(QApplication::focusWidget());
    if (now == walk.first) break;
    walk.order.push_back(now);
  }
  dialog.hide();
  return walk;
}

// Every box the dialogs show, answered with OK.
class BoxRecorder {
 public:
  BoxRecorder() {
    SetBoxAnswererForTesting([this](const BoxRequest& r) {
      boxes.push_back(r);
      return IDOK;
    });
  }
  ~BoxRecorder() { SetBoxAnswererForTesting(nullptr); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const BoxRequest& r : boxes) out.push_back(r.text);
    return out;
  }
  std::vector<BoxRequest> boxes;
};

// The recorder's names and folder, set afresh for each test; the data folder is
// "C:\KAV2T\Data\" on the test's own drive C:.
void ResetRecorder() {
  g_RawData.ClearNames();
  g_RawData.m_csFlightName.clear();
  g_RawData.m_csBaseName.clear();
  g_RawData.SetDataDrive("C:");
  g_RawData.SetDataFolder("\\KAV2T\\Data\\");
  std::filesystem::create_directories(platform::NativePath("C:\\KAV2T\\Data\\"));
}

constexpr const char* kSettingsFolder = "C:\\Cfg";

// A default settings file loaded into the program's globals (which also stores its path in
// g_IniFile); its native path.
std::string LoadDefaultSettings() {
  std::filesystem::create_directories(platform::NativePath(kSettingsFolder));
  EXPECT_EQ(WriteDefaultSettings(kSettingsFolder, TRUE), 0);
  EXPECT_EQ(LoadSettings("1.0", "C:\\Cfg\\"), 1);
  return platform::NativePath("C:\\Cfg\\KAV2T.INI");
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CKAV2::SetStopPauseForTesting(10ms);
    platform::SetDiskQueryForTesting([](const std::string&, platform::DiskSpace& out) {
      out.freeBytes = 50ull << 30;
      out.totalBytes = 100ull << 30;
      return true;
    });
    ResetRecorder();
  }
  void TearDown() override {
    if (g_Engine.m_bCommsRunning.Get()) g_Engine.Stop();
    g_RawData.SetDataSaving(FALSE);
    g_RawData.StopCapture();
    g_Engine.Stop();
    g_Engine.ResetData();
    std::string text;
    while (g_Engine.GetErrorText(text)) {
    }
    while (g_Engine.GetStatusText(text)) {
    }
    platform::SetClockForTesting(nullptr);
    platform::SetDiskQueryForTesting(nullptr);
    CKAV2::SetStopPauseForTesting(500ms);
  }

  // The engine on the simulated board with the default scenario followed by `extra`.
  void StartEngine(const std::string& extra = "") {
    const std::string scenario = simtest::WriteScenario(extra);
    ASSERT_EQ(g_Engine.Run(scenario.c_str(), TRUE, nullptr), 1);
  }
  // A flight of that name recording into its first file.
  void StartFlight(const std::string& name) {
    g_RawData.SetBaseName(name.c_str());
    g_RawData.SetFlightName(name.c_str());
    ASSERT_EQ(g_RawData.StartCapture(), RAWDATA_STARTED);
  }
  // Ends the flight and the engine; the records of the flight's first file.
  krdtest::Parsed EndFlight(const std::string& name) {
    g_Engine.Stop();
    g_RawData.SetDataSaving(FALSE);
    g_RawData.StopCapture();
    return krdtest::Parse(
        kavtest::ReadFile(platform::NativePath("C:\\KAV2T\\Data\\" + name + "-001.krd")));
  }

  simtest::BoardGuard guard_;
};

// The payloads of a file's gain events.
std::vector<std::vector<uint32_t>> GainEvents(const krdtest::Parsed& p) {
  std::vector<std::vector<uint32_t>> out;
  for (const krdtest::Record& r : p.records) {
    if (r.flag == krdtest::kGain) out.push_back(r.Payload());
  }
  return out;
}

// Whether the DSP program took a host command (box 1) with that number and parameter: a
// command word with the reply flag, the parameter in bits 8-23.
bool CommandTaken(DWORD number, DWORD param) {
  const auto words = enginetest::HostWordsOfBox(1);
  const DWORD word = 0x41000000u | (param << 8) | number;
  return std::find(words.begin(), words.end(), word) != words.end();
}
int CommandsTaken(DWORD number) {
  const auto words = enginetest::HostWordsOfBox(1);
  return static_cast<int>(std::count_if(words.begin(), words.end(), [&](DWORD w) {
    return (w & 0xF00000FFu) == (0x40000000u | number);
  }));
}

// ---- the templates ----------------------------------------------------------------------------

enum class Kind { Edit, Button, Check, Spin, Static };

struct ControlRow {
  int id;
  Kind kind;
  int x, y, w, h;  // dialog units
  const char* text;
};

struct TemplateRow {
  const char* name;
  std::function<std::unique_ptr<QDialog>()> make;
  const char* window;
  const char* caption;
  int width, height;  // dialog units
  std::vector<ControlRow> controls;
  std::string firstFocus;
  std::vector<std::string> tabOrder;
};

PROBESTATUS NoProbe() {
  PROBESTATUS p{};
  p.Firmware = -1;
  p.InstrumentType = -1;
  return p;
}

std::vector<TemplateRow> Templates() {
  return {
      {"flight number",
       [] { return std::make_unique<CDlgFlightNum>(); },
       "130",
       "KAV2 - Flight Number",
       206,
       66,
       {{1038, Kind::Edit, 7, 24, 138, 14, "05Mar07#0907"},
        {1039, Kind::Button, 149, 24, 50, 14, "Default"},
        {1, Kind::Button, 88, 45, 50, 14, "OK"},
        {2, Kind::Button, 149, 45, 50, 14, "Cancel"}},
       "1038",
       {"1038", "1039", "1", "2"}},
      {"detector gain",
       [] { return std::make_unique<CDlgDetectorGain>(); },
       "146",
       "Set Detector Gain",
       188,
       84,
       {{1082, Kind::Edit, 24, 17, 40, 14, "150"},
        {1133, Kind::Spin, 63, 17, 12, 14, nullptr},
        {1121, Kind::Button, 20, 35, 58, 14, "Make Default"},
        {1120, Kind::Button, 20, 54, 58, 14, "Restore Default"},
        {1, Kind::Button, 131, 7, 50, 14, "OK"},
        {2, Kind::Button, 131, 26, 50, 14, "Cancel"}},
       "1082",
       {"1082", "1121", "1120", "1", "2"}},
      {"system test (stopped)",
       [] { return std::make_unique<CDlgSystemTest>([](const std::string&) { return 1; }); },
       "139",
       "Sytstem Test",
       314,
       185,
       {{1074, Kind::Edit, 100, 52, 32, 14, "0"},
        {1076, Kind::Check, 7, 90, 78, 10, "Freeze M6x Comms"},
        {1080, Kind::Check, 7, 103, 83, 10, "Disable data transfer"},
        {1, Kind::Button, 194, 164, 50, 14, "OK"},
        {2, Kind::Button, 257, 164, 50, 14, "Cancel"}},
       "1074",
       {"1074", "1", "2"}},
      {"log comment",
       [] { return std::make_unique<CDlgLogComment>([](const std::string&) { return 1; }); },
       "140",
       "Add a comment to the log",
       398,
       58,
       {{1078, Kind::Edit, 31, 16, 360, 14, ""},
        {1, Kind::Button, 285, 37, 50, 14, "OK"},
        {2, Kind::Button, 341, 37, 50, 14, "Cancel"}},
       "1078",
       {"1078", "1", "2"}},
      {"about",
       [] { return std::make_unique<CAboutDlg>(nullptr, nullptr, NoProbe()); },
       "147",
       "About KAV2W",
       283,
       230,
       {{1, Kind::Button, 226, 7, 50, 14, "OK"},
        {1131, Kind::Static, 154, 54, 30, 8, "Unknown"},
        {1069, Kind::Static, 154, 64, 35, 8, "Unknown"},
        {1067, Kind::Static, 154, 92, 56, 8, "Unknown"},
        {1072, Kind::Static, 154, 101, 30, 8, "Unknown"},
        {1071, Kind::Static, 154, 111, 30, 8, "Unknown"},
        {1066, Kind::Static, 135, 140, 131, 8, "Unknown"},
        {1070, Kind::Static, 135, 150, 134, 8, nullptr},
        {1068, Kind::Static, 135, 159, 131, 8, "Unknown"},
        {1130, Kind::Static, 135, 171, 131, 8, "Unknown"}},
       "1",
       {"1"}},
  };
}

bool IsKind(QWidget* w, Kind kind) {
  switch (kind) {
    case Kind::Edit:
      return qobject_cast<QLineEdit*>(w) != nullptr;
    case Kind::Button:
      return qobject_cast<QPushButton*>(w) != nullptr;
    case Kind::Check:
      return qobject_cast<QCheckBox*>(w) != nullptr;
    case Kind::Spin:
      return qobject_cast<QSpinBox*>(w) != nullptr;
    case Kind::Static:
      return qobject_cast<QLabel*>(w) != nullptr;
  }
  return false;
}

TEST_F(DialogsTest, TemplatesPlaceEveryControlInDialogUnits) {
  BoxRecorder boxes;
  platform::SetClockForTesting([] { return Ticks(2007, 3, 5, 9, 7, 30); });
  g_Settings.PMTGain = 150;
  for (const TemplateRow& t : Templates()) {
    SCOPED_TRACE(t.name);
    std::unique_ptr<QDialog> dialog = t.make();
    EXPECT_EQ(dialog->property("kavWindow").toString().toStdString(), t.window);
    EXPECT_EQ(dialog->property("kavForm").toString().toStdString(), t.window);
    EXPECT_EQ(dialog->windowTitle().toStdString(), t.caption);
    EXPECT_TRUE(dialog->isModal());
    const QSize size(t.width * 6 / 4, t.height * 13 / 8);
    EXPECT_EQ(dialog->minimumSize(), size);
    EXPECT_EQ(dialog->maximumSize(), size);

    std::vector<int> ids;
    for (const ControlRow& c : t.controls) {
      SCOPED_TRACE(c.id);
      QWidget* w = FindControl(dialog.get(), c.id);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->objectName().toStdString(), std::to_string(c.id));
      EXPECT_TRUE(IsKind(w, c.kind)) << w->metaObject()->className();
      EXPECT_EQ(w->geometry(), QRect(c.x * 6 / 4, c.y * 13 / 8, c.w * 6 / 4, c.h * 13 / 8));
      if (c.text != nullptr) {
        EXPECT_EQ(Text(*dialog, c.id), c.text);
      }
      ids.push_back(c.id);
    }
    // No control with an id beyond the template's.
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
      const int id = GetControlId(w);
      if (id != -1) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
      }
    }
    const FocusWalk walk = WalkFocus(*dialog);
    EXPECT_EQ(walk.first, t.firstFocus);
    EXPECT_EQ(walk.order, t.tabOrder);
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

// The static texts of the templates that carry no id.
TEST_F(DialogsTest, TemplatesCarryTheirStaticTexts) {
  const struct {
    std::function<std::unique_ptr<QDialog>()> make;
    std::vector<std::string> texts;
    std::vector<std::string> groups;
  } cases[] = {
      {[] { return std::make_unique<CDlgFlightNum>(); },
       {"Enter the flight number/name or select the default."},
       {}},
      {[] { return std::make_unique<CDlgSystemTest>([](const std::string&) { return 1; }); },
       {"These options are for system testing and debugging only! They should not be changed "
        "under normal operating conditions.",
        "HOST comms-loop delay:", "ms"},
       {""}},
      {[] { return std::make_unique<CDlgLogComment>([](const std::string&) { return 1; }); },
       {"Text:"},
       {}},
      {[] { return std::make_unique<CAboutDlg>(nullptr, nullptr, NoProbe()); },
       {"KAV2W (TORVEL), Release 4", "Version 4.1.0.4 (Release)",
        "Type:", "Firmware ver:", "Target:", "Firmware:", "M6x event flags:", "KAV2W:", "CKAV2:",
        "COFF:", "CKPD:", "(C) 2007", "Host software of an airborne cloud-particle probe"},
       {"Probe", "COFF Build Configuration", "Build Dates"}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<QDialog> dialog = c.make();
    SCOPED_TRACE(dialog->windowTitle().toStdString());
    std::vector<std::string> texts, groups;
    for (QLabel* l : dialog->findChildren<QLabel*>()) {
      if (GetControlId(l) == -1 && !l->text().isEmpty()) texts.push_back(l->text().toStdString());
    }
    for (QGroupBox* g : dialog->findChildren<QGroupBox*>()) {
      groups.push_back(g->title().toStdString());
    }
    EXPECT_EQ(texts, c.texts);
    std::vector<std::string> expectedGroups = c.groups;
    std::sort(groups.begin(), groups.end());
    std::sort(expectedGroups.begin(), expectedGroups.end());
    EXPECT_EQ(groups, expectedGroups);
  }
}

// OK ends a dialog with IDOK and Cancel or Esc with IDCANCEL, also when it runs modally.
TEST_F(DialogsTest, EndCodesThroughTheModalRun) {
  const struct {
    const char* what;
    std::function<void(QDialog&)> act;
    int code;
  } cases[] = {
      {"OK", [](QDialog& d) { Click(d, IDOK); }, IDOK},
      {"Cancel", [](QDialog& d) { Click(d, IDCANCEL); }, IDCANCEL},
      {"Esc", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
      {"close", [](QDialog& d) { d.close(); }, IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CDlgLogComment dialog([](const std::string&) { return 1; });
    QTimer::singleShot(0, &dialog, [&] { c.act(dialog); });
    EXPECT_EQ(DoModal(dialog), c.code);
    EXPECT_EQ(dialog.result(), c.code);
  }
}

// ---- flight number ----------------------------------------------------------------------------

TEST_F(DialogsTest, FlightNumberProposesTheNameOrADefault) {
  BoxRecorder boxes;
  platform::SetClockForTesting([] { return Ticks(2007, 3, 5, 9, 7, 30); });
  {
    CDlgFlightNum dialog;
    QLineEdit* edit = Control<QLineEdit>(dialog, 1038);
    EXPECT_EQ(edit->text().toStdString(), "05Mar07#0907");
    EXPECT_EQ(g_RawData.m_csBaseName, "05Mar07#0907");
    EXPECT_EQ(edit->selectedText(), edit->text());
    // "Default" makes a fresh one from the time of the click.
    platform::SetClockForTesting([] { return Ticks(2008, 12, 31, 23, 59, 59); });
    edit->setText("typed");
    Click(dialog, 1039);
    EXPECT_EQ(edit->text().toStdString(), "31Dec08#2359");
    EXPECT_EQ(edit->selectedText(), edit->text());
    EXPECT_EQ(dialog.focusWidget(), edit);
  }
  // A flight name already chosen is proposed as it is.
  g_RawData.SetFlightName("F012");
  g_RawData.m_csBaseName = "F012";
  CDlgFlightNum dialog;
  EXPECT_EQ(Text(dialog, 1038), "F012");
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DialogsTest, FlightNumberOkRefusesOrTakesTheName) {
  const std::string data = platform::NativePath("C:\\KAV2T\\Data\\");
  kavtest::WriteFile(data + "F012-001.krd", "x");
  kavtest::WriteFile(data + "G7-003.KRD", "x");
  kavtest::WriteFile(data + "H1-001.txt", "x");
  const std::string other = platform::NativePath("C:\\Elsewhere\\");
  std::filesystem::create_directories(other);
  kavtest::WriteFile(other + "E5-001.krd", "x");

  constexpr const char* kEmpty = "You must enter a flight number!";
  constexpr const char* kUsed = "The Flight No. has already been used!\nSelect another name.";
  constexpr const char* kRefused =
      "The flight name must not contain \\ or / and can have at most 252 characters.";
  const struct {
    std::string name;
    const char* box;  // null: the name is taken
  } cases[] = {
      {"", kEmpty},
      {"F012", kUsed},
      {"G7", kUsed},  // the extension in any case
      {"F01", nullptr},
      {"F0*", nullptr},  // compared literally, no pattern
      {"f012", nullptr},
      {"H1", nullptr},  // no raw-data file
      {"E5", nullptr},  // its files lie in another folder
      {"A/B", kRefused},
      {"A\\B", kRefused},
      {std::string(253, 'n'), kRefused},
      {std::string(252, 'n'), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    ResetRecorder();
    g_RawData.m_csFlightName = "OLD";
    g_RawData.m_csBaseName = "OLD";
    BoxRecorder boxes;
    CDlgFlightNum dialog;
    dialog.show();
    QLineEdit* edit = Control<QLineEdit>(dialog, 1038);
    edit->setText(QString::fromStdString(c.name));
    edit->deselect();
    dialog.OnBnClickedOk();
    if (c.box != nullptr) {
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].text, c.box);
      EXPECT_EQ(boxes.boxes[0].caption, kAppName);
      EXPECT_EQ(boxes.boxes[0].type, MB_OK);
      EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
      EXPECT_EQ(dialog.result(), 0);
      EXPECT_EQ(edit->selectedText(), edit->text());
      EXPECT_EQ(g_RawData.m_csFlightName, "OLD");
      EXPECT_EQ(g_RawData.m_csBaseName, "OLD");
    } else {
      EXPECT_TRUE(boxes.boxes.empty());
      EXPECT_FALSE(dialog.isVisible());
      EXPECT_EQ(dialog.result(), IDOK);
      EXPECT_EQ(g_RawData.m_csFlightName, c.name);
      EXPECT_EQ(g_RawData.m_csBaseName, c.name);
    }
  }
}

TEST_F(DialogsTest, FlightNumberCancelChangesNothing) {
  g_RawData.m_csFlightName = "OLD";
  g_RawData.m_csBaseName = "OLDBASE";
  CDlgFlightNum dialog;
  QTimer::singleShot(0, &dialog, [&] {
    Control<QLineEdit>(dialog, 1038)->setText("NEW");
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(DoModal(dialog), IDCANCEL);
  EXPECT_EQ(g_RawData.m_csFlightName, "OLD");
  EXPECT_EQ(g_RawData.m_csBaseName, "OLDBASE");
}

// Typed into the dialog and confirmed with Enter: the default button.
TEST_F(DialogsTest, FlightNumberTypedAndEntered) {
  CDlgFlightNum dialog;
  QTimer::singleShot(0, &dialog, [&] {
    QLineEdit* edit = Control<QLineEdit>(dialog, 1038);
    QTest::keyClicks(edit, "FL 22");  // replaces the selected proposal
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_EQ(DoModal(dialog), IDOK);
  EXPECT_EQ(g_RawData.m_csFlightName, "FL 22");
  EXPECT_EQ(g_RawData.m_csBaseName, "FL 22");
}

// ---- detector gain ------------------------------------------------------------------------------

TEST_F(DialogsTest, GainEditTextsSetTheSpin) {
  g_Settings.PMTGain = 150;
  const struct {
    const char* text;
    int gain;
  } cases[] = {
      {"300", 255},        {"255", 255}, {"256", 255},      {"0", 0},    {"-5", 0}, {"-300", 0},
      {"abc", 0},          {"", 0},      {"77xyz", 77},     {" 42", 42}, {"+9", 9}, {"12 34", 12},
      {"007", 7},          {"1e3", 1},   {"000000030", 30},  // nine characters are read ...
      {"0000000300", 30},                                    // ... and no more
      {"9999999999", 255},
  };
  BoxRecorder boxes;
  CDlgDetectorGain dialog;
  auto* spin = Control<QSpinBox>(dialog, 1133);
  QLineEdit* edit = Control<QLineEdit>(dialog, 1082);
  EXPECT_EQ(spin->value(), 150);
  EXPECT_EQ(spin->minimum(), 0);
  EXPECT_EQ(spin->maximum(), 255);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    edit->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(spin->value(), c.gain);
    EXPECT_EQ(edit->text().toStdString(), std::to_string(c.gain));
    EXPECT_EQ(CDlgDetectorGain::GainOfText(c.text), c.gain);
  }
  EXPECT_EQ(g_Settings.PMTGain, 150) << "nothing changes before OK";
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DialogsTest, GainTypedAndSteppedByKeys) {
  g_Settings.PMTGain = 150;
  CDlgDetectorGain dialog;
  auto* spin = Control<QSpinBox>(dialog, 1133);
  QLineEdit* edit = Control<QLineEdit>(dialog, 1082);
  edit->selectAll();
  QTest::keyClicks(edit, "300");
  EXPECT_EQ(edit->text().toStdString(), "255");
  EXPECT_EQ(spin->value(), 255);
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(spin->value(), 255) << "the range ends at 255";
  QTest::keyClick(edit, Qt::Key_Down);
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(spin->value(), 253);
  EXPECT_EQ(edit->text().toStdString(), "253");
  // The arrows themselves, clicked: the buddy follows, the focus stays in the edit.
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 5000));
  edit->setFocus();
  QStyleOptionSpinBox option;
  option.initFrom(spin);
  option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  option.frame = false;
  const QRect down =
      spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, spin);
  ASSERT_TRUE(down.isValid());
  QTest::mouseClick(spin, Qt::LeftButton, {}, down.center());
  EXPECT_EQ(spin->value(), 252);
  EXPECT_EQ(edit->text().toStdString(), "252");
  EXPECT_EQ(QApplication::focusWidget(), edit);
  edit->selectAll();
  QTest::keyClicks(edit, "12");
  EXPECT_EQ(edit->text().toStdString(), "12");
  EXPECT_EQ(spin->value(), 12);
}

TEST_F(DialogsTest, GainOkSendsAndRecordsAChange) {
  LoadDefaultSettings();
  ASSERT_EQ(g_Settings.PMTGain, 150);
  ASSERT_EQ(g_Engine.m_InitBlock.PMTGain, 150);
  StartEngine("Rate = 200\n");
  StartFlight("GAIN1");
  BoxRecorder boxes;
  {
    CDlgDetectorGain dialog;
    dialog.show();
    Control<QLineEdit>(dialog, 1082)->setText("77");
    dialog.OnBnClickedOk();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_FALSE(dialog.isVisible());
  }
  EXPECT_EQ(g_Settings.PMTGain, 77);
  EXPECT_EQ(g_Settings.DefaultPMTGain, 150);
  EXPECT_EQ(g_Engine.m_InitBlock.PMTGain, 77);
  EXPECT_TRUE(kavtest::WaitFor([] { return CommandTaken(10, 77); }, 10000ms));

  // Restore Default, then OK: the default differs from the gain now, so it is sent.
  {
    CDlgDetectorGain dialog;
    EXPECT_EQ(Text(dialog, 1082), "77");
    Click(dialog, 1120);
    EXPECT_EQ(Text(dialog, 1082), "150");
    EXPECT_EQ(g_Settings.PMTGain, 77) << "not before OK";
    dialog.OnBnClickedOk();
  }
  EXPECT_EQ(g_Settings.PMTGain, 150);
  EXPECT_EQ(g_Engine.m_InitBlock.PMTGain, 150);
  EXPECT_TRUE(kavtest::WaitFor([] { return CommandTaken(10, 150); }, 10000ms));

  // OK with the gain unchanged sends and records nothing.
  {
    CDlgDetectorGain dialog;
    dialog.OnBnClickedOk();
    EXPECT_EQ(dialog.result(), IDOK);
  }
  const krdtest::Parsed file = EndFlight("GAIN1");
  ASSERT_EQ(file.error, "");
  EXPECT_EQ(GainEvents(file), (std::vector<std::vector<uint32_t>>{{77}, {150}}));
  EXPECT_EQ(CommandsTaken(10), 2);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DialogsTest, GainNotSentChangesNothing) {
  constexpr const char* kNotSent =
      "The gain command could not be sent to the probe.\nThe detector gain is unchanged.";
  LoadDefaultSettings();

  // The queue full: a loop that takes no command, 100 commands waiting.
  {
    g_Engine.m_bCommsRunning.Set(1);
    for (int i = 0; i < kCommandQueueLength; ++i) ASSERT_EQ(g_Engine.SendCommand(8, 0), 1);
    BoxRecorder boxes;
    CDlgDetectorGain dialog;
    dialog.show();
    Control<QLineEdit>(dialog, 1082)->setText("90");
    dialog.OnBnClickedOk();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNotSent});
    EXPECT_EQ(boxes.boxes[0].type, MB_OK);
    EXPECT_EQ(dialog.result(), IDOK) << "the dialog ends";
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(g_Settings.PMTGain, 150);
    EXPECT_EQ(g_Engine.m_InitBlock.PMTGain, 150);
    g_Engine.m_bCommsRunning.Set(0);
    g_Engine.ResetData();
  }

  // The queue's lock missed, while a flight is recording: no gain event either.
  StartEngine("Rate = 200\n");
  StartFlight("GAIN2");
  {
    BoxRecorder boxes;
    CDlgDetectorGain dialog;
    Control<QLineEdit>(dialog, 1082)->setText("91");
    {
      enginetest::LockHolder hold(CommandLockOf::Of(g_Engine));
      dialog.OnBnClickedOk();
    }
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNotSent});
    EXPECT_EQ(g_Settings.PMTGain, 150);
    EXPECT_EQ(g_Engine.m_InitBlock.PMTGain, 150);
  }
  const krdtest::Parsed file = EndFlight("GAIN2");
  ASSERT_EQ(file.error, "");
  EXPECT_TRUE(GainEvents(file).empty());
  EXPECT_EQ(CommandsTaken(10), 0);
}

TEST_F(DialogsTest, GainMakeDefaultThenCancel) {
  const std::string path = LoadDefaultSettings();
  const std::string before = kavtest::ReadFile(path);
  const std::string oldLine = "\r\nPMTGain=150          ; range: 0 -255\r\n";
  ASSERT_NE(before.find(oldLine), std::string::npos);
  std::string expected = before;
  expected.replace(before.find(oldLine), oldLine.size(),
                   "\r\nPMTGain=77          ; range: 0 -255\r\n");

  CDlgDetectorGain dialog;
  QTimer::singleShot(0, &dialog, [&] {
    Control<QLineEdit>(dialog, 1082)->setText("77");
    Click(dialog, 1121);
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(DoModal(dialog), IDCANCEL);
  EXPECT_EQ(kavtest::ReadFile(path), expected);
  EXPECT_EQ(g_Settings.DefaultPMTGain, 77);
  EXPECT_EQ(g_Settings.PMTGain, 150);
  EXPECT_EQ(g_Engine.m_InitBlock.PMTGain, 150);

  // The new default is what Restore Default shows next time.
  CDlgDetectorGain again;
  EXPECT_EQ(Text(again, 1082), "150");
  Click(again, 1120);
  EXPECT_EQ(Text(again, 1082), "77");
}

// ---- system test --------------------------------------------------------------------------------

TEST_F(DialogsTest, SystemTestDelayTexts) {
  CDlgSystemTest::SetDelayActiveForTesting(false);
  const struct {
    const char* text;
    uint32_t delay;
    std::vector<std::string> logged;
  } steps[] = {
      {"0", 0, {}},  // no delay was active: nothing to cancel
      {"250", 250, {"SYSTEM TEST: Implementing 250ms comms-loop delay"}},
      {"abc", 0, {"SYSTEM TEST: Cancelling comms-loop delay"}},
      {"-1", 4294967295u, {"SYSTEM TEST: Implementing 4294967295ms comms-loop delay"}},
      {"4294967295", 4294967295u, {"SYSTEM TEST: Implementing 4294967295ms comms-loop delay"}},
      {"4294967296", 4294967295u, {"SYSTEM TEST: Implementing 4294967295ms comms-loop delay"}},
      {"99999999999999999999999",
       4294967295u,
       {"SYSTEM TEST: Implementing 4294967295ms comms-loop delay"}},
      {"-2", 4294967294u, {"SYSTEM TEST: Implementing 4294967294ms comms-loop delay"}},
      {" 12ms", 12, {"SYSTEM TEST: Implementing 12ms comms-loop delay"}},
      {"", 0, {"SYSTEM TEST: Cancelling comms-loop delay"}},
      {"-0", 0, {}},
  };
  std::string shown = "0";
  for (const auto& s : steps) {
    SCOPED_TRACE(s.text);
    std::vector<std::string> logged;
    CDlgSystemTest dialog([&](const std::string& line) {
      logged.push_back(line);
      return 1;
    });
    // The delay in force is shown, and may be changed only while comms is stopped.
    EXPECT_EQ(Text(dialog, 1074), shown);
    EXPECT_TRUE(Control<QLineEdit>(dialog, 1074)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1076)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1080)->isEnabled());
    Control<QLineEdit>(dialog, 1074)->setText(QString::fromLatin1(s.text));
    dialog.OnBnClickedOk();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(logged, s.logged);
    EXPECT_EQ(static_cast<uint32_t>(g_Engine.m_nLoopDelay.Get()), s.delay);
    EXPECT_EQ(CDlgSystemTest::DelayOfText(s.text), s.delay);
    EXPECT_EQ(CDlgSystemTest::IsDelayActive(), s.delay != 0);
    shown = std::to_string(s.delay);
  }
}

TEST_F(DialogsTest, SystemTestWhileRunning) {
  CDlgSystemTest::SetDelayActiveForTesting(false);
  StartEngine("Rate = 200\n");
  std::vector<std::string> logged;
  auto log = [&](const std::string& line) {
    logged.push_back(line);
    return 1;
  };
  {
    CDlgSystemTest dialog(log);
    EXPECT_FALSE(Control<QLineEdit>(dialog, 1074)->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1076)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1076)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1080)->isChecked());
    const FocusWalk walk = WalkFocus(dialog);
    EXPECT_EQ(walk.first, "1076");
    EXPECT_EQ(walk.order, (std::vector<std::string>{"1076", "1080", "1", "2"}));
    Control<QCheckBox>(dialog, 1080)->setChecked(true);
    dialog.OnBnClickedOk();
  }
  EXPECT_EQ(logged, std::vector<std::string>{
                        "SYSTEM TEST: Disabling raw-data transfer to HOST (MH_SENDRAW command)"});
  EXPECT_EQ(g_Engine.GetOption(OPTION_SENDRAW), 1);
  EXPECT_TRUE(kavtest::WaitFor([] { return CommandTaken(4, 0); }, 10000ms));

  // Ticked still: nothing sent again. Then cleared: transfer on again.
  logged.clear();
  {
    CDlgSystemTest dialog(log);
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1080)->isChecked());
    dialog.OnBnClickedOk();
  }
  EXPECT_TRUE(logged.empty());
  {
    CDlgSystemTest dialog(log);
    Control<QCheckBox>(dialog, 1080)->setChecked(false);
    dialog.OnBnClickedOk();
  }
  EXPECT_EQ(logged, std::vector<std::string>{
                        "SYSTEM TEST: Raw-data transfer re-enabled (MH_SENDRAW command)"});
  EXPECT_EQ(g_Engine.GetOption(OPTION_SENDRAW), 0);
  EXPECT_TRUE(kavtest::WaitFor([] { return CommandTaken(4, 1); }, 10000ms));

  // The freeze, last: the DSP program's loop stops.
  logged.clear();
  {
    CDlgSystemTest dialog(log);
    Control<QCheckBox>(dialog, 1076)->setChecked(true);
    dialog.OnBnClickedOk();
  }
  EXPECT_EQ(logged,
            std::vector<std::string>{
                "SYSTEM TEST: Forcing M6x comms loop to freeze (MH_TEST_FREEZE_COMMS command)"});
  EXPECT_TRUE(kavtest::WaitFor([] { return CommandTaken(201, 0); }, 10000ms));
}

// ---- log comment --------------------------------------------------------------------------------

TEST_F(DialogsTest, LogCommentWritesTheLogFileOnly) {
  const std::string path = kavtest::FreshDir("log") + "KAV2TWR4.log";
  CLogFile logFile;
  ASSERT_EQ(logFile.OpenSession(path.c_str(), FALSE, FALSE), 1);
  const std::string header = kavtest::ReadFile(path);
  int calls = 0;
  auto write = [&](const std::string& text) {
    ++calls;
    return logFile.AddEntry(text);
  };
  {
    CDlgLogComment dialog(write);
    EXPECT_EQ(Text(dialog, 1078), "");
    dialog.OnBnClickedOk();  // empty: nothing written
    EXPECT_EQ(dialog.result(), IDOK);
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(kavtest::ReadFile(path), header);
  {
    CDlgLogComment dialog(write);
    QTest::keyClicks(Control<QLineEdit>(dialog, 1078), "Entering cloud; 3000 m");
    dialog.OnBnClickedOk();
  }
  EXPECT_EQ(calls, 1);
  const std::string after = kavtest::ReadFile(path);
  ASSERT_GT(after.size(), header.size());
  const std::string entry = after.substr(header.size());
  // A line end, the UTC time, a tab and the text.
  EXPECT_EQ(entry.substr(0, 2), "\r\n");
  const std::string tail = "\tCOMMENT: Entering cloud; 3000 m";
  ASSERT_GE(entry.size(), tail.size());
  EXPECT_EQ(entry.substr(entry.size() - tail.size()), tail);
}

TEST_F(DialogsTest, LogCommentFailureIsShown) {
  BoxRecorder boxes;
  CGenException error("CLogFile");
  error.Set("Could not write the log", 7, FALSE, "LogFile.cpp", 12, nullptr);
  const std::string report = error.GetReport();
  CDlgLogComment dialog([&](const std::string&) -> int { throw error; });
  Control<QLineEdit>(dialog, 1078)->setText("x");
  dialog.OnBnClickedOk();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{report});
  EXPECT_NE(report.find("Could not write the log"), std::string::npos);
  EXPECT_EQ(dialog.result(), IDOK);
}

// ---- About --------------------------------------------------------------------------------------

struct Stamped : CGenBase {
  explicit Stamped(const char* date) { SetBuildInfo(date, "..\\..\\src\\X", "Release"); }
};

TEST_F(DialogsTest, AboutWhileStopped) {
  BoxRecorder boxes;
  const Stamped frame("Tue Jan  2 10:00:00 2007");
  const Stamped flight("Wed Jan  3 11:30:00 2007");
  std::string engineStamp, source;
  g_Engine.GetBuildInfo(engineStamp, source);
  ASSERT_FALSE(engineStamp.empty());

  const struct {
    LONG type, firmware;
    const char* typeText;
    const char* firmwareText;
  } probes[] = {
      {-1, -1, "Unknown", "Unknown"}, {0, 2, "KAV2", "2"},       {1, 0, "KAV2T", "0"},
      {2, 4095, "Unknown", "4095"},   {4095, 1, "Unknown", "1"},
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(p.type);
    PROBESTATUS probe = NoProbe();
    probe.InstrumentType = p.type;
    probe.Firmware = p.firmware;
    CAboutDlg dialog(&frame, &flight, probe);
    EXPECT_EQ(Text(dialog, 1131), p.typeText);
    EXPECT_EQ(Text(dialog, 1069), p.firmwareText);
    EXPECT_EQ(Text(dialog, 1066), "Tue Jan  2 10:00:00 2007 [Release]");
    EXPECT_EQ(Text(dialog, 1130), "Wed Jan  3 11:30:00 2007 [Release]");
    EXPECT_EQ(Text(dialog, 1070), engineStamp);
    for (int id : {1067, 1068, 1072, 1071}) EXPECT_EQ(Text(dialog, id), "Unknown") << id;
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DialogsTest, AboutWhileRunningAsksTheDspProgram) {
  const struct {
    const char* scenario;
    const char* target;
    const char* firmware;
    const char* flags;
  } cases[] = {
      {"", "M62", "3", "Enabled"},
      {"Target = 7\nProgramFirmware = 12\nEventFlags = 0\nBuildDate = Dec 24 2006 23:05:09\n",
       "M 7", "12", "Disabled"},
  };
  BoxRecorder boxes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    StartEngine(std::string("Rate = 100\n") + c.scenario);
    // A status transfer has been taken in whole once the next one has begun.
    ASSERT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().statusTransfers >= 2; }, 15000ms));
    PROBESTATUS probe{};
    g_Engine.GetProbeStatus(&probe);
    CAboutDlg dialog(nullptr, nullptr, probe);
    EXPECT_EQ(Text(dialog, 1131), "KAV2T");
    EXPECT_EQ(Text(dialog, 1069), "0");
    EXPECT_EQ(Text(dialog, 1067), c.target);
    EXPECT_EQ(Text(dialog, 1072), c.firmware);
    EXPECT_EQ(Text(dialog, 1071), c.flags);
    EXPECT_EQ(Text(dialog, 1068),
              std::string(c.scenario).empty() ? "Mar 05 2007 09:30:00" : "Dec 24 2006 23:05:09");
    EXPECT_EQ(Text(dialog, 1066), "Unknown");
    EXPECT_EQ(Text(dialog, 1130), "Unknown");
    g_Engine.Stop();
  }
  EXPECT_TRUE(boxes.boxes.empty());

  // Stopped again: the engine still holds the last record, but nothing is asked afresh.
  CAboutDlg dialog(nullptr, nullptr, NoProbe());
  for (int id : {1067, 1068, 1072, 1071}) EXPECT_EQ(Text(dialog, id), "Unknown") << id;
}

// A DSP program that stopped answering: the board's time-out is reported, not thrown out of
// the dialog, and the configuration stays unknown.
TEST_F(DialogsTest, AboutWithTheDspProgramFrozen) {
  m62sim::SetWaitLimit(1000ms);
  std::vector<std::string> reports;
  CGenException::SetErrorBoxHook([&](const std::string& text) {
    reports.push_back(text);
    return IDOK;
  });
  StartEngine("Rate = 100\nEvent = 300 freeze\n");
  ASSERT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().frozen; }, 10000ms));
  ASSERT_EQ(g_Engine.m_bCommsRunning.Get(), 1) << "the loop has not given up yet";
  std::unique_ptr<CAboutDlg> dialog;
  EXPECT_NO_THROW(dialog = std::make_unique<CAboutDlg>(nullptr, nullptr, NoProbe()));
  CGenException::SetErrorBoxHook(nullptr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(reports.size(), 1u);
  for (int id : {1067, 1068, 1072, 1071}) EXPECT_EQ(Text(*dialog, id), "Unknown") << id;
}

}  // namespace

namespace {

// Each dialog drawn at its template's size, saved for a person to look at; the up-down control
// of the gain shows its arrows beside the edit.
TEST(DialogPictures, DrawnAtTheTemplateSize) {
  g_Settings.PMTGain = 150;
  const struct {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    QSize size;
  } cases[] = {
      {"dialog-130", [] { return std::make_unique<CDlgFlightNum>(); }, {309, 107}},
      {"dialog-146", [] { return std::make_unique<CDlgDetectorGain>(); }, {282, 136}},
      {"dialog-139",
       [] { return std::make_unique<CDlgSystemTest>([](const std::string&) { return 1; }); },
       {471, 300}},
      {"dialog-140",
       [] { return std::make_unique<CDlgLogComment>([](const std::string&) { return 1; }); },
       {597, 94}},
      {"dialog-147",
       [] { return std::make_unique<CAboutDlg>(nullptr, nullptr, NoProbe()); },
       {424, 373}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QDialog> dialog = c.make();
    dialog->show();
    QApplication::processEvents();
    const QImage image = dialog->grab().toImage();
    guitest::SavePicture(image, c.name);
    EXPECT_EQ(image.size(), c.size);
    if (std::string(c.name) == "dialog-146") {
      // The spin at (94, 27), 18 x 22 pixels: its arrows are ink on the dialog's background.
      const uint32_t background = guitest::Rgb(image, 5, 5);
      EXPECT_GT(guitest::InkCount(image, 96, 29, 14, 18, background), 6);
    }
  }
}

}  // namespace
