#pragma once
// The program's log: a header line per session and one time-stamped line per entry, in UTC
// unless the local format is chosen. Between entries the file is closed, so another program can
// read it at any time. Every failure is thrown as a CGenException.
#include <string>

#include "foundation/GenException.h"
#include "platform/File.h"
#include "platform/Types.h"

class CLogFile {
 public:
  CLogFile() = default;
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // Opens or creates the file (emptied unless `append`), writes the session header and closes
  // it again: 1. `path` NULL (or empty) reopens the file of the last session.
  int OpenSession(const char* path, BOOL noBlankLines, BOOL append);
  // 1 written; 0 while logging is disabled (nothing written, nothing tested).
  int AddEntry(const std::string& text);
  int AddEntry(const char* text);
  // Writes "SESSION CLOSED" unless disabled (a failure is shown, not passed on) and ends the
  // session.
  void CloseSession();
  // 1 local time, any other value UTC. Refused while a session is open.
  int SetFormat(int format);
  // The current time in the log's format: as an entry stamps it, or with the date as the header.
  void GetTimeStamp(std::string& text, BOOL withDate);
  // The explanation of a file-error cause 0 to 14; any other cause leaves `text` as it is.
  static void GetFileExceptionText(int cause, std::string& text);
  void SetDisabled(BOOL disabled) { m_bDisabled = disabled ? 1 : 0; }
  BOOL IsSessionOpen() const { return m_bSessionOpen; }

 private:
  // The file-error cause that a failed call's errno stands for.
  static int CauseOfErrno(int err);
  [[noreturn]] void Raise(const std::string& message, int line);
  [[noreturn]] void RaiseFileError(const std::string& what, int line);
  // Writes `text` at the end of the open file, each "\n" as CR LF, whole or not at all.
  bool WriteWhole(const std::string& text);

  platform::File m_File;
  std::string m_strFileName;
  std::string m_strFullPath;
  CGenException m_Error;
  SYSTEMTIME m_stUTC{};
  SYSTEMTIME m_stLocal{};
  std::string m_strTime;
  std::string m_strEntry;
  std::string m_strLine;
  int m_bSessionOpen = 0;
  int m_bDisabled = 0;
  int m_nFormat = 0;
};
