#include "gui/views/ProcessingView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

#include "foundation/GenException.h"
#include "gui/app/Boxes.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Globals.h"
#include "gui/app/MainFrm.h"
#include "gui/app/ORB4Doc.h"
#include "gui/charts/Chart.h"
#include "gui/views/ORB4View.h"
#include "gui/views/ProcessingCharts.h"
#include "gui/views/ProcessingForm.h"
#include "gui/widgets/ChartBitmap.h"
#include "gui/widgets/Controls.h"
#include "platform/Time.h"

namespace {

// Controls of form 141.
constexpr int IDC_TIME_STAMP = 1082;
constexpr int IDC_TOF = 1083;
constexpr int IDC_FLIGHT_GROUP = 1084;
constexpr int IDC_MISSED = 1087;
constexpr int IDC_CRC = 1088;
constexpr int IDC_FIFO_FULL = 1090;
constexpr int IDC_SERIES_START = 1092;
constexpr int IDC_SERIES_END = 1094;
constexpr int IDC_PARTICLE_SLIDER = 1097;
constexpr int IDC_FULL_SCALE = 1098;
constexpr int IDC_LOG = 1099;
constexpr int IDC_SCALED = 1100;
constexpr int IDC_FIRMWARE = 1102;
constexpr int IDC_FORMAT = 1103;
constexpr int IDC_FILE = 1105;
constexpr int IDC_OFFSET = 1106;
constexpr int IDC_FILTER = 1107;
constexpr int IDC_EXPORT = 1120;
constexpr int IDC_REPORT = 1121;
constexpr int IDC_EXCLUDE = 1122;
constexpr int IDC_INCLUDE = 1123;
constexpr int IDC_ONLY = 1124;
constexpr int IDC_EXPORT_FORMAT = 1125;
constexpr int IDC_START_TIME = 1126;
constexpr int IDC_END_TIME = 1127;
constexpr int IDC_PROBE = 1132;
constexpr int IDC_DETECTOR_CHART = 1091;
constexpr int IDC_COUNT_CHART = 1109;
constexpr int IDC_HOUSEKEEPING_CHART = 1112;
constexpr int IDC_RANGE_START = 1115;
constexpr int IDC_RANGE_END = 1116;
constexpr int IDC_START_DATE = 1129;
constexpr int IDC_END_DATE = 1130;

// The shortest range the sliders select.
constexpr int kMinimumRangeMs = 6000;
// A typed time may lie this far outside the history: 1 ms in reader ticks.
constexpr KRDTIME kEditTolerance = 20000;

// Loss of focus of the two time edits, whatever takes the focus away.
class FocusOutFilter : public QObject {
 public:
  FocusOutFilter(QObject* parent, std::function<void(QObject*)> then)
      : QObject(parent), m_Then(std::move(then)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) m_Then(watched);
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(QObject*)> m_Then;
};

// The two histories trade places field by field: the zoom is built aside and takes the place
// of the one shown only when its build succeeded.
void SwapHistories(FLIGHTHISTORY& a, FLIGHTHISTORY& b) {
  std::swap(a.Valid, b.Valid);
  std::swap(a.FtStart, b.FtStart);
  std::swap(a.SysStart, b.SysStart);
  std::swap(a.FtEnd, b.FtEnd);
  std::swap(a.SysEnd, b.SysEnd);
  std::swap(a.SameDay, b.SameDay);
  std::swap(a.DurationMs, b.DurationMs);
  std::swap(a.BinMs, b.BinMs);
  std::swap(a.WindowMs, b.WindowMs);
  std::swap(a.NumBins, b.NumBins);
  a.BinTime.swap(b.BinTime);
  a.Rate.swap(b.Rate);
  a.Laser.swap(b.Laser);
  a.Mux6.swap(b.Mux6);
  a.Mux9.swap(b.Mux9);
  a.SavingEvents.swap(b.SavingEvents);
  std::swap(a.NumSavingEvents, b.NumSavingEvents);
  a.GainEvents.swap(b.GainEvents);
  std::swap(a.NumGainEvents, b.NumGainEvents);
  std::swap(a.FirstTime, b.FirstTime);
  std::swap(a.LastTime, b.LastTime);
}

KRDTIME AsKrdTime(FILETIME ft) {
  KRDTIME t = 0;
  CKRDRead::FileTimeToKrdTime(&t, ft);
  return t;
}

SYSTEMTIME AsSystemTime(FILETIME ft) {
  SYSTEMTIME st{};
  FileTimeToSystemTime(&ft, &st);
  return st;
}

// The flight and particle fields that an empty form shows empty.
constexpr int kFlightAndParticleFields[] = {
    IDC_SERIES_START, IDC_SERIES_END, IDC_FORMAT,    IDC_FIRMWARE, IDC_TIME_STAMP, IDC_TOF,
    IDC_CRC,          IDC_MISSED,     IDC_FIFO_FULL, IDC_FILE,     IDC_OFFSET,     IDC_PROBE};

std::string Format(const char* format, auto... args) {
  char text[300];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

std::string SeriesTime(const SYSTEMTIME& t) {
  return Format("%02d/%02d/%d  %02d:%02d:%02d", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute,
                t.wSecond);
}

}  // namespace

CProcessingView::CProcessingView(CMainFrame* frame, QWidget* parent)
    : CView(parent), m_pFrame(frame) {
  setProperty("kavForm", "141");
  BuildProcessingForm(this);
  ConnectControls();
}

void CProcessingView::ConnectControls() {
  auto button = [this](int id) { return qobject_cast<QAbstractButton*>(FindControl(this, id)); };
  const struct {
    int id;
    void (CProcessingView::*handler)();
  } clicks[] = {
      {IDC_NEXT, &CProcessingView::OnBnClickedNext},
      {IDC_PREVIOUS, &CProcessingView::OnBnClickedPrevious},
      {IDC_ZOOM, &CProcessingView::OnBnClickedZoom},
      {IDC_ALL, &CProcessingView::OnBnClickedAll},
      {IDC_EXCLUDE, &CProcessingView::OnBnClickedExclude},
      {IDC_INCLUDE, &CProcessingView::OnBnClickedInclude},
      {IDC_ONLY, &CProcessingView::OnBnClickedOnly},
      {IDC_FULL_SCALE, &CProcessingView::OnBnClickedFullScale},
      {IDC_LOG, &CProcessingView::OnBnClickedLog},
      {IDC_SCALED, &CProcessingView::OnBnClickedScaled},
  };
  for (const auto& c : clicks) {
    if (QAbstractButton* b = button(c.id)) connect(b, &QAbstractButton::clicked, this, c.handler);
  }
  if (auto* filter = qobject_cast<QComboBox*>(FindControl(this, IDC_FILTER))) {
    connect(filter, &QComboBox::activated, this, &CProcessingView::OnCbnSelchangeFilter);
  }
  if (auto* format = qobject_cast<QComboBox*>(FindControl(this, IDC_EXPORT_FORMAT))) {
    connect(format, &QComboBox::activated, this, &CProcessingView::OnCbnSelchangeExportFormat);
  }
  if (QAbstractButton* b = button(IDC_EXPORT)) {
    connect(b, &QAbstractButton::clicked, this, &CProcessingView::OnBnClickedExport);
  }
  if (QAbstractButton* b = button(IDC_REPORT)) {
    connect(b, &QAbstractButton::clicked, this, &CProcessingView::OnBnClickedReport);
  }
  // Every notice of a range slider, also a press and release that leave its value, takes the
  // member from the slider's position.
  for (const auto& [id, handler] :
       {std::pair{IDC_RANGE_START, &CProcessingView::OnRangeStartSlider},
        std::pair{IDC_RANGE_END, &CProcessingView::OnRangeEndSlider}}) {
    if (auto* slider = qobject_cast<QSlider*>(FindControl(this, id))) {
      connect(slider, &QSlider::actionTriggered, this, handler);
      connect(slider, &QSlider::sliderPressed, this, handler);
      connect(slider, &QSlider::sliderReleased, this, handler);
    }
  }
  auto* focusOut = new FocusOutFilter(this, [this](QObject* edit) {
    if (m_bSettingUp || !static_cast<QWidget*>(edit)->isEnabled()) return;
    if (edit == FindControl(this, IDC_START_TIME)) OnEnKillfocusStartTime();
    if (edit == FindControl(this, IDC_END_TIME)) OnEnKillfocusFinishTime();
  });
  for (int id : {IDC_START_TIME, IDC_END_TIME}) {
    if (QWidget* edit = FindControl(this, id)) edit->installEventFilter(focusOut);
  }
  if (auto* slider = qobject_cast<QSlider*>(FindControl(this, IDC_PARTICLE_SLIDER))) {
    connect(slider, &QSlider::sliderMoved, this, &CProcessingView::OnParticleSliderMoved);
    connect(slider, &QSlider::sliderReleased, this, &CProcessingView::OnParticleSliderReleased);
    // Keys and clicks beside the thumb move the slider alone.
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
      if (!slider->isSliderDown()) OnParticleSliderOther();
    });
  }
}

void CProcessingView::OnInitialUpdate() {}

bool CProcessingView::HasFlight() const { return g_FlightData.IsFlightOpen() != 0; }

PARTICLE& CProcessingView::Particle() {
  if (m_pParticle != nullptr) return *m_pParticle;
  return GetDocument()->m_Particle;
}

void CProcessingView::EnableControl(int id, bool on) {
  if (QWidget* control = FindControl(this, id)) control->setEnabled(on);
}

void CProcessingView::SetControlText(int id, const std::string& text) {
  QWidget* control = FindControl(this, id);
  const QString t = QString::fromStdString(text);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(t);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(t);
  }
}

void CProcessingView::EmptyFlightFields() {
  SetControlText(IDC_FLIGHT_GROUP, "Flight Info");
  for (int id : kFlightAndParticleFields) SetControlText(id, "");
}

void CProcessingView::OnActivateView(bool activate, CView* activateView, CView* deactiveView) {
  (void)activateView;
  (void)deactiveView;
  if (!activate || m_bReinit != 1) return;
  m_pDoc = GetDocument();
  m_pFlightInfo = &m_pDoc->m_FlightInfo;
  m_pParticle = &m_pDoc->m_Particle;
  m_pHistory = &g_FlightHistory;
  m_pFlightData = &g_FlightData;
  g_FlightHistory.Clear();

  const int scale = m_bLogScale ? IDC_LOG : m_bAutoScale ? IDC_SCALED : IDC_FULL_SCALE;
  if (auto* radio = qobject_cast<QRadioButton*>(FindControl(this, scale))) {
    const QSignalBlocker block(radio);
    radio->setChecked(true);
  }
  EnableControl(IDC_NEXT, false);
  EnableControl(IDC_PREVIOUS, false);
  EnableControl(IDC_PARTICLE_SLIDER, false);
  EmptyFlightFields();

  if (auto* filter = qobject_cast<QComboBox*>(FindControl(this, IDC_FILTER))) {
    const QSignalBlocker block(filter);
    filter->clear();
    filter->insertItem(0, "All data");
    filter->insertItem(1, "Ignore Forced");
    filter->setCurrentIndex(1);
    m_nFilter = filter->currentIndex();
    filter->setEnabled(false);
  }
  if (auto* format = qobject_cast<QComboBox*>(FindControl(this, IDC_EXPORT_FORMAT))) {
    const QSignalBlocker block(format);
    format->clear();
    format->insertItem(0, "CSV");
    format->insertItem(1, "CSV (Diagnostic)");
    format->setCurrentIndex(0);
    m_nExportFormat = format->currentIndex();
    format->setEnabled(false);
  }
  EnableControl(IDC_EXPORT, false);
  EnableControl(IDC_REPORT, false);
  m_bSettingUp = true;
  for (int id : {IDC_END_TIME, IDC_START_TIME}) {
    SetControlText(id, "");
    EnableControl(id, false);
  }
  m_bSettingUp = false;
  m_bMarkParticle = 1;
  m_bReinit = 0;
  Redraw();
}

void CProcessingView::OnDraw() {
  // Fields only for a flight with its particle; otherwise they stay as an empty form has them.
  const CORB4Doc* doc = m_pDoc != nullptr ? m_pDoc : GetDocument();
  if (HasFlight() && doc != nullptr && doc->m_bHasParticleData != 0) {
    const FLIGHTINFO& f = doc->m_FlightInfo;
    SetControlText(IDC_FLIGHT_GROUP, "Flight: " + f.FlightName);
    SetControlText(IDC_SERIES_START, SeriesTime(f.SeriesStart));
    SetControlText(IDC_SERIES_END, SeriesTime(f.SeriesEnd));
    SetControlText(IDC_FORMAT, Format("%u.%u", static_cast<unsigned>(f.FormatVersion),
                                      static_cast<unsigned>(f.FirmwareFlag)));
    SetControlText(IDC_PROBE, f.InstrumentType == 0   ? "KAV2"
                              : f.InstrumentType == 1 ? "KAV2T"
                                                      : "Unknown");
    SetControlText(IDC_FIRMWARE, Format("%d", f.Firmware));
    ShowParticle();
  } else {
    EmptyFlightFields();
  }
  DrawCharts();
}

void CProcessingView::DrawCharts() {
  const CORB4Doc* doc = m_pDoc != nullptr ? m_pDoc : GetDocument();
  if (doc == nullptr) return;
  const PARTICLE& particle = doc->m_Particle;
  const FLIGHTINFO& flight = doc->m_FlightInfo;
  {
    const auto chart =
        DrawDetectorOutput(particle, flight, {m_bLogScale, m_bAutoScale, m_dDetectorMin});
    SetStaticImage(this, IDC_DETECTOR_CHART, ChartToBitmap(chart.get()));
  }
  HISTORYSETTINGS settings;
  settings.bFlightOpen = HasFlight() ? 1 : 0;
  settings.bLaserCalibrated = g_FlightData.IsLaserCalibrated();
  settings.dHistoryMin = m_dHistoryMin;
  settings.dHistoryMax = m_dHistoryMax;
  HISTORYMARKS marks;
  marks.bMarkParticle = m_bMarkParticle;
  marks.particleTime = ParticleChartTime(g_FlightData, particle);
  marks.dHistoryStart = m_dHistoryStart;
  marks.nParticlePos = m_nParticlePos;
  marks.nStartMs = m_nStartMs;
  marks.nEndMs = m_nEndMs;
  marks.nRangeMs = m_nRangeMs;
  try {
    const HISTORYCHARTS charts = DrawFlightHistory(m_pHistory, flight, settings, marks);
    SetStaticImage(this, IDC_COUNT_CHART, ChartToBitmap(charts.countRate.get()));
    SetStaticImage(this, IDC_HOUSEKEEPING_CHART, ChartToBitmap(charts.housekeeping.get()));
    // The slider follows the particle mark without reaching its own handler.
    if (charts.particlePos) SetSliderPosition(IDC_PARTICLE_SLIDER, *charts.particlePos);
  } catch (CGenException e) {
    // Shown once the drawing is done, outside every paint.
    e.ReportError();
  }
}

void CProcessingView::ShowParticle() {
  const PARTICLE& p = Particle();
  SetControlText(IDC_TIME_STAMP, p.TimeText);
  SetControlText(IDC_TOF, Format("%.2f", static_cast<double>(p.Tof) / 1000.0));
  SetControlText(IDC_CRC, p.Crc == 0xFFFFFFFFu ? std::string("N/A") : Format("0x%08X", p.Crc));
  SetControlText(IDC_MISSED, Format("%u", p.Missing));
  SetControlText(IDC_FIFO_FULL, p.FifoFull != 0 ? "Yes" : "No");
  SetControlText(IDC_FILE, Format("%d", static_cast<int>(p.FileNumber)));
  SetControlText(IDC_OFFSET, Format("0x%08X", p.Position));
}

// ---- navigation

BOOL CProcessingView::ReadForward() { return g_FlightData.ReadParticle(&Particle()); }
BOOL CProcessingView::ReadBackward() { return g_FlightData.ReadPreviousParticle(&Particle()); }

bool CProcessingView::Filtered() const {
  const PARTICLE& p = const_cast<CProcessingView*>(this)->Particle();
  return m_nFilter == 1 && p.Forced != 0;
}

bool CProcessingView::AfterHistory() const {
  // The history's end, not its LastTime (the first particle after its last counting window,
  // which can lie minutes before the end): Next reaches the flight's last particles.
  if (m_pHistory == nullptr || m_pHistory->Valid == 0) return false;
  const PARTICLE& p = const_cast<CProcessingView*>(this)->Particle();
  KRDTIME end = 0;
  CKRDRead::FileTimeToKrdTime(&end, m_pHistory->FtEnd);
  return p.Valid != 0 && static_cast<uint64_t>(p.Time) > static_cast<uint64_t>(end);
}

void CProcessingView::OnBnClickedNext() {
  if (!HasFlight()) return;
  try {
    bool lastPass = false;
    for (;;) {
      if (!ReadForward()) {
        EnableControl(IDC_NEXT, false);
        return;
      }
      if (m_bForward == 0) {
        // The read gave the particle shown once more.
        if (!ReadForward()) EnableControl(IDC_NEXT, false);
        m_bForward = 1;
      }
      EnableControl(IDC_PREVIOUS, true);
      if (AfterHistory()) {
        // Back onto the history's last particle.
        ReadBackward();
        ReadBackward();
        m_bForward = 0;
        EnableControl(IDC_NEXT, false);
        lastPass = true;
      } else {
        EnableControl(IDC_NEXT, true);
      }
      if (!Filtered()) {
        m_bMarkParticle = 1;
        Redraw();
      }
      if (m_nFilter == 0 || Particle().Forced == 0 || lastPass) return;
    }
  } catch (CGenException e) {
    e.ReportError();
  }
}

void CProcessingView::OnBnClickedPrevious() {
  if (!HasFlight()) return;
  try {
    for (;;) {
      if (!ReadBackward()) {
        EnableControl(IDC_PREVIOUS, false);
        return;
      }
      if (m_bForward == 1) {
        if (!ReadBackward()) EnableControl(IDC_PREVIOUS, false);
        m_bForward = 0;
      }
      EnableControl(IDC_NEXT, true);
      if (!Filtered()) {
        m_bMarkParticle = 1;
        Redraw();
      }
      if (m_nFilter == 0 || Particle().Forced == 0) return;
    }
  } catch (CGenException e) {
    e.ReportError();
  }
}

void CProcessingView::OnFirstParticle() {
  if (!HasFlight()) return;
  try {
    g_FlightData.GoTo(GOTO_FIRST);
    if (ReadForward()) {
      while (Filtered() && ReadForward()) {
      }
    }
    m_bForward = 1;
    EnableControl(IDC_PREVIOUS, false);
    EnableControl(IDC_NEXT, true);
    m_bMarkParticle = 1;
    Redraw();
  } catch (CGenException e) {
    e.ReportError();
  }
}

void CProcessingView::OnLastParticle() {
  if (!HasFlight()) return;
  try {
    g_FlightData.GoTo(GOTO_LAST);
    if (ReadBackward()) {
      while (Filtered() && ReadBackward()) {
      }
    }
    m_bForward = 0;
    EnableControl(IDC_PREVIOUS, true);
    EnableControl(IDC_NEXT, false);
    m_bMarkParticle = 1;
    Redraw();
  } catch (CGenException e) {
    e.ReportError();
  }
}

void CProcessingView::OnParticleSliderMoved(int position) {
  // The charts mark the slider's position while its thumb is dragged.
  m_nParticlePos = position;
  m_bMarkParticle = 0;
  Redraw();
}

void CProcessingView::OnParticleSliderReleased() {
  try {
    auto* slider = qobject_cast<QSlider*>(FindControl(this, IDC_PARTICLE_SLIDER));
    m_nParticlePos = slider != nullptr ? slider->value() : m_nParticlePos;
    if (HasFlight() && m_pHistory != nullptr) {
      g_FlightData.ReadParticleAt(AddMilliseconds(m_pHistory->FtStart, m_nParticlePos),
                                  &Particle());
      while (Filtered()) {
        if (!ReadForward()) {
          EnableControl(IDC_NEXT, false);
          break;
        }
      }
    }
    m_bForward = 1;
    m_bMarkParticle = 1;
  } catch (CGenException e) {
    e.ReportError();
  }
  Redraw();
}

void CProcessingView::OnParticleSliderOther() { Redraw(); }

void CProcessingView::OnCbnSelchangeFilter(int index) { m_nFilter = index; }

void CProcessingView::OnBnClickedExclude() { g_FlightData.m_nForcedMode = KPD_FORCED_NOT; }
void CProcessingView::OnBnClickedInclude() { g_FlightData.m_nForcedMode = KPD_FORCED_ALL; }
void CProcessingView::OnBnClickedOnly() { g_FlightData.m_nForcedMode = KPD_FORCED_ONLY; }

void CProcessingView::OnBnClickedFullScale() {
  m_bLogScale = 0;
  m_bAutoScale = 0;
  m_dDetectorMin = 0.0;
  Redraw();
}
void CProcessingView::OnBnClickedLog() {
  m_bLogScale = 1;
  m_bAutoScale = 0;
  Redraw();
}
void CProcessingView::OnBnClickedScaled() {
  m_bLogScale = 0;
  m_bAutoScale = 1;
  Redraw();
}

// ---- opening and closing

void CProcessingView::OnFileOpenFlightData() {
  CORB4Doc* doc = m_pDoc != nullptr ? m_pDoc : GetDocument();
  if (doc == nullptr || !doc->OpenFlightData()) {
    Redraw();
    return;
  }
  try {
    LoadFlightHistory();
  } catch (CGenException e) {
    e.ReportError();
  }
  Redraw();
}

void CProcessingView::LoadFlightHistory() {
  // The history shown is the new flight's from here on, also when its build fails: a zoom of
  // the flight before must not be drawn for this one.
  m_pHistory = &g_FlightHistory;
  g_FlightData.CreateFullFlightHistory(&g_FlightHistory, 0, 0);
  // The build leaves the reader on the first word of the particle shown.
  m_bForward = 0;
  CORB4Doc* doc = m_pDoc != nullptr ? m_pDoc : GetDocument();
  if (doc != nullptr) g_FlightData.GetFlightInfo(&doc->m_FlightInfo);
  m_bZoomed = 0;
  m_bRestoreRange = 0;
  m_nSavedStartMs = 0;
  m_nSavedEndMs = INT_MAX;
  UpdateHistoryControls();
}

void CProcessingView::OnFileClose() {
  try {
    g_FlightData.CloseFlight();
    if (CORB4Doc* doc = GetDocument()) doc->ResetFlightData();
    m_bReinit = 1;
  } catch (CGenException e) {
    e.ReportError();
  }
  m_pFrame->SetMenuResource(IDR_MAINFRAME);
  m_pFrame->setWindowTitle("KAV2T");
  if (CORB4Doc* doc = GetDocument()) {
    doc->SwitchView(reinterpret_cast<CView*>(m_pFrame->m_pAcquisitionView));
  }
}

// ---- the history

void CProcessingView::UpdateHistoryControls() {
  if (!HasFlight() || m_pHistory == nullptr) return;
  CORB4Doc* doc = m_pDoc != nullptr ? m_pDoc : GetDocument();
  if (doc != nullptr) {
    g_FlightData.GetFlightInfo(&doc->m_FlightInfo);
    m_pFrame->setWindowTitle(QString::fromStdString("KAV2T - " + doc->m_FlightInfo.FlightName));
  }
  const FLIGHTHISTORY& h = *m_pHistory;
  m_dHistoryEnd = FileTimeToChartTime(h.FtEnd);
  m_dHistoryStart = FileTimeToChartTime(h.FtStart);
  m_nRangeMs = HistoryLengthMs(h);

  EnableControl(IDC_NEXT, true);
  EnableControl(IDC_PREVIOUS, true);
  if (auto* slider = qobject_cast<QSlider*>(FindControl(this, IDC_PARTICLE_SLIDER))) {
    const QSignalBlocker block(slider);
    slider->setEnabled(true);
    slider->setRange(0, m_nRangeMs);
    slider->setValue(0);
    m_nParticlePos = slider->value();
  }
  EnableControl(IDC_FILTER, true);
  EnableControl(IDC_ZOOM, true);
  EnableControl(IDC_ALL, true);

  m_bSettingUp = true;
  // The end before the start.
  auto* endSlider = qobject_cast<QSlider*>(FindControl(this, IDC_RANGE_END));
  if (endSlider != nullptr) {
    const QSignalBlocker block(endSlider);
    endSlider->setEnabled(true);
    endSlider->setRange(0, m_nRangeMs);
  }
  if (m_bRestoreRange) {
    m_nEndMs = m_nSavedEndMs == INT_MAX ? m_nRangeMs : m_nSavedEndMs;
    m_nSavedEndMs = INT_MAX;
    SetSliderPosition(IDC_RANGE_END, m_nEndMs);
  } else {
    if (m_bZoomed) m_nSavedEndMs = m_nEndMs + m_nSavedStartMs;
    m_nEndMs = m_nRangeMs;
    SetSliderPosition(IDC_RANGE_END, m_nRangeMs);
  }
  // Each picker on the date of its end of the range: after All the range is the remembered
  // one, which on a history across midnight need not lie on the history's first or last day.
  SetPickerDate(IDC_END_DATE, h.FtStart, m_nEndMs);
  EnableControl(IDC_END_DATE, h.SameDay == 0);
  EnableControl(IDC_END_TIME, true);
  ShowRangeEnd();

  auto* startSlider = qobject_cast<QSlider*>(FindControl(this, IDC_RANGE_START));
  if (startSlider != nullptr) {
    const QSignalBlocker block(startSlider);
    startSlider->setEnabled(true);
    startSlider->setRange(0, m_nRangeMs);
  }
  if (m_bRestoreRange) {
    m_nStartMs = m_nSavedStartMs;
    m_nSavedStartMs = 0;
  } else {
    if (m_bZoomed) m_nSavedStartMs += m_nStartMs;
    m_nStartMs = 0;
  }
  SetSliderPosition(IDC_RANGE_START, m_nStartMs);
  SetPickerDate(IDC_START_DATE, h.FtStart, m_nStartMs);
  EnableControl(IDC_START_DATE, h.SameDay == 0);
  EnableControl(IDC_START_TIME, true);
  ShowRangeStart();
  m_bSettingUp = false;

  EnableControl(IDC_EXPORT_FORMAT, true);
  EnableControl(IDC_EXPORT, true);
  EnableControl(IDC_REPORT, true);

  const int radios[] = {IDC_EXCLUDE, IDC_INCLUDE, IDC_ONLY};
  bool selected = false;
  for (int id : radios) {
    if (auto* r = qobject_cast<QRadioButton*>(FindControl(this, id))) selected |= r->isChecked();
  }
  if (!selected) {
    const int mode = g_FlightData.m_nForcedMode;
    const int id = mode == KPD_FORCED_ALL    ? IDC_INCLUDE
                   : mode == KPD_FORCED_ONLY ? IDC_ONLY
                                             : IDC_EXCLUDE;
    if (auto* r = qobject_cast<QRadioButton*>(FindControl(this, id))) {
      const QSignalBlocker block(r);
      r->setChecked(true);
    }
  }
}

void CProcessingView::SetSliderPosition(int id, int position) {
  if (auto* slider = qobject_cast<QSlider*>(FindControl(this, id))) {
    const QSignalBlocker block(slider);
    slider->setValue(position);
  }
}

void CProcessingView::SetPickerDate(int id, FILETIME start, int ms) {
  auto* picker = qobject_cast<QDateEdit*>(FindControl(this, id));
  if (picker == nullptr) return;
  const SYSTEMTIME st = AsSystemTime(AddMilliseconds(start, ms));
  const QSignalBlocker block(picker);
  picker->setDate(QDate(st.wYear, st.wMonth, st.wDay));
}

void CProcessingView::ShowRangeStart() {
  if (m_pHistory == nullptr) return;
  std::string text;
  FormatOffsetTime(text, m_pHistory->FtStart, m_nStartMs);
  SetControlText(IDC_START_TIME, text);
}

void CProcessingView::ShowRangeEnd() {
  if (m_pHistory == nullptr) return;
  std::string text;
  FormatOffsetTime(text, m_pHistory->FtStart, m_nEndMs);
  SetControlText(IDC_END_TIME, text);
}

void CProcessingView::OnRangeStartSlider() {
  auto* slider = qobject_cast<QSlider*>(FindControl(this, IDC_RANGE_START));
  if (slider == nullptr || m_pHistory == nullptr) return;
  m_nStartMs = slider->sliderPosition();
  ShowRangeStart();
  SetPickerDate(IDC_START_DATE, m_pHistory->FtStart, m_nStartMs);
  if (m_nStartMs > m_nEndMs - kMinimumRangeMs) {
    m_nEndMs = m_nStartMs + kMinimumRangeMs;
    SetSliderPosition(IDC_RANGE_END, m_nEndMs);
    ShowRangeEnd();
    SetPickerDate(IDC_END_DATE, m_pHistory->FtStart, m_nEndMs);
  }
  Redraw();
}

void CProcessingView::OnRangeEndSlider() {
  auto* slider = qobject_cast<QSlider*>(FindControl(this, IDC_RANGE_END));
  if (slider == nullptr || m_pHistory == nullptr) return;
  m_nEndMs = slider->sliderPosition();
  ShowRangeEnd();
  SetPickerDate(IDC_END_DATE, m_pHistory->FtStart, m_nEndMs);
  if (m_nEndMs < m_nStartMs + kMinimumRangeMs) {
    m_nStartMs = m_nEndMs - kMinimumRangeMs;
    SetSliderPosition(IDC_RANGE_START, m_nStartMs);
    ShowRangeStart();
    SetPickerDate(IDC_START_DATE, m_pHistory->FtStart, m_nStartMs);
  }
  Redraw();
}

KRDTIME CProcessingView::ParseEditTime(int editId, int pickerId, BOOL* absolute) {
  QDate date(1601, 1, 1);
  if (auto* picker = qobject_cast<QDateEdit*>(FindControl(this, pickerId))) date = picker->date();
  std::string typed;
  if (auto* edit = qobject_cast<QLineEdit*>(FindControl(this, editId))) {
    typed = edit->text().toStdString();
  }
  const std::string text =
      Format("%02u/%02u/%04u ", static_cast<unsigned>(date.day()),
             static_cast<unsigned>(date.month()), static_cast<unsigned>(date.year())) +
      typed;
  KRDTIME t = 0;
  g_FlightData.ParseTimeString(&t, text.c_str(), absolute);
  return t;
}

void CProcessingView::OnEnKillfocusStartTime() {
  if (m_pHistory == nullptr) return;
  try {
    const KRDTIME start = AsKrdTime(m_pHistory->FtStart);
    const KRDTIME end = AsKrdTime(m_pHistory->FtEnd);
    BOOL absolute = FALSE;
    KRDTIME t = ParseEditTime(IDC_START_TIME, IDC_START_DATE, &absolute);
    if (!absolute) t = start + t;
    if (t < start - kEditTolerance || t > end + kEditTolerance) {
      // Nothing changes, the picker included.
      MessageBox("The specified date/time is out-of-range", MB_ICONSTOP);
      return;
    }
    if (!absolute) {
      FILETIME ft{};
      CKRDRead::KrdTimeToFileTime(&ft, t);
      SetPickerDate(IDC_START_DATE, ft, 0);
    }
    m_nStartMs = MsFromStart(t, m_pHistory->FtStart);
    SetSliderPosition(IDC_RANGE_START, m_nStartMs);
    std::string text;
    CKRDRead::KrdTimeToString(t, &text);
    SetControlText(IDC_START_TIME, text);
    Redraw();
  } catch (CGenException e) {
    e.ReportError();
  }
}

void CProcessingView::OnEnKillfocusFinishTime() {
  if (m_pHistory == nullptr) return;
  try {
    const KRDTIME start = AsKrdTime(m_pHistory->FtStart);
    const KRDTIME end = AsKrdTime(m_pHistory->FtEnd);
    BOOL absolute = FALSE;
    KRDTIME t = ParseEditTime(IDC_END_TIME, IDC_END_DATE, &absolute);
    if (!absolute) {
      // A relative end counts from the range start as its edit and picker give it.
      BOOL startAbsolute = FALSE;
      KRDTIME from = ParseEditTime(IDC_START_TIME, IDC_START_DATE, &startAbsolute);
      if (!startAbsolute) from = start + from;
      t = from + t;
    }
    if (t < start - kEditTolerance || t > end + kEditTolerance) {
      MessageBox("The specified date/time is out-of-range", MB_ICONSTOP);
      return;
    }
    if (!absolute) {
      FILETIME ft{};
      CKRDRead::KrdTimeToFileTime(&ft, t);
      SetPickerDate(IDC_END_DATE, ft, 0);
    }
    m_nEndMs = MsFromStart(t, m_pHistory->FtStart);
    SetSliderPosition(IDC_RANGE_END, m_nEndMs);
    std::string text;
    CKRDRead::KrdTimeToString(t, &text);
    SetControlText(IDC_END_TIME, text);
    Redraw();
  } catch (CGenException e) {
    e.ReportError();
  }
}

void CProcessingView::OnBnClickedZoom() {
  if (m_pHistory == nullptr) return;
  try {
    const KRDTIME start = AsKrdTime(AddMilliseconds(m_pHistory->FtStart, m_nStartMs));
    const KRDTIME end = AsKrdTime(AddMilliseconds(m_pHistory->FtStart, m_nEndMs));
    // Built aside: a refused zoom of the zoom leaves the history shown as it was.
    FLIGHTHISTORY zoom;
    g_FlightData.CreateFlightHistory(&zoom, start, end, 0, 0);
    SwapHistories(zoom, g_ZoomHistory);
    m_pHistory = &g_ZoomHistory;
    m_bRestoreRange = 0;
    m_bZoomed = 1;
    UpdateHistoryControls();
    g_FlightData.ReadParticleAt(g_ZoomHistory.FirstTime, &Particle());
    m_bForward = 1;
    m_bMarkParticle = 0;
    Redraw();
  } catch (CGenException e) {
    e.ReportError();
  }
}

void CProcessingView::OnBnClickedAll() {
  m_pHistory = &g_FlightHistory;
  m_bRestoreRange = 1;
  m_bZoomed = 0;
  UpdateHistoryControls();
  Redraw();
}

void CProcessingView::OnCbnSelchangeExportFormat(int index) { m_nExportFormat = index; }

void CProcessingView::ReturnToParticleShown() {
  // The exports move the reader through the range; the particle shown is where it stood.
  const CORB4Doc* doc = m_pDoc != nullptr ? m_pDoc : GetDocument();
  if (doc == nullptr || doc->m_bHasParticleData == 0) return;
  try {
    g_FlightData.GoTo(static_cast<int>(doc->m_Particle.FileNumber), doc->m_Particle.Position);
    m_bForward = 0;
  } catch (CGenException e) {
    e.ReportError();
  }
}

void CProcessingView::OnBnClickedExport() {
  if (m_pHistory != nullptr) {
    try {
      const SYSTEMTIME start = AsSystemTime(AddMilliseconds(m_pHistory->FtStart, m_nStartMs));
      const SYSTEMTIME end = AsSystemTime(AddMilliseconds(m_pHistory->FtStart, m_nEndMs));
      g_FlightData.SetTimeRange(&start, &end);
      g_FlightData.CSV(m_nExportFormat);
      ShowExportSummary();
    } catch (CGenException e) {
      e.ReportError();
    }
  }
  ReturnToParticleShown();
}

void CProcessingView::OnBnClickedReport() {
  try {
    g_FlightData.report();
    ShowExportSummary();
  } catch (CGenException e) {
    e.ReportError();
  }
  ReturnToParticleShown();
}

void CProcessingView::ShowExportSummary() {
  PROCESSINGINFO info;
  g_FlightData.GetProcessingInfo(&info);
  const auto clock = [](const SYSTEMTIME& t) {
    return Format("%02d:%02d:%02d.%03d", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  };
  std::string text = "               Data output to file.\n";
  text += "    Description : " + info.Description + "\n";
  if (!info.FileName.empty()) text += "       Output to: " + info.FileName + "\n";
  if (!info.Format.empty()) text += "       Data type: " + info.Format + "\n";
  if (info.RangeStart.wMonth != 0) text += "     Start Time : " + clock(info.RangeStart) + "\n";
  if (info.RangeEnd.wMonth != 0) text += "       End Time : " + clock(info.RangeEnd) + "\n";
  if (info.NumWritten != -1) text += " Particle Count: " + Format("%d", info.NumWritten);
  if (info.NumForced != -1) text += " (forced: " + Format("%d", info.NumForced) + ")\n";
  if (info.NumIncomplete != -1) {
    text += "   Missing Data: " + Format("%d", info.NumIncomplete) + " particles";
  }
  MessageBox(text, MB_ICONINFORMATION);
}

// ---- conversions

FILETIME CProcessingView::AddMilliseconds(FILETIME start, int ms) {
  const uint64_t ticks =
      platform::FileTimeToU64(start) + static_cast<uint64_t>(static_cast<int64_t>(ms) * 10000);
  return platform::U64ToFileTime(ticks);
}

void CProcessingView::FormatOffsetTime(std::string& out, FILETIME start, int ms) {
  const FILETIME t = AddMilliseconds(start, ms);
  SYSTEMTIME st{};
  FileTimeToSystemTime(&t, &st);
  out = Format("%02d:%02d:%02d.%03d", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

double CProcessingView::FileTimeToChartTime(FILETIME ft) { return ::FileTimeToChartTime(ft); }

int CProcessingView::MsFromStart(KRDTIME t, FILETIME start) {
  const auto ms = static_cast<int64_t>(t / 20000);
  const auto from = static_cast<int64_t>(platform::FileTimeToU64(start) / 10000);
  return static_cast<int>(ms - from);
}

int CProcessingView::HistoryLengthMs(const FLIGHTHISTORY& history) {
  const auto end = static_cast<int64_t>(platform::FileTimeToU64(history.FtEnd) / 10000);
  const auto start = static_cast<int64_t>(platform::FileTimeToU64(history.FtStart) / 10000);
  return static_cast<int>(end - start);
}
