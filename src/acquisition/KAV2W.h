#pragma once
// The engine the program runs: CKAV2 bound to the rest of the program. Its raw-block hook hands
// every raw block to the raw-data recorder, its message hook records the DSP program's
// warnings, errors and recovery as events of the raw-data file, and it turns the DSP program's
// particle-count triples into the particle-count history that the live display plots as
// counts per second or as concentrations. It is also what the recorder reads its values from.
#include <atomic>
#include <memory>

#include "acquisition/KAV2.h"
#include "acquisition/RawDataOwner.h"
#include "acquisition/SyncValue.h"

class CRawData;

// Bins the particle-count history holds.
inline constexpr int HISTORY_LENGTH = 5400;

class CKAV2W : public CKAV2, public CRawDataOwner {
 public:
  CKAV2W();
  // Ends the communications thread and closes the board before the hooks' members go.
  ~CKAV2W() override;

  // The recorder the raw blocks and the message events go to (g_RawData in the program).
  void SetRecorder(CRawData* recorder) { m_pRecorder = recorder; }

  // ---- the engine's hooks ---------------------------------------------------------------------
  // On the communications thread: the raw block to the recorder (written while saving is on).
  int OnRawBlock() override;
  // On the operator's thread, every ProcessedData ms: the history update. 1, or 0 when the
  // particle-count lock was not obtained within 100 ms.
  BOOL ProcessParticleCounts(BOOL countMode) override;
  // On the interrupt thread: the event of a warning, an error or the probe's recovery, then
  // the engine's own dispatch. Messages of other types are ignored.
  void MsgProcess(M6XMSG msg) override;

  // ---- what the recorder reads ----------------------------------------------------------------
  void RequestClockStart() override { CKAV2::RequestClockStart(); }
  DWORD* GetClockStart(DWORD* out) override { return CKAV2::GetClockStart(out); }
  LONG GetProbeState() const override { return CKAV2::GetProbeState(); }
  FILETIME* GetAcqStartTime(FILETIME* out) const override { return CKAV2::GetAcqStartTime(out); }
  const DWORD* GetRawBuffer() const override { return CKAV2::GetRawBuffer(); }
  int GetRawBlockWords() override { return m_nRawBlockWords.Get(); }
  int GetMaxRawWords() override { return m_nMaxRawWords.Get(); }
  INITBLOCK GetInitBlock() override { return m_InitBlock; }
  float GetAircraftSpeed() override { return m_AircraftSpeed.Get(); }
  float GetAltitude() override { return m_Altitude.Get(); }
  CKAV2Exception GetException() const override { return CKAV2::GetException(); }
  void GetReportedInstrument(LONG* type, LONG* firmware) override;
  BOOL AddErrorText(const std::string& text) override { return CKAV2::AddErrorText(text); }

  // ---- the particle-count history (operator's thread only) ------------------------------------
  // Counts of each bin, newest first; the DSP program's time stamps (ms) of the same bins; and
  // the age of each bin in seconds behind the newest, the chart's x values. Null until the
  // first history update.
  std::unique_ptr<double[]> m_pHistCounts;
  std::unique_ptr<double[]> m_pHistTimes;
  std::unique_ptr<double[]> m_pHistAges;
  int m_nHistCount = 0;           // valid bins, 0 to HISTORY_LENGTH
  double m_dHistScale = 0.0;      // counts per second, or particles per cm³, per count
  double m_dRate = 0.0;           // particles per second in the newest bin
  CSyncValue<int> m_DataBinning;  // ms per bin

 private:
  // Notes the instrument type and firmware of the status block, when a status transfer has
  // filled it since the engine's data were last reset.
  void NoteReportedInstrument();

  std::atomic<CRawData*> m_pRecorder{nullptr};
  std::atomic<LONG> m_nReportedType{-1};
  std::atomic<LONG> m_nReportedFirmware{-1};
};

// The program's engine; the recorder g_RawData is built after it, with it as its owner.
extern CKAV2W g_Engine;
