#pragma once
// The host-side engine of the DSP program, derived from the board wrapper. This part of it is
// the message protocol: encoding and decoding of message words, the exchanges through the
// mailboxes, the dispatch of the DSP's messages (MsgProcess) with the state it writes (run and
// probe states, transfer and ready flags, power loss, the two text queues) and the engine's
// error object. The communications thread, the interrupt handler, start-up and stop build on
// these members.
#include <atomic>
#include <mutex>
#include <string>

#include "acquisition/EngineErrors.h"
#include "acquisition/KAV2Exception.h"
#include "acquisition/KAV2Protocol.h"
#include "acquisition/M6x.h"
#include "acquisition/SyncValue.h"
#include "acquisition/TextQueue.h"

class CKAV2 : public CM6x {
 public:
  CKAV2();
  virtual ~CKAV2();

  // Message words.
  static DWORD MsgEncode(DWORD type, DWORD number, DWORD param, DWORD flags);
  static M6XMSG* MsgDecode(DWORD word, M6XMSG* out);
  static BOOL MsgIs(const M6XMSG& msg, DWORD type, DWORD number);

  // Exchanges, all on board 0.
  BOOL MsgGet(M6XMSG* out, int timeout);
  void MsgINTSend(DWORD type, DWORD number, DWORD param, int reply);
  int MsgSend(DWORD type, DWORD number, DWORD param, int timeout, BOOL waitUntilTaken);
  DWORD GetEventStatus(DWORD* eventWord, DWORD* eventParam);

  // Dispatch of one message of the DSP program.
  virtual void MsgProcess(M6XMSG msg);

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

  // The states the messages set. They live in words of their own, read and written at once;
  // the status blocks' copies of them are taken from here.
  LONG GetRunState() const { return m_nRunState.load(); }
  void SetRunState(LONG state) { m_nRunState = state; }
  LONG GetProbeState() const { return m_nProbeState.load(); }
  void SetProbeState(LONG state) { m_nProbeState = state; }
  BOOL IsPowerLoss() const { return m_bPowerLoss.Get(); }

  // The initialisation block: the settings loader fills it (GUI thread, engine stopped), the
  // start-up sends it and the recorder copies parts of it into each file's footer.
  INITBLOCK m_InitBlock;

 protected:
  CTextQueue m_ErrorText;
  CTextQueue m_StatusText;

  DSPSTATUS m_DspStatus;
  PROBESTATUS m_ProbeStatus;
  CONFIGINFO m_ConfigInfo;
  CSyncValue<int> m_bPowerLoss;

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

 private:
  mutable std::mutex m_ExceptionLock;
  CKAV2Exception m_Exception;
};
