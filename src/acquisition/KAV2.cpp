#include "acquisition/KAV2.h"

#include <cstring>

CKAV2::CKAV2() {
  std::memset(&m_DspStatus, 0, sizeof m_DspStatus);
  m_DspStatus.RunState = M6X_HALTED;
  std::memset(&m_ProbeStatus, 0, sizeof m_ProbeStatus);
  m_ProbeStatus.ProbeState = PROBE_OK;
  // Until the first status transfer the probe has given no readings.
  ClearProbeReadings(m_ProbeStatus);
  std::memset(&m_ConfigInfo, 0, sizeof m_ConfigInfo);
  m_InitBlock = DefaultInitBlock();
}

CKAV2::~CKAV2() = default;

CKAV2Exception CKAV2::GetException() const {
  std::lock_guard lock(m_ExceptionLock);
  return m_Exception;
}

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
