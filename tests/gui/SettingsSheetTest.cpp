// The "General Settings" sheet: its frame and the five pages' controls at their places, the
// Data page's texts as they reach the settings file, the recorder and the engine (and the
// events of an open raw-data file), the directory's branches, the chart pages against the
// view's records, the Start page, and which pages OK and Cancel apply.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GuiTestSupport.h"
#include "acquisition/KAV2W.h"
#include "acquisition/KrdTestParser.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"
#include "board/SimTestSupport.h"
#include "common/TestSupport.h"
#include "gui/app/Boxes.h"
#include "gui/dialogs/PrSheetGeneral.h"
#include "platform/Paths.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The view's three records as it starts: detector, count history, concentration history.
constexpr CHARTSETTINGS kDetectorDefault{1, 0, 0, 0.0, 2500.0};
constexpr CHARTSETTINGS kCountDefault{1, 1, 0, 0.1, 10000.0};
constexpr CHARTSETTINGS kConcDefault{1, 1, 0, 0.01, 1000.0};

bool Same(const CHARTSETTINGS& a, const CHARTSETTINGS& b) {
  return a.bShow == b.bShow && a.bLog == b.bLog && a.bAutoScale == b.bAutoScale &&
         a.dMin == b.dMin && a.dMax == b.dMax;
}

std::string Describe(const CHARTSETTINGS& s) {
  return "{" + std::to_string(s.bShow) + "," + std::to_string(s.bLog) + "," +
         std::to_string(s.bAutoScale) + "," + std::to_string(s.dMin) + "," +
         std::to_string(s.dMax) + "}";
}

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    driveD_ = kavtest::FreshDir("d" + std::to_string(n));
    setenv("KAV2_DRIVE_D", driveD_.c_str(), 1);
    driveE_ = kavtest::FreshDir("e" + std::to_string(n++));
    setenv("KAV2_DRIVE_E", driveE_.c_str(), 1);
    SetBoxAnswererForTesting([this](const BoxRequest& box) {
      boxes_.push_back(box);
      return IDOK;
    });
    Reset();
  }
  // A fresh default settings file, loaded as at a start; the view's records as it starts.
  void Reset() {
    appDir_ = kavtest::AppDir();
    ASSERT_EQ(WriteDefaultSettings(appDir_.c_str(), TRUE), 0);
    ASSERT_EQ(LoadSettings(SETTINGS_VERSION, appDir_.c_str()), 1);
    g_Engine.m_Altitude.Set(0.0f);
    iniPath_ = appDir_ + "KAV2T.INI";
    before_ = kavtest::ReadFile(iniPath_);
    ASSERT_FALSE(before_.empty());
    records_[0] = kCountDefault;
    records_[1] = kConcDefault;
    records_[2] = kDetectorDefault;
    recordWrites_ = 0;
    boxes_.clear();
  }
  void TearDown() override { SetBoxAnswererForTesting(nullptr); }

  // The view's exchange, as the view does it.
  ChartSettingsExchange Exchange() {
    return [this](CHARTSETTINGS* out, int which, const CHARTSETTINGS* in) {
      if (which < 1 || which > 3) return;
      *out = records_[which - 1];
      if (in != nullptr) {
        records_[which - 1] = *in;
        ++recordWrites_;
      }
    };
  }

  std::unique_ptr<CPrSheetGeneral> Open(int page = 0) {
    auto sheet = std::make_unique<CPrSheetGeneral>("General Settings", nullptr, Exchange(), page);
    sheet->show();
    return sheet;
  }

  // A control of the page shown (the chart pages share ids), else of the sheet.
  template <typename T = QWidget>
  static T* Find(QWidget& where, int id) {
    const QString name = QString::number(id);
    if (auto* sheet = dynamic_cast<CPrSheetGeneral*>(&where)) {
      if (T* onPage = sheet->Tabs()->currentWidget()->findChild<T*>(name)) return onPage;
    }
    return where.findChild<T*>(name);
  }
  static void Type(QWidget& sheet, int id, const std::string& text) {
    auto* edit = Find<QLineEdit>(sheet, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(QString::fromStdString(text));
  }
  static void Click(QWidget& sheet, int id) {
    auto* button = Find<QAbstractButton>(sheet, id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
  }
  static bool Checked(QWidget& sheet, int id) {
    auto* button = Find<QAbstractButton>(sheet, id);
    return button != nullptr && button->isChecked();
  }
  static bool Enabled(QWidget& sheet, int id) {
    QWidget* control = Find(sheet, id);
    return control != nullptr && control->isEnabled();
  }

  std::string Ini() const { return kavtest::ReadFile(iniPath_); }
  // The default file with whole lines replaced: each pair is the start of the old line
  // ("Key=") and the new line.
  std::string Expected(const std::vector<std::pair<std::string, std::string>>& lines) const {
    std::string text = before_;
    for (const auto& [key, line] : lines) {
      const size_t at = text.find("\r\n" + key);
      if (at == std::string::npos) {
        ADD_FAILURE() << "no line " << key;
        continue;
      }
      const size_t end = text.find("\r\n", at + 2);
      text.replace(at + 2, (end == std::string::npos ? text.size() : end) - at - 2, line);
    }
    return text;
  }
  std::string DataFolder() const {
    std::string folder;
    g_RawData.GetDataFolder(folder);
    return folder;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const BoxRequest& b : boxes_) texts.push_back(b.text);
    return texts;
  }

  std::string appDir_, iniPath_, before_, driveD_, driveE_;
  CHARTSETTINGS records_[3];
  int recordWrites_ = 0;
  std::vector<BoxRequest> boxes_;
};

// ---- the frame and the pages' templates -------------------------------------------------------

TEST_F(SheetTest, FrameHasFiveTabsInOrderAndTheSheetsButtons) {
  auto sheet = Open();
  EXPECT_EQ(sheet->windowTitle(), "General Settings");
  EXPECT_EQ(sheet->property("kavWindow").toString(), "sheet");
  QTabWidget* tabs = sheet->Tabs();
  ASSERT_EQ(tabs->count(), 5);
  const char* titles[5] = {"Data", "Count History", "Concentration History", "Detector", "Start"};
  const char* forms[5] = {"107", "131", "132", "133", "134"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(tabs->tabText(i), titles[i]) << i;
    EXPECT_EQ(tabs->widget(i)->property("kavForm").toString(), forms[i]) << i;
    // 290 x 160 units.
    EXPECT_EQ(tabs->widget(i)->size(), QSize(435, 260)) << i;
  }
  EXPECT_EQ(tabs->currentIndex(), 0);
  // Every tab in one row over the page.
  EXPECT_LE(tabs->tabBar()->sizeHint().width(), 435);
  for (int i = 0; i < 5; ++i) {
    sheet->Tabs()->setCurrentIndex(i);
    guitest::SavePicture(sheet->grab().toImage(), std::string("sheet_page") + forms[i]);
  }
  sheet->Tabs()->setCurrentIndex(0);

  struct Button {
    int id;
    const char* text;
    bool enabled;
  } buttons[] = {{1, "OK", true}, {2, "Cancel", true}, {12321, "&Apply", false}};
  int left = -1;
  for (const Button& b : buttons) {
    auto* button = Find<QPushButton>(*sheet, b.id);
    ASSERT_NE(button, nullptr) << b.id;
    EXPECT_EQ(button->text(), b.text);
    EXPECT_EQ(button->isEnabled(), b.enabled) << b.id;
    EXPECT_EQ(button->property("kavForm").toString(), "sheet");
    // 50 x 14 units, 4 units apart, 7 units below the tabs.
    EXPECT_EQ(button->size(), QSize(75, 22));
    EXPECT_EQ(button->y(), tabs->geometry().bottom() + 1 + 11);
    if (left >= 0) {
      EXPECT_EQ(button->x(), left + 75 + 6);
    }
    left = button->x();
  }
  EXPECT_EQ(left + 75, tabs->geometry().right() + 1);
  EXPECT_EQ(tabs->pos(), QPoint(10, 11));
  EXPECT_TRUE(Find<QPushButton>(*sheet, 1)->isDefault());
  // Apply stays disabled whatever is changed.
  Type(*sheet, 1046, "12");
  sheet->Tabs()->setCurrentIndex(1);
  Click(*sheet, 1048);
  EXPECT_FALSE(Find<QPushButton>(*sheet, 12321)->isEnabled());
}

TEST_F(SheetTest, EveryControlWithAnIdAtItsPlace) {
  struct Control {
    int page;
    int id;
    const char* kind;
    const char* text;
    QRect place;  // pixels of the dialog units x * 6 / 4, y * 13 / 8
  } controls[] = {
      {0, 1045, "edit", "", {51, 32, 333, 22}},               // 34, 20, 222, 14
      {0, 1046, "edit", "", {72, 123, 54, 22}},               // 48, 76, 36, 14
      {0, 1047, "edit", "", {243, 123, 54, 22}},              // 162, 76, 36, 14
      {0, 1064, "edit", "", {72, 186, 54, 22}},               // 48, 115, 36, 14
      {0, 1082, "edit", "", {243, 186, 54, 22}},              // 162, 115, 36, 14
      {1, 1048, "check", "Auto-scale", {24, 35, 90, 16}},     // 16, 22, 60, 10
      {1, 1049, "radio", "Linear", {39, 91, 75, 16}},         // 26, 56, 50, 10
      {1, 1050, "radio", "Log", {39, 117, 75, 16}},           // 26, 72, 50, 10
      {1, 1051, "radio", "0 - 10,000", {165, 104, 105, 16}},  // 110, 64, 70, 10
      {1, 1052, "radio", "0 - 1,000", {165, 130, 105, 16}},   // 110, 80, 70, 10
      {1, 1054, "radio", "0 - 100", {165, 156, 105, 16}},     // 110, 96, 70, 10
      {2, 1048, "check", "Auto-scale", {24, 35, 90, 16}},
      {2, 1049, "radio", "Linear", {39, 91, 75, 16}},
      {2, 1050, "radio", "Log", {39, 117, 75, 16}},
      {2, 1052, "radio", "0 - 1,000", {165, 104, 105, 16}},
      {2, 1055, "radio", "0 - 500", {165, 130, 105, 16}},
      {2, 1054, "radio", "0 - 100", {165, 156, 105, 16}},
      {3, 1056, "radio", "Auto-scale", {30, 39, 90, 16}},                       // 20, 24, 60, 10
      {3, 1057, "radio", "Full-scale", {30, 65, 90, 16}},                       // 20, 40, 60, 10
      {4, 1058, "radio", "On", {105, 84, 45, 16}},                              // 70, 52, 30, 10
      {4, 1059, "radio", "Off", {156, 84, 45, 16}},                             // 104, 52, 30, 10
      {4, 1060, "radio", "On", {105, 112, 45, 16}},                             // 70, 69, 30, 10
      {4, 1061, "radio", "Off", {156, 112, 45, 16}},                            // 104, 69, 30, 10
      {4, 1062, "radio", "Count", {24, 172, 75, 16}},                           // 16, 106, 50, 10
      {4, 1063, "radio", "Concentration", {120, 172, 105, 16}},                 // 80, 106, 70, 10
      {4, 1119, "check", "Start in data-processing mode", {10, 214, 225, 16}},  // 7, 132, 150, 10
  };
  auto sheet = Open();
  int perPage[5] = {};
  for (const Control& c : controls) {
    QWidget* page = sheet->Tabs()->widget(c.page);
    QWidget* control = page->findChild<QWidget*>(QString::number(c.id));
    ASSERT_NE(control, nullptr) << c.page << " " << c.id;
    ++perPage[c.page];
    EXPECT_EQ(control->parentWidget(), page) << c.id;
    EXPECT_EQ(control->geometry(), c.place) << c.page << " " << c.id;
    const std::string kind = c.kind;
    if (kind == "edit") {
      EXPECT_NE(qobject_cast<QLineEdit*>(control), nullptr) << c.id;
    } else if (kind == "check") {
      ASSERT_NE(qobject_cast<QCheckBox*>(control), nullptr) << c.id;
      EXPECT_EQ(qobject_cast<QCheckBox*>(control)->text(), c.text);
    } else {
      ASSERT_NE(qobject_cast<QRadioButton*>(control), nullptr) << c.id;
      EXPECT_EQ(qobject_cast<QRadioButton*>(control)->text(), c.text);
    }
  }
  // No control with an id beyond the table, and the labels and groups carry no id.
  for (int i = 0; i < 5; ++i) {
    int named = 0;
    for (QWidget* w : sheet->Tabs()->widget(i)->findChildren<QWidget*>()) {
      if (!w->objectName().isEmpty() && w->objectName().toInt() > 0) ++named;
    }
    EXPECT_EQ(named, perPage[i]) << i;
  }

  // The pages' texts.
  auto labels = [&](int page) {
    std::vector<std::string> out;
    for (QLabel* l : sheet->Tabs()->widget(page)->findChildren<QLabel*>()) {
      out.push_back(l->text().toStdString());
    }
    return out;
  };
  auto groups = [&](int page) {
    std::vector<std::string> out;
    for (QGroupBox* g : sheet->Tabs()->widget(page)->findChildren<QGroupBox*>()) {
      out.push_back(g->title().toStdString());
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<std::string> dataLabels = labels(0);
  std::sort(dataLabels.begin(), dataLabels.end());
  EXPECT_EQ(dataLabels, (std::vector<std::string>{
                            "Airspeed:", "Altitude:",
                            "If a directory is specified which does not exist, it will be created.",
                            "Interval:", "MB", "Max. size:", "m", "m/s", "min.", "path:"}));
  EXPECT_EQ(groups(0),
            (std::vector<std::string>{"New file creation", "Processing", "Raw-data directory"}));
  EXPECT_EQ(groups(1), (std::vector<std::string>{"Manual scaling", "Range", "Y-axis"}));
  EXPECT_EQ(groups(3), (std::vector<std::string>{"Y-axis"}));
  EXPECT_EQ(groups(4), (std::vector<std::string>{"Data Acquisition", "History plot"}));
  std::vector<std::string> startLabels = labels(4);
  std::sort(startLabels.begin(), startLabels.end());
  EXPECT_EQ(startLabels,
            (std::vector<std::string>{"Data logging:", "KAV2 comms:",
                                      "Start-up Options.\nOptions set here will come into effect "
                                      "the next time the program is \nrun."}));
}

TEST_F(SheetTest, DataPageHasTheFocusAndTabsThroughItsEditsThenTheButtons) {
  auto sheet = Open();
  sheet->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get(), 5000));
  QWidget* tabBar = sheet->Tabs()->tabBar();
  const std::vector<QWidget*> order = {
      Find(*sheet, 1045), Find(*sheet, 1046), Find(*sheet, 1047), Find(*sheet, 1064),
      Find(*sheet, 1082), Find(*sheet, 1),    Find(*sheet, 2),    tabBar,
      Find(*sheet, 1045)};
  ASSERT_EQ(QApplication::focusWidget(), order[0]);
  for (size_t i = 1; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), order[i])
        << i << " "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                        : QString("none"))
               .toStdString();
  }
}

// ---- the Data page ----------------------------------------------------------------------------

TEST_F(SheetTest, DataPageShowsTheRecorderAndTheEngine) {
  g_RawData.NewFileInterval(7);
  g_RawData.MaxFileSize(33);
  g_Engine.m_AircraftSpeed.Set(101.5f);  // "%.0f" rounds half to even: 102
  g_Engine.m_Altitude.Set(-12.4f);
  auto sheet = Open();
  EXPECT_EQ(Find<QLineEdit>(*sheet, 1045)->text(), "C:\\KAV2T\\Data\\");
  EXPECT_TRUE(Enabled(*sheet, 1045));
  EXPECT_EQ(Find<QLineEdit>(*sheet, 1046)->text(), "7");
  EXPECT_EQ(Find<QLineEdit>(*sheet, 1047)->text(), "33");
  EXPECT_EQ(Find<QLineEdit>(*sheet, 1064)->text(), "102");
  EXPECT_EQ(Find<QLineEdit>(*sheet, 1082)->text(), "-12");
}

// What was typed into interval, size and airspeed, and what the recorder, the engine and the
// settings file then hold. The file gets the text itself only when it is a plain decimal
// number; otherwise the number that was taken, so that the next start reads it back.
TEST_F(SheetTest, DataPageWritesWhatItTook) {
  struct Case {
    const char* interval;
    const char* size;
    const char* speed;
    int recorderInterval, recorderSize;
    float engineSpeed;
    const char* intervalLine;  // the [Data] lines after OK
    const char* sizeLine;
    const char* speedLine;  // nullptr: the default line stays
  } cases[] = {
      {"15", "30", "120", 15, 30, 120.0f, "NewFileInterval=15", "MaxFileSize=30",
       "AircraftSpeed=120"},
      // Emptied fields: 0 is taken, which the recorder ignores and the file still gets; the
      // airspeed 0 is the current one.
      {"", "", "", 10, 20, 0.0f, "NewFileInterval=0", "MaxFileSize=0", nullptr},
      {"0", "0", "0", 10, 20, 0.0f, "NewFileInterval=0", "MaxFileSize=0", nullptr},
      // Units typed after the numbers, a ';' that would cut the value, blanks in front.
      {"10 min", "25 MB", "95.5 m/s", 10, 25, 95.5f, "NewFileInterval=10", "MaxFileSize=25",
       "AircraftSpeed=95.5"},
      {"5;x", " 7", "  12.25", 5, 7, 12.25f, "NewFileInterval=5", "MaxFileSize=7",
       "AircraftSpeed=12.25"},
      // Plain numbers keep their form.
      {"+007", "-3", ".5", 7, -3, 0.5f, "NewFileInterval=+007", "MaxFileSize=-3",
       "AircraftSpeed=.5"},
      {"0012", "40", "0.1", 12, 40, 0.1f, "NewFileInterval=0012", "MaxFileSize=40",
       "AircraftSpeed=0.1"},
      // Not plain: an exponent, a hexadecimal number, a word.
      {"8", "9", "1e2", 8, 9, 100.0f, "NewFileInterval=8", "MaxFileSize=9", "AircraftSpeed=100"},
      {"8", "9", "0x10", 8, 9, 16.0f, "NewFileInterval=8", "MaxFileSize=9", "AircraftSpeed=16"},
      {"abc", "9", "fast", 10, 9, 0.0f, "NewFileInterval=0", "MaxFileSize=9", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interval) + "|" + c.size + "|" + c.speed);
    Reset();
    {
      auto sheet = Open();
      Type(*sheet, 1046, c.interval);
      Type(*sheet, 1047, c.size);
      Type(*sheet, 1064, c.speed);
      Click(*sheet, 1);
      EXPECT_EQ(sheet->result(), IDOK);
    }
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(g_RawData.NewFileInterval(0), c.recorderInterval);
    EXPECT_EQ(g_RawData.MaxFileSize(0), c.recorderSize);
    EXPECT_EQ(g_Engine.m_AircraftSpeed.Get(), c.engineSpeed);
    std::vector<std::pair<std::string, std::string>> lines = {
        {"NewFileInterval=", std::string(c.intervalLine) +
                                 "          ; Interval (MINUTES) at which new files are created"},
        {"MaxFileSize=", std::string(c.sizeLine) + "          ; Maximum raw data file size (MB)."}};
    if (c.speedLine != nullptr) {
      lines.push_back({"AircraftSpeed=", std::string(c.speedLine) +
                                             "          ; Nominal average aircraft speed (m/s)"});
    }
    EXPECT_EQ(Ini(), Expected(lines));

    // The next start reads every key back, to the same values.
    ASSERT_EQ(LoadSettings(SETTINGS_VERSION, appDir_.c_str()), 1);
    EXPECT_EQ(g_Engine.m_AircraftSpeed.Get(), c.engineSpeed);
    EXPECT_EQ(g_RawData.NewFileInterval(0), c.recorderInterval);
    EXPECT_EQ(g_RawData.MaxFileSize(0), c.recorderSize);
  }
}

TEST_F(SheetTest, SizeTakesAtMost253Characters) {
  const std::string typed(300, '1');
  {
    auto sheet = Open();
    Type(*sheet, 1047, typed);
    Click(*sheet, 1);
  }
  // 253 ones: beyond the int range, so the nearest limit.
  EXPECT_EQ(g_RawData.MaxFileSize(0), 2147483647);
  EXPECT_EQ(Ini(),
            Expected({{"MaxFileSize=", "MaxFileSize=" + std::string(253, '1') +
                                           "          ; Maximum raw data file size (MB)."}}));
  ASSERT_EQ(LoadSettings(SETTINGS_VERSION, appDir_.c_str()), 1);
  EXPECT_EQ(g_RawData.MaxFileSize(0), 2147483647);
}

TEST_F(SheetTest, UnchangedAirspeedAndAnyAltitudeWriteNoEntry) {
  g_Engine.m_AircraftSpeed.Set(250.0f);
  {
    auto sheet = Open();
    Type(*sheet, 1064, "250.0");  // the same value in other words
    Type(*sheet, 1082, "3000.75");
    Click(*sheet, 1);
  }
  EXPECT_EQ(g_Engine.m_AircraftSpeed.Get(), 250.0f);
  EXPECT_EQ(g_Engine.m_Altitude.Get(), 3000.75f);
  // The interval and size are written back as they were: the file is the same.
  EXPECT_EQ(Ini(), before_);
}

TEST_F(SheetTest, UnopenableSettingsFileAppliesNothingOfTheDataPage) {
  fs::rename(iniPath_, iniPath_ + ".away");
  {
    auto sheet = Open();
    Type(*sheet, 1045, "d:\\elsewhere");
    Type(*sheet, 1046, "44");
    Type(*sheet, 1047, "55");
    Type(*sheet, 1064, "66");
    Type(*sheet, 1082, "77");
    Click(*sheet, 1);
    EXPECT_EQ(sheet->result(), IDOK);
  }
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "ERROR");
  EXPECT_EQ(boxes_[0].type, MB_OK | MB_ICONSTOP);
  EXPECT_EQ(boxes_[0].text,
            "Error accessing INI File.\nChanges will not be saved for future sessions.");
  EXPECT_EQ(DataFolder(), "C:\\KAV2T\\Data\\");
  EXPECT_FALSE(fs::exists(driveD_ + "elsewhere"));
  EXPECT_EQ(g_RawData.NewFileInterval(0), 10);
  EXPECT_EQ(g_RawData.MaxFileSize(0), 20);
  EXPECT_EQ(g_Engine.m_AircraftSpeed.Get(), 0.0f);
  EXPECT_EQ(g_Engine.m_Altitude.Get(), 0.0f);
  EXPECT_FALSE(fs::exists(iniPath_));
}

// ---- the directory ----------------------------------------------------------------------------

constexpr const char* kSyntax = "The directory name syntax is incorrect";

TEST_F(SheetTest, DirectoryBranches) {
  // A folder that exists, a file where a folder should be, a link that points at itself.
  fs::create_directories(driveD_ + "exists");
  kavtest::WriteFile(driveD_ + "file", "x");
  ASSERT_EQ(symlink("loop", (driveD_ + "loop").c_str()), 0);

  const std::string longName(300, 'x');
  struct Case {
    std::string typed;
    std::vector<std::string> boxes;
    std::string folder;               // the recorder's drive + folder afterwards
    std::string created;              // a folder (native) that exists afterwards ("" none)
    std::string driveLine, pathLine;  // the new [Data] lines ("" unchanged)
  } cases[] = {
      {"d:\\new\\place",
       {},
       "d:\\new\\place\\",
       driveD_ + "new/place",
       "DataDrive=d:",
       "FilePath=\"\\new\\place\\\""},
      {"d:\\exists\\",
       {},
       "d:\\exists\\",
       driveD_ + "exists",
       "DataDrive=d:",
       "FilePath=\"\\exists\\\""},
      // Folder names keep their case: this is another folder than the current one.
      {"C:\\kav2t\\data\\",
       {},
       "C:\\kav2t\\data\\",
       kavtest::DriveC() + "/kav2t/data",
       "DataDrive=C:",
       "FilePath=\"\\kav2t\\data\\\""},
      // The drive alone: an empty folder, written as the drive's root so that it reads back.
      {"e:", {}, "e:", "", "DataDrive=e:", "FilePath=\"\\\""},
      // The current directory itself; a text without a drive.
      {"C:\\KAV2T\\Data\\", {}, "C:\\KAV2T\\Data\\", "", "", ""},
      {"\\\\host\\share\\data", {}, "C:\\KAV2T\\Data\\", "", "", ""},
      // Texts that could not be read back from the file.
      {"d:\\semi;colon", {kSyntax}, "C:\\KAV2T\\Data\\", "", "", ""},
      {"d:\\a\"quote", {kSyntax}, "C:\\KAV2T\\Data\\", "", "", ""},
      {"d:\\tab\there", {kSyntax}, "C:\\KAV2T\\Data\\", "", "", ""},
      {"d:\\line\nbreak", {kSyntax}, "C:\\KAV2T\\Data\\", "", "", ""},
      {"my d:\\blank", {kSyntax}, "C:\\KAV2T\\Data\\", "", "", ""},
      // The file system's answers.
      {"d:\\" + longName, {kSyntax}, "C:\\KAV2T\\Data\\", "", "", ""},
      {"d:\\file\\sub",
       {"Error attempting to create data directory.\nSystem error 3\nThe path-name may be "
        "invalid!"},
       "C:\\KAV2T\\Data\\",
       "",
       "",
       ""},
      {"d:\\loop\\x",
       {"Unexpected error due to specifying a new data directory.\nSystem error 40"},
       "C:\\KAV2T\\Data\\",
       "",
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Reset();
    {
      auto sheet = Open();
      Type(*sheet, 1045, c.typed);
      Type(*sheet, 1046, "11");  // the rest of the page is applied whatever the directory did
      Click(*sheet, 1);
    }
    EXPECT_EQ(BoxTexts(), c.boxes);
    for (const BoxRequest& b : boxes_) {
      EXPECT_EQ(b.caption, "ORB3");
      EXPECT_EQ(b.type, MB_OK);
    }
    EXPECT_EQ(DataFolder(), c.folder);
    if (!c.created.empty()) {
      EXPECT_TRUE(fs::is_directory(c.created));
    }
    EXPECT_EQ(g_RawData.NewFileInterval(0), 11);
    std::vector<std::pair<std::string, std::string>> lines = {
        {"NewFileInterval=",
         "NewFileInterval=11          ; Interval (MINUTES) at which new files are created"}};
    if (!c.driveLine.empty()) {
      lines.push_back({"DataDrive=", c.driveLine + "          ; drive for storing data"});
      lines.push_back({"FilePath=", c.pathLine + "          ; Path for storing data files"});
    }
    EXPECT_EQ(Ini(), Expected(lines));
    ASSERT_EQ(LoadSettings(SETTINGS_VERSION, appDir_.c_str()), 1);
  }
  // Nothing was made for the refused texts, nor for the one without a drive.
  std::error_code ec;
  EXPECT_FALSE(fs::exists(driveD_ + "semi;colon", ec));
  EXPECT_FALSE(fs::exists(driveD_ + "tab\there", ec));
  EXPECT_FALSE(fs::exists(driveD_ + longName, ec));
  EXPECT_FALSE(fs::exists(driveD_ + "file/sub", ec));
  EXPECT_FALSE(fs::exists(kavtest::DriveC() + "/host", ec));
}

TEST_F(SheetTest, EmptyFolderReadsBackAsTheDrivesRoot) {
  {
    auto sheet = Open();
    Type(*sheet, 1045, "e:");
    Click(*sheet, 1);
  }
  EXPECT_EQ(g_RawData.m_csDataDrive, "e:");
  EXPECT_EQ(g_RawData.m_csDataFolder, "");
  ASSERT_EQ(LoadSettings(SETTINGS_VERSION, appDir_.c_str()), 1);
  EXPECT_EQ(DataFolder(), "e:\\");
  EXPECT_EQ(platform::NativePath(DataFolder() + "F-001.krd"),
            platform::NativePath(std::string("e:") + "F-001.krd"));
}

TEST_F(SheetTest, DirectoryLongerThanASettingsValueIsRefused) {
  // Folders of 99 characters and their '\': the quoted folder is the 771 characters a value
  // holds, or one more.
  std::string folder769 = "\\";
  while (folder769.size() + 100 <= 769) folder769 += std::string(99, 'a') + "\\";
  folder769 += std::string(769 - folder769.size() - 1, 'b') + "\\";
  ASSERT_EQ(folder769.size(), 769u);
  std::string folder770 = folder769;
  folder770.insert(folder770.size() - 1, "c");

  {
    auto sheet = Open();
    Type(*sheet, 1045, "d:" + folder770);
    Click(*sheet, 1);
  }
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kSyntax});
  EXPECT_EQ(DataFolder(), "C:\\KAV2T\\Data\\");
  EXPECT_EQ(Ini(), before_);

  boxes_.clear();
  {
    auto sheet = Open();
    Type(*sheet, 1045, "d:" + folder769);
    Click(*sheet, 1);
  }
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(DataFolder(), "d:" + folder769);
  ASSERT_EQ(LoadSettings(SETTINGS_VERSION, appDir_.c_str()), 1);
  EXPECT_EQ(DataFolder(), "d:" + folder769);
}

// ---- the chart pages --------------------------------------------------------------------------

struct ControlState {
  int id;
  bool enabled, checked;
};

void ExpectStates(QWidget& where, const std::vector<ControlState>& states) {
  QWidget* page = &where;
  if (auto* sheet = dynamic_cast<CPrSheetGeneral*>(&where)) page = sheet->Tabs()->currentWidget();
  for (const ControlState& s : states) {
    auto* button = page->findChild<QAbstractButton*>(QString::number(s.id));
    ASSERT_NE(button, nullptr) << s.id;
    EXPECT_EQ(button->isEnabled(), s.enabled) << s.id;
    EXPECT_EQ(button->isChecked(), s.checked) << s.id;
  }
}

TEST_F(SheetTest, HistoryPagesShowTheirRecord) {
  struct Case {
    int page;
    CHARTSETTINGS record;
    std::vector<ControlState> states;
  } cases[] = {
      // The count record as the view starts: logarithmic.
      {1,
       kCountDefault,
       {{1048, true, false},
        {1049, true, false},
        {1050, true, true},
        {1051, false, false},
        {1052, false, false},
        {1054, false, false}}},
      {1,
       {1, 0, 1, 0.0, 1000.0},
       {{1048, true, true},
        {1049, false, false},
        {1050, false, false},
        {1051, false, false},
        {1052, false, false},
        {1054, false, false}}},
      {1,
       {1, 0, 0, 0.0, 1000.0},
       {{1048, true, false},
        {1049, true, true},
        {1050, true, false},
        {1051, true, false},
        {1052, true, true},
        {1054, true, false}}},
      {1, {1, 0, 0, 0.0, 10000.0}, {{1049, true, true}, {1051, true, true}, {1052, true, false}}},
      // An upper end that is no range: none checked.
      {1,
       {1, 0, 0, 0.0, 500.0},
       {{1049, true, true}, {1051, true, false}, {1052, true, false}, {1054, true, false}}},
      {2,
       {1, 0, 0, 0.0, 500.0},
       {{1049, true, true}, {1052, true, false}, {1055, true, true}, {1054, true, false}}},
      {2, {1, 0, 0, 0.0, 100.0}, {{1052, true, false}, {1055, true, false}, {1054, true, true}}},
      {2,
       kConcDefault,
       {{1048, true, false},
        {1049, true, false},
        {1050, true, true},
        {1052, false, false},
        {1055, false, false},
        {1054, false, false}}},
      {3, kDetectorDefault, {{1056, true, false}, {1057, true, true}}},
      {3, {1, 0, 1, 0.0, 2500.0}, {{1056, true, true}, {1057, true, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + Describe(c.record));
    records_[c.page == 3 ? 2 : c.page - 1] = c.record;
    auto sheet = Open(c.page);
    ExpectStates(*sheet->Tabs()->widget(c.page), c.states);
  }
}

TEST_F(SheetTest, HistoryPageClicksFollowTheStoredRecord) {
  // Logarithmic in the view: Auto-scale on and off again brings Log back.
  {
    auto sheet = Open(1);
    Click(*sheet, 1048);
    ExpectStates(*sheet, {{1048, true, true},
                          {1049, false, false},
                          {1050, false, true},
                          {1051, false, false},
                          {1052, false, false},
                          {1054, false, false}});
    Click(*sheet, 1048);
    ExpectStates(*sheet, {{1048, true, false},
                          {1049, true, false},
                          {1050, true, true},
                          {1051, false, false},
                          {1052, false, false},
                          {1054, false, false}});
    // Linear: the ranges, with the view's upper end (10000) checked.
    Click(*sheet, 1049);
    ExpectStates(*sheet, {{1049, true, true},
                          {1050, true, false},
                          {1051, true, true},
                          {1052, true, false},
                          {1054, true, false}});
    Click(*sheet, 1050);
    ExpectStates(*sheet, {{1049, true, false},
                          {1050, true, true},
                          {1051, false, true},
                          {1052, false, false},
                          {1054, false, false}});
  }
  // Linear over 0 - 100 in the view, shown in auto-scale: Auto-scale off checks Linear and the
  // view's range, whatever the page's copy says.
  records_[0] = {1, 0, 1, 0.0, 100.0};
  {
    auto sheet = Open(1);
    ExpectStates(*sheet, {{1048, true, true}, {1049, false, false}, {1054, false, false}});
    Click(*sheet, 1048);
    ExpectStates(*sheet, {{1048, true, false},
                          {1049, true, true},
                          {1050, true, false},
                          {1051, true, false},
                          {1052, true, false},
                          {1054, true, true}});
  }
}

TEST_F(SheetTest, HistoryPageOkWritesItsCopyBack) {
  struct Case {
    int page;
    CHARTSETTINGS record;
    std::vector<int> clicks;
    CHARTSETTINGS expected;
  } cases[] = {
      // Linear with "0 - 1,000": from 0.0 to 1000.0.
      {1, kCountDefault, {1049, 1052}, {1, 0, 0, 0.0, 1000.0}},
      // Auto-scale: only the flag changes.
      {1, kCountDefault, {1048}, {1, 1, 1, 0.1, 10000.0}},
      // Nothing clicked: the record as it was.
      {1, kCountDefault, {}, kCountDefault},
      // Log: the range stays.
      {1, {1, 0, 0, 0.0, 100.0}, {1050}, {1, 1, 0, 0.0, 100.0}},
      // Linear with no range checked: the ends stay.
      {1, {1, 0, 0, 5.0, 500.0}, {}, {1, 0, 0, 5.0, 500.0}},
      // Auto-scale off again from an auto-scaled record.
      {1, {1, 1, 1, 0.1, 10000.0}, {1048}, {1, 1, 0, 0.1, 10000.0}},
      {2, kConcDefault, {1049, 1055}, {1, 0, 0, 0.0, 500.0}},
      {2, kConcDefault, {1049, 1054}, {1, 0, 0, 0.0, 100.0}},
      {2, {1, 0, 0, 0.0, 100.0}, {1052}, {1, 0, 0, 0.0, 1000.0}},
      {3, kDetectorDefault, {1056}, {1, 0, 1, 0.0, 2500.0}},
      {3, {1, 0, 1, 0.0, 17.0}, {1057}, {1, 0, 0, 0.0, 17.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + Describe(c.record));
    const int index = c.page == 3 ? 2 : c.page - 1;
    records_[0] = kCountDefault;
    records_[1] = kConcDefault;
    records_[2] = kDetectorDefault;
    records_[index] = c.record;
    recordWrites_ = 0;
    {
      auto sheet = Open(c.page);
      for (int id : c.clicks) Click(*sheet->Tabs()->widget(c.page), id);
      Click(*sheet, 1);
    }
    EXPECT_EQ(recordWrites_, 1);
    EXPECT_TRUE(Same(records_[index], c.expected)) << Describe(records_[index]);
    for (int other = 0; other < 3; ++other) {
      if (other == index) continue;
      const CHARTSETTINGS& def = other == 0   ? kCountDefault
                                 : other == 1 ? kConcDefault
                                              : kDetectorDefault;
      EXPECT_TRUE(Same(records_[other], def)) << other;
    }
  }
}

TEST_F(SheetTest, IndeterminateAutoScaleCountsAsUnchecked) {
  auto sheet = Open(1);
  auto* check = Find<QCheckBox>(*sheet->Tabs()->widget(1), 1048);
  check->setTristate(true);
  check->setCheckState(Qt::PartiallyChecked);
  Click(*sheet, 1);
  // Not auto-scaled; Log was checked.
  EXPECT_TRUE(Same(records_[0], {1, 1, 0, 0.1, 10000.0})) << Describe(records_[0]);
}

// ---- which pages are applied --------------------------------------------------------------------

TEST_F(SheetTest, PageIsInitialisedWhenFirstShownAndOnlyThen) {
  auto sheet = Open();
  for (int i = 1; i < 5; ++i) EXPECT_FALSE(sheet->Page(i).IsInitialised()) << i;
  // The record as it stands when the page first shows, not when the sheet was made.
  records_[0] = {1, 0, 0, 0.0, 100.0};
  sheet->Tabs()->setCurrentIndex(1);
  EXPECT_TRUE(sheet->Page(1).IsInitialised());
  ExpectStates(*sheet, {{1049, true, true}, {1054, true, true}});
  Click(*sheet, 1051);
  // Away and back: the page keeps what was chosen on it.
  records_[0] = kCountDefault;
  sheet->Tabs()->setCurrentIndex(3);
  sheet->Tabs()->setCurrentIndex(1);
  ExpectStates(*sheet, {{1049, true, true}, {1051, true, true}, {1054, true, false}});
  EXPECT_FALSE(sheet->Page(2).IsInitialised());
  EXPECT_FALSE(sheet->Page(4).IsInitialised());
}

TEST_F(SheetTest, OkAppliesOnlyThePagesShown) {
  const SETTINGS next = g_NextSettings;
  {
    auto sheet = Open();
    Click(*sheet, 1);
    EXPECT_EQ(sheet->result(), IDOK);
  }
  // The Data page as it was shown writes the same bytes back; no chart record is touched and
  // the Start page is not applied.
  EXPECT_EQ(recordWrites_, 0);
  EXPECT_EQ(Ini(), before_);
  EXPECT_EQ(g_NextSettings.DataSaving, next.DataSaving);

  // Pages shown later apply as well; one never shown does not.
  {
    auto sheet = Open(2);
    sheet->Tabs()->setCurrentIndex(4);
    Click(*sheet->Tabs()->widget(4), 1059);  // data logging off
    Click(*sheet, 1);
  }
  EXPECT_EQ(recordWrites_, 1);  // the concentration page only
  EXPECT_EQ(g_NextSettings.DataSaving, 0);
  EXPECT_EQ(g_RawData.NewFileInterval(0), 10);  // the Data page was never shown
}

TEST_F(SheetTest, CancelAppliesNothing) {
  const SETTINGS next = g_NextSettings;
  {
    auto sheet = Open();
    Type(*sheet, 1045, "d:\\cancelled");
    Type(*sheet, 1046, "1");
    Type(*sheet, 1047, "2");
    Type(*sheet, 1064, "3");
    Type(*sheet, 1082, "4");
    for (int page = 1; page < 5; ++page) sheet->Tabs()->setCurrentIndex(page);
    sheet->Tabs()->setCurrentIndex(1);
    Click(*sheet->Tabs()->widget(1), 1048);
    sheet->Tabs()->setCurrentIndex(3);
    Click(*sheet->Tabs()->widget(3), 1056);
    sheet->Tabs()->setCurrentIndex(4);
    Click(*sheet->Tabs()->widget(4), 1061);
    Click(*sheet, 2);
    EXPECT_EQ(sheet->result(), IDCANCEL);
  }
  EXPECT_EQ(Ini(), before_);
  EXPECT_EQ(recordWrites_, 0);
  EXPECT_EQ(DataFolder(), "C:\\KAV2T\\Data\\");
  EXPECT_FALSE(fs::exists(driveD_ + "cancelled"));
  EXPECT_EQ(g_RawData.NewFileInterval(0), 10);
  EXPECT_EQ(g_Engine.m_AircraftSpeed.Get(), 0.0f);
  EXPECT_EQ(g_NextSettings.AutoRunDSP, next.AutoRunDSP);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SheetTest, ModalRunEndsWithTheButtonsCodes) {
  for (const int button : {IDOK, IDCANCEL}) {
    CPrSheetGeneral sheet("General Settings", nullptr, Exchange());
    QTimer::singleShot(0, &sheet, [&sheet, button] {
      sheet.findChild<QPushButton*>(QString::number(button))->click();
    });
    EXPECT_EQ(DoModal(sheet), button);
  }
  // Esc closes as Cancel.
  CPrSheetGeneral sheet("General Settings", nullptr, Exchange());
  QTimer::singleShot(0, &sheet, [&sheet] { QTest::keyClick(&sheet, Qt::Key_Escape); });
  EXPECT_EQ(DoModal(sheet), IDCANCEL);
}

// ---- the Start page -----------------------------------------------------------------------------

TEST_F(SheetTest, StartPageWritesTheNextStartOnly) {
  const SETTINGS running = g_Settings;
  {
    auto sheet = Open(4);
    // The defaults: saving on, no automatic start, count history, acquisition mode.
    ExpectStates(*sheet, {{1058, true, true},
                          {1059, true, false},
                          {1060, true, false},
                          {1061, true, true},
                          {1062, true, true},
                          {1063, true, false},
                          {1119, true, false}});
    Click(*sheet, 1059);
    Click(*sheet, 1060);
    Click(*sheet, 1063);
    Click(*sheet, 1119);
    Click(*sheet, 1);
  }
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(g_NextSettings.DataSaving, 0);
  EXPECT_EQ(g_NextSettings.AutoRunDSP, 1);
  EXPECT_EQ(g_NextSettings.DisplayCount, 0);
  EXPECT_EQ(g_NextSettings.DataProcessingMode, 1);
  EXPECT_EQ(g_Settings.DataSaving, running.DataSaving);
  EXPECT_EQ(g_Settings.AutoRunDSP, running.AutoRunDSP);
  EXPECT_EQ(g_Settings.DisplayCount, running.DisplayCount);
  EXPECT_EQ(g_Settings.DataProcessingMode, running.DataProcessingMode);
  EXPECT_EQ(
      Ini(),
      Expected({{"AutoRunDSP=", "AutoRunDSP=1          ; Run/Don't run DSP program at startup"},
                {"DataSaving=", "DataSaving=0          "},
                {"DisplayCount=", "DisplayCount=0          "},
                {"DataProcessingMode=", "DataProcessingMode=1          "}}));
  // Shown again, the page shows the choices for the next start.
  auto sheet = Open(4);
  ExpectStates(*sheet, {{1058, true, false},
                        {1059, true, true},
                        {1060, true, true},
                        {1063, true, true},
                        {1119, true, true}});
}

TEST_F(SheetTest, StartPageWithoutTheSettingsFileShowsOneBox) {
  fs::rename(iniPath_, iniPath_ + ".away");
  const std::string errorText =
      "Error accessing INI File.\nChanges will not be saved for future sessions.";
  // The Start page alone shows the box itself.
  {
    auto sheet = Open(4);
    Click(*sheet, 1060);
    Click(*sheet, 1);
  }
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{errorText});
  EXPECT_EQ(boxes_[0].caption, "ERROR");
  EXPECT_EQ(boxes_[0].type, MB_OK | MB_ICONSTOP);
  EXPECT_EQ(g_NextSettings.AutoRunDSP, 1);

  // With the Data page shown as well, its box is the only one; the choices still change.
  boxes_.clear();
  {
    auto sheet = Open();
    sheet->Tabs()->setCurrentIndex(4);
    Click(*sheet, 1061);
    Click(*sheet, 1119);
    Click(*sheet, 1);
  }
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{errorText});
  EXPECT_EQ(g_NextSettings.AutoRunDSP, 0);
  EXPECT_EQ(g_NextSettings.DataProcessingMode, 1);
  EXPECT_FALSE(fs::exists(iniPath_));

  // Each OK shows it once again.
  boxes_.clear();
  {
    auto sheet = Open(4);
    Click(*sheet, 1);
  }
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{errorText});
}

// ---- with a raw-data file open ------------------------------------------------------------------

class SheetRecordingTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    CKAV2::SetStopPauseForTesting(10ms);
    // Plenty of room on the data drive, whatever the machine has.
    platform::SetDiskQueryForTesting([](const std::string&, platform::DiskSpace& out) {
      out.freeBytes = out.totalBytes = uint64_t{100} << 30;
      return true;
    });
  }
  void TearDown() override {
    g_RawData.StopCapture();
    g_Engine.Stop();
    platform::SetDiskQueryForTesting(nullptr);
    CKAV2::SetStopPauseForTesting(500ms);
    SheetTest::TearDown();
  }
  simtest::BoardGuard guard_;
};

TEST_F(SheetRecordingTest, ChangesOfAirspeedAndAltitudeAreRecorded) {
  const std::string scenario = simtest::CopyDefaultScenario();
  ASSERT_EQ(g_Engine.Run(scenario.c_str(), TRUE, nullptr), 1);
  ASSERT_TRUE(fs::create_directories(platform::NativePath("C:\\KAV2T\\Data\\")));
  g_RawData.SetBaseName("SHEET");
  g_RawData.SetFlightName("SHEET");
  ASSERT_EQ(g_RawData.StartCapture(), RAWDATA_STARTED);

  {
    auto sheet = Open();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get(), 5000));
    // The directory of the open file cannot change: the focus goes to the interval.
    EXPECT_FALSE(Enabled(*sheet, 1045));
    EXPECT_EQ(QApplication::focusWidget(), Find(*sheet, 1046));
    Type(*sheet, 1064, "123.7");
    Type(*sheet, 1082, "4500.9");
    Click(*sheet, 1);
  }
  {
    // The same values again: no event.
    auto sheet = Open();
    EXPECT_EQ(Find<QLineEdit>(*sheet, 1064)->text(), "124");
    Type(*sheet, 1064, "123.7");
    Type(*sheet, 1082, "4500.9");
    Click(*sheet, 1);
  }
  {
    auto sheet = Open();
    Type(*sheet, 1064, "-0.5");
    Type(*sheet, 1082, "4500.9");
    Click(*sheet, 1);
  }
  EXPECT_EQ(g_Engine.m_AircraftSpeed.Get(), -0.5f);
  EXPECT_EQ(g_Engine.m_Altitude.Get(), 4500.9f);
  g_RawData.StopCapture();

  const krdtest::Parsed p =
      krdtest::Parse(kavtest::ReadFile(platform::NativePath("C:\\KAV2T\\Data\\SHEET-001.krd")));
  ASSERT_EQ(p.error, "");
  // The header's own airspeed event (0), then the page's events, truncated toward zero.
  std::vector<std::pair<uint32_t, uint32_t>> events;
  for (const krdtest::Record& r : p.records) {
    if (r.flag == krdtest::kAirspeed || r.flag == krdtest::kAltitude) {
      ASSERT_EQ(r.Payload().size(), 1u);
      events.emplace_back(r.flag, r.Payload()[0]);
    }
  }
  EXPECT_EQ(events, (std::vector<std::pair<uint32_t, uint32_t>>{{krdtest::kAirspeed, 0},
                                                                {krdtest::kAirspeed, 123},
                                                                {krdtest::kAltitude, 4500},
                                                                {krdtest::kAirspeed, 0}}));
  EXPECT_EQ(Ini(),
            Expected({{"AircraftSpeed=",
                       "AircraftSpeed=-0.5          ; Nominal average aircraft speed (m/s)"}}));
}

}  // namespace
