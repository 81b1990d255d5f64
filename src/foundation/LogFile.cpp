/*
 * Builds time-stamped text and appends it to a log file that is opened afresh for each write. A
 * session has to be opened first: that fixes the full path, writes the header and sets the session
 * flag, which later entries test before they reopen the stored path. Both header and entries go
 * through one append routine that undoes a partial write. A file failure takes the last errno,
 * turns it into a cause number and then a text, and leaves as an exception.
 */
#include "foundation/LogFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Error.h"
#include "platform/Time.h"

namespace {

// The values are positions in kCauseTexts, so 13 picks "The disk is full". Renumbering one without
// moving its text would give a wrong explanation.
enum FileCause {
  CAUSE_NONE = 0,
  CAUSE_GENERIC = 1,
  CAUSE_FILE_NOT_FOUND = 2,
  CAUSE_ACCESS_DENIED = 5,
  CAUSE_DISK_FULL = 13,
};

// clang-format off
constexpr const char* kCauseTexts[15] = {
    "No error \n[CFileException::none]",
    "An unspecified error has occured \n[CFileException::generic]",
    "The file could not be located \n[CFileException::fileNotFound]",
    "All or part of the path is invalid \n[CFileException::badPath]",
    "The permitted number of open files was exceeded \n[CFileException::tooManyOpenFiles]",
    "The file could not be accessed \n[CFileException::accessDenied]",
    "There was an attempt to use an ainvalid file handle \n[CFileException::invalidFile]",
    "The current working directory cannot be removed \n[CFileException::removeCurrentDir]",
    "There are no more directory entries \n[CFileException::directoryFull]",
    "An error occured when trying to set the file pointer \n[CFileException::badSeek]",
    "A hardware error has occured \n[CFileException::hardIO]",
    "SHARE.EXE was not loaded or a shared region was locked \n[CFileException::sharingViolation]",
    "There was an attempt to locak a region that was already locked \n[CFileException::lockViolation]",
    "The disk is full \n[CFileException::diskFull]",
    "The end of file was reached \n[CFileException::endOfFile]",
};
// clang-format on

constexpr const char* kThrown = "The following (MFC) CFileException error was thrown:\n\n";

// A letter and a colon are enough for a drive path; what follows the colon is not looked at.
bool IsAbsolute(const std::string& path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  const bool letter = path.size() >= 2 &&
                      ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  return letter && path[1] == ':';
}

// A relative path is held as the full path it names now, so later entries go to the same file
// even when the working folder changes.
std::string FullPathOf(const std::string& path) {
  if (IsAbsolute(path)) return path;
  char cwd[4096];
  // When the working folder cannot be read, or does not fit the buffer, the path stays relative.
  if (!::getcwd(cwd, sizeof cwd)) return path;
  std::string full = cwd;
  // The root folder already ends in a slash: "/" and "a.log" give "/a.log", while "/var" needs one
  // added.
  if (full.empty() || full.back() != '/') full += '/';
  return full + path;
}

}  // namespace

// Errors without a cause of their own become the generic one, so the message has some explanation
// in each case.
int CLogFile::CauseOfErrno(int err) {
  switch (err) {
    case ENOENT:
      return CAUSE_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return CAUSE_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
      return CAUSE_DISK_FULL;
    default:
      return CAUSE_GENERIC;
  }
}

void CLogFile::GetFileExceptionText(int cause, std::string& text) {
  if (cause >= 0 && cause <= 14) text = kCauseTexts[cause];
}

// A `line` of 0 marks a misuse by the caller and leaves the source position out. The exception
// thrown is built from m_Error, which keeps the last failure.
void CLogFile::Raise(const std::string& message, int line) {
  m_Error.Set(message.c_str(), 0, FALSE, line != 0 ? __FILE__ : nullptr, line, nullptr);
  throw CGenException(m_Error);
}

// The errno is read here and not passed in, so it is that of whichever platform call set it last.
// `what` must end its own line, because kThrown follows directly.
void CLogFile::RaiseFileError(const std::string& what, int line) {
  std::string cause;
  GetFileExceptionText(CauseOfErrno(platform::LastErrno()), cause);
  Raise(what + kThrown + cause, line);
}

bool CLogFile::WriteWhole(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() + 16);
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  // The old length is taken before anything is written; it is the point to cut back to if the
  // write fails halfway.
  const int64_t size = m_File.Size();
  if (size < 0 || !m_File.Seek(0, SEEK_END)) return false;
  if (!m_File.Write(bytes.data(), bytes.size())) {
    // Whatever part of the line got out is taken back, keeping the error of the write.
    const DWORD code = GetLastError();
    // Both codes are saved first because Truncate can fail in its turn and replace them.
    const int err = platform::LastErrno();
    m_File.Truncate(size);
    platform::SetLastErrorCode(code, err);
    return false;
  }
  return true;
}

// The path is stored once the open has succeeded, so a failed open keeps the path of the session
// before. The session flag follows only after the header is written. The disabled flag is not
// tested here.
int CLogFile::OpenSession(const char* path, BOOL noBlankLines, BOOL append) {
  const bool named = path && *path;
  if (!named && m_strFullPath.empty()) {
    Raise("Cannot open a log session because a log file has not been specified", 0);
  }
  const std::string target = named ? FullPathOf(path) : m_strFullPath;
  if (!m_File.Open(target,
                   append ? platform::OpenMode::OpenAlways : platform::OpenMode::CreateAlways)) {
    RaiseFileError("An error has occured attempting to create or open the log file.\n", __LINE__);
  }
  m_strFullPath = target;
  const size_t slash = target.find_last_of("\\/");
  m_strFileName = slash == std::string::npos ? target : target.substr(slash + 1);

  const int64_t size = m_File.Size();
  std::string header;
  // Entries do not end their own line, so the first LF ends the last one and the second leaves an
  // empty line before the new header.
  if (append && size > 0) header = "\n\n";
  header += std::string(90, '-') + "\n";
  header += "New log : ";
  std::string stamp;
  GetTimeStamp(stamp, TRUE);
  header += stamp;
  header += m_nFormat == 1 ? " [Local time]" : " [UTC]";
  // An entry begins with a further LF, so the first one comes after four empty lines, or after two
  // when `noBlankLines` is set.
  if (!noBlankLines) header += "\n\n";
  header += "\n\n";
  const bool written = size >= 0 && WriteWhole(header);
  m_File.Close();
  if (!written) {
    RaiseFileError("An error has occured attempting to write a header to the log file.\n",
                   __LINE__);
  }
  m_bSessionOpen = 1;
  return 1;
}

// A null text becomes an entry that holds just its time.
int CLogFile::AddEntry(const char* text) {
  m_strEntry = text ? text : "";
  return AddEntry(m_strEntry);
}

// The disabled test comes first, so a disabled log accepts entries without a session and does not
// throw.
int CLogFile::AddEntry(const std::string& text) {
  if (m_bDisabled) return 0;
  if (!m_bSessionOpen) Raise("Cannot add an entry to the log because a log is not open", 0);
  GetTimeStamp(m_strTime, FALSE);
  m_strLine = "\n" + m_strTime + "\t" + text;
  // The file must still be there: a log removed meanwhile is not made again.
  if (!m_File.Open(m_strFullPath, platform::OpenMode::ReadWrite)) {
    RaiseFileError("An error has occurred attempting to open " + m_strFullPath + ".\n", __LINE__);
  }
  // Writes go straight to the system, so nothing is left to flush before closing.
  const bool written = WriteWhole(m_strLine);
  m_File.Close();
  if (!written) {
    RaiseFileError("An error has occured attempting to write an entry to the log file.\n",
                   __LINE__);
  }
  return 1;
}

// With no session open, AddEntry throws and the message is shown here. The flag is cleared whether
// or not the closing line could be written.
void CLogFile::CloseSession() {
  if (!m_bDisabled) {
    try {
      AddEntry("SESSION CLOSED");
    } catch (CGenException& e) {
      e.ReportError();
    }
  }
  m_bSessionOpen = 0;
}

// The header has already named the time zone, so a change within a session would make its entries
// disagree with it.
int CLogFile::SetFormat(int format) {
  if (m_bSessionOpen) {
    Raise(
        "The log format cannot be set while a log is open. Close the log first and then set the "
        "format",
        0);
  }
  m_nFormat = format;
  return 1;
}

// AddEntry passes m_strTime itself as `text`; the last assignment then copies the string onto
// itself, which does no harm.
void CLogFile::GetTimeStamp(std::string& text, BOOL withDate) {
  FILETIME utc;
  GetSystemTimeAsFileTime(&utc);
  FileTimeToSystemTime(&utc, &m_stUTC);
  const SYSTEMTIME* st = &m_stUTC;
  if (m_nFormat == 1) {
    FILETIME local;
    // If the conversion to local time fails, the UTC time is used in its place.
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &m_stLocal)) {
      m_stLocal = m_stUTC;
    }
    st = &m_stLocal;
  }
  char buf[64];
  if (withDate) {
    // Day comes before month, as in "05/03/2024 14:07:09.042".
    std::snprintf(buf, sizeof buf, "%02hu/%02hu/%4hu %02hu:%02hu:%02hu.%03hu", st->wDay, st->wMonth,
                  st->wYear, st->wHour, st->wMinute, st->wSecond, st->wMilliseconds);
  } else {
    std::snprintf(buf, sizeof buf, "%02hu:%02hu:%02hu.%03hu", st->wHour, st->wMinute, st->wSecond,
                  st->wMilliseconds);
  }
  m_strTime = buf;
  text = m_strTime;
}
