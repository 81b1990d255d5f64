// The engine's construction and destruction, its error object and its read accessors.
#include "acquisition/KAV2.h"

#include <cstring>

// The three blocks have no initialisers in the class, so they are zeroed before anything reads
// them. The status lock is not needed here, as no other thread knows the object yet.
CKAV2::CKAV2() {
  std::memset(&m_ConfigInfo, 0, sizeof m_ConfigInfo);
  std::memset(&m_DspStatus, 0, sizeof m_DspStatus);
  std::memset(&m_ProbeStatus, 0, sizeof m_ProbeStatus);
  ResetData();
  // Until the first status transfer the probe has given no readings.
  ClearProbeReadings(m_ProbeStatus);
  m_bRawBufferAllocated = 0;
  m_nMaxRawWords.Set(0);
  m_Altitude.Set(0.0f);
  m_InitBlock = DefaultInitBlock();
  m_nLoopDelay.Set(0);
  SetCommsEvent(0, 0);
  SetBuildInfo(__TIMESTAMP__, "..\\..\\src\\CKAV2", BuildConfiguration());
}

CKAV2::~CKAV2() {
  // The thread is joined before the board closes, so that its cycle cannot use a closed board. A
  // std::thread member destroyed while still joinable would end the program.
  EndCommsThread();
  // The interrupt thread ends with the board, before the members it uses go.
  M6xClose(0);
}

int CKAV2::OnRawBlock() { return 1; }

CKAV2Exception CKAV2::GetException() const {
  std::lock_guard lock(m_ExceptionLock);
  return m_Exception;
}

// The returned copy is made before the lock is released, so ThrowError throws this very error even
// when another thread records a new one straight after.
CKAV2Exception CKAV2::RecordError(int number, const std::string& message, const char* sourceFile,
                                  int line, BOOL win32Error) {
  int action = engine_errors::ActionOf(number);
  std::lock_guard lock(m_ExceptionLock);
  m_Exception.Set(message.c_str(), number, win32Error, sourceFile, line, &action);
  return m_Exception;
}

void CKAV2::RecordError(const CGenException& other, int action) {
  std::lock_guard lock(m_ExceptionLock);
  m_Exception.CopyFrom(other, action);
}

void CKAV2::ThrowError(int number, const std::string& message, const char* sourceFile, int line,
                       BOOL win32Error) {
  throw RecordError(number, message, sourceFile, line, win32Error);
}

// ---- read accessors ---------------------------------------------------------------------------

DSPSTATUS* CKAV2::GetDspStatus(DSPSTATUS* out) {
  std::lock_guard lock(m_StatusLock);
  *out = m_DspStatus;
  // SetRunState writes only the atomic word, so the RunState copied with the block may be out of
  // date and is replaced by the current one.
  out->RunState = m_nRunState.load();
  return out;
}

PROBESTATUS* CKAV2::GetProbeStatus(PROBESTATUS* out) {
  std::lock_guard lock(m_StatusLock);
  *out = m_ProbeStatus;
  out->ProbeState = m_nProbeState.load();
  return out;
}

DWORD* CKAV2::GetClockStart(DWORD* out) {
  std::lock_guard lock(m_StatusLock);
  std::memcpy(out, m_ClockWords, sizeof m_ClockWords);
  return out;
}

FILETIME* CKAV2::GetAcqStartTime(FILETIME* out) const {
  *out = stAcqStart;
  return out;
}

// Leaves the probe state as it is: that lives in its own atomic word, and GetProbeStatus goes on
// reporting it.
void CKAV2::ClearProbeStatus() {
  std::lock_guard lock(m_StatusLock);
  ClearProbeReadings(m_ProbeStatus);
}
