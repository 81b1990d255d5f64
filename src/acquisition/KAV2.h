#pragma once
// The host-side engine of the DSP program, derived from the board wrapper. It speaks the
// message protocol (message words, exchanges, the dispatch of the DSP's messages in
// KAV2_Messages.cpp), starts and stops the DSP program (KAV2_Run.cpp), and runs the
// communications thread with its ready-message cycle and command queue, and the interrupt
// handler (KAV2_Comms.cpp, with the transfers in KAV2_Transfers.cpp).
//
// Threads: the operator's (GUI) thread calls every public operation; the communications thread
// runs the cycle; the board library's interrupt thread calls the interrupt handler. Members
// shared between them are guarded by their own locks with fixed waits, or are atomic words.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "acquisition/EngineErrors.h"
#include "acquisition/ExchangeLock.h"
#include "acquisition/KAV2Exception.h"
#include "acquisition/KAV2Protocol.h"
#include "acquisition/M6x.h"
#include "acquisition/SyncValue.h"
#include "acquisition/TextQueue.h"
#include "acquisition/TimedMutex.h"

// Codes of SetOption and GetOption (the system-test dialog).
enum EngineOption : int {
  OPTION_SENDRAW = 2,
  OPTION_LOOP_DELAY = 3,
  OPTION_FREEZE_COMMS = 201,
};

inline constexpr int kCommandQueueLength = 100;
inline constexpr int kCountRingLength = 100;
// The raw buffer never holds more than 2 MB.
inline constexpr DWORD kMaxRawBufferWords = 0x80000;

class CKAV2 : public CM6x {
 public:
  CKAV2();
  // Ends a communications thread that still runs and closes the board, so that neither the
  // thread nor the interrupt handler outlives the members they use. A derived class that
  // overrides the hooks stops the engine in its own destructor.
  virtual ~CKAV2();

  // ---- the hooks a derived engine overrides -------------------------------------------------
  // Called on the communications thread after each raw block has been copied into the raw
  // buffer (GetRawBuffer, m_nRawBlockWords words). Returns 1 here.
  virtual int OnRawBlock();
  // Under the particle-count lock (200 ms): the last transfer's triple count and the write
  // index become 0. 1, or 0 when the lock was not obtained.
  virtual BOOL ProcessParticleCounts(BOOL countMode);
  // The same for the count-history rings.
  virtual BOOL ProcessCountHistory();
  // Dispatch of one message of the DSP program.
  virtual void MsgProcess(M6XMSG msg);

  // ---- start-up and stop (GUI thread) -------------------------------------------------------
  // Loads the DSP program, hands it the initialisation block (the engine's own when NULL),
  // starts the communications thread and fetches the configuration. 1, or a thrown
  // CM6xException or CKAV2Exception; a failed start leaves the board for Stop to close.
  int Run(const char* path, BOOL quiet, const INITBLOCK* block);
  // Clears the data and states: 0 while the communications loop runs (nothing changed), else 1.
  int ResetData();
  int SetOption(int code, int* value);
  int GetOption(int code);
  int InitRawBuffer();
  int SendInitData(const INITBLOCK* block);
  // The configuration; with refresh, asked afresh of the DSP program. 1, or 0 (loop not
  // running with refresh, or no configuration yet without).
  int GetConfigInfo(CONFIGINFO* out, BOOL refresh);
  // Queues the clock latch; the acquisition starts only when the command was queued.
  void RequestClockStart();
  // Ends the communications thread, then closes the board. 1 when the loop was running.
  int Stop();
  // Hands a block of floats to the DSP program at its next request; the caller keeps them.
  int SendData(const float* data, int count);

  // ---- communications thread and interrupt handler -------------------------------------------
  static DWORD CommsThreadProc(void* engine);
  static void HostInterruptHandler(void* engine);
  // Queues a host command for the communications thread: 1 when queued, 0 when not (loop not
  // running, queue full, lock not obtained). MH_QUIT then waits for the thread to end.
  int SendCommand(DWORD number, DWORD param);
  // Queues the gain and voltage commands of the values other than -1 (above 255 taken as 255):
  // 1 when every one of them was queued (also when there was none), 0 when one was not, so
  // that a caller records a setting only once it is on its way to the probe.
  int SetGains(int gain, int smallVolHT, int largeVolHT);
  int SendCommand8();
  int SendCommand9(BOOL flag);

  // Transfers of the cycle.
  BOOL ReadDetectorData();
  int PrReadParticleCount(int words);
  int ReadCountHistory(int words);
  int ReceiveStatus();

  // The last step the communications thread reached (100 ms lock; 0 without effect).
  int SetCommsEvent(int number, int param);
  int GetCommsEvent(int* number, int* param);

  // ---- the protocol -------------------------------------------------------------------------
  static DWORD MsgEncode(DWORD type, DWORD number, DWORD param, DWORD flags);
  static M6XMSG* MsgDecode(DWORD word, M6XMSG* out);
  static BOOL MsgIs(const M6XMSG& msg, DWORD type, DWORD number);
  BOOL MsgGet(M6XMSG* out, int timeout);
  void MsgINTSend(DWORD type, DWORD number, DWORD param, int reply);
  int MsgSend(DWORD type, DWORD number, DWORD param, int timeout, BOOL waitUntilTaken);
  DWORD GetEventStatus(DWORD* eventWord, DWORD* eventParam);

  // The text queues that the operator interface drains.
  BOOL AddErrorText(const std::string& text) { return m_ErrorText.Add(text); }
  BOOL AddStatusText(const std::string& text) { return m_StatusText.Add(text); }
  BOOL GetErrorText(std::string& out) { return m_ErrorText.Get(out); }
  BOOL GetStatusText(std::string& out) { return m_StatusText.Get(out); }

  // The error object. Three threads fill it (the communications thread, the interrupt thread
  // and the operator's), so every fill and every copy is made under its lock.
  CKAV2Exception GetException() const;
  // Fills it with an engine error (the action from the error's number) and returns a copy.
  CKAV2Exception RecordError(int number, const std::string& message, const char* sourceFile,
                             int line, BOOL win32Error = FALSE);
  // Fills it with every field of another error object (a board error) and the action.
  void RecordError(const CGenException& other, int action);
  [[noreturn]] void ThrowError(int number, const std::string& message, const char* sourceFile,
                               int line, BOOL win32Error = FALSE);

  // ---- read accessors -------------------------------------------------------------------------
  DSPSTATUS* GetDspStatus(DSPSTATUS* out);
  PROBESTATUS* GetProbeStatus(PROBESTATUS* out);
  DWORD* GetClockStart(DWORD* out);  // four words
  FILETIME* GetAcqStartTime(FILETIME* out) const;
  int GetDetectorData(DWORD* out);  // 28 words; 1, or 0 when the lock was not obtained
  int IsAcquiring() const { return m_bAcquiring.load(); }
  int IsCommsRunning() const { return m_bCommsRunning.Get(); }
  const DWORD* GetRawBuffer() const { return m_pRawBuffer.get(); }
  void ClearProbeStatus();

  // The states the messages set. They live in words of their own, read and written at once;
  // the status blocks' copies of them are taken from here.
  LONG GetRunState() const { return m_nRunState.load(); }
  void SetRunState(LONG state) { m_nRunState = state; }
  LONG GetProbeState() const { return m_nProbeState.load(); }
  void SetProbeState(LONG state) { m_nProbeState = state; }
  BOOL IsPowerLoss() const { return m_bPowerLoss.Get(); }

  // ---- seams for tests and benchmarks ---------------------------------------------------------
  // The pause before Stop closes the board (500 ms).
  static void SetStopPauseForTesting(std::chrono::milliseconds pause);
  // Starting the communications thread fails, or the thread reports running only so late.
  static void SetThreadStartForTesting(bool fails, std::chrono::milliseconds late);
  // Allocating the raw buffer fails.
  static void SetRawBufferAllocFailsForTesting(bool fails);

  // ---- values shared with the operator interface and the recorder ----------------------------
  // The initialisation block: the settings loader fills it (GUI thread, engine stopped), the
  // start-up sends it and the recorder copies parts of it into each file's footer.
  INITBLOCK m_InitBlock;
  CSyncValue<int> m_nLoopDelay;       // ms at the start of each cycle (system test)
  CSyncValue<int> m_bCommsError;      // the communications thread ended on an error
  CSyncValue<int> m_bInterruptError;  // the interrupt handler caught an error
  CSyncValue<int> m_nMaxRawWords;     // the raw buffer's length in words
  CSyncValue<int> m_bCommsRunning;    // the communications thread runs
  CSyncValue<int> m_nRawBlockWords;   // words in the last raw block
  CSyncValue<float> m_AircraftSpeed;  // m/s
  CSyncValue<float> m_Altitude;
  CSyncValue<float> m_ScatteringArea;  // cm²

 protected:
  // The communications thread's steps.
  void CommsLoop();
  void CommsCycle(bool& quitSent, bool& leave);
  void WaitForReady(DWORD pollTick);
  void RawTransfer();
  void ProcessedTransfer();
  void HostDataTransfer();
  // The command at the queue's tail, taken off under the queue lock; false when none was taken.
  bool TakeQueuedCommand(M6XMSG& entry, bool& drained);
  // Ends the thread by its stop flag and joins it (every wait of the cycle is bounded).
  void EndCommsThread();
  void ConfigExchange();
  void Status(BOOL quiet, const char* text) {
    if (!quiet) AddStatusText(text);
  }

  std::unique_ptr<DWORD[]> m_pRawBuffer;

  CTextQueue m_ErrorText;
  CTextQueue m_StatusText;

  CTimedMutex m_CommsEventLock;
  int m_nCommsEvent = 0;
  int m_nCommsEventParam = 0;

  // Option flags, GUI thread only.
  int m_bRawDisabled = 0;
  int m_bFreezeSent = 0;
  int m_bLoopDelaySet = 0;

  CTimedMutex m_CountHistoryLock;
  CTimedMutex m_StatusLock;
  CTimedMutex m_DetectorLock;
  CTimedMutex m_ParticleCountLock;

  // Under the status lock.
  DSPSTATUS m_DspStatus;
  PROBESTATUS m_ProbeStatus;
  DWORD m_ClockWords[kClockWordCount] = {};
  // GUI thread only.
  CONFIGINFO m_ConfigInfo;

  CSyncValue<int> m_bPowerLoss;

  // The command ring: head is the next free entry, tail the next to send.
  CTimedMutex m_CommandLock;
  int m_nQueueHead = 0;
  int m_nQueueTail = 0;
  M6XMSG m_CommandQueue[kCommandQueueLength] = {};
  std::atomic<int> m_nQueuedCommands{0};
  // Set when a command was refused for a full queue; ResetData clears it. It stops no command.
  std::atomic<int> m_bQueueFullLatch{0};

  // The block SendData handed over.
  CSyncValue<int> m_nHostDataCount;
  CSyncValue<int> m_bHostData;
  std::atomic<const float*> m_pHostData{nullptr};

  // Set by MT_M6XREADY on the interrupt thread, read and cleared by the communications thread.
  // The transfer flag is stored before the ready flag, so a thread that sees the ready flag
  // sees the transfer it announces.
  std::atomic<int> m_bRawFlag{0};
  std::atomic<int> m_bProcessedFlag{0};
  std::atomic<int> m_bStatusFlag{0};
  std::atomic<int> m_bDataWantedFlag{0};
  std::atomic<int> m_bReadyFlag{0};

  std::atomic<LONG> m_nRunState{M6X_HALTED};
  std::atomic<LONG> m_nProbeState{PROBE_OK};

  // Particle-count rings, under the particle-count lock: time stamp, count, third word.
  int m_nNewTriples = 0;  // triples of the last particle-count transfer
  int m_nCountWriteIndex = 0;
  double m_CountTimes[kCountRingLength] = {};
  double m_Counts[kCountRingLength] = {};
  double m_CountThirds[kCountRingLength] = {};
  double m_dLatestCount = 0.0;

  // Count-history rings, under the count-history lock.
  int m_nHistoryTriples = 0;
  int m_nHistoryWriteIndex = 0;
  double m_HistoryTimes[kCountRingLength] = {};
  double m_HistoryCounts[kCountRingLength] = {};
  double m_HistoryThirds[kCountRingLength] = {};

  // Under the detector lock.
  DWORD m_DetectorWords[kDetectorWordCount] = {};

  FILETIME stAcqStart = {0, 0};
  int m_bRawBufferAllocated = 0;
  DWORD m_dwBusMasterBytes = 0;  // of the program loaded last
  std::atomic<int> m_bAcquiring{0};

  std::string m_strPath;
  // Written before the thread starts, read by it.
  DWORD m_dwReadyTimeoutMs = 2000;
  std::chrono::milliseconds m_ThreadLate{0};
  std::thread m_CommsThread;
  std::atomic<bool> m_bStopComms{false};
  CExchangeLock m_ExchangeLock;

 private:
  mutable std::mutex m_ExceptionLock;
  CKAV2Exception m_Exception;
};
