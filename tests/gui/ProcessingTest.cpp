// Processing mode of the desktop program on fixture flights: opening a flight from the file
// dialog and the command line with its boxes and progress windows, the flight and particle
// fields, and the navigation by keys with the filter that skips forced particles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <map>

#include "AppTestSupport.h"
#include "common/TestSupport.h"
#include "flightdata/ReaderTestSupport.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Globals.h"
#include "gui/app/MainFrm.h"
#include "gui/app/ORB4App.h"
#include "gui/app/ORB4Doc.h"
#include "gui/views/ORB4View.h"
#include "gui/views/ProcessingView.h"
#include "gui/widgets/Controls.h"
#include "platform/Time.h"

using guitest::ProgramRun;
using kavtest::ClockAtMs;
using kavtest::FlightFooter;
using kavtest::KrdFileWriter;
using kavtest::StandardStart;

namespace {

constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;

// One particle of the fixture flights: its time after the acquisition start (14:32:01.000),
// whether it is forced, and whether it carries a CRC.
struct P {
  uint64_t ms;
  bool forced = false;
  bool noCrc = false;
};

std::vector<uint32_t> Words(const std::vector<P>& particles, int seed) {
  std::vector<uint32_t> all;
  for (const P& p : particles) {
    kavtest::FixtureParticle f = kavtest::SampleParticle(ClockAtMs(p.ms), seed++);
    f.forced = p.forced ? 1 : 0;
    if (p.noCrc) f.firmwareByte = 0;
    const std::vector<uint32_t> w = kavtest::ParticleWords(f, 21);
    all.insert(all.end(), w.begin(), w.end());
  }
  return all;
}

// Where each particle's first word lies: file number and offset.
struct Place {
  int file;
  uint32_t offset;
};

// A flight of two files (14:32:00 to 14:40:00): file 1 with two blocks, the particles at
// 10 000 to 10 006 ms, 10 002, 10 004 and 10 005 forced, 10 001 without CRC; file 2 with a
// block right before the end, 478 000 to 478 004 ms, 478 001, 478 003 and 478 004 forced (a
// forced run up to the end of the data).
struct NavFlight {
  std::string folder;  // native, ending in '/'
  std::string name;    // the flight's file name part
  std::map<uint64_t, Place> places;
};

const std::vector<P> kBlock1 = {{10000}, {10001, false, true}, {10002, true}, {10003}};
const std::vector<P> kBlock2 = {{10004, true}, {10005, true}, {10006}};
const std::vector<P> kBlock3 = {{478000}, {478001, true}, {478002}, {478003, true}, {478004, true}};

void AddBlock(KrdFileWriter& w, int file, const std::vector<P>& ps, int seed, NavFlight& out) {
  // A data-block record: type word, FILETIME and count (16 bytes), then 21 words a particle.
  const auto at = static_cast<uint32_t>(w.Offset()) + 16;
  for (size_t i = 0; i < ps.size(); ++i) {
    out.places[ps[i].ms] = {file, at + static_cast<uint32_t>(i) * 84};
  }
  w.DataBlock(Words(ps, seed));
}

NavFlight WriteNavFlight(const std::string& folder, const std::string& name = "F12") {
  NavFlight out{folder, name, {}};
  std::filesystem::create_directories(folder);
  KrdFileWriter f1 = StandardStart(1);
  AddBlock(f1, 1, kBlock1, 1, out);
  AddBlock(f1, 1, kBlock2, 11, out);
  f1.Footer(FlightFooter(false, 300));
  f1.Event(0xFF000011, kT0 + 300 * 10000000ULL);
  f1.Save(folder + name + "-001.krd");
  KrdFileWriter f2 = StandardStart(2);
  AddBlock(f2, 2, kBlock3, 21, out);
  f2.Footer(FlightFooter(true, 480));
  f2.Event(0xFF000011, kT0 + 480 * 10000000ULL);
  f2.Save(folder + name + "-002.krd");
  return out;
}

// The time text of a particle ms after 14:32:01.000.
std::string TimeText(uint64_t ms) {
  const uint64_t of = 14 * 3600000ULL + 32 * 60000ULL + 1000ULL + ms;
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", static_cast<unsigned>(of / 3600000),
                static_cast<unsigned>(of / 60000 % 60), static_cast<unsigned>(of / 1000 % 60),
                static_cast<unsigned>(of % 1000));
  return text;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

class ProcessingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    std::filesystem::remove_all(kavtest::AppDir(), ec);
    std::filesystem::create_directories(kavtest::AppDir(), ec);
    guitest::WriteSettings();
    // The data folder the file dialog starts in.
    dataFolder = kavtest::DriveC() + "/KAV2T/Data";
    std::filesystem::create_directories(dataFolder, ec);
  }
  void TearDown() override {
    run.End();
    CFlightData::SetProgressObserverForTesting({});
    g_FlightData.CloseFlight();
    g_FlightData.ResetForcedMode();
    g_FlightHistory.Clear();
    g_ZoomHistory.Clear();
  }

  void Start(const QStringList& args = {}) { ASSERT_TRUE(run.Start(args)); }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* to = nullptr) {
    QWidget* target = to != nullptr ? to : run.Frame().focusWidget();
    if (target == nullptr) target = &run.Frame();
    QTest::keyClick(target, key, mods);
  }
  // Processing mode, then Ctrl+O with the dialog answered by choosing `file` (Cancel when
  // empty).
  void OpenFromDialog(const std::string& file) {
    if (run.Frame().CurrentMenu() != IDR_PROCESSING_MENU) Key(Qt::Key_F3);
    SetDialogAnswererForTesting([this, file](QDialog& d) {
      auto* fd = qobject_cast<QFileDialog*>(&d);
      if (fd == nullptr) return IDCANCEL;
      dialogs.push_back(
          {fd->windowTitle().toStdString(), fd->directory().absolutePath().toStdString(),
           fd->nameFilters().join("|").toStdString(), fd->defaultSuffix().toStdString(),
           fd->testOption(QFileDialog::DontUseNativeDialog)});
      if (file.empty()) return IDCANCEL;
      fd->selectFile(QString::fromStdString(file));
      return IDOK;
    });
    Key(Qt::Key_O, Qt::ControlModifier);
    SetDialogAnswererForTesting({});
  }

  CProcessingView& View() { return run.ProcView(); }
  std::string Text(int id) {
    QWidget* w = FindControl(&View(), id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
    return "?";
  }
  bool Enabled(int id) { return FindControl(&View(), id)->isEnabled(); }

  struct Dialog {
    std::string title, folder, filters, suffix;
    bool ownDialog;
  };
  std::vector<Dialog> dialogs;
  std::string dataFolder;
  ProgramRun run;
};

// What the view shows and where the reader stands after a key sequence.
struct Shown {
  uint64_t ms;
  int forward;
  bool next;
  bool previous;
};

struct Step {
  Qt::Key key;
  Shown shown;
};

TEST_F(ProcessingTest, NavigationByKeys) {
  const NavFlight flight = WriteNavFlight(kavtest::FreshDir("nav"));
  Start();
  OpenFromDialog(flight.folder + "F12-001.krd");
  ASSERT_TRUE(g_FlightData.IsFlightOpen());
  ASSERT_TRUE(run.boxes.empty()) << run.boxes[0].text;
  ASSERT_EQ(Text(1082), TimeText(10000));
  EXPECT_EQ(View().m_bForward, 0);
  EXPECT_TRUE(Enabled(IDC_NEXT));
  EXPECT_TRUE(Enabled(IDC_PREVIOUS));

  struct Case {
    const char* what;
    int filter;  // 0 "All data", 1 "Ignore Forced"
    std::vector<Step> steps;
  } cases[] = {
      {"Next right after the open shows the second particle",
       0,
       {{Qt::Key_Right, {10001, 1, true, true}}, {Qt::Key_Right, {10002, 1, true, true}}}},
      {"Ignore Forced skips forced particles, also across the block end",
       1,
       {{Qt::Key_Home, {10000, 1, true, false}},
        {Qt::Key_Right, {10001, 1, true, true}},
        {Qt::Key_Right, {10003, 1, true, true}},
        {Qt::Key_Space, {10006, 1, true, true}},
        {Qt::Key_Left, {10003, 0, true, true}},
        {Qt::Key_Left, {10001, 0, true, true}},
        {Qt::Key_Right, {10003, 1, true, true}}}},
      {"Previous after Next across a block end",
       0,
       {{Qt::Key_Home, {10000, 1, true, false}},
        {Qt::Key_Right, {10001, 1, true, true}},
        {Qt::Key_Right, {10002, 1, true, true}},
        {Qt::Key_Right, {10003, 1, true, true}},
        {Qt::Key_Right, {10004, 1, true, true}},
        {Qt::Key_Left, {10003, 0, true, true}},
        {Qt::Key_Right, {10004, 1, true, true}}}},
      {"Next reaches the flight's last particles on the whole history",
       0,
       {{Qt::Key_End, {478004, 0, false, true}},
        {Qt::Key_Left, {478003, 0, true, true}},
        {Qt::Key_Left, {478002, 0, true, true}},
        {Qt::Key_Right, {478003, 1, true, true}},
        {Qt::Key_Right, {478004, 1, true, true}},
        // The end of the data: Next is disabled, the particle stays.
        {Qt::Key_Right, {478004, 1, false, true}}}},
      {"after a backward step at the last particle Next ends up enabled once",
       0,
       {{Qt::Key_End, {478004, 0, false, true}},
        {Qt::Key_Right, {478004, 1, true, true}},
        {Qt::Key_Right, {478004, 1, false, true}}}},
      {"a forced run up to the end disables Next",
       1,
       {{Qt::Key_End, {478002, 0, false, true}},
        {Qt::Key_Left, {478000, 0, true, true}},
        {Qt::Key_Right, {478002, 1, true, true}},
        {Qt::Key_Right, {478002, 1, false, true}}}},
      {"Previous at the first particle disables Previous",
       0,
       {{Qt::Key_Home, {10000, 1, true, false}}, {Qt::Key_Left, {10000, 0, true, false}}}},
      {"Last then Previous shows the next-to-last particle; First, Next the second",
       0,
       {{Qt::Key_End, {478004, 0, false, true}},
        {Qt::Key_Left, {478003, 0, true, true}},
        {Qt::Key_Home, {10000, 1, true, false}},
        {Qt::Key_Right, {10001, 1, true, true}}}},
  };
  auto* filter = qobject_cast<QComboBox*>(FindControl(&View(), 1107));
  ASSERT_NE(filter, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flight as right after its open: the reader on the first particle's first word.
    g_FlightData.GoTo(GOTO_FIRST);
    ASSERT_TRUE(g_FlightData.ReadParticle(&theApp.Document()->m_Particle));
    g_FlightData.GoTo(GOTO_FIRST);
    View().m_bForward = 0;
    filter->setCurrentIndex(c.filter);
    View().OnCbnSelchangeFilter(c.filter);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = c.steps[i];
      Key(s.key);
      const Place place = flight.places.at(s.shown.ms);
      EXPECT_EQ(Text(1082), TimeText(s.shown.ms));
      EXPECT_EQ(Text(1105), std::to_string(place.file));
      EXPECT_EQ(Text(1106), Hex(place.offset));
      EXPECT_EQ(Text(1088), s.shown.ms == 10001 ? "N/A" : "0x00000000");
      EXPECT_EQ(View().m_bForward, s.shown.forward);
      EXPECT_EQ(Enabled(IDC_NEXT), s.shown.next);
      EXPECT_EQ(Enabled(IDC_PREVIOUS), s.shown.previous);
    }
  }
  EXPECT_TRUE(run.boxes.empty());
}

TEST_F(ProcessingTest, ZoomedHistoryBoundsNextButNotPrevious) {
  const NavFlight flight = WriteNavFlight(kavtest::FreshDir("zoom"));
  Start();
  OpenFromDialog(flight.folder + "F12-001.krd");
  ASSERT_TRUE(g_FlightData.IsFlightOpen());
  // A zoom from 14:32:05.000 to 14:32:11.0035: its last particle is the one at 10 003 ms after
  // the acquisition start (14:32:01).
  const KRDTIME start = 2 * (kT0 + 5 * 10000000ULL);
  const KRDTIME end = 2 * (kT0 + 11 * 10000000ULL + 35000);
  ASSERT_TRUE(g_FlightData.CreateFlightHistory(&g_ZoomHistory, start, end, 0, 0));
  View().m_pHistory = &g_ZoomHistory;
  View().UpdateHistoryControls();
  for (int filter : {0, 1}) {
    SCOPED_TRACE(filter);
    View().OnCbnSelchangeFilter(filter);
    Key(Qt::Key_Home);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    if (filter == 0) Key(Qt::Key_Right);
    EXPECT_EQ(Text(1082), TimeText(10003));
    EXPECT_TRUE(Enabled(IDC_NEXT));
    // Next finds the particle after the zoom and steps back onto the zoom's last one.
    Key(Qt::Key_Right);
    EXPECT_EQ(Text(1082), TimeText(10003));
    EXPECT_FALSE(Enabled(IDC_NEXT));
    EXPECT_EQ(View().m_bForward, 0);
    Key(Qt::Key_Right);
    EXPECT_EQ(Text(1082), TimeText(10003));
    EXPECT_FALSE(Enabled(IDC_NEXT));
  }
  // A zoom that starts after the particle shown: Previous goes on past its start.
  const KRDTIME later = 2 * (kT0 + 11 * 10000000ULL + 20000);
  ASSERT_TRUE(
      g_FlightData.CreateFlightHistory(&g_ZoomHistory, later, later + 2 * 60000000ULL, 0, 0));
  View().UpdateHistoryControls();
  View().OnCbnSelchangeFilter(0);
  // The build left the reader on the zoom's first particle, which is 10 002.
  View().m_bForward = 0;
  Key(Qt::Key_Right);
  EXPECT_EQ(Text(1082), TimeText(10003));
  Key(Qt::Key_Left);
  EXPECT_EQ(Text(1082), TimeText(10002));
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  EXPECT_EQ(Text(1082), TimeText(10000));
  EXPECT_TRUE(Enabled(IDC_PREVIOUS));
  Key(Qt::Key_Left);
  EXPECT_EQ(Text(1082), TimeText(10000));
  EXPECT_FALSE(Enabled(IDC_PREVIOUS));
}

TEST_F(ProcessingTest, KeysReachTheViewFromAnyControlAndDoNothingWithoutAFlight) {
  const NavFlight flight = WriteNavFlight(kavtest::FreshDir("keys"));
  Start();
  Key(Qt::Key_F3);
  // No flight: every navigation key does nothing and shows nothing.
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Space, Qt::Key_Left, Qt::Key_Home, Qt::Key_End}) {
    Key(key);
    EXPECT_EQ(Text(1082), "");
    EXPECT_EQ(Text(1105), "");
    EXPECT_EQ(Text(1084), "Flight Info");
  }
  EXPECT_TRUE(run.boxes.empty());

  OpenFromDialog(flight.folder + "F12-001.krd");
  ASSERT_EQ(Text(1082), TimeText(10000));
  // Space with the focus in the range-start edit steps; the edit keeps its text.
  auto* edit = qobject_cast<QLineEdit*>(FindControl(&View(), 1126));
  edit->setEnabled(true);
  edit->setText("14:32:00.000");
  edit->setFocus();
  Key(Qt::Key_Space, Qt::NoModifier, edit);
  EXPECT_EQ(Text(1082), TimeText(10001));
  EXPECT_EQ(edit->text().toStdString(), "14:32:00.000");
  // On the particle slider and the filter list the arrows still step.
  // "Ignore Forced" skips 10 002.
  Key(Qt::Key_Right, Qt::NoModifier, FindControl(&View(), 1097));
  EXPECT_EQ(Text(1082), TimeText(10003));
  Key(Qt::Key_Left, Qt::NoModifier, FindControl(&View(), 1107));
  EXPECT_EQ(Text(1082), TimeText(10001));
  // A disabled button of the same id does not stop its key.
  FindControl(&View(), IDC_NEXT)->setEnabled(false);
  Key(Qt::Key_Right);
  EXPECT_EQ(Text(1082), TimeText(10003));
}

TEST_F(ProcessingTest, FlightFieldsAndTheFileDialog) {
  const NavFlight flight = WriteNavFlight(kavtest::FreshDir("fields"));
  Start();
  OpenFromDialog(flight.folder + "F12-002.krd");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "Open");
  EXPECT_EQ(QDir(QString::fromStdString(dialogs[0].folder)).canonicalPath(),
            QDir(QString::fromStdString(dataFolder)).canonicalPath());
  EXPECT_EQ(dialogs[0].filters, "KAV2 Raw data (*.krd)|All files (*.*)");
  EXPECT_EQ(dialogs[0].suffix, "krd");
  EXPECT_TRUE(dialogs[0].ownDialog);

  EXPECT_EQ(Text(1084), "Flight: 15Feb07#1432");
  EXPECT_EQ(Text(1092), "15/02/2007  14:32:00");
  EXPECT_EQ(Text(1094), "15/02/2007  14:40:00");
  EXPECT_EQ(Text(1103), "5.0");
  EXPECT_EQ(Text(1132), "KAV2");
  EXPECT_EQ(Text(1102), "1");
  EXPECT_EQ(Text(1082), "14:32:11.000");
  // Seed 1: a time-of-flight field of 7, 350 ns; missed count 1.
  EXPECT_EQ(Text(1083), "0.35");
  EXPECT_EQ(Text(1087), "1");
  EXPECT_EQ(Text(1090), "No");
  EXPECT_EQ(run.Frame().windowTitle().toStdString(), "KAV2T - 15Feb07#1432");
  // The history's length in whole ms: 14:32:00 to 14:40:00.
  EXPECT_EQ(View().m_nRangeMs, 480000);
  auto* slider = qobject_cast<QSlider*>(FindControl(&View(), 1097));
  EXPECT_EQ(slider->maximum(), 480000);
  // The particle mark has moved the slider to the particle shown, 11 s after the start.
  EXPECT_EQ(slider->value(), 11000);
  EXPECT_TRUE(slider->isEnabled());
  EXPECT_TRUE(Enabled(1107));
  EXPECT_TRUE(Enabled(IDC_ZOOM));
  EXPECT_TRUE(Enabled(IDC_ALL));

  // Cancel keeps the open flight and what the view shows.
  Key(Qt::Key_Right);
  OpenFromDialog("");
  EXPECT_TRUE(g_FlightData.IsFlightOpen());
  EXPECT_EQ(Text(1082), TimeText(10001));
  EXPECT_TRUE(run.boxes.empty());
}

TEST_F(ProcessingTest, FlightNamesFromTheChosenFile) {
  const std::string folder = kavtest::FreshDir("names");
  WriteNavFlight(folder, "a-b-c");
  WriteNavFlight(folder, "plain");
  std::filesystem::copy_file(folder + "plain-001.krd", folder + "plain");
  Start();
  OpenFromDialog(folder + "a-b-c-007.krd");
  EXPECT_TRUE(g_FlightData.IsFlightOpen());
  EXPECT_EQ(Text(1082), TimeText(10000));
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(g_FlightData.GetPath(), folder);

  // A name without '-' names no flight: the reader's error box; the previous flight is closed.
  OpenFromDialog(folder + "plain");
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].type, MB_ICONEXCLAMATION);
  EXPECT_FALSE(g_FlightData.IsFlightOpen());
  EXPECT_EQ(Text(1082), "");
  EXPECT_EQ(Text(1084), "Flight Info");
  EXPECT_EQ(Text(1092), "");
}

TEST_F(ProcessingTest, BoxesOfTheOpen) {
  // Files with errors: file 2 of a newer format.
  const std::string bad = kavtest::FreshDir("bad");
  {
    KrdFileWriter f1 = StandardStart(1);
    f1.DataBlock(Words({{10000}}, 1));
    f1.Footer(FlightFooter(false, 300));
    f1.Save(bad + "F-001.krd");
    KrdFileWriter f2;
    KrdFileWriter::HeaderFields h;
    h.fileNumber = 2;
    h.formatVersion = 6;
    f2.Header(h).LaserCal().DataBlock(Words({{20000}}, 2)).Footer(FlightFooter(true, 480));
    f2.Save(bad + "F-002.krd");
  }
  // Files 1 and 3, the last marked last: one is missing.
  const std::string gap = kavtest::FreshDir("gap");
  {
    KrdFileWriter f1 = StandardStart(1);
    f1.DataBlock(Words({{10000}, {10001}}, 1));
    f1.Footer(FlightFooter(false, 300));
    f1.Save(gap + "G-001.krd");
    KrdFileWriter f3 = StandardStart(3);
    f3.DataBlock(Words({{400000}}, 3));
    f3.Footer(FlightFooter(true, 480));
    f3.Save(gap + "G-003.krd");
  }
  // No particle in any file.
  const std::string empty = kavtest::FreshDir("empty");
  {
    KrdFileWriter f1 = StandardStart(1);
    f1.Footer(FlightFooter(true, 300));
    f1.Save(empty + "E-001.krd");
  }
  const NavFlight good = WriteNavFlight(kavtest::FreshDir("good"));

  Start();
  OpenFromDialog(good.folder + "F12-001.krd");
  ASSERT_TRUE(g_FlightHistory.Valid);

  OpenFromDialog(bad + "F-002.krd");
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text,
            "The following errors have been detected in the flight data\n\n"
            "File 2 has the wrong format (" +
                bad +
                "F-002.krd).\n"
                "\n\n"
                "Although the flight cannot be accessed from within this program,\n"
                "the command line utility KAV2PR can be forced to ignore the errors\n"
                "and open the flight by specifying the /i switch.");
  EXPECT_EQ(run.boxes[0].type, MB_OK);
  EXPECT_EQ(run.boxes[0].caption, "ORB3");
  EXPECT_FALSE(g_FlightData.IsFlightOpen());
  EXPECT_FALSE(g_FlightHistory.Valid);
  EXPECT_EQ(Text(1082), "");

  run.boxes.clear();
  OpenFromDialog(gap + "G-001.krd");
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text,
            "One or more files are missing from the flight data set.\n"
            "You can continue to process the data that remains.");
  EXPECT_EQ(run.boxes[0].type, MB_OK);
  EXPECT_TRUE(g_FlightData.IsFlightOpen());
  EXPECT_EQ(Text(1082), TimeText(10000));
  EXPECT_TRUE(g_FlightHistory.Valid);

  run.boxes.clear();
  OpenFromDialog(empty + "E-001.krd");
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "There is no particle data in this flight.");
  EXPECT_EQ(run.boxes[0].type, MB_OK);
  // The flight stays open; the earlier history is gone and no field shows.
  EXPECT_TRUE(g_FlightData.IsFlightOpen());
  EXPECT_FALSE(g_FlightHistory.Valid);
  EXPECT_EQ(Text(1084), "Flight Info");
  EXPECT_EQ(Text(1082), "");
  EXPECT_EQ(Text(1092), "");
}

TEST_F(ProcessingTest, AFailedHistoryBuildDrawsNoZoomOfTheFlightBefore) {
  const NavFlight flight = WriteNavFlight(kavtest::FreshDir("before"));
  // A flight of 4 s: its history cannot be built.
  const std::string shortFolder = kavtest::FreshDir("short");
  KrdFileWriter s = StandardStart(1);
  s.DataBlock(Words({{1000}, {1001}}, 1));
  s.Footer(FlightFooter(true, 4));
  s.Save(shortFolder + "S-001.krd");

  Start();
  OpenFromDialog(flight.folder + "F12-001.krd");
  ASSERT_TRUE(g_FlightData.CreateFlightHistory(&g_ZoomHistory, 2 * (kT0 + 10000000ULL),
                                               2 * (kT0 + 70000000ULL), 0, 0));
  View().m_pHistory = &g_ZoomHistory;
  OpenFromDialog(shortFolder + "S-001.krd");
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].type, MB_ICONEXCLAMATION);
  EXPECT_NE(run.boxes[0].text.find("The flight history time-range must be 6 seconds or greater"),
            std::string::npos)
      << run.boxes[0].text;
  EXPECT_EQ(View().m_pHistory, &g_FlightHistory);
  EXPECT_EQ(Text(1082), TimeText(1000));
}

TEST_F(ProcessingTest, ProgressWindowPerPhase) {
  const NavFlight flight = WriteNavFlight(kavtest::FreshDir("progress"));
  struct State {
    std::string text;
    int range, position;
    bool window;
    std::string shownText;
    int shownRange;
    bool visible;
  };
  std::vector<State> states;
  CFlightData::SetProgressObserverForTesting([&](const std::string& text, int range, int pos) {
    QDialog* w = g_ProgressDlg.HasWindow() ? g_ProgressDlg.Window() : nullptr;
    states.push_back({text, range, pos, w != nullptr, g_ProgressDlg.Text(), g_ProgressDlg.Range(),
                      w != nullptr && w->isVisible()});
    if (w != nullptr) {
      EXPECT_EQ(w->property("kavWindow").toString().toStdString(), "144");
      EXPECT_EQ(w->parentWidget(), &run.Frame());
      EXPECT_EQ(w->windowTitle().toStdString(), "");
      EXPECT_FALSE(w->isModal());
      EXPECT_FALSE(FindControl(w, 2)->isEnabled());
    }
  });
  Start();
  const int before = g_ProgressDlg.WindowsMade();
  OpenFromDialog(flight.folder + "F12-001.krd");
  ASSERT_TRUE(g_FlightHistory.Valid);
  ASSERT_GE(states.size(), 6u);
  // The open's phase, as the reader reports it.
  const std::vector<std::pair<std::string, int>> open = {
      {"Please wait ...", 0},
      {" Obtaining File info (file 1 of 2)", 1},
      {" Obtaining File info (file 2 of 2)", 2},
      {" Reading Laser calibration data ...", 2},
  };
  for (size_t i = 0; i < open.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(states[i].text, open[i].first);
    EXPECT_EQ(states[i].position, open[i].second);
    EXPECT_EQ(states[i].range, 3);
    EXPECT_TRUE(states[i].window);
    EXPECT_TRUE(states[i].visible);
    EXPECT_EQ(states[i].shownText, open[i].first);
    EXPECT_EQ(states[i].shownRange, 3);
  }
  EXPECT_EQ(states[4].position, 0x7FFFFFFF);
  EXPECT_FALSE(states[4].window);
  // Every phase has its own window, closed at its end.
  int phases = 0;
  for (const State& s : states) {
    if (s.position >= s.range) {
      ++phases;
      EXPECT_FALSE(s.window) << s.text;
    } else {
      EXPECT_TRUE(s.window) << s.text;
      EXPECT_EQ(s.shownText, s.text);
      EXPECT_EQ(s.shownRange, s.range);
    }
  }
  EXPECT_GE(phases, 2);
  EXPECT_EQ(g_ProgressDlg.WindowsMade() - before, phases);
  EXPECT_FALSE(g_ProgressDlg.HasWindow());
}

TEST_F(ProcessingTest, TimersAndACloseRequestWaitUntilTheReaderHasReturned) {
  const NavFlight flight = WriteNavFlight(kavtest::FreshDir("hold"));
  Start();
  Key(Qt::Key_F3);
  // A timer as the view's are: while the reader works no event loop runs, so none fires.
  QTimer timer;
  int ticks = 0;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start(1);
  QTest::qWait(20);
  int ticksAtStart = -1;
  int states = 0;
  bool visibleThroughout = true;
  bool ticksHeld = true;
  CFlightData::SetProgressObserverForTesting([&](const std::string&, int, int) {
    if (states++ == 0) {
      ticksAtStart = ticks;
      // The operator closes the frame: a request that waits in the event queue.
      QMetaObject::invokeMethod(&run.Frame(), &QWidget::close, Qt::QueuedConnection);
    }
    QThread::msleep(3);
    ticksHeld = ticksHeld && ticks == ticksAtStart;
    visibleThroughout =
        visibleThroughout && run.Frame().isVisible() && run.AcqView().HasTimer(IDT_STATUS);
  });
  OpenFromDialog(flight.folder + "F12-001.krd");
  CFlightData::SetProgressObserverForTesting({});
  EXPECT_GT(states, 5);
  EXPECT_TRUE(ticksHeld);
  EXPECT_TRUE(visibleThroughout);
  ASSERT_TRUE(g_FlightHistory.Valid);
  // Once the reader has returned: the timer runs, the close request closes the frame.
  QCoreApplication::processEvents();
  EXPECT_GT(ticks, ticksAtStart);
  EXPECT_FALSE(run.Frame().isVisible());
  EXPECT_FALSE(run.AcqView().HasTimer(IDT_STATUS));
}

TEST_F(ProcessingTest, CloseAndReinitialisation) {
  const NavFlight flight = WriteNavFlight(kavtest::FreshDir("close"));
  Start();
  OpenFromDialog(flight.folder + "F12-001.krd");
  View().OnCbnSelchangeFilter(0);
  qobject_cast<QComboBox*>(FindControl(&View(), 1107))->setCurrentIndex(0);
  qobject_cast<QComboBox*>(FindControl(&View(), 1125))->setCurrentIndex(1);
  Key(Qt::Key_F4);
  EXPECT_FALSE(g_FlightData.IsFlightOpen());
  EXPECT_EQ(run.Frame().CurrentMenu(), IDR_MAINFRAME);
  EXPECT_EQ(run.Frame().windowTitle().toStdString(), "KAV2T");
  EXPECT_EQ(run.Frame().GetActiveView(), static_cast<CView*>(&run.AcqView()));
  EXPECT_EQ(theApp.Document()->m_bHasParticleData, 0);
  EXPECT_EQ(theApp.Document()->m_FlightInfo.FlightName, "");

  Key(Qt::Key_F3);
  EXPECT_FALSE(g_FlightHistory.Valid);
  EXPECT_EQ(Text(1084), "Flight Info");
  for (int id : {1092, 1094, 1103, 1102, 1082, 1083, 1088, 1087, 1090, 1105, 1106, 1132}) {
    EXPECT_EQ(Text(id), "") << id;
  }
  auto* filter = qobject_cast<QComboBox*>(FindControl(&View(), 1107));
  EXPECT_EQ(filter->currentText().toStdString(), "Ignore Forced");
  EXPECT_EQ(filter->count(), 2);
  EXPECT_FALSE(filter->isEnabled());
  EXPECT_EQ(View().m_nFilter, 1);
  auto* format = qobject_cast<QComboBox*>(FindControl(&View(), 1125));
  EXPECT_EQ(format->currentText().toStdString(), "CSV");
  EXPECT_FALSE(format->isEnabled());
  for (int id : {IDC_NEXT, IDC_PREVIOUS, 1097, 1120, 1121, 1126, 1127}) {
    EXPECT_FALSE(Enabled(id)) << id;
  }
  EXPECT_EQ(Text(1126), "");
  EXPECT_TRUE(qobject_cast<QRadioButton*>(FindControl(&View(), 1100))->isChecked());
  EXPECT_EQ(View().m_bMarkParticle, 1);
  EXPECT_TRUE(run.boxes.empty());
}

TEST_F(ProcessingTest, RadiosAndListsRunTheirHandlersOnlyWhenTheOperatorActs) {
  const NavFlight flight = WriteNavFlight(kavtest::FreshDir("radios"));
  Start();
  OpenFromDialog(flight.folder + "F12-001.krd");
  const struct {
    int id;
    int mode;
  } forced[] = {{1123, KPD_FORCED_ALL}, {1124, KPD_FORCED_ONLY}, {1122, KPD_FORCED_NOT}};
  for (const auto& f : forced) {
    QTest::mouseClick(FindControl(&View(), f.id), Qt::LeftButton);
    EXPECT_EQ(g_FlightData.m_nForcedMode, f.mode) << f.id;
  }
  QTest::mouseClick(FindControl(&View(), 1099), Qt::LeftButton);
  EXPECT_EQ(View().m_bLogScale, 1);
  EXPECT_EQ(View().m_bAutoScale, 0);
  QTest::mouseClick(FindControl(&View(), 1098), Qt::LeftButton);
  EXPECT_EQ(View().m_bLogScale, 0);
  EXPECT_EQ(View().m_bAutoScale, 0);
  QTest::mouseClick(FindControl(&View(), 1100), Qt::LeftButton);
  EXPECT_EQ(View().m_bAutoScale, 1);
  // The filter list: the operator's choice counts; the program's own selection runs nothing.
  auto* filter = qobject_cast<QComboBox*>(FindControl(&View(), 1107));
  filter->setCurrentIndex(0);
  EXPECT_EQ(View().m_nFilter, 1);
  emit filter->activated(0);
  EXPECT_EQ(View().m_nFilter, 0);
}

TEST_F(ProcessingTest, ParticleSliderDragAndRelease) {
  const NavFlight flight = WriteNavFlight(kavtest::FreshDir("slider"));
  Start();
  OpenFromDialog(flight.folder + "F12-001.krd");
  View().OnCbnSelchangeFilter(1);
  auto* slider = qobject_cast<QSlider*>(FindControl(&View(), 1097));
  // A drag to 11 002 ms after 14:32:00, then the release: the first particle from there that
  // is not forced, 10 003 ms after the acquisition start.
  slider->setSliderDown(true);
  slider->setSliderPosition(11002);
  EXPECT_EQ(View().m_nParticlePos, 11002);
  EXPECT_EQ(View().m_bMarkParticle, 0);
  EXPECT_EQ(Text(1082), TimeText(10000));
  slider->setSliderDown(false);
  EXPECT_EQ(View().m_bMarkParticle, 1);
  EXPECT_EQ(View().m_bForward, 1);
  EXPECT_EQ(Text(1082), TimeText(10003));
  Key(Qt::Key_Right);
  EXPECT_EQ(Text(1082), TimeText(10006));
  // A page step moves the slider alone.
  slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(Text(1082), TimeText(10006));
  EXPECT_EQ(View().m_bMarkParticle, 1);
}

TEST_F(ProcessingTest, CommandLineFlight) {
  const std::string dashed = kavtest::FreshDir("cmd") + "x-y/";
  const NavFlight flight = WriteNavFlight(dashed);
  const struct {
    const char* what;
    std::string arg;
  } cases[] = {
      {"a raw-data file", dashed + "F12-002.krd"},
      {"the flight itself in a folder holding '-'", dashed + "F12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      ProgramRun one;
      ASSERT_TRUE(one.Start({QString::fromStdString(c.arg)}));
      EXPECT_EQ(one.Frame().CurrentMenu(), IDR_PROCESSING_MENU);
      EXPECT_EQ(one.Frame().GetActiveView(), static_cast<CView*>(&one.ProcView()));
      EXPECT_TRUE(one.boxes.empty());
      auto* time = qobject_cast<QLineEdit*>(FindControl(&one.ProcView(), 1082));
      EXPECT_EQ(time->text().toStdString(), TimeText(10000));
      EXPECT_TRUE(g_FlightHistory.Valid);
      EXPECT_TRUE(FindControl(&one.ProcView(), IDC_NEXT)->isEnabled());
      EXPECT_EQ(one.Frame().windowTitle().toStdString(), "KAV2T - 15Feb07#1432");
      one.End();
    }
    g_FlightData.CloseFlight();
  }
  // No particles: the box, processing mode, no history.
  const std::string empty = kavtest::FreshDir("cmd-empty");
  KrdFileWriter e = StandardStart(1);
  e.Footer(FlightFooter(true, 300));
  e.Save(empty + "E-001.krd");
  {
    ProgramRun one;
    ASSERT_TRUE(one.Start({QString::fromStdString(empty + "E-001.krd")}));
    ASSERT_EQ(one.boxes.size(), 1u);
    EXPECT_EQ(one.boxes[0].text, "There is no particle data in this flight.");
    EXPECT_EQ(one.Frame().CurrentMenu(), IDR_PROCESSING_MENU);
    EXPECT_FALSE(g_FlightHistory.Valid);
    one.End();
  }
  // A flight the reader cannot find: its exception ends start-up after its box.
  {
    ProgramRun one;
    EXPECT_FALSE(one.Start({QString::fromStdString(dashed + "NOSUCH-001.krd")}));
    ASSERT_EQ(one.boxes.size(), 1u);
    EXPECT_EQ(one.boxes[0].type, MB_ICONEXCLAMATION);
    one.End();
  }
  EXPECT_EQ(FlightOfFileName("/data/kav2-flights/F012"), "/data/kav2-flights/F012");
  EXPECT_EQ(FlightOfFileName("/data/kav2-flights/F012-003.krd"), "/data/kav2-flights/F012");
  EXPECT_EQ(FlightOfFileName("D:\\DATA-1\\F012"), "D:\\DATA-1\\F012");
  EXPECT_EQ(FlightOfFileName("a-b-c-007.krd"), "a-b-c");
  EXPECT_EQ(FlightOfFileName("F012"), "F012");
}

TEST(ProcessingConversions, HistoryLengthIsExactWhereChartTimesCarryNoise) {
  struct Case {
    uint64_t start, end;  // FILETIME ticks
    int ms;
  } cases[] = {
      // Four hours and one ms from whole-ms times late in a day: chart times near 6e10 s.
      {kT0 + 1230000, kT0 + 1230000 + 14400001ULL * 10000, 14400001},
      {kT0, kT0 + 6000ULL * 10000, 6000},
      // Sub-ms parts are cut from each time before the subtraction.
      {kT0 + 9999, kT0 + 6000ULL * 10000 + 5000, 6000},
      {kT0 + 10000 * 123 + 7, kT0 + 10000ULL * 987654 + 9999, 987654 - 123},
  };
  for (const Case& c : cases) {
    FLIGHTHISTORY h;
    h.FtStart = platform::U64ToFileTime(c.start);
    h.FtEnd = platform::U64ToFileTime(c.end);
    EXPECT_EQ(CProcessingView::HistoryLengthMs(h), c.ms) << c.start << " " << c.end;
  }
  // Some whole-ms lengths where the chart-time difference rounds up past the length.
  int noisy = 0;
  for (uint64_t k = 0; k < 2000; ++k) {
    const uint64_t length = 7200000 + k % 997;
    const FILETIME s = platform::U64ToFileTime(kT0 + k * 10000 * 37);
    const FILETIME e = platform::U64ToFileTime(kT0 + k * 10000 * 37 + length * 10000);
    const double d =
        (CProcessingView::FileTimeToChartTime(e) - CProcessingView::FileTimeToChartTime(s)) *
        1000.0;
    if (static_cast<uint64_t>(std::ceil(d)) != length) ++noisy;
    FLIGHTHISTORY h;
    h.FtStart = s;
    h.FtEnd = e;
    ASSERT_EQ(CProcessingView::HistoryLengthMs(h), static_cast<int>(length)) << k;
  }
  EXPECT_GT(noisy, 0) << "the fixture no longer shows the rounding noise";

  std::string text;
  CProcessingView::FormatOffsetTime(text, platform::U64ToFileTime(kT0), 3723456);
  EXPECT_EQ(text, "15:34:03.456");
  CProcessingView::FormatOffsetTime(text, platform::U64ToFileTime(kT0), -3000);
  EXPECT_EQ(text, "14:31:57.000");
  EXPECT_EQ(
      platform::FileTimeToU64(CProcessingView::AddMilliseconds(platform::U64ToFileTime(kT0), -1)),
      kT0 - 10000);
}

}  // namespace
