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
#include "gui/views/ProcessingViewParts.h"
#include "gui/widgets/ChartBitmap.h"
#include "gui/widgets/Controls.h"
#include "platform/Time.h"

using namespace procview;

namespace {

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

// The flight and particle fields that an empty form shows empty.
constexpr int kFlightAndParticleFields[] = {
    IDC_SERIES_START, IDC_SERIES_END, IDC_FORMAT,    IDC_FIRMWARE, IDC_TIME_STAMP, IDC_TOF,
    IDC_CRC,          IDC_MISSED,     IDC_FIFO_FULL, IDC_FILE,     IDC_OFFSET,     IDC_PROBE};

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
    doc->SwitchView(static_cast<CView*>(m_pFrame->m_pAcquisitionView));
  }
}

// ---- the history
