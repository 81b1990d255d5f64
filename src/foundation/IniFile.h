#pragma once
// The settings file: bracketed sections, entries of key, '=' and value, comment lines that begin
// with ';', values of blank-separated parameters that may be quoted, and the INI section whose
// Version entry states the format. The file position is the only cursor: a lookup leaves it just
// after the section header or the entry's '=', and the readers and writers go on from there.
//
// Every operation reports by its result; nothing is thrown. Results beyond the classic ones:
//   ReadParams / ReadEntry -4: a parameter does not fit its row, or there are more parameters
//     than rows (nothing is written outside the caller's rows).
//   WriteEntry -5 / AddEntry -4 / AddSection -3: the file could not be read or given the room
//     for its new length; the file is left as it was.
//   WriteEntry -6: the comment is longer than 243 characters; AddEntry -5: the key is longer
//     than 771 characters; AddSection -2: the name is longer than 771 characters or the header
//     longer than 775. Such a name could never be found again, so nothing is written.
#include <cstddef>
#include <string>

#include "platform/File.h"
#include "platform/Types.h"

// One parameter row: 771 characters and the terminating NUL.
inline constexpr size_t INI_PARAM_SIZE = 772;

class CIniFile {
 public:
  CIniFile() = default;
  virtual ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // 0 opened (or already open, whatever the path); -1 opening failed; -2 the Version entry is
  // missing, empty, unreadable or longer than the buffer (the file stays open and a given path
  // is stored); -3 no path given and none stored. `path` NULL reopens the stored path;
  // `version` NULL skips the check, else it receives the first parameter of Version.
  int Open(const char* path) { return Open(path, nullptr, 0); }
  int Open(const char* path, char* version, size_t versionSize);
  template <size_t N>
  int Open(const char* path, char (&version)[N]) {
    return Open(path, version, N);
  }
  // 1 closed; 0 nothing was open.
  int Close();

  // 0 found (position just after its ']'); -1 not found; -2 read error; -3 not open.
  int FindSection(const char* name);
  // From the current position: 0 found (just after its '='); -1 end of file; -2 read error;
  // -3 the next section's '[' was reached; -4 not open.
  int FindEntry(const char* key);
  // Through the next LF: 0; -1 end of file first; -2 read error; -3 not open.
  int SkipLine();
  // The value at the current position into `rowCount` rows of `rowSize` bytes each: the number
  // of parameters; -1 none; -2 read error; -3 not open; -4 it does not fit the rows.
  int ReadParams(char* rows, size_t rowCount, size_t rowSize);
  template <size_t N, size_t M>
  int ReadParams(char (&rows)[N][M]) {
    return ReadParams(rows[0], N, M);
  }
  // FindSection, FindEntry, ReadParams: the number of parameters; -1 section not found (or no
  // parameter); -2 entry not found (or read error); -3 not open; -4 it does not fit the rows.
  int ReadEntry(const char* section, const char* key, char* rows, size_t rowCount, size_t rowSize);
  template <size_t N, size_t M>
  int ReadEntry(const char* section, const char* key, char (&rows)[N][M]) {
    return ReadEntry(section, key, rows[0], N, M);
  }

  // 0 written; -1 not open; -2 section not found; -3 entry not found; -4 out of memory; -5 the
  // file could not be read or grown (left as it was); -6 comment too long. `comment` NULL keeps
  // the old comment. The value is written as given (a caller quotes a value with blanks).
  int WriteEntry(const char* section, const char* key, const char* value, const char* comment);
  // 0 added, or present already; -1 not open; -2 section not found; -3 out of memory; -4 the
  // file could not be read or grown (left as it was); -5 key too long.
  int AddEntry(const char* section, const char* key);
  // 0 added, or present already; -1 not open; -2 name or header too long; -3 the file could not
  // be read or grown (left as it was). `comment` NULL: a header without comment.
  int AddSection(const char* name, const char* comment);
  // CR LF at the current position; FALSE when not open or the write failed.
  BOOL WriteCRLF();
  static void AppendCRLF(std::string& text);

  // Creates a new file with the comment banner, `header` and the INI section, and leaves it
  // open: 1. 0 when it could not be created or written (the last error says why). `overwrite` 1
  // replaces an existing file; any other value fails on one (last error 80).
  int CreateDefault(const char* path, const char* version, std::string header, BOOL overwrite);

 private:
  // 1 one byte read, 0 end of file, -1 read error.
  int ReadByte(char& c);
  // The bytes from `from` to the end of the file; false on a read error.
  bool ReadRest(int64_t from, std::string& rest);
  // Writes `text` at `at` and cuts the file after it. The room for the new length is reserved
  // first, so a full disk cannot leave the file cut short: on failure it is left as it was.
  bool RewriteFrom(int64_t at, const std::string& text);
  int Fail();

  platform::File m_File;
  int m_bOpen = 0;
  std::string m_strScratch;
  std::string m_strLine;
  std::string m_strPath;
};
