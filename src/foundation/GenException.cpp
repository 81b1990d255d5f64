/*
 * Collects the facts of one failure and turns them into text for the user. Set is the entry point:
 * it clears the previous failure and stores the new one, keeping its numbers both as values and as
 * digits. BuildReport assembles the text from whichever parts are present, and GetReport and
 * ReportError build on it. The box hook is shared by the whole process under a lock, while the
 * error object itself has no locking.
 */
#include "foundation/GenException.h"

#include <cstdio>
#include <iostream>
#include <mutex>

#include "platform/Error.h"
#include "platform/Time.h"

namespace {
std::mutex g_hookLock;
CGenException::ErrorBoxHook g_errorBox;
}  // namespace

CGenException::CGenException() { Reset(); }

CGenException::CGenException(const std::string& thrower) : CGenException() {
  m_strThrower = thrower;
}

CGenException::CGenException(const char* thrower) : CGenException() {
  if (thrower) m_strThrower = thrower;
}

// The thrower and the time stay as they were, so an object named at construction can be filled
// again by Set.
void CGenException::Reset() {
  m_strMessage.clear();
  m_strWin32Text.clear();
  m_strReport.clear();
  m_strMessageText.clear();
  m_strSourceFile.clear();
  m_nErrorNumber = 0;
  m_dwWin32Code = 0;
  m_nLine = 0;
  std::snprintf(m_szErrorNumber, sizeof m_szErrorNumber, "0");
  std::snprintf(m_szWin32Code, sizeof m_szWin32Code, "0");
  std::snprintf(m_szLine, sizeof m_szLine, "0");
}

void CGenException::Set(const char* message, int errorNumber, BOOL win32Error,
                        const char* sourceFile, int line, int* /*action*/) {
  // The thread's last error must be read before anything here can change it.
  const DWORD lastError = GetLastError();
  Reset();
  if (message) m_strMessage = message;
  if (errorNumber != 0) {
    m_nErrorNumber = errorNumber;
    std::snprintf(m_szErrorNumber, sizeof m_szErrorNumber, "%d", errorNumber);
  }
  if (sourceFile) m_strSourceFile = sourceFile;
  if (line != 0) {
    m_nLine = line;
    std::snprintf(m_szLine, sizeof m_szLine, "%d", line);
  }
  if (win32Error) {
    m_dwWin32Code = lastError;
    std::snprintf(m_szWin32Code, sizeof m_szWin32Code, "%u", lastError);
    m_strWin32Text = platform::ErrorText(lastError);
    if (m_strWin32Text.size() > 1023) m_strWin32Text.clear();
  }
  GetSystemTimeAsFileTime(&m_ftTime);
}

void CGenException::BuildReport(std::string& out) {
  std::string r;
  if (!m_strThrower.empty()) {
    r = "ERROR! [Exception thrown by " + m_strThrower + "]\n\n";
  } else {
    r = "ERROR!\n\n";
  }
  if (!m_strMessage.empty()) r += m_strMessage + "\n\n";
  // Zero means no system error, so a Set with win32Error that finds last error 0 adds no such
  // paragraph.
  if (m_dwWin32Code != 0) {
    r += "Win32 System Error #: ";
    r += m_szWin32Code;
    r += "\n" + m_strWin32Text + "\n\n";
  }
  if (m_nErrorNumber != 0) {
    r += "Error #: ";
    r += m_szErrorNumber;
    r += "\n";
  }
  if (!m_strSourceFile.empty()) {
    // The file-and-line piece is built in 255 characters; a longer path is cut.
    char piece[255];
    // The line number comes last, so a long path pushes it out first.
    if (m_nLine != 0) {
      std::snprintf(piece, sizeof piece, "file       : %s \nline       : %s",
                    m_strSourceFile.c_str(), m_szLine);
    } else {
      std::snprintf(piece, sizeof piece, "file       : %s", m_strSourceFile.c_str());
    }
    r += piece;
  }
  m_strReport = r;
  out = m_strReport;
}

// The pointer leads into this object and holds until the report is rebuilt or the object is reset
// or destroyed.
const char* CGenException::GetReport() {
  std::string ignored;
  BuildReport(ignored);
  return m_strReport.c_str();
}

const char* CGenException::GetMessageText() {
  m_strMessageText = m_dwWin32Code != 0 ? m_strMessage + m_strWin32Text : m_strMessage;
  return m_strMessageText.c_str();
}

int CGenException::ReportError() {
  const std::string text = GetReport();
  ErrorBoxHook hook;
  {
    // Copying the hook under the lock and calling it after release lets the box stay open without
    // blocking SetErrorBoxHook.
    std::lock_guard lock(g_hookLock);
    hook = g_errorBox;
  }
  if (hook) return hook(text);
  std::cerr << text << std::endl;
  return 1;  // OK
}

FILETIME* CGenException::GetTime(FILETIME* out) const {
  *out = m_ftTime;
  return out;
}

void CGenException::SetErrorBoxHook(ErrorBoxHook hook) {
  std::lock_guard lock(g_hookLock);
  g_errorBox = std::move(hook);
}
