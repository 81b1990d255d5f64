// The acquisition view's live displays inside the started program: which values of the engine
// and the recorder reach which gauge, field, indicator box and chart, checked on the pictures
// of form 145 at the places those values give, and a hidden view that leaves them alone.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "AppTestSupport.h"
#include "GuiTestSupport.h"
#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "common/TestSupport.h"
#include "gui/app/Globals.h"
#include "gui/app/MainFrm.h"
#include "gui/views/ORB4View.h"
#include "gui/views/ProcessingView.h"
#include "gui/widgets/Controls.h"
#include "platform/Paths.h"

using guitest::AnyPixel;
using guitest::Close;
using guitest::InkCount;
using guitest::ProgramRun;
using guitest::Rgb;

// Records compared whole; in the record's own (global) namespace, where lookup finds them.
static bool operator==(const CHARTSETTINGS& a, const CHARTSETTINGS& b) {
  return a.bShow == b.bShow && a.bLog == b.bLog && a.bAutoScale == b.bAutoScale &&
         a.dMin == b.dMin && a.dMax == b.dMax;
}
static void PrintTo(const CHARTSETTINGS& s, std::ostream* os) {
  *os << "{" << s.bShow << ", " << s.bLog << ", " << s.bAutoScale << ", " << s.dMin << ", "
      << s.dMax << "}";
}

namespace {

constexpr uint32_t kPanel = 0xECE9D8;
constexpr uint32_t kTeal = 0x008080;
constexpr uint32_t kRail = 0xAABFAA;
constexpr uint32_t kOrange = 0xFF8000;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kNotice = 0x5C5C5C;
constexpr uint32_t kHot = 0xF12727;

// The indicator boxes' fills by state: idle, good, waiting, alarm.
constexpr uint32_t kStateFill[4] = {0x383838, 0x0052CC, 0xFF8000, 0xD21D02};

// The engine's acquisition flag is its own to set; a test sets it through the engine's class.
struct EngineFlags : CKAV2W {
  static void SetAcquiring(int on) { g_Engine.*(&EngineFlags::m_bAcquiring) = on; }
};

// A started program whose timers are stopped, so that only the test sets what the view shows.
// Everything set on the engine, the recorder and the status copies is put back at the end.
class LiveDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    std::filesystem::remove_all(kavtest::AppDir(), ec);
    std::filesystem::create_directories(kavtest::AppDir(), ec);
    guitest::WriteSettings();
    platform::SetDiskQueryForTesting([this](const std::string&, platform::DiskSpace& out) {
      out.freeBytes = freeMB << 20;
      out.totalBytes = totalMB << 20;
      return diskKnown;
    });
    CORB4View::s_nHistoryPoints = 0;
    ASSERT_TRUE(run.Start());
    View().KillTimers();
    Reset();
  }
  void TearDown() override {
    Reset();
    run.End();
    platform::SetDiskQueryForTesting({});
  }
  static void Reset() {
    g_Engine.m_bCommsRunning.Set(0);
    EngineFlags::SetAcquiring(0);
    g_Engine.SetProbeState(0);
    g_Engine.m_pHistCounts.reset();
    g_Engine.m_pHistTimes.reset();
    g_Engine.m_pHistAges.reset();
    g_Engine.m_nHistCount = 0;
    g_Engine.m_dHistScale = 0.0;
    g_Engine.m_dRate = 0.0;
    g_RawData.m_bRecording = 0;
    g_RawData.m_bDataSaving = 0;
    g_RawData.m_bFileOpen = 0;
    g_RawData.SetFileBytesForTesting(0);
    g_RawData.m_csFlightName.clear();
    g_RawData.m_csFileName.clear();
    g_RawData.m_csDataDrive = "C:";
    std::memset(&g_DspStatus, 0, sizeof g_DspStatus);
    std::memset(&g_ProbeStatus, 0, sizeof g_ProbeStatus);
    CORB4View::s_nHistoryPoints = 0;
  }
  static void Running(bool on) { g_Engine.m_bCommsRunning.Set(on ? 1 : 0); }

  CORB4View& View() const { return run.AcqView(); }
  QImage Picture(int id, const std::string& name = "") const {
    auto* label = qobject_cast<QLabel*>(FindControl(&View(), id));
    if (label == nullptr) return {};
    const QImage image = label->pixmap().toImage();
    if (!name.empty()) guitest::SavePicture(image, name);
    return image;
  }
  std::string Field(int id) const {
    auto* edit = qobject_cast<QLineEdit*>(FindControl(&View(), id));
    return edit != nullptr ? edit->text().toStdString() : "<no field>";
  }
  // The view's history, `n` bins two seconds apart, newest first.
  static void FillHistory(int n, double newer, double older = -1, int split = 0,
                          double scale = 1.0) {
    g_Engine.m_pHistCounts = std::make_unique<double[]>(HISTORY_LENGTH);
    g_Engine.m_pHistTimes = std::make_unique<double[]>(HISTORY_LENGTH);
    g_Engine.m_pHistAges = std::make_unique<double[]>(HISTORY_LENGTH);
    for (int i = 0; i < n; ++i) {
      g_Engine.m_pHistCounts[i] = (older < 0 || i < split) ? newer : older;
      g_Engine.m_pHistAges[i] = 2.0 * i;
    }
    g_Engine.m_nHistCount = n;
    g_Engine.m_dHistScale = scale;
  }

  uint64_t freeMB = 10000;
  uint64_t totalMB = 40000;
  bool diskKnown = true;
  ProgramRun run;
};

// ---------------------------------------------------------------- the form's pictures

TEST_F(LiveDisplayTest, PicturesTakeTheirDisplaysSizesInsideTheirGroups) {
  // Places from the form's dialog units (x * 6 / 4, y * 13 / 8), sizes those of the gauges and
  // charts, groups the frames around them.
  struct Case {
    int id;
    QRect picture;
    QRect group;
  } cases[] = {
      {1015, {40, 26, 298, 40}, {10, 11, 339, 169}},       // FIFO, in "Data Acquisition"
      {1016, {27, 52, 313, 30}, {10, 11, 339, 169}},       // Transfer
      {1017, {15, 73, 325, 30}, {10, 11, 339, 169}},       // Processing
      {1021, {16, 208, 327, 170}, {10, 188, 337, 195}},    // "Temperature Sensors"
      {1022, {13, 403, 320, 40}, {10, 390, 339, 58}},      // "Laser Power (mW)"
      {1023, {249, 529, 90, 90}, {10, 515, 337, 112}},     // disk pie, in "Data Logging"
      {1027, {367, 26, 620, 245}, {355, 11, 639, 264}},    // "Detector"
      {1028, {367, 300, 620, 250}, {357, 282, 637, 276}},  // history
  };
  View().Redraw();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    QWidget* control = FindControl(&View(), c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), c.picture);
    EXPECT_EQ(Picture(c.id).size(), c.picture.size());
    EXPECT_TRUE(c.group.contains(c.picture)) << "within its group box";
  }
  // The form's face colour is the colour the gauges and charts are drawn on; the read-only
  // fields share it.
  const QImage form = View().grab().toImage();
  guitest::SavePicture(form, "view-form");
  EXPECT_EQ(Rgb(form, 5, 5), kPanel);
  EXPECT_EQ(Rgb(form, 352, 150), kPanel) << "between the groups";
  EXPECT_EQ(FindControl(&View(), 1019)->palette().color(QPalette::Base), QColor(0xECE9D8));
  // The indicator panel stands where static 1037 was, and is what the id finds now.
  QWidget* panel = FindControl(&View(), 1037);
  EXPECT_EQ(panel, &View().m_IndicatorPanel);
  EXPECT_EQ(View().m_IndicatorPanel.geometry(), QRect(357, 567, 637, 58));
  EXPECT_TRUE(View().m_IndicatorPanel.isVisible());
  EXPECT_EQ(View().m_IndicatorPanel.Count(), 6);
  const char* captions[6] = {"Data Logging", "Data Acquisition", "KAV",
                             "M6x",          "Conc. Limit",      "CRC"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(View().m_IndicatorPanel.Indicator(i).strCaption, captions[i]);
    EXPECT_EQ(View().m_IndicatorPanel.Indicator(i).nEdge, 5) << "sunken";
  }
}

// ---------------------------------------------------------------- the gauges

// Whether a gauge's bar is filled to `fraction` of its length in `color`, the rest rail.
void ExpectBar(const QImage& image, const CBarIndicator& gauge, double fraction, uint32_t color) {
  const int left = gauge.m_nMeterLeft;
  const int width = gauge.m_nMeterWidth;
  const int y = gauge.m_nMeterTop + 5;
  ASSERT_GT(width, 100);
  if (fraction > 0) {
    EXPECT_EQ(Rgb(image, left + 2, y), color) << "start of the bar";
    EXPECT_EQ(Rgb(image, left + static_cast<int>(width * fraction) - 3, y), color);
  }
  if (fraction < 1) {
    EXPECT_EQ(Rgb(image, left + static_cast<int>(width * fraction) + 3, y), kRail);
    EXPECT_EQ(Rgb(image, left + width - 2, y), kRail) << "end of the bar";
  }
}

// White value text on the middle of the bar, or none.
bool HasValueText(const QImage& image, const CBarIndicator& gauge) {
  return AnyPixel(image, gauge.m_nMeterLeft + gauge.m_nMeterWidth / 2 - 20, gauge.m_nMeterTop, 40,
                  10, 0xFFFFFF, 40);
}

TEST_F(LiveDisplayTest, FifoGaugeByLevelAndFullFlag) {
  struct Case {
    const char* name;
    bool running;
    LONG words, full;
    double fraction;
    uint32_t color;
    const char* text;
  } cases[] = {
      {"stopped", false, 5000, 1, 0.0, kTeal, " "},
      // A quarter, away from the text in the middle of the bar.
      {"quarter", true, 2048, 0, 0.25, kTeal, "2048 Words"},
      {"8192", true, 8192, 0, 1.0, kTeal, "8192 Words"},
      {"8193", true, 8193, 0, 1.0, kOrange, "8193 Words"},
      {"full", true, 100, 1, 1.0, kRed, "FULL (PARTICLES LOST)"},
  };
  CBarIndicator& gauge = View().m_FifoIndicator;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Running(c.running);
    g_DspStatus.FifoWords = c.words;
    g_DspStatus.FifoFull = c.full;
    View().Redraw();
    const QImage image = Picture(1015, std::string("view-fifo-") + c.name);
    ASSERT_EQ(image.size(), QSize(298, 40));
    EXPECT_EQ(gauge.m_nMeterTop, 15);
    EXPECT_EQ(gauge.m_strValueText, c.text);
    ExpectBar(image, gauge, c.fraction, c.color);
    EXPECT_EQ(HasValueText(image, gauge), c.running) << "a blank text when stopped";
    // The caption left of the bar, "Empty" and "Full" over its ends, and no edge.
    const int left = gauge.m_nMeterLeft;
    const int right = left + gauge.m_nMeterWidth;
    EXPECT_GT(InkCount(image, 5, 12, left - 20, 16, kPanel), 10) << "FIFO:";
    EXPECT_GT(InkCount(image, left - 14, 1, 28, 11, kPanel), 10) << "Empty";
    EXPECT_GT(InkCount(image, right - 10, 1, 20, 11, kPanel), 8) << "Full";
    EXPECT_EQ(Rgb(image, 0, 20), kPanel);
    EXPECT_EQ(Rgb(image, 297, 20), kPanel);
  }
}

TEST_F(LiveDisplayTest, TransferAndProcessingGaugesShowTheirPercentages) {
  CORB4View& view = View();
  Running(true);
  g_DspStatus.TransferPercent = 25;
  g_DspStatus.ProcessingPercent = 75;
  view.Redraw();
  const QImage transfer = Picture(1016, "view-transfer-25");
  const QImage processing = Picture(1017, "view-processing-75");
  EXPECT_EQ(view.m_TransferIndicator.m_strValueText, "25%");
  EXPECT_EQ(view.m_ProcessingIndicator.m_strValueText, "75%");
  ExpectBar(transfer, view.m_TransferIndicator, 0.25, kTeal);
  ExpectBar(processing, view.m_ProcessingIndicator, 0.75, kTeal);
  EXPECT_TRUE(HasValueText(transfer, view.m_TransferIndicator));
  // The captions differ in length: the longer one pushes its bar further right.
  EXPECT_GT(view.m_ProcessingIndicator.m_nMeterLeft, view.m_TransferIndicator.m_nMeterLeft);

  Running(false);
  view.Redraw();
  const QImage stopped = Picture(1016, "view-transfer-stopped");
  ExpectBar(stopped, view.m_TransferIndicator, 0.0, kTeal);
  ExpectBar(Picture(1017), view.m_ProcessingIndicator, 0.0, kTeal);
  EXPECT_FALSE(HasValueText(stopped, view.m_TransferIndicator));
  EXPECT_EQ(view.m_TransferIndicator.m_strValueText, " ");
}

// ---------------------------------------------------------------- fields and indicator boxes

struct Box {
  int state;
  const char* text;
};

TEST_F(LiveDisplayTest, FieldsAndIndicatorBoxesFollowTheStates) {
  struct State {
    bool running, acquiring, recording, saving;
    LONG probeState, runState, fifoFull, crcFlag;
    double rate;
    ULONGLONG fileBytes;
  };
  // Fields 1019, 1020, 1082, 1041, 1024 and 1026.
  struct Texts {
    const char* rate;
    const char* partParticles;
    const char* crcErrors;
    const char* flight;
    const char* file;
    const char* size;
  };
  struct Case {
    const char* name;
    State state;
    Texts texts;
    Box boxes[6];
  } cases[] = {
      {"idle",
       {false, false, false, false, 0, M6X_HALTED, 0, 0, 57.9, 0},
       {"", "", "", " -", "No file open!", "-"},
       {{0, "Off"}, {0, "Off"}, {0, "Off"}, {0, "Halted"}, {0, ""}, {0, ""}}},
      {"running",
       {true, false, false, false, PROBE_OK, M6X_RUNNING, 0, 0, 57.9, 0},
       {"57", "12", "3", " -", "No file open!", "-"},
       {{2, "Off"}, {2, "Off"}, {1, "On"}, {1, "Running"}, {1, "No data-loss"}, {1, "No Errors"}}},
      // A file past 4 GB shows its whole size.
      {"recording",
       {true, true, true, true, PROBE_STOPPED_RESPONDING, M6X_ABORTING, 1, 1, 0.4, 5ULL << 30},
       {"0", "12", "3", "FLT 42", "02Jan27#1618-001.krd", "5120.0 MB"},
       {{1, "On"},
        {1, "On"},
        {3, "Stopped Responding"},
        {1, "Aborting ..."},
        {3, "Exceeded"},
        {3, "ERROR"}}},
      // A rate beyond the field's number shows as the largest it holds.
      {"not saving",
       {true, true, true, false, PROBE_NO_RESPONSE, M6X_RUNNING, 0, 1, 1e12, 1536},
       {"2147483647", "12", "3", "FLT 42", "02Jan27#1618-001.krd", "2 KB"},
       {{2, "Off"},
        {1, "On"},
        {3, "No Response"},
        {1, "Running"},
        {1, "No data-loss"},
        {3, "ERROR"}}},
      // The probe's state is told even while stopped.
      {"stopped, probe silent",
       {false, false, false, false, PROBE_NO_RESPONSE, M6X_HALTED, 1, 1, 10, 0},
       {"", "", "", " -", "No file open!", "-"},
       {{0, "Off"}, {0, "Off"}, {3, "No Response"}, {0, "Halted"}, {0, ""}, {0, ""}}},
      {"recording, empty file",
       {true, false, true, false, PROBE_RESPONDING, M6X_RUNNING, 0, 0, -0.5, 0},
       {"0", "12", "3", "FLT 42", "02Jan27#1618-001.krd", "0 Bytes"},
       {{2, "Off"}, {2, "Off"}, {1, "On"}, {1, "Running"}, {1, "No data-loss"}, {1, "No Errors"}}},
  };
  CORB4View& view = View();
  const CIndicatorPanel& panel = view.m_IndicatorPanel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const State& st = c.state;
    Running(st.running);
    EngineFlags::SetAcquiring(st.acquiring ? 1 : 0);
    g_RawData.m_bRecording = st.recording ? 1 : 0;
    g_RawData.m_bDataSaving = st.saving ? 1 : 0;
    g_RawData.m_bFileOpen = st.recording ? 1 : 0;
    g_RawData.SetFileBytesForTesting(st.fileBytes);
    // The names stay after a flight; only recording shows them.
    g_RawData.m_csFlightName = "FLT 42";
    g_RawData.m_csFileName = "02Jan27#1618-001.krd";
    g_Engine.SetProbeState(st.probeState);
    g_Engine.m_dRate = st.rate;
    g_DspStatus.RunState = st.runState;
    g_DspStatus.FifoFull = st.fifoFull;
    g_DspStatus.CrcErrorFlag = st.crcFlag;
    g_DspStatus.PartParticles = 12;
    g_DspStatus.CrcErrors = 3;
    view.Redraw();

    EXPECT_EQ(Field(1019), c.texts.rate);
    EXPECT_EQ(Field(1020), c.texts.partParticles);
    EXPECT_EQ(Field(1082), c.texts.crcErrors);
    EXPECT_EQ(Field(1041), c.texts.flight);
    EXPECT_EQ(Field(1042), "23:59:59") << "the UTC clock";
    EXPECT_EQ(Field(1024), c.texts.file);
    EXPECT_EQ(Field(1026), c.texts.size);
    // 10000 MB free: 10000 * 1048576 bytes.
    EXPECT_EQ(Field(1025), "10000.0 MB");

    QImage image(panel.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    const_cast<CIndicatorPanel&>(panel).render(&image);
    guitest::SavePicture(image, std::string("view-indicators-") + c.name);
    for (int i = 0; i < 6; ++i) {
      const INDICATOR& box = panel.Indicator(i);
      EXPECT_EQ(box.nState, c.boxes[i].state) << "box " << i;
      EXPECT_EQ(box.strText, c.boxes[i].text) << "box " << i;
      EXPECT_EQ(Rgb(image, box.rcBox.left + 2, box.rcBox.top + 2), kStateFill[c.boxes[i].state])
          << "box " << i;
    }
  }

  // A run state of the DSP program's own leaves the M6x box as it was.
  g_DspStatus.RunState = M6X_ABORTING;
  view.Redraw();
  ASSERT_EQ(panel.Indicator(3).strText, "Aborting ...");
  g_DspStatus.RunState = 7;
  view.Redraw();
  EXPECT_EQ(panel.Indicator(3).strText, "Aborting ...");
  EXPECT_EQ(panel.Indicator(3).nState, 1);
}

// ---------------------------------------------------------------- the charts

// The temperature chart on its side: rows are the sensors, 140 / 6 pixels each from row 20,
// columns the value axis, 0 to 120 (-60 to +60 degrees) over 242 pixels from column 75.
int TemperatureRow(int sensor) { return static_cast<int>(20 + (sensor + 0.5) * 140 / 6); }
int TemperatureColumn(double degrees) { return static_cast<int>(75 + (degrees + 60) / 120 * 242); }

TEST_F(LiveDisplayTest, TemperaturesInTheirRowsWithTheRedBand) {
  Running(true);
  g_ProbeStatus.DetectorTemp = 25;        // row 0
  g_ProbeStatus.LaserTemp = -30;          // row 1
  g_ProbeStatus.HdAmbientTemp = 2000001;  // row 2: no reading
  g_ProbeStatus.HdHeaterTemp = 45;        // row 3: in the red band
  g_ProbeStatus.FpgaTemp = 2000000;       // row 4: its own value, off the scale
  g_ProbeStatus.ControllerTemp = 0;       // row 5
  View().Redraw();
  const QImage image = Picture(1021, "view-temperatures");
  ASSERT_EQ(image.size(), QSize(327, 170));

  // Each bar ends at its own reading: the rows follow the sensors' order, not the words'.
  struct Bar {
    int row;
    double degrees;
    uint32_t beyond;
  } bars[] = {{0, 25, kPanel}, {1, -30, kPanel}, {3, 45, kHot}, {5, 0, kPanel}};
  for (const Bar& b : bars) {
    SCOPED_TRACE(b.row);
    const int end = TemperatureColumn(b.degrees);
    EXPECT_EQ(Rgb(image, end - 3, TemperatureRow(b.row)), kTeal);
    EXPECT_EQ(Rgb(image, end + 3, TemperatureRow(b.row)), b.beyond);
  }
  EXPECT_FALSE(AnyPixel(image, 76, TemperatureRow(2) - 8, 240, 17, kTeal, 40)) << "no reading";
  EXPECT_EQ(Rgb(image, 300, TemperatureRow(2)), kHot) << "the band from +40 degrees";
  EXPECT_EQ(Rgb(image, 312, TemperatureRow(4)), kTeal) << "2000000 fills its row";
  EXPECT_FALSE(AnyPixel(image, 150, 75, 70, 20, kNotice, 10)) << "no No Data while running";

  Running(false);
  View().Redraw();
  const QImage stopped = Picture(1021, "view-temperatures-stopped");
  EXPECT_FALSE(AnyPixel(stopped, 76, 21, 240, 138, kTeal, 40)) << "empty bars";
  EXPECT_TRUE(AnyPixel(stopped, 150, 75, 70, 20, kNotice, 10)) << "No Data";
  EXPECT_EQ(Rgb(stopped, 300, TemperatureRow(0)), kPanel) << "no red band";
}

TEST_F(LiveDisplayTest, LaserPowerPointerAtTheReading) {
  // The pointer's tip on the scale at row 15, at column 10 + 300 * mW / 100; 7 pixels wide 12
  // rows down.
  g_ProbeStatus.LaserPower = 35;
  Running(true);
  View().Redraw();
  const QImage image = Picture(1022, "view-laser-35");
  ASSERT_EQ(image.size(), QSize(320, 40));
  EXPECT_EQ(Rgb(image, 115, 27), kTeal);
  EXPECT_EQ(Rgb(image, 10, 27), kRail) << "not at 0";

  Running(false);
  View().Redraw();
  const QImage stopped = Picture(1022, "view-laser-stopped");
  EXPECT_EQ(Rgb(stopped, 10, 27), kTeal) << "at 0 when stopped";
  EXPECT_EQ(Rgb(stopped, 115, 27), kRail);
}

TEST_F(LiveDisplayTest, DiskPieFromTheDataDrive) {
  // The pie's centre is (45, 40); the used space runs clockwise from twelve o'clock.
  struct Case {
    const char* name;
    uint64_t freeMB, totalMB;
    bool known;
    const char* drive;
    uint32_t topRight, bottomLeft, topLeft;
    const char* freeText;
  } cases[] = {
      {"quarter-free", 10000, 40000, true, "C:", kTeal, kTeal, kRail, "10000.0 MB"},
      {"half-free", 20000, 40000, true, "D:", kTeal, kRail, kRail, "20000.0 MB"},
      // No data drive: a grey pie whatever the figures.
      {"no-drive", 10000, 40000, true, "", 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, "10000.0 MB"},
      // A query that fails gives nothing to divide: no pie, nothing free.
      {"unknown", 10000, 40000, false, "C:", kPanel, kPanel, kPanel, "0 Bytes"},
      // Past 4 GB of free megabytes the bytes still count in 64 bits.
      {"large", 5000000, 8000000, true, "C:", kTeal, kRail, kRail, "5000000.0 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freeMB = c.freeMB;
    totalMB = c.totalMB;
    diskKnown = c.known;
    g_RawData.m_csDataDrive = c.drive;
    View().Redraw();
    const QImage image = Picture(1023, std::string("view-disk-") + c.name);
    ASSERT_EQ(image.size(), QSize(90, 90));
    EXPECT_EQ(Rgb(image, 60, 25), c.topRight);
    EXPECT_EQ(Rgb(image, 30, 55), c.bottomLeft);
    EXPECT_EQ(Rgb(image, 30, 25), c.topLeft);
    EXPECT_EQ(Field(1025), c.freeText);
    const int titleInk = InkCount(image, 0, 78, 90, 12, kPanel);
    if (std::string(c.drive).empty()) {
      EXPECT_EQ(titleInk, 0) << "a blank title";
    } else {
      EXPECT_GT(titleInk, 20) << "Drive " << c.drive;
    }
  }
}

// The detector chart: bar i centred on column 60 + (i + 0.5) * 550 / 28, values up from row
// 200 over 180 rows.
int DetectorCentre(int i) { return static_cast<int>(60 + (i + 0.5) * 550 / 28); }

void ExpectBarTop(const QImage& image, int i, int top) {
  const int x = DetectorCentre(i);
  EXPECT_TRUE(Close(Rgb(image, x, top), 0x80C0C0, 1)) << "lit top edge of bar " << i;
  EXPECT_EQ(Rgb(image, x, top + 3), kTeal) << "bar " << i;
  if (top > 20) {
    EXPECT_EQ(Rgb(image, x, top - 2), kPanel) << "above bar " << i;
  }
}

TEST_F(LiveDisplayTest, DetectorBarsOfTheViewsValuesAndScale) {
  CORB4View& view = View();
  // Element 16 (index 13) reads 1024, the others 512.
  for (int i = 0; i < 28; ++i) view.m_DetectorValues[i] = i == 13 ? 1024 : 512;
  Running(true);

  // Max-scale, the default: the axis ends at 2048, so 1024 is halfway up, row 110.
  view.Redraw();
  QImage image = Picture(1027, "view-detector-max");
  ASSERT_EQ(image.size(), QSize(620, 245));
  ExpectBarTop(image, 13, 110);
  ExpectBarTop(image, 5, 155);
  EXPECT_FALSE(AnyPixel(image, 250, 88, 140, 24, kNotice, 10)) << "real data: no text";
  CHARTSETTINGS record;
  view.ExchangeChartSettings(&record, 3, nullptr);
  EXPECT_EQ(record.dMax, 2500.0) << "max-scale leaves the record alone";

  // Auto-scale through the settings exchange: the axis ends at 1024, which the record keeps.
  CHARTSETTINGS autoScale = record;
  autoScale.bAutoScale = 1;
  view.ExchangeChartSettings(&record, 3, &autoScale);
  view.Redraw();
  image = Picture(1027, "view-detector-auto");
  ExpectBarTop(image, 13, 20);
  ExpectBarTop(image, 5, 110);
  view.ExchangeChartSettings(&record, 3, nullptr);
  EXPECT_EQ(record.dMax, 1024.0);

  // Dummy data from the DSP program is said so over the bars.
  g_DspStatus.DummyData = 1;
  view.Redraw();
  EXPECT_TRUE(AnyPixel(Picture(1027, "view-detector-dummy"), 250, 88, 140, 24, kNotice, 10));

  Running(false);
  view.Redraw();
  image = Picture(1027, "view-detector-stopped");
  EXPECT_FALSE(AnyPixel(image, 60, 20, 550, 181, kTeal, 60)) << "no bars";
  EXPECT_TRUE(AnyPixel(image, 270, 90, 100, 20, kNotice, 10)) << "No Data";
  EXPECT_FALSE(AnyPixel(image, 255, 88, 15, 24, kNotice, 60)) << "not Dummy Data";
}

// History columns: age 0 at column 60, 300 s at 610; rows 200 at the bottom to 20 at the top.
int HistoryColumn(double age) { return static_cast<int>(60 + age / 300 * 550); }

// The history's fill at a row: orange at row 0 to white at row 255, at three quarters over the
// panel.
uint32_t HistoryFill(int y) {
  const double t = (y + 0.5) / 255.0;
  const double opacity = (255 - 0x40) / 255.0;
  const double gradient[3] = {255, 128 + 127 * t, 255 * t};
  const double under[3] = {0xEC, 0xE9, 0xD8};
  uint32_t expected = 0;
  for (int i = 0; i < 3; ++i) {
    expected = (expected << 8) |
               static_cast<uint32_t>(gradient[i] * opacity + under[i] * (1 - opacity) + 0.5);
  }
  return expected;
}

TEST_F(LiveDisplayTest, HistoryOfTheEnginesBins) {
  CORB4View& view = View();
  Running(true);
  // Before the engine's first history update its arrays are null: nothing plotted, no text.
  view.Redraw();
  QImage image = Picture(1028, "view-history-none");
  ASSERT_EQ(image.size(), QSize(620, 250));
  EXPECT_FALSE(AnyPixel(image, 60, 20, 550, 181, kTeal, 60));
  EXPECT_FALSE(AnyPixel(image, 250, 88, 140, 24, kNotice, 10));
  EXPECT_EQ(Rgb(image, HistoryColumn(60), 150), 0x808080u) << "the grid while running";
  EXPECT_EQ(CORB4View::s_nHistoryPoints, 0);

  // 151 bins over 300 s: the newest 75 at 1000 counts a second, the older at 100. Count mode's
  // log axis from 0.1 to 10000 puts 1000 at row 56 and 100 at row 92.
  FillHistory(151, 1000, 100, 75);
  view.Redraw();
  image = Picture(1028, "view-history");
  EXPECT_TRUE(AnyPixel(image, HistoryColumn(100), 55, 1, 3, kTeal)) << "1000, young";
  EXPECT_TRUE(AnyPixel(image, HistoryColumn(250), 91, 1, 3, kTeal)) << "100, old";
  EXPECT_FALSE(AnyPixel(image, HistoryColumn(250), 40, 1, 45, kTeal)) << "nothing above 100";
  for (const int y : {70, 110, 150, 190}) {
    EXPECT_TRUE(Close(Rgb(image, 300, y), HistoryFill(y), 4)) << "gradient at row " << y;
  }
  EXPECT_EQ(Rgb(image, 300, 40), kPanel) << "above the area";
  EXPECT_EQ(CORB4View::s_nHistoryPoints, 151);
  EXPECT_EQ(view.m_HistoryPlot[0], 1000);
  EXPECT_EQ(view.m_HistoryPlot[150], 100);

  // Past 300 s the number of points plotted stays where it fitted.
  FillHistory(400, 100);
  view.Redraw();
  EXPECT_EQ(CORB4View::s_nHistoryPoints, 151);

  // Concentration mode multiplies by the engine's scale: 1000 counts at 0.01 per count are 10
  // per cubic cm, 3 of the 5 decades from 0.01 to 1000, row 92.
  view.OnDisplayHistoryType();
  FillHistory(20, 1000, -1, 0, 0.01);
  view.Redraw();
  image = Picture(1028, "view-history-conc");
  EXPECT_TRUE(AnyPixel(image, HistoryColumn(10), 91, 1, 3, kTeal));
  EXPECT_DOUBLE_EQ(view.m_HistoryPlot[0], 10);

  Running(false);
  view.Redraw();
  image = Picture(1028, "view-history-stopped");
  EXPECT_FALSE(AnyPixel(image, 60, 20, 550, 181, kTeal, 60)) << "nothing plotted";
  EXPECT_TRUE(AnyPixel(image, 270, 90, 100, 20, kNotice, 10)) << "No Data";
  EXPECT_EQ(Rgb(image, HistoryColumn(60), 150), kPanel) << "no grid";
  EXPECT_EQ(CORB4View::s_nHistoryPoints, 20) << "kept over a stop";
}

TEST_F(LiveDisplayTest, HistoryAutoScaleTopFromThePreviousDrawing) {
  CORB4View& view = View();
  Running(true);
  CHARTSETTINGS record;
  view.ExchangeChartSettings(&record, 1, nullptr);
  CHARTSETTINGS autoScale = record;
  autoScale.bLog = 0;
  autoScale.bAutoScale = 1;
  view.ExchangeChartSettings(&record, 1, &autoScale);

  FillHistory(10, 100);
  view.Redraw();
  // Now 1000: the axis still ends at the 100 plotted before, so the fill reaches the top of
  // the plot area and is cut there.
  FillHistory(10, 1000);
  view.Redraw();
  const QImage image = Picture(1028, "view-history-auto");
  EXPECT_TRUE(Close(Rgb(image, 62, 21), HistoryFill(21), 4));
  EXPECT_EQ(Rgb(image, 62, 18), kPanel) << "cut at the plot area";
  // The next drawing takes 1000 as its top: 1000 at the top row, 500 halfway.
  FillHistory(10, 500);
  view.Redraw();
  const QImage next = Picture(1028, "view-history-auto-next");
  EXPECT_TRUE(AnyPixel(next, HistoryColumn(10), 109, 1, 3, kTeal)) << "500 of 1000";
}

// ---------------------------------------------------------------- chart settings

TEST_F(LiveDisplayTest, ExchangeChartSettingsReadsThenWritesOneRecord) {
  CORB4View& view = View();
  // Every start begins with these: 1 the count history, 2 the concentration history, 3 the
  // detector outputs.
  const CHARTSETTINGS defaults[4] = {
      {}, {1, 1, 0, 0.1, 10000.0}, {1, 1, 0, 0.01, 1000.0}, {1, 0, 0, 0.0, 2500.0}};
  for (int which = 1; which <= 3; ++which) {
    SCOPED_TRACE(which);
    CHARTSETTINGS out{9, 9, 9, 9, 9};
    view.ExchangeChartSettings(&out, which, nullptr);
    EXPECT_EQ(out, defaults[which]);
    // A NULL in only reads.
    CHARTSETTINGS again{};
    view.ExchangeChartSettings(&again, which, nullptr);
    EXPECT_EQ(again, defaults[which]);
  }

  // With a record given, the old one comes out and the new one stays; the others are left.
  const CHARTSETTINGS edited{1, 0, 1, 5.0, 50.0};
  CHARTSETTINGS out{};
  view.ExchangeChartSettings(&out, 2, &edited);
  EXPECT_EQ(out, defaults[2]);
  view.ExchangeChartSettings(&out, 2, nullptr);
  EXPECT_EQ(out, edited);
  view.ExchangeChartSettings(&out, 1, nullptr);
  EXPECT_EQ(out, defaults[1]);
  view.ExchangeChartSettings(&out, 3, nullptr);
  EXPECT_EQ(out, defaults[3]);

  // Any other selector copies nothing either way.
  for (const int which : {0, 4, -1}) {
    CHARTSETTINGS untouched{9, 9, 9, 9, 9};
    view.ExchangeChartSettings(&untouched, which, &edited);
    EXPECT_EQ(untouched, (CHARTSETTINGS{9, 9, 9, 9, 9})) << which;
  }
  for (int which = 1; which <= 3; ++which) {
    view.ExchangeChartSettings(&out, which, nullptr);
    EXPECT_EQ(out, which == 2 ? edited : defaults[which]) << which;
  }
}

// ---------------------------------------------------------------- hidden and shown

TEST_F(LiveDisplayTest, HiddenViewDrawsNothingAndDrawsWhenShown) {
  CORB4View& view = View();
  view.Redraw();
  ASSERT_EQ(Field(1019), "");

  // Processing mode hides the view; what changes now is not drawn.
  view.OnFilePostProcessing();
  ASSERT_FALSE(view.isVisible());
  Running(true);
  g_DspStatus.FifoFull = 1;
  g_Engine.m_dRate = 250;
  view.Redraw();
  EXPECT_EQ(Field(1019), "") << "hidden: no drawing";
  ExpectBar(Picture(1015), view.m_FifoIndicator, 0.0, kTeal);
  EXPECT_EQ(view.m_IndicatorPanel.Indicator(4).strText, "");

  // Back to acquisition: the view draws as it is shown, without waiting for a timer.
  run.ProcView().OnFileClose();
  ASSERT_TRUE(view.isVisible());
  EXPECT_EQ(Field(1019), "250");
  ExpectBar(Picture(1015, "view-fifo-shown"), view.m_FifoIndicator, 1.0, kRed);
  EXPECT_EQ(view.m_IndicatorPanel.Indicator(4).strText, "Exceeded");
  EXPECT_FALSE(AnyPixel(Picture(1021), 150, 75, 70, 20, kNotice, 10))
      << "the temperatures are drawn running: no No Data";
  guitest::SavePicture(view.grab().toImage(), "view-form-running");
}

}  // namespace
