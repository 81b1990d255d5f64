// The program's test hooks: the UI dump's records and their fields, the escapes, the box log,
// automatic answers, the chart dump, the disk-space file, and SIGUSR1, SIGTERM and SIGINT.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QEventLoop>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "common/TestSupport.h"
#include "gui/app/Boxes.h"
#include "gui/app/TestHooks.h"
#include "gui/widgets/Controls.h"
#include "gui/widgets/IndicatorPanel.h"
#include "platform/Error.h"
#include "platform/Paths.h"

using namespace std::chrono_literals;

namespace {

const char* const kVariables[] = {"KAV2_BOX_LOG", "KAV2_BOX_AUTO", "KAV2_UI_DUMP",
                                  "KAV2_CHART_DUMP", "KAV2_DISK_FILE"};

// Runs the event loop, as the top-level loop, until the condition holds or the deadline passes.
bool SpinUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 10s) {
  if (condition()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(kavtest::Scaled(deadline), &loop, &QEventLoop::quit);
  loop.exec();
  return condition();
}

// Runs the event loop for a while, so that whatever is due gets its turn.
void SpinFor(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

QMessageBox* ShownBox() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) {
      return box;
    }
  }
  return nullptr;
}

void ClickBox(QMessageBox::StandardButton which) {
  if (QMessageBox* box = ShownBox(); box != nullptr && box->button(which) != nullptr) {
    box->button(which)->click();
  }
}

// Opens a box from the event loop as a handler would and, once it shows, calls `whileOpen`
// from inside the box's own loop until it returns true. Returns the box's answer. A box still
// open at the deadline is closed, so that a fault fails the test instead of hanging it.
int RunBox(const std::string& text, unsigned type, const std::function<bool()>& whileOpen) {
  int answer = 0;
  bool finished = false;
  QTimer::singleShot(0, qApp, [&] { answer = MessageBox(text, type); });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, qApp, [&] {
    if (!finished && !OpenBoxes().empty()) finished = whileOpen();
  });
  poll.start(5);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, qApp, [] {
    if (QMessageBox* box = ShownBox(); box != nullptr) box->reject();
  });
  guard.start(kavtest::Scaled(10s));
  SpinUntil([&] { return answer != 0; }, 20s);
  return answer;
}

// Closes every box that shows (with Esc's result) and counts them: automatic answers must
// leave it at zero.
class BoxCloser {
 public:
  BoxCloser() {
    QObject::connect(&m_timer, &QTimer::timeout, qApp, [this] {
      if (QMessageBox* box = ShownBox(); box != nullptr) {
        ++m_shown;
        box->reject();
      }
    });
    m_timer.start(5);
  }
  int Shown() const { return m_shown; }

 private:
  QTimer m_timer;
  int m_shown = 0;
};

template <class T>
T* Add(QWidget* form, int id, const QRect& geometry) {
  auto* control = new T(form);
  SetControlId(control, id);
  control->setGeometry(geometry);
  return control;
}

QAction* AddItem(QMenu* menu, const char* text, int id) {
  QAction* action = menu->addAction(QString::fromUtf8(text));
  action->setProperty("kavCommandId", id);
  return action;
}

// A frame as the program builds one: a menu bar of two popups, the acquisition form 145 with a
// control of every kind and the indicator panel, and the hidden processing form 141.
struct FakeFrame {
  QMainWindow window;
  QWidget* form145 = nullptr;
  QWidget* form141 = nullptr;
  QAction* historyType = nullptr;
  CIndicatorPanel* panel = nullptr;
  int ruleRuns = 0;

  FakeFrame() {
    window.setProperty("kavWindow", "frame");
    window.setWindowTitle("KAV2 - Acquisition");
    window.setGeometry(100, 50, 600, 500);

    QMenu* file = window.menuBar()->addMenu("&File");
    AddItem(file, "Post P&rocessing\tF3", 32865);
    file->addSeparator();
    AddItem(file, "Removed", 32999)->setVisible(false);
    AddItem(file, "E&xit", 57665);
    QMenu* display = window.menuBar()->addMenu("&Display");
    historyType = AddItem(display, "", 200);
    display->addSeparator();
    QMenu* history = display->addMenu("History Chart Settings");
    QAction* linear = AddItem(history, "Linear", 32803);
    linear->setCheckable(true);
    linear->setChecked(true);
    AddItem(history, "Log", 32804)->setEnabled(false);

    auto* central = new QWidget;
    window.setCentralWidget(central);
    form145 = new QWidget(central);
    form145->setProperty("kavForm", "145");
    form145->setGeometry(0, 0, 580, 420);
    Add<QLineEdit>(form145, 1082, {10, 10, 120, 20})->setText("F012");
    Add<QPushButton>(form145, 1, {140, 10, 75, 23})->setText("&Start");
    auto* logEvents = Add<QCheckBox>(form145, 1010, {10, 40, 100, 20});
    logEvents->setText("Log events");
    logEvents->setChecked(true);
    logEvents->setEnabled(false);
    Add<QRadioButton>(form145, 1011, {120, 40, 100, 20})->setText("Linear");
    auto* combo = Add<QComboBox>(form145, 1020, {10, 70, 100, 22});
    combo->addItems({"Counts", "Concentration"});
    combo->setCurrentIndex(1);
    Add<QListWidget>(form145, 1030, {10, 100, 100, 60})->addItems({"F012-001.krd", "F012-002.krd"});
    auto* slider = Add<QSlider>(form145, 1040, {120, 100, 100, 20});
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(25);
    Add<QDateEdit>(form145, 1050, {120, 130, 100, 20})->setDate(QDate(2007, 2, 19));
    auto* spin = Add<QSpinBox>(form145, 1060, {230, 100, 60, 20});
    spin->setRange(1, 10);
    spin->setValue(3);
    auto* progress = Add<QProgressBar>(form145, 1070, {230, 130, 100, 20});
    progress->setRange(0, 200);
    progress->setValue(50);
    Add<QGroupBox>(form145, 1080, {300, 10, 200, 80})->setTitle("Range");
    Add<QLabel>(form145, 1090, {300, 100, 10, 10})->setProperty("kavKind", "picture");
    Add<QLabel>(form145, 1091, {300, 150, 200, 20})->setText("a\\b\nc\rd\te|f");
    Add<QLabel>(form145, -1, {300, 180, 60, 20})->setText("Flight:");
    (new QLabel("no id", form145))->setGeometry(370, 180, 60, 20);
    Add<QLabel>(form145, 1100, {10, 300, 540, 58});
    panel = new CIndicatorPanel;
    panel->SubclassDlgItem(1100, form145);
    panel->Init(2, 5, 0, 0);
    panel->SetIndicator(0, 1, "On", "Data Logging", 5);
    panel->SetIndicator(1, 3, "Exceeded", "Conc.\tLimit", 5);

    form141 = new QWidget(central);
    form141->setProperty("kavForm", "141");
    form141->setGeometry(0, 0, 580, 420);
    Add<QLineEdit>(form141, 1200, {20, 30, 150, 20})->setText("F013");
    form141->hide();
  }

  HookHost Host(std::function<void()> exit = {}) {
    return HookHost{[this] { return &window; },
                    [this] {
                      ++ruleRuns;
                      historyType->setText("Concentration history");
                    },
                    std::move(exit)};
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> LinesOf(const std::vector<std::string>& lines, const std::string& kind) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.rfind(kind + "\t", 0) == 0) out.push_back(line);
  }
  return out;
}

// A control record with the position taken from its form's place on the screen.
std::string ControlLine(const QWidget* form, const std::string& formName, int id,
                        const std::string& kind, const std::string& flags, const QRect& r,
                        const std::string& text) {
  const QPoint origin = form->mapToGlobal(QPoint(0, 0));
  return "control\t" + formName + "\t" + std::to_string(id) + "\t" + kind + "\t" + flags + "\t" +
         std::to_string(origin.x() + r.x()) + "\t" + std::to_string(origin.y() + r.y()) + "\t" +
         std::to_string(r.width()) + "\t" + std::to_string(r.height()) + "\t" + text;
}

class TestHooks : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }

  static void Clear() {
    ResetTestHooksForTesting();
    SetBoxAnswererForTesting(nullptr);
    SetDialogAnswererForTesting(nullptr);
    SetBoxParent(nullptr);
    for (const char* name : kVariables) unsetenv(name);
  }

  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
};

// ---------------------------------------------------------------------------------------------

TEST_F(TestHooks, EscapesBackslashLineEndsTabAndBar) {
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"C:\\KAV2T\\Data\\", "C:\\\\KAV2T\\\\Data\\\\"},
      {"line 1\nline 2", "line 1\\nline 2"},
      {"end\r\n", "end\\r\\n"},
      {"E&xit\tAlt+F4", "E&xit\\tAlt+F4"},
      {"a|b||", "a\\|b\\|\\|"},
      {"\\n", "\\\\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeHookText(c.text), c.escaped) << c.text;
}

TEST_F(TestHooks, DumpListsTheFrameItsControlsIndicatorsAndMenuInOrder) {
  FakeFrame frame;
  frame.window.show();
  SetStaticImage(frame.form145, 1090, QImage(40, 30, QImage::Format_RGB32));
  InstallTestHooks(frame.Host());

  const std::vector<std::string> lines = Lines(BuildUiDump());
  const QWidget* f145 = frame.form145;
  const QWidget* f141 = frame.form141;
  const std::vector<std::string> expected = {
      "title\tKAV2 - Acquisition",
      "window\tframe\tKAV2 - Acquisition\t0\t1",
      ControlLine(f145, "145", 1082, "edit", "1\t-\t1", {10, 10, 120, 20}, "F012"),
      ControlLine(f145, "145", 1, "button", "1\t-\t1", {140, 10, 75, 23}, "&Start"),
      ControlLine(f145, "145", 1010, "check", "0\t1\t1", {10, 40, 100, 20}, "Log events"),
      ControlLine(f145, "145", 1011, "radio", "1\t0\t1", {120, 40, 100, 20}, "Linear"),
      ControlLine(f145, "145", 1020, "combo", "1\t-\t1", {10, 70, 100, 22}, "Concentration"),
      ControlLine(f145, "145", 1030, "list", "1\t-\t1", {10, 100, 100, 60},
                  "F012-001.krd\\nF012-002.krd"),
      ControlLine(f145, "145", 1040, "slider", "1\t-\t1", {120, 100, 100, 20}, "25 0 100"),
      ControlLine(f145, "145", 1050, "date", "1\t-\t1", {120, 130, 100, 20}, "19/02/2007"),
      ControlLine(f145, "145", 1060, "spin", "1\t-\t1", {230, 100, 60, 20}, "3 1 10"),
      ControlLine(f145, "145", 1070, "progress", "1\t-\t1", {230, 130, 100, 20}, "50 0 200"),
      ControlLine(f145, "145", 1080, "group", "1\t-\t1", {300, 10, 200, 80}, "Range"),
      // The picture takes the image's size.
      ControlLine(f145, "145", 1090, "picture", "1\t-\t1", {300, 100, 40, 30}, "40x30"),
      ControlLine(f145, "145", 1091, "static", "1\t-\t1", {300, 150, 200, 20},
                  "a\\\\b\\nc\\rd\\te\\|f"),
      // The panel has taken its placeholder's place and id; the placeholder has none.
      ControlLine(f145, "145", 1100, "static", "1\t-\t1", {10, 300, 540, 58}, ""),
      ControlLine(f141, "141", 1200, "edit", "1\t-\t0", {20, 30, 150, 20}, "F013"),
      "indicator\t0\t1\tOn\tData Logging",
      "indicator\t1\t3\tExceeded\tConc.\\tLimit",
      "menu\t&File\t32865\t1\t0\tPost P&rocessing\\tF3",
      "menu\t&File\t57665\t1\t0\tE&xit",
      // The update rule ran before the listing: it gave item 200 its text.
      "menu\t&Display\t200\t1\t0\tConcentration history",
      "menu\t&Display/History Chart Settings\t32803\t1\t1\tLinear",
      "menu\t&Display/History Chart Settings\t32804\t0\t0\tLog",
      "end",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(frame.ruleRuns, 1);
}

TEST_F(TestHooks, DumpListsWindowsShownAndNotClosed) {
  FakeFrame frame;
  InstallTestHooks(frame.Host());
  frame.window.show();
  SetBoxParent(&frame.window);

  // Hidden, not closed: listed with visible 0.
  QDialog progress(&frame.window);
  progress.setProperty("kavWindow", "130");
  progress.setWindowTitle("Opening flight");
  Add<QLineEdit>(&progress, 1300, {5, 5, 50, 20})->setText("50%");
  progress.show();
  progress.hide();
  // Ended or closed: gone although the objects live on.
  QDialog ended(&frame.window);
  ended.setProperty("kavWindow", "139");
  ended.show();
  ended.accept();
  QDialog closed;
  closed.setProperty("kavWindow", "140");
  closed.show();
  closed.close();
  // A window without a dump name is none of the program's.
  QWidget stray;
  stray.show();

  QDialog gain(&frame.window);
  gain.setProperty("kavWindow", "144");
  gain.setWindowTitle("Set Detector Gain");
  auto* ok = Add<QPushButton>(&gain, 1, {10, 40, 75, 23});
  ok->setText("OK");
  gain.resize(200, 100);
  std::vector<std::string> during;
  QTimer::singleShot(0, qApp, [&] {
    QTimer::singleShot(0, qApp, [&] {
      during = Lines(BuildUiDump());
      gain.reject();
    });
    DoModal(gain);
  });
  ASSERT_TRUE(SpinUntil([&] { return !during.empty() && !gain.isVisible(); }));

  const std::vector<std::string> windows = {
      "window\tframe\tKAV2 - Acquisition\t0\t1",
      "window\t130\tOpening flight\t0\t0",
      "window\t144\tSet Detector Gain\t1\t1",
  };
  EXPECT_EQ(LinesOf(during, "window"), windows);
  // The dialog's controls belong to its own window, not to the frame it is parented to; the
  // form of a dialog without a form of its own is its window.
  const std::vector<std::string> controls = LinesOf(during, "control");
  ASSERT_EQ(controls.size(), 17u);
  EXPECT_EQ(controls[15],
            ControlLine(&progress, "130", 1300, "edit", "1\t-\t0", {5, 5, 50, 20}, "50%"));
  EXPECT_EQ(controls[16],
            ControlLine(&gain, "144", 1, "button", "1\t-\t1", {10, 40, 75, 23}, "OK"));

  const std::vector<std::string> after = LinesOf(Lines(BuildUiDump()), "window");
  EXPECT_EQ(after, std::vector<std::string>(windows.begin(), windows.begin() + 2));
}

TEST_F(TestHooks, DumpListsAnOpenMenuPopupOnlyWhileItIsOpen) {
  FakeFrame frame;
  InstallTestHooks(frame.Host());
  frame.window.show();
  QMenu* file = frame.window.menuBar()->actions().at(0)->menu();
  file->popup(frame.window.mapToGlobal(QPoint(10, 30)));
  ASSERT_TRUE(SpinUntil([&] { return file->isVisible(); }));
  EXPECT_EQ(LinesOf(Lines(BuildUiDump()), "window"),
            (std::vector<std::string>{"window\tframe\tKAV2 - Acquisition\t0\t1",
                                      "window\tmenu\t&File\t0\t1"}));
  file->hide();
  EXPECT_EQ(LinesOf(Lines(BuildUiDump()), "window"),
            std::vector<std::string>{"window\tframe\tKAV2 - Acquisition\t0\t1"});
}

TEST_F(TestHooks, DumpShowsAnOpenBoxWithItsWindow) {
  FakeFrame frame;
  InstallTestHooks(frame.Host());
  frame.window.show();
  SetBoxParent(&frame.window);
  std::vector<std::string> during;
  const int answer = RunBox("Save\tfile|now?", MB_YESNOCANCEL | MB_ICONQUESTION, [&] {
    during = Lines(BuildUiDump());
    ClickBox(QMessageBox::No);
    return true;
  });
  EXPECT_EQ(answer, IDNO);
  ASSERT_GE(during.size(), 3u);
  EXPECT_EQ(LinesOf(during, "window"),
            (std::vector<std::string>{"window\tframe\tKAV2 - Acquisition\t0\t1",
                                      "window\tbox\tORB3\t1\t1"}));
  EXPECT_EQ(LinesOf(during, "box"),
            std::vector<std::string>{"box\tORB3\tquestion\tSave\\tfile\\|now?"});
  EXPECT_EQ(during[during.size() - 2], "box\tORB3\tquestion\tSave\\tfile\\|now?");
  EXPECT_EQ(during.back(), "end");
  // Closed: neither the box nor its window is listed any more.
  const std::vector<std::string> after = Lines(BuildUiDump());
  EXPECT_TRUE(LinesOf(after, "box").empty());
  EXPECT_EQ(LinesOf(after, "window").size(), 1u);
}

// ---------------------------------------------------------------------------------------------

TEST_F(TestHooks, BoxLogAppendsOneLineForEachBoxBeforeItShows) {
  const std::string log = kavtest::FreshDir("boxlog") + "boxes.log";
  setenv("KAV2_BOX_LOG", log.c_str(), 1);
  InstallTestHooks({});

  std::vector<std::string> seenBeforeAnswer;
  SetBoxAnswererForTesting([&](const BoxRequest&) {
    seenBeforeAnswer.push_back(kavtest::ReadFile(log));
    return IDNO;
  });
  const struct {
    std::string text;
    unsigned type;
    std::string caption;
  } boxes[] = {
      {"Data saving stopped.", MB_OK, "ORB3"},
      {"Disk space low", MB_OK | MB_ICONEXCLAMATION, "ORB3"},
      {"Board not found", MB_OK | MB_ICONSTOP, "ORB3"},
      {"Stop acquisition?", MB_YESNO | MB_ICONQUESTION, "ORB3"},
      {"Settings saved", MB_OKCANCEL | MB_ICONINFORMATION, "ERROR"},
      {"C:\\KAV2T\\Data\\\nline 2\r\tend|x", MB_OK | MB_ICONEXCLAMATION, "ORB3"},
  };
  for (const auto& b : boxes) EXPECT_EQ(MessageBox(b.text, b.type, b.caption), IDNO);
  int laterAnswer = 0;
  MessageBoxLater("Later", MB_YESNOCANCEL, [&](int a) { laterAnswer = a; });
  EXPECT_EQ(laterAnswer, IDNO);

  const std::vector<std::string> expected = {
      "ORB3|none|Data saving stopped.\n",
      "ORB3|warning|Disk space low\n",
      "ORB3|stop|Board not found\n",
      "ORB3|question|Stop acquisition?\n",
      "ERROR|information|Settings saved\n",
      "ORB3|warning|C:\\\\KAV2T\\\\Data\\\\\\nline 2\\r\\tend\\|x\n",
      "ORB3|none|Later\n",
  };
  std::string whole;
  ASSERT_EQ(seenBeforeAnswer.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    whole += expected[i];
    EXPECT_EQ(seenBeforeAnswer[i], whole) << "box " << i << " was not logged before it showed";
  }
  EXPECT_EQ(kavtest::ReadFile(log), whole);
}

TEST_F(TestHooks, BoxLogIsOffWhenItsVariableIsUnset) {
  const std::string log = kavtest::FreshDir("boxlogoff") + "boxes.log";
  setenv("KAV2_BOX_LOG", log.c_str(), 1);
  InstallTestHooks({});
  SetBoxAnswererForTesting([](const BoxRequest&) { return IDOK; });
  MessageBox("first");
  unsetenv("KAV2_BOX_LOG");
  InstallTestHooks({});
  MessageBox("second");
  EXPECT_EQ(kavtest::ReadFile(log), "ORB3|none|first\n");
}

TEST_F(TestHooks, AutoAnswersTakeTheFirstButtonWithoutShowingAndAreStillLogged) {
  const std::string log = kavtest::FreshDir("boxauto") + "boxes.log";
  setenv("KAV2_BOX_LOG", log.c_str(), 1);
  setenv("KAV2_BOX_AUTO", "1", 1);
  InstallTestHooks({});
  BoxCloser closer;
  EXPECT_EQ(MessageBox("Create a default settings file?", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(MessageBox("Save?", MB_YESNOCANCEL), IDYES);
  EXPECT_EQ(MessageBox("Continue?", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBox("Done", MB_OK | MB_ICONINFORMATION), IDOK);
  int later = 0;
  MessageBoxLater("Stop?", MB_YESNO, [&](int a) { later = a; });
  EXPECT_EQ(later, IDYES);
  EXPECT_EQ(closer.Shown(), 0);
  EXPECT_EQ(kavtest::ReadFile(log),
            "ORB3|question|Create a default settings file?\n"
            "ORB3|none|Save?\n"
            "ORB3|none|Continue?\n"
            "ORB3|information|Done\n"
            "ORB3|none|Stop?\n");
}

TEST_F(TestHooks, BoxesShowWithoutAutoAnswers) {
  for (const char* value : {"", "0"}) {
    SCOPED_TRACE(value);
    if (*value != '\0') setenv("KAV2_BOX_AUTO", value, 1);
    InstallTestHooks({});
    BoxCloser closer;
    EXPECT_EQ(MessageBox("Stop acquisition?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(closer.Shown(), 1);
  }
}

// ---------------------------------------------------------------------------------------------

TEST_F(TestHooks, ChartDumpWritesEveryPictureAsPngUnderItsId) {
  // A folder that is not there yet is made.
  const std::string folder = kavtest::FreshDir("charts") + "dump/";
  setenv("KAV2_CHART_DUMP", folder.c_str(), 1);
  InstallTestHooks({});
  QWidget form;
  Add<QLabel>(&form, 1034, {0, 0, 10, 10});
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(0xFF, 0x00, 0x00));
  picture.setPixel(5, 7, qRgb(0x00, 0x00, 0xFF));
  ASSERT_TRUE(SetStaticImage(&form, 1034, picture));

  const QImage written(QString::fromStdString(folder + "1034.png"));
  ASSERT_FALSE(written.isNull());
  guitest::SavePicture(written, "chart_dump_1034");
  EXPECT_EQ(written.size(), QSize(40, 30));
  EXPECT_EQ(guitest::Rgb(written, 0, 0), 0xFF0000u);
  EXPECT_EQ(guitest::Rgb(written, 5, 7), 0x0000FFu);
  EXPECT_EQ(guitest::Rgb(written, 39, 29), 0xFF0000u);

  // A new picture replaces the file; no temporary file is left behind.
  picture.fill(QColor(0x00, 0x80, 0x00));
  ASSERT_TRUE(SetStaticImage(&form, 1034, picture));
  EXPECT_EQ(guitest::Rgb(QImage(QString::fromStdString(folder + "1034.png")), 5, 7), 0x008000u);
  // A control that is not there gets no picture and no file.
  EXPECT_FALSE(SetStaticImage(&form, 1035, picture));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"1034.png"});
}

TEST_F(TestHooks, ChartDumpIsOffWhenItsVariableIsUnset) {
  const std::string folder = kavtest::FreshDir("chartsoff");
  setenv("KAV2_CHART_DUMP", folder.c_str(), 1);
  InstallTestHooks({});
  unsetenv("KAV2_CHART_DUMP");
  InstallTestHooks({});
  QWidget form;
  Add<QLabel>(&form, 1034, {0, 0, 10, 10});
  ASSERT_TRUE(SetStaticImage(&form, 1034, QImage(8, 8, QImage::Format_RGB32)));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// ---------------------------------------------------------------------------------------------

TEST_F(TestHooks, DiskFileGivesFreeAndTotalMegabytesAtEachQuery) {
  const std::string file = kavtest::FreshDir("disk") + "disk.txt";
  setenv("KAV2_DISK_FILE", file.c_str(), 1);
  InstallTestHooks({});

  const struct {
    std::string content;
    bool ok;
    uint64_t freeMB;
    uint64_t totalMB;
  } cases[] = {
      {"1500 20000\n", true, 1500, 20000},
      {"199 20000", true, 199, 20000},
      {"  0\t0\r\n", true, 0, 0},
      {"8796093022207 8796093022207\n", true, 8796093022207ull, 8796093022207ull},
      {"", false, 0, 0},
      {"1500", false, 0, 0},
      {"1500 MB 20000", false, 0, 0},
      {"-5 100", false, 0, 0},
      {"abc def", false, 0, 0},
      {"1500 20000 7", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    kavtest::WriteFile(file, c.content);
    platform::DiskSpace space{1, 1};
    EXPECT_EQ(platform::GetDiskSpace("C:\\", space), c.ok);
    if (c.ok) {
      EXPECT_EQ(space.freeBytes, c.freeMB * 1048576u);
      EXPECT_EQ(space.totalBytes, c.totalMB * 1048576u);
    }
  }
  // Every drive the program asks about reads the same file.
  kavtest::WriteFile(file, "300 400");
  platform::DiskSpace space;
  ASSERT_TRUE(platform::GetDiskSpace("D:\\", space));
  EXPECT_EQ(space.freeBytes, 300u * 1048576u);

  std::filesystem::remove(file);
  SetLastError(0);
  EXPECT_FALSE(platform::GetDiskSpace("C:\\", space));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(TestHooks, DiskFileIsOffWhenItsVariableIsUnset) {
  const std::string file = kavtest::FreshDir("diskoff") + "disk.txt";
  kavtest::WriteFile(file, "1 2\n");
  setenv("KAV2_DISK_FILE", file.c_str(), 1);
  InstallTestHooks({});
  unsetenv("KAV2_DISK_FILE");
  InstallTestHooks({});
  // The real file system of the test's drive C: answers.
  std::filesystem::create_directories(kavtest::DriveC());
  platform::DiskSpace space;
  ASSERT_TRUE(platform::GetDiskSpace("C:\\", space));
  EXPECT_NE(space.totalBytes, 2u * 1048576u);
  EXPECT_GT(space.totalBytes, 0u);
}

// ---------------------------------------------------------------------------------------------

sighandler_t Disposition(int sig) {
  struct sigaction action {};
  sigaction(sig, nullptr, &action);
  return action.sa_handler;
}

TEST_F(TestHooks, SigusrOneWritesTheDumpByRenamingOverTheFile) {
  const std::string dir = kavtest::FreshDir("uidump");
  const std::string dump = dir + "ui.txt";
  setenv("KAV2_UI_DUMP", dump.c_str(), 1);
  FakeFrame frame;
  InstallTestHooks(frame.Host());
  frame.window.show();
  EXPECT_NE(Disposition(SIGUSR1), SIG_DFL);

  raise(SIGUSR1);
  ASSERT_TRUE(SpinUntil([&] { return Exists(dump); }));
  std::vector<std::string> lines = Lines(kavtest::ReadFile(dump));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "title\tKAV2 - Acquisition");
  EXPECT_EQ(lines[1], "window\tframe\tKAV2 - Acquisition\t0\t1");
  EXPECT_EQ(lines.back(), "end");
  EXPECT_FALSE(Exists(dump + ".tmp"));

  frame.window.setWindowTitle("KAV2 - Processing");
  raise(SIGUSR1);
  ASSERT_TRUE(SpinUntil(
      [&] { return Lines(kavtest::ReadFile(dump)).front() == "title\tKAV2 - Processing"; }));
  EXPECT_EQ(Lines(kavtest::ReadFile(dump)).back(), "end");
  EXPECT_FALSE(Exists(dump + ".tmp"));
}

TEST_F(TestHooks, SigusrOneDumpsWhileABoxWaitsForItsAnswer) {
  const std::string dump = kavtest::FreshDir("uidumpbox") + "ui.txt";
  setenv("KAV2_UI_DUMP", dump.c_str(), 1);
  FakeFrame frame;
  InstallTestHooks(frame.Host());
  frame.window.show();
  bool raised = false;
  const int answer = RunBox("Stop acquisition?", MB_YESNO | MB_ICONQUESTION, [&] {
    if (!raised) {
      raised = true;
      raise(SIGUSR1);
    }
    if (!Exists(dump)) return false;
    ClickBox(QMessageBox::Yes);
    return true;
  });
  EXPECT_EQ(answer, IDYES);
  const std::vector<std::string> lines = Lines(kavtest::ReadFile(dump));
  EXPECT_EQ(LinesOf(lines, "box"),
            std::vector<std::string>{"box\tORB3\tquestion\tStop acquisition?"});
  EXPECT_EQ(LinesOf(lines, "window").back(), "window\tbox\tORB3\t1\t1");
}

TEST_F(TestHooks, SigusrOneKeepsItsDefaultWhenTheDumpIsUnset) {
  const std::string dump = kavtest::FreshDir("uidumpoff") + "ui.txt";
  setenv("KAV2_UI_DUMP", dump.c_str(), 1);
  InstallTestHooks({});
  ASSERT_NE(Disposition(SIGUSR1), SIG_DFL);
  unsetenv("KAV2_UI_DUMP");
  InstallTestHooks({});
  EXPECT_EQ(Disposition(SIGUSR1), SIG_DFL);
  // Termination is caught whatever the environment says.
  EXPECT_NE(Disposition(SIGTERM), SIG_DFL);
  EXPECT_NE(Disposition(SIGINT), SIG_DFL);
}

// ---------------------------------------------------------------------------------------------

class SignalExit : public TestHooks, public ::testing::WithParamInterface<int> {};

TEST_P(SignalExit, ClosesTheOpenBoxThenExitsOnceFromTheTopLevelLoop) {
  FakeFrame frame;
  int exits = 0;
  int loopLevelAtExit = -1;
  int answerAtExit = -1;
  int answer = 0;
  InstallTestHooks(frame.Host([&] {
    ++exits;
    loopLevelAtExit = QThread::currentThread()->loopLevel();
    answerAtExit = answer;
  }));
  frame.window.show();
  SetBoxParent(&frame.window);

  int boxAnswer = 0;
  QTimer::singleShot(0, qApp, [&] {
    answer = MessageBox("Save the settings?", MB_YESNOCANCEL | MB_ICONQUESTION);
    boxAnswer = answer;
  });
  bool raised = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, qApp, [&] {
    if (!raised && !OpenBoxes().empty()) {
      raised = true;
      raise(GetParam());
    }
  });
  poll.start(5);
  ASSERT_TRUE(SpinUntil([&] { return exits > 0; }, 20s));
  EXPECT_EQ(boxAnswer, IDCANCEL);
  EXPECT_EQ(answerAtExit, IDCANCEL) << "Exit ran before the box's handler had returned";
  EXPECT_EQ(loopLevelAtExit, 1);
  EXPECT_TRUE(IsSignalExitPending());
  EXPECT_TRUE(HasSignalExitRun());
  EXPECT_TRUE(OpenBoxes().empty());

  // Further signals change nothing.
  raise(SIGTERM);
  raise(SIGINT);
  SpinFor(kavtest::Scaled(300ms));
  EXPECT_EQ(exits, 1);
}

TEST_P(SignalExit, ExitsOnceWithoutABox) {
  FakeFrame frame;
  int exits = 0;
  InstallTestHooks(frame.Host([&] { ++exits; }));
  frame.window.show();
  raise(GetParam());
  ASSERT_TRUE(SpinUntil([&] { return exits > 0; }));
  raise(GetParam());
  SpinFor(kavtest::Scaled(300ms));
  EXPECT_EQ(exits, 1);
}

// A handler that runs a loop of its own (a wait on the board, say) is left to finish first.
TEST_P(SignalExit, WaitsUntilAHandlersOwnLoopHasEnded) {
  FakeFrame frame;
  int exits = 0;
  int loopLevelAtExit = -1;
  bool handlerDone = false;
  bool handlerDoneAtExit = false;
  InstallTestHooks(frame.Host([&] {
    ++exits;
    loopLevelAtExit = QThread::currentThread()->loopLevel();
    handlerDoneAtExit = handlerDone;
  }));
  frame.window.show();
  QTimer::singleShot(0, qApp, [&] {
    QEventLoop wait;
    QTimer::singleShot(0, qApp, [] { raise(GetParam()); });
    QTimer::singleShot(kavtest::Scaled(200ms), &wait, &QEventLoop::quit);
    wait.exec();
    handlerDone = true;
  });
  ASSERT_TRUE(SpinUntil([&] { return exits > 0; }));
  EXPECT_TRUE(handlerDoneAtExit);
  EXPECT_EQ(loopLevelAtExit, 1);
  EXPECT_EQ(exits, 1);
}

// A long handler that keeps the window alive by processing events itself (opening a flight
// with its progress window) is no place for Exit either: that would close the frame under it.
TEST_P(SignalExit, WaitsUntilAHandlerThatProcessesEventsHasReturned) {
  FakeFrame frame;
  int exits = 0;
  int loopLevelAtExit = -1;
  bool handlerDone = false;
  bool handlerDoneAtExit = false;
  InstallTestHooks(frame.Host([&] {
    ++exits;
    loopLevelAtExit = QThread::currentThread()->loopLevel();
    handlerDoneAtExit = handlerDone;
  }));
  frame.window.show();
  QTimer::singleShot(0, qApp, [&] {
    raise(GetParam());
    const auto end = std::chrono::steady_clock::now() + kavtest::Scaled(300ms);
    while (std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents();
      QThread::msleep(1);
    }
    handlerDone = true;
  });
  ASSERT_TRUE(SpinUntil([&] { return exits > 0; }));
  EXPECT_TRUE(handlerDoneAtExit);
  EXPECT_EQ(loopLevelAtExit, 1);
  EXPECT_EQ(exits, 1);
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, SignalExit, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Term" : "Int");
                         });

// The program's own loop ends with code 0 after a SIGTERM, instead of the signal killing it.
TEST_F(TestHooks, SigtermEndsTheProgramWithCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int code = 0;
        {
          FakeFrame frame;
          InstallTestHooks(frame.Host([&] {
            frame.window.close();
            QCoreApplication::exit(0);
          }));
          frame.window.show();
          QTimer::singleShot(0, qApp, [] { raise(SIGTERM); });
          // A program that never exits ends with 3.
          QTimer::singleShot(kavtest::Scaled(20s), qApp, [] { QCoreApplication::exit(3); });
          code = QApplication::exec();
        }
        // The loop's code, without the test program's own end.
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
