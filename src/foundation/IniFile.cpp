/*
 * Reads and edits an INI file in place through one exclusively locked handle, scanning it byte by
 * byte. The file position is the state the steps share: FindSection rewinds and stops just past
 * the ']', FindEntry goes on from there and stops just past the '=', and ReadParams or WriteEntry
 * takes over at that point. The steps must run in that order with nothing moving the position
 * between them. Edits load the text behind the change, join it to the new text and hand both to
 * RewriteFrom. CreateDefault builds a new file with these same edits.
 */
#include "foundation/IniFile.h"

#include <sys/file.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/Error.h"
#include "platform/Time.h"

namespace {

// Section names and key candidates are at most this long; a longer one never matches.
constexpr size_t kMaxName = INI_PARAM_SIZE - 1;
constexpr size_t kMaxPath = 259;
constexpr size_t kMaxComment = 243;
constexpr size_t kMaxHeader = 775;

// Compares a name as it is read, byte by byte, without keeping it.
class NameMatcher {
 public:
  // Keeps a view, not a copy, so the wanted text must outlive the matcher.
  explicit NameMatcher(std::string_view wanted) : m_wanted(wanted) {}
  void Add(char c) {
    // Bytes past the wanted length are counted but not compared; the length test in Matches
    // rejects them. Against "INI", the name "INIX" ends with length 4 and fails.
    if (m_length < m_wanted.size() && m_wanted[m_length] != c) m_equal = false;
    ++m_length;
  }
  bool Matches() const { return m_equal && m_length == m_wanted.size() && m_length <= kMaxName; }

 private:
  std::string_view m_wanted;
  size_t m_length = 0;
  bool m_equal = true;
};

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

const char* OrEmpty(const char* s) { return s ? s : ""; }

// The calendar time of the "created" entry and its text in local time.
void CreationTime(std::string& seconds, std::string& text) {
  static constexpr const char* kDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
  static constexpr const char* kMonths[12] = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};
  FILETIME utc;
  GetSystemTimeAsFileTime(&utc);
  const int64_t ticks = static_cast<int64_t>(platform::FileTimeToU64(utc)) -
                        static_cast<int64_t>(platform::kFileTimeUnixEpoch);
  int64_t secs = ticks / 10000000;
  // Division truncates toward zero, so times before 1970 are stepped down: -1 tick becomes second
  // -1, not 0.
  if (ticks % 10000000 < 0) --secs;
  // The entry holds the low 32 bits of the seconds as a signed number.
  const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(secs)));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d", low);
  seconds = buf;

  // Stays empty if a conversion fails; the range tests below also guard the two name tables.
  text.clear();
  FILETIME local;
  SYSTEMTIME st;
  if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &st) &&
      st.wDayOfWeek < 7 && st.wMonth >= 1 && st.wMonth <= 12) {
    // Written out here rather than by strftime, so the names stay English whatever the locale.
    std::snprintf(buf, sizeof buf, "%s %s %02u %u, %02u:%02u:%02u", kDays[st.wDayOfWeek],
                  kMonths[st.wMonth - 1], unsigned{st.wDay}, unsigned{st.wYear}, unsigned{st.wHour},
                  unsigned{st.wMinute}, unsigned{st.wSecond});
    text = buf;
  }
}

}  // namespace

CIniFile::~CIniFile() { Close(); }

// Gives 1 for a byte, 0 at the end of the file and -1 on a read error; c counts only after 1.
int CIniFile::ReadByte(char& c) {
  size_t got = 0;
  if (!m_File.Read(&c, 1, got)) return -1;
  return got == 1 ? 1 : 0;
}

// Leaves the position at the end of the file, so callers note their own offset first. A short read
// counts as failure.
bool CIniFile::ReadRest(int64_t from, std::string& rest) {
  const int64_t size = m_File.Size();
  if (size < 0 || from > size || !m_File.Seek(from, SEEK_SET)) return false;
  rest.resize(static_cast<size_t>(size - from));
  size_t got = 0;
  return m_File.Read(rest.data(), rest.size(), got) && got == rest.size();
}

// Replaces everything from at onward, so text must already contain the tail to be kept. Room is
// reserved before the first write, so that a lack of space shows while the old bytes are still in
// place.
bool CIniFile::RewriteFrom(int64_t at, const std::string& text) {
  const int64_t oldSize = m_File.Size();
  if (oldSize < 0) return false;
  const int64_t newSize = at + static_cast<int64_t>(text.size());
  if (!m_File.Reserve(newSize)) {
    // The size query and the truncation could overwrite the error the caller is to see, so it is
    // saved around them.
    const DWORD err = GetLastError();
    const int errnum = platform::LastErrno();
    // A reservation that failed half-way may have grown the file; give it back its length.
    if (m_File.Size() != oldSize) m_File.Truncate(oldSize);
    platform::SetLastErrorCode(err, errnum);
    return false;
  }
  if (!m_File.Seek(at, SEEK_SET) || !m_File.Write(text.data(), text.size())) {
    // Only a pure append can be undone here; a rewrite in place that fails after its room was
    // reserved is a failure of the device itself.
    if (at >= oldSize) m_File.Truncate(oldSize);
    return false;
  }
  // Cuts off stale bytes when the text has shrunk: 50 bytes written at 40 in a file of 100 leave
  // 90.
  return m_File.Truncate(newSize);
}

int CIniFile::Open(const char* path, char* version, size_t versionSize) {
  // An open file is kept as it is, whatever path is passed.
  if (m_bOpen) return 0;
  std::string target;
  // A null path reopens the file remembered from an earlier Open or CreateDefault.
  if (!path) {
    if (m_strPath.empty()) return -3;
    target = m_strPath;
  } else {
    target = path;
    if (target.size() > kMaxPath) {
      platform::SetLastErrorFromErrno(ENAMETOOLONG);
      return -1;
    }
  }
  if (!m_File.Open(target, platform::OpenMode::ReadWrite)) return -1;
  // The file is shared with no other opener while it is open.
  if (::flock(m_File.Descriptor(), LOCK_EX | LOCK_NB) != 0) {
    // Closing may change errno, so the lock's error is kept aside first.
    const int err = errno;
    m_File.Close();
    platform::SetLastErrorFromErrno(err);
    return -1;
  }
  m_bOpen = 1;

  int result = 0;
  if (version) {
    char rows[2][INI_PARAM_SIZE];
    const int n = ReadEntry("INI", "Version", rows);
    const size_t length = n >= 1 ? std::strlen(rows[0]) : 0;
    // The copy needs room for its terminator. A missing or oversized version gives -2, yet the
    // file stays open and its path is remembered.
    if (n >= 1 && length < versionSize) {
      std::memcpy(version, rows[0], length + 1);
    } else {
      result = -2;
    }
  }
  if (path) m_strPath = target;
  return result;
}

int CIniFile::Close() {
  if (!m_bOpen) return 0;
  m_File.Close();
  m_bOpen = 0;
  return 1;
}

// Its codes for end of file (-1) and read error (-2) equal those of FindSection and FindEntry,
// which pass them on unchanged.
int CIniFile::SkipLine() {
  if (!m_bOpen) return -3;
  for (;;) {
    char c;
    const int r = ReadByte(c);
    if (r < 0) return -2;
    if (r == 0) return -1;
    if (c == '\n') return 0;
  }
}

int CIniFile::FindSection(const char* name) {
  if (!m_bOpen) return -3;
  const std::string_view wanted = OrEmpty(name);
  if (!m_File.Seek(0, SEEK_SET)) return -2;
  for (;;) {
    char c;
    int r = ReadByte(c);
    if (r < 0) return -2;
    if (r == 0) return -1;
    // Comments are skipped whole, so a bracket inside one cannot pass for a header.
    if (c == ';') {
      const int s = SkipLine();
      if (s != 0) return s;
      continue;
    }
    if (c != '[') continue;
    // The name runs to the next ']', whatever comes between; the scan goes on after it.
    NameMatcher match(wanted);
    for (;;) {
      r = ReadByte(c);
      if (r < 0) return -2;
      if (r == 0) return -1;
      if (c == ']') break;
      match.Add(c);
    }
    if (match.Matches()) return 0;
  }
}

// Searches from the current position, so FindSection must have just succeeded. It gives -3 at the
// next '[', which ends the section, and -1 at the end of the file.
int CIniFile::FindEntry(const char* key) {
  if (!m_bOpen) return -4;
  const std::string_view wanted = OrEmpty(key);
  const char first = wanted.empty() ? '\0' : wanted.front();
  for (;;) {
    char c;
    int r = ReadByte(c);
    if (r < 0) return -2;
    if (r == 0) return -1;
    if (c == ';' || c == '=') {
      // A comment, or the value of an entry that did not match.
      const int s = SkipLine();
      if (s != 0) return s;
      continue;
    }
    if (c == '[') return -3;
    // Blanks and line ends before a key drop out here, as they differ from its first character.
    if (c != first) continue;
    // The candidate runs from here to the next '=', line ends included.
    NameMatcher match(wanted);
    match.Add(c);
    for (;;) {
      r = ReadByte(c);
      if (r < 0) return -2;
      if (r == 0) return -1;
      if (c == '=') break;
      match.Add(c);
    }
    // Blanks before the '=' belong to the candidate: "Version =" gives 8 characters against 7 and
    // does not match.
    if (match.Matches()) return 0;
    const int s = SkipLine();
    if (s != 0) return s;
  }
}

// Splits the rest of the line into rows of rowSize bytes and returns their number, -1 if there are
// none or -4 if one does not fit. For 1 "a b" ; x the rows are 1 and a b, and the result is 2.
int CIniFile::ReadParams(char* rows, size_t rowCount, size_t rowSize) {
  if (!m_bOpen) return -3;
  if (!rows) rowCount = 0;
  size_t n = 0;
  size_t length = 0;
  bool pending = false;
  bool quoting = false;
  bool tooBig = false;
  auto store = [&](char c) {
    // One byte of each row is held back for the terminator that end() writes.
    if (n >= rowCount || length + 1 >= rowSize) {
      tooBig = true;
      return;
    }
    rows[n * rowSize + length++] = c;
    pending = true;
  };
  auto end = [&] {
    rows[n * rowSize + length] = '\0';
    ++n;
    length = 0;
    pending = false;
  };
  for (;;) {
    char c;
    const int r = ReadByte(c);
    if (r < 0) return -2;
    if (r == 0 || c == ';' || c == '\n') {
      if (pending) end();
      break;
    }
    if (c == '\r' && !pending) break;
    // Quotes are dropped and just switch whether white space separates. An empty pair stores
    // nothing and so yields no parameter.
    if (c == '"') {
      quoting = !quoting;
      continue;
    }
    if (IsWhite(c)) {
      if (quoting) {
        store(c);
      } else if (pending) {
        end();
        if (c == '\r') break;
      }
    } else {
      store(c);
    }
    if (tooBig) return -4;
  }
  return n >= 1 ? static_cast<int>(n) : -1;
}

// A result of -1 means either that the section was not found or that the entry has no parameters.
int CIniFile::ReadEntry(const char* section, const char* key, char* rows, size_t rowCount,
                        size_t rowSize) {
  if (!m_bOpen) return -3;
  if (FindSection(section) != 0) return -1;
  if (FindEntry(key) != 0) return -2;
  return ReadParams(rows, rowCount, rowSize);
}

int CIniFile::WriteEntry(const char* section, const char* key, const char* value,
                         const char* comment) {
  if (!m_bOpen) return -1;
  if (FindSection(section) != 0) return -2;
  if (FindEntry(key) != 0) return -3;
  if (comment && std::strlen(comment) > kMaxComment) return -6;
  // Taken before the scan below, because the new value goes directly after the '='.
  const int64_t start = m_File.Tell();
  if (start < 0) return -5;

  // The old text ends at the line end, or at its comment when that is kept.
  int64_t oldEnd = start;
  for (;;) {
    char c;
    const int r = ReadByte(c);
    if (r < 0) return -5;
    // The line end is left out of the old text and so survives. Writing 25 over "1  ; old" without
    // a comment stops at the ';' and gives 25, ten blanks and "; old"; with a comment, the old one
    // is replaced too.
    if (r == 0 || c == '\n' || c == '\r' || (c == ';' && !comment)) break;
    ++oldEnd;
  }
  // The whole new text is put together before the file is touched, so running out of memory leaves
  // the file unchanged.
  try {
    std::string rest;
    if (!ReadRest(oldEnd, rest)) return -5;
    m_strScratch = OrEmpty(value);
    if (comment) {
      m_strScratch += "          ; ";
      m_strScratch += comment;
    } else {
      m_strScratch += "          ";
    }
    m_strScratch += rest;
  } catch (const std::bad_alloc&) {
    return -4;
  }
  return RewriteFrom(start, m_strScratch) ? 0 : -5;
}

int CIniFile::AddEntry(const char* section, const char* key) {
  if (!m_bOpen) return -1;
  if (FindSection(section) != 0) return -2;
  const int found = FindEntry(key);
  if (found == 0) return 0;
  // The other failures, -1 and -3, mean that the search ended without finding the key, so it can
  // be added.
  if (found == -2) return -4;
  // NameMatcher rejects longer names, so such an entry could not be found again.
  if (std::strlen(OrEmpty(key)) > kMaxName) return -5;
  // FindEntry has moved past the header, so the section is looked up again.
  if (FindSection(section) != 0) return -4;
  // The new entry becomes the first line of the section; a header that ends the file gets its
  // line end first.
  const int skipped = SkipLine();
  if (skipped != 0 && skipped != -1) return -4;
  const int64_t at = m_File.Tell();
  if (at < 0) return -4;
  try {
    std::string rest;
    if (!ReadRest(at, rest)) return -4;
    m_strScratch = skipped == -1 ? "\r\n" : "";
    m_strScratch += OrEmpty(key);
    m_strScratch += "= ";
    // At the end of the file the entry gets no line end. Adding y to "[A]", CR LF, "x=1" puts "y=
    // " on a line of its own above x.
    if (!rest.empty()) {
      m_strScratch += "\r\n";
      m_strScratch += rest;
    }
  } catch (const std::bad_alloc&) {
    return -3;
  }
  return RewriteFrom(at, m_strScratch) ? 0 : -4;
}

int CIniFile::AddSection(const char* name, const char* comment) {
  if (!m_bOpen) return -1;
  const int found = FindSection(name);
  if (found == 0) return 0;
  // Only -1 shows that the file was scanned to its end without a match; after a read error the
  // section might still exist.
  if (found != -1) return -3;
  const std::string_view wanted = OrEmpty(name);
  if (wanted.size() > kMaxName) return -2;
  m_strLine = "[";
  m_strLine += wanted;
  m_strLine += "]";
  if (comment) {
    m_strLine += "   ; ";
    m_strLine += comment;
  }
  if (m_strLine.size() > kMaxHeader) return -2;
  const int64_t size = m_File.Size();
  if (size < 0) return -3;
  // The first line end closes a last line that may have none, as AddEntry can leave it; the second
  // makes a blank line.
  m_strScratch = "\r\n\r\n" + m_strLine;
  return RewriteFrom(size, m_strScratch) ? 0 : -3;
}

// Writes at the current position, wherever the previous operation left it.
BOOL CIniFile::WriteCRLF() {
  if (!m_bOpen) return FALSE;
  return m_File.Write("\r\n", 2) ? TRUE : FALSE;
}

void CIniFile::AppendCRLF(std::string& text) { text += "\r\n"; }

int CIniFile::Fail() {
  // Whatever went wrong is in the thread's last error, which closing does not touch.
  m_File.Close();
  m_bOpen = 0;
  return 0;
}

// Returns 1 with the new file open and locked, or 0 with it closed. A failure after the file is
// opened can leave a partly written file behind.
int CIniFile::CreateDefault(const char* path, const char* version, std::string header,
                            BOOL overwrite) {
  std::string full = OrEmpty(path);
  if (full.find('.') == std::string::npos) full += ".ini";
  if (full.size() > kMaxPath) {
    Close();
    platform::SetLastErrorFromErrno(ENAMETOOLONG);
    return 0;
  }
  const size_t slash = full.find_last_of("\\/");
  const std::string fileName = slash == std::string::npos ? full : full.substr(slash + 1);

  // An existing file is emptied only once no other opener holds it.
  Close();
  // Any value but exactly 1, other nonzero ones included, selects CreateNew.
  const bool replace = overwrite == 1;
  if (!m_File.Open(full,
                   replace ? platform::OpenMode::OpenAlways : platform::OpenMode::CreateNew)) {
    return Fail();
  }
  if (::flock(m_File.Descriptor(), LOCK_EX | LOCK_NB) != 0) {
    platform::SetLastErrorFromErrno(errno);
    return Fail();
  }
  if (replace && !m_File.Truncate(0)) return Fail();
  // Open was bypassed, so the flag is set here; without it the AddSection, AddEntry and WriteEntry
  // calls below would refuse to work.
  m_bOpen = 1;
  m_strPath = full;

  const std::string rule(80, ';');
  std::string text;
  text += rule + "\r\n";
  text += ";                " + fileName + "\r\n";
  text += rule + "\r\n";
  text += "; This settings file was created automatically . \r\n";
  text += rule + "\r\n";
  text += "; If an entry has more than one parameter, they must be separated by one or\r\n";
  text += "; more white spaces. If a parameter string requires a space as part of the\r\n";
  text += "; parameter string, it must be enclosed in double quotes. Everything within\r\n";
  text += "; the quotes is treated as a single parameter.\r\n";
  text += rule;
  text += "\r\n; \r\n";
  // Each piece of the header keeps its own LF, so its lines end in LF CR LF.
  size_t from = 0;
  // Runs at least once, so an empty header still gives one bare comment line.
  for (;;) {
    const size_t lf = header.find('\n', from);
    const size_t to = lf == std::string::npos ? header.size() : lf + 1;
    text += "; " + header.substr(from, to - from) + "\r\n";
    if (lf == std::string::npos) break;
    from = to;
  }
  if (!m_File.Write(text.data(), text.size())) return Fail();

  if (AddSection("INI", "DO NOT REMOVE THE ENTRIES IN THIS SECTION !") != 0) return Fail();
  std::string seconds, when;
  CreationTime(seconds, when);
  // WriteEntry changes existing entries only, so each one is added first. As AddEntry inserts
  // right below the header, Version ends up above created.
  if (AddEntry("INI", "created") != 0) return Fail();
  if (WriteEntry("INI", "created", seconds.c_str(), when.c_str()) != 0) return Fail();
  if (AddEntry("INI", "Version") != 0) return Fail();
  if (WriteEntry("INI", "Version", OrEmpty(version), nullptr) != 0) return Fail();
  return 1;
}
