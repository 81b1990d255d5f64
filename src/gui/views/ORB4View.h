#pragma once
// The acquisition view: form 145 with the live displays, the log window, the four timers that
// poll the engine, and the acquisition menu's commands.
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/GenBase.h"
#include "gui/views/ChartSettings.h"
#include "gui/views/View.h"
#include "gui/widgets/BarIndicator.h"
#include "gui/widgets/IndicatorPanel.h"

class CMainFrame;
class QPlainTextEdit;
class CKAV2Exception;

// The four timers of the acquisition view.
inline constexpr int IDT_STATUS = 200001;
inline constexpr int IDT_NEW_FILE = 200002;
inline constexpr int IDT_PROCESSED_DATA = 200003;
inline constexpr int IDT_COMMS_MESSAGES = 200004;

class CORB4View : public CView, public CGenBase {
 public:
  explicit CORB4View(CMainFrame* frame);
  ~CORB4View() override;

  void OnInitialUpdate() override;
  void Redraw() override;

  // One line to the log file (while its session is open) and the log window: 1.
  int LogMessage(const std::string& text);
  // The two items whose text changes at run time: 1.
  int UpdateMenus();
  // The history display that [Startup] DisplayCount asks for.
  void ApplyStartupDisplay();

  // The view's timers, as the application sets them and the frame kills them.
  void SetTimer(int id, int periodMs);
  void KillTimer(int id);
  void KillTimers();
  bool HasTimer(int id) const;
  int TimerPeriod(int id) const;
  virtual void OnTimer(int id);

  // ---- acquisition
  bool CheckDataDirectory();
  void StartAcquisition();
  // The engine's error texts, then its status texts, into the log.
  void DrainEngineTexts();
  void OnStatusTick();
  void OnMinuteTick();
  void OnProcessedDataTick();
  void OnCommsTick();
  // The status tick's counters and the probe check as at program start (tests).
  static void ResetTimerStateForTesting();

  // ---- commands
  void OnFilePostProcessing();
  void OnFileFlightNumber();
  void OnDisplayHistoryType();
  void OnAcquisitionStartStop();
  void OnSetDetectorGain();
  void OnSaveData();
  void OnReadCommsEventFlag();
  void OnSettingsGeneral();
  void OnSettingsLogEvents();
  void OnLogClear();
  void OnLogAddComment();
  void OnEditSettingsFile();
  void OnCreateSettingsFile();
  void OnSystemTest();
  void OnFileNew();

  // `which`: 1 the count history, 2 the concentration history, 3 the detector outputs.
  void ExchangeChartSettings(CHARTSETTINGS* out, int which, const CHARTSETTINGS* in);
  void SetDefaultChartSettings();

  QPlainTextEdit* LogWindow() const { return m_pLogWindow; }
  // The log window's text, its lines joined by LF.
  std::string LogText() const;
  // A new program start within one test process.
  static void ResetFirstUpdateForTesting();

  CMainFrame* m_pFrame;
  CHARTSETTINGS m_DetectorSettings;
  CHARTSETTINGS* m_pHistorySettings = nullptr;
  CHARTSETTINGS m_CountSettings;
  CHARTSETTINGS m_ConcSettings;
  bool m_bCountMode = true;
  int m_bLogDisabled = 0;
  int m_nMinutes = 0;
  int m_DetectorWords[28] = {};
  double m_DetectorValues[28] = {};

 private:
  void SetHistoryTitle();
  void SetDataSaving(bool on);
  // What an engine error asks for; `then` runs once its box, if any, is answered.
  void ActOnException(const CKAV2Exception& error, std::function<void()> then);

  QPlainTextEdit* m_pLogWindow = nullptr;
  std::map<int, std::unique_ptr<QTimer>> m_Timers;

  // ==== the live displays (ORB4View_Draw.cpp) ===================================================
 public:
  // The first update's set-up of the three gauges and of the indicator panel, which takes the
  // place of static 1037.
  void InitLiveDisplays();
  // Draws the gauges, the fields, the indicator boxes and the five charts from the engine's and
  // the recorder's values; `dc` is what the gauges measure their captions against. Redraw calls
  // it while the view is shown.
  void OnDraw(QPaintDevice* dc);
  void DrawTemperatures(QPaintDevice* dc);
  void DrawLaserPower(QPaintDevice* dc);
  void DrawDiskUsage(QPaintDevice* dc);
  void DrawDetectorOutput(QPaintDevice* dc);
  void DrawHistory(QPaintDevice* dc);

  CBarIndicator m_FifoIndicator;
  CBarIndicator m_TransferIndicator;
  CBarIndicator m_ProcessingIndicator;
  CIndicatorPanel m_IndicatorPanel{this};
  // The history values last plotted, as many as the engine's history holds.
  double m_HistoryPlot[5400] = {};
  // The number of history points plotted, kept between drawings and across acquisitions.
  static int s_nHistoryPoints;

 protected:
  // A view shown again draws at once what it skipped while hidden.
  void showEvent(QShowEvent* event) override;
  // ==== end of the live displays ================================================================
};

// Writes a line to the log file alone, while a session is open. A file that cannot be written
// is reported in a box (one at a time); the program goes on.
void LogFileEntry(const std::string& text);
