#pragma once
// The processing view: form 141, on which the operator steps through a recorded flight, looks
// at its history and exports it.
#include <climits>
#include <string>

#include "flightdata/FlightHistory.h"
#include "flightdata/KRDRecords.h"
#include "foundation/GenBase.h"
#include "gui/views/View.h"
#include "platform/Types.h"

class CMainFrame;
class CORB4Doc;
class CFlightData;

class CProcessingView : public CView, public CGenBase {
 public:
  explicit CProcessingView(CMainFrame* frame, QWidget* parent);

  void OnInitialUpdate() override;
  void OnActivateView(bool activate, CView* activateView, CView* deactiveView) override;
  // The view's one drawing step: the flight and particle fields, then the charts.
  void OnDraw();
  void Redraw() override { OnDraw(); }
  // The particle fields from the document's particle.
  void ShowParticle();

  // ---- commands
  void OnFileClose();
  void OnFileOpenFlightData();
  void OnFirstParticle();
  void OnLastParticle();
  void OnBnClickedNext();
  void OnBnClickedPrevious();
  void OnBnClickedZoom();
  void OnBnClickedAll();

  // ---- notices of the form's controls
  void OnParticleSliderMoved(int position);
  void OnParticleSliderReleased();
  void OnParticleSliderOther();
  void OnCbnSelchangeFilter(int index);
  void OnBnClickedExclude();
  void OnBnClickedInclude();
  void OnBnClickedOnly();
  void OnBnClickedFullScale();
  void OnBnClickedLog();
  void OnBnClickedScaled();
  void OnRangeStartSlider();
  void OnRangeEndSlider();
  void OnEnKillfocusStartTime();
  void OnEnKillfocusFinishTime();
  void OnCbnSelchangeExportFormat(int index);
  void OnBnClickedExport();
  void OnBnClickedReport();
  // The summary of the last export or report in an information box.
  void ShowExportSummary();

  // The whole flight's history built and shown, the reader on the particle shown; an exception
  // of the reader reaches the caller.
  void LoadFlightHistory();
  // Sets the view up for the history in m_pHistory (nothing while no flight is open).
  void UpdateHistoryControls();

  // ---- time conversions
  static FILETIME AddMilliseconds(FILETIME start, int ms);
  static void FormatOffsetTime(std::string& out, FILETIME start, int ms);
  static double FileTimeToChartTime(FILETIME ft);
  // The length of a history in whole milliseconds, exactly: FtEnd and FtStart each cut to
  // whole milliseconds (as their chart times are) and subtracted as integers.
  static int HistoryLengthMs(const FLIGHTHISTORY& history);
  // A reader time as ms from a history's start, exactly: the time cut to whole ms (as chart
  // times are) less the start cut to whole ms.
  static int MsFromStart(KRDTIME t, FILETIME start);

  int m_bForward = 1;
  int m_bLogScale = 0;
  int m_bAutoScale = 1;
  double m_dDetectorMin = 0.0;
  double m_dHistoryMin = 0.1;
  double m_dHistoryMax = 10000.0;
  CMainFrame* m_pFrame;
  CORB4Doc* m_pDoc = nullptr;
  CFlightData* m_pFlightData = nullptr;
  FLIGHTINFO* m_pFlightInfo = nullptr;
  PARTICLE* m_pParticle = nullptr;
  FLIGHTHISTORY* m_pHistory = nullptr;
  int m_bReinit = 1;
  double m_dDetectorValues[28] = {};
  double m_dHistoryEnd = 0.0;
  double m_dHistoryStart = 0.0;
  int m_nParticlePos = 0;
  int m_bMarkParticle = 1;
  int m_nFilter = 1;
  int m_bZoomed = 0;
  int m_bRestoreRange = 0;
  int m_nStartMs = 0;
  int m_nSavedStartMs = 0;
  int m_nEndMs = INT_MAX;
  int m_nSavedEndMs = INT_MAX;
  int m_nRangeMs = 0;
  int m_nExportFormat = 0;

 private:
  void ConnectControls();
  // The reads of the navigation, into the document's particle.
  BOOL ReadForward();
  BOOL ReadBackward();
  // The particle just read is forced and the filter skips forced particles.
  bool Filtered() const;
  // The particle just read lies beyond the end of the history shown.
  bool AfterHistory() const;
  void EnableControl(int id, bool on);
  void SetControlText(int id, const std::string& text);
  void EmptyFlightFields();
  bool HasFlight() const;
  PARTICLE& Particle();
  // The charts at their pixel sizes into their picture controls; a failure of the history
  // charts is reported once both are drawn.
  void DrawCharts();
  // Puts a date picker on the UTC date of a history's start plus ms.
  void SetPickerDate(int id, FILETIME start, int ms);
  void SetSliderPosition(int id, int position);
  // The range edits and pickers of one end, after its member changed.
  void ShowRangeStart();
  void ShowRangeEnd();
  // The text of a time edit on the date of its picker, parsed; absolute or relative.
  KRDTIME ParseEditTime(int editId, int pickerId, BOOL* absolute);
  // A typed time inside the history (1 ms either side) becomes the range's start or end: its
  // member, slider, edit text and, for a relative time, its picker. Outside it, a box and
  // nothing else changes.
  bool ApplyTypedTime(KRDTIME t, bool absolute, int editId, int pickerId, int sliderId,
                      int& memberMs);
  // After an export the reader stands where the particle shown begins.
  void ReturnToParticleShown();
  bool m_bSettingUp = false;
};
