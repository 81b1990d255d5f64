// The processing view's range selection under the history charts, Zoom and All, the exports
// and the report, and the conversions between history times, offsets and chart times.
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

// The shortest range the sliders select.
constexpr int kMinimumRangeMs = 6000;
// A typed time may lie this far outside the history: 1 ms in reader ticks.
constexpr KRDTIME kEditTolerance = 20000;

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

}  // namespace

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

bool CProcessingView::ApplyTypedTime(KRDTIME t, bool absolute, int editId, int pickerId,
                                     int sliderId, int& memberMs) {
  const KRDTIME start = AsKrdTime(m_pHistory->FtStart);
  const KRDTIME end = AsKrdTime(m_pHistory->FtEnd);
  if (t < start - kEditTolerance || t > end + kEditTolerance) {
    // Nothing changes, the picker included.
    MessageBox("The specified date/time is out-of-range", MB_ICONSTOP);
    return false;
  }
  if (!absolute) {
    FILETIME ft{};
    CKRDRead::KrdTimeToFileTime(&ft, t);
    SetPickerDate(pickerId, ft, 0);
  }
  memberMs = MsFromStart(t, m_pHistory->FtStart);
  SetSliderPosition(sliderId, memberMs);
  std::string text;
  CKRDRead::KrdTimeToString(t, &text);
  SetControlText(editId, text);
  Redraw();
  return true;
}

void CProcessingView::OnEnKillfocusStartTime() {
  if (m_pHistory == nullptr) return;
  try {
    BOOL absolute = FALSE;
    KRDTIME t = ParseEditTime(IDC_START_TIME, IDC_START_DATE, &absolute);
    if (!absolute) t += AsKrdTime(m_pHistory->FtStart);
    ApplyTypedTime(t, absolute != 0, IDC_START_TIME, IDC_START_DATE, IDC_RANGE_START, m_nStartMs);
  } catch (CGenException e) {
    e.ReportError();
  }
}

void CProcessingView::OnEnKillfocusFinishTime() {
  if (m_pHistory == nullptr) return;
  try {
    BOOL absolute = FALSE;
    KRDTIME t = ParseEditTime(IDC_END_TIME, IDC_END_DATE, &absolute);
    if (!absolute) {
      // A relative end counts from the range start as its edit and picker give it.
      BOOL startAbsolute = FALSE;
      KRDTIME from = ParseEditTime(IDC_START_TIME, IDC_START_DATE, &startAbsolute);
      if (!startAbsolute) from += AsKrdTime(m_pHistory->FtStart);
      t = from + t;
    }
    ApplyTypedTime(t, absolute != 0, IDC_END_TIME, IDC_END_DATE, IDC_RANGE_END, m_nEndMs);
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
