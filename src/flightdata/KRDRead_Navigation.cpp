// Navigation through an open flight: a file's data blocks by their address list, the particle
// at a time (file, then block, then a search over the block's words), a file position, and the
// conversion of clock times and time texts into reader times.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "flightdata/KRDRead.h"
#include "platform/Error.h"
#include "platform/Time.h"

namespace {

constexpr uint64_t kTicksPerDay = 2ULL * 864000000000ULL;  // KRDTIME ticks of one day

// Offset of the last whole word of a file of `size` bytes; -1 when it holds none.
int64_t LastWordOffset(int64_t size) {
  const int64_t aligned = size & ~int64_t{3};
  return aligned >= 4 ? aligned - 4 : -1;
}

// The clock of the particle whose first word is words[k], or, for a particle cut short before
// its clock, that of the particle that cut it short: the particle found is the one that starts
// at *owner. The words are looked at up to `end`. False when they end before a clock.
bool ClockFrom(const DWORD* words, DWORD end, DWORD k, uint64_t& clock, DWORD* owner = nullptr) {
  DWORD low = 0;
  bool haveLow = false;
  DWORD start = k;
  for (DWORD i = k + 1; i < end; ++i) {
    const DWORD index = KrdWordIndex(words[i]);
    if (index == 0) {
      haveLow = false;
      start = i;
      continue;
    }
    if (!haveLow) {
      if (index == 4) {
        low = words[i] & KRD_CLOCK_HALF_MASK;
        haveLow = true;
      }
    } else if (index == 9) {
      clock = KrdClockValue(low, words[i] & KRD_CLOCK_HALF_MASK);
      if (owner) *owner = start;
      return true;
    }
  }
  return false;
}

// The C library's atoi of the text's start after white space, without a sign (signs are
// refused before any number is read) and held at INT_MAX instead of overflowing.
int Number(const char* s, size_t n = SIZE_MAX) {
  size_t i = 0;
  while (i < n && s[i] != '\0' && std::strchr(" \t\n\v\f\r", s[i])) ++i;
  long long v = 0;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > INT_MAX) v = INT_MAX;
  }
  return static_cast<int>(v);
}

bool IsBlank(char c) { return c != '\0' && std::strchr(" \t\n\v\f\r", c) != nullptr; }

std::string Trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// What follows the first blank or tab, trimmed; the text itself when it holds neither.
std::string AfterFirstBlank(const std::string& s) {
  const size_t at = s.find_first_of(" \t");
  return at == std::string::npos ? s : Trim(s.substr(at + 1));
}

WORD Field(int v) { return static_cast<WORD>(std::clamp(v, 0, 0xFFFF)); }

}  // namespace

// --- Data blocks of a file -------------------------------------------------------------------

void CKRDRead::BuildBlockList(KRDFILE* f) {
  m_BlockList.clear();
  m_bBlockListBuilt = false;
  m_pBlockListFile = f;
  CKRDFileHandle& h = f->Handle;
  const auto fail = [&](const char* what) {
    const int64_t last = m_BlockList.empty() ? 0 : m_BlockList.back();
    m_BlockList.clear();
    Throw(FormatText("%s               File: %d\nData block location: 0x%X", what,
                     static_cast<int>(f->FileNumber), static_cast<unsigned>(last))
              .c_str(),
          0, TRUE, KRD_HERE);
  };

  // One small read per block: its flag and its word count; the words are skipped.
  h.Seek(0, SEEK_SET);
  for (;;) {
    DWORD w = 0;
    const int64_t at = h.Tell();
    if (!h.ReadWord(w)) break;
    h.Seek(at, SEEK_SET);
    if (w != FLAG_DATABLOCK) {
      if (FindFlag(f, FLAG_DATABLOCK, TRUE, 0, KRD_FROM_CURRENT, 0) != FLAG_DATABLOCK) break;
    }
    const int64_t flag = h.Tell();
    try {
      m_BlockList.push_back(flag);
    } catch (const std::bad_alloc&) {
      m_BlockList.clear();
      Throw("Memory re-allocation for data-block address list failed in FindDataBlock", 0, FALSE,
            KRD_HERE);
    }
    if (!h.Seek(12, SEEK_CUR)) {
      fail(
          "FindDataBlock Error: Could not set file pointer to the block-size entry in the "
          "current data block header\n");
    }
    DWORD n = 0;
    if (!h.ReadWord(n)) break;
    if (!h.Seek(static_cast<int64_t>(n) * 4, SEEK_CUR)) {
      fail("Could not set file pointer past current data block\n");
    }
  }
  m_bBlockListBuilt = true;
}

BOOL CKRDRead::FindDataBlock(int which, KRDFILE* f) {
  m_Exception.Reset();
  if (!f) f = m_pCurrentFile;
  if (!f || !f->Handle.IsOpen()) return FALSE;
  KRDFILE* const current = m_pCurrentFile;
  const int64_t remembered = f->Handle.Tell();
  const auto restore = [&]() {
    m_pCurrentFile = current;
    f->Handle.Seek(remembered, SEEK_SET);
  };

  if (!m_bBlockListBuilt || m_pBlockListFile != f) {
    try {
      BuildBlockList(f);
    } catch (const CGenException&) {
      restore();
      throw;
    }
    restore();
  }
  if (m_BlockList.empty()) {
    restore();
    return FALSE;
  }

  int64_t target = -1;
  switch (which) {
    case BLOCK_FIRST:
      target = m_BlockList.front();
      break;
    case BLOCK_LAST:
      target = m_BlockList.back();
      break;
    case BLOCK_NEXT: {
      const auto it = std::upper_bound(m_BlockList.begin(), m_BlockList.end(), remembered);
      if (it != m_BlockList.end()) target = *it;
      break;
    }
    case BLOCK_PREVIOUS: {
      // The block before the one that holds the position.
      const auto it = std::upper_bound(m_BlockList.begin(), m_BlockList.end(), remembered);
      const auto holding = it - m_BlockList.begin() - 1;
      if (holding >= 1) target = m_BlockList[static_cast<size_t>(holding - 1)];
      break;
    }
    default:
      break;
  }
  if (target < 0) {
    restore();
    return FALSE;
  }
  if (!f->Handle.Seek(target, SEEK_SET)) {
    restore();
    Throw(FormatText("FindDataBlock Error: Could not set file pointer to the specified data "
                     "block header\n               File: %d\nData block location: 0x%X",
                     static_cast<int>(f->FileNumber), static_cast<unsigned>(target))
              .c_str(),
          0, TRUE, KRD_HERE);
  }
  m_pCurrentFile = f;
  f->Position = target;
  return TRUE;
}

// --- By time -----------------------------------------------------------------------------

BOOL CKRDRead::GoTo(KRDTIME t) {
  if (!m_bFlightOpen) {
    SetError("Cannot go to specified time. A flight has not been opened. ", 7, FALSE, KRD_HERE);
    return FALSE;
  }
  KRDFILE* const current = m_pCurrentFile;
  const int64_t remembered = current ? current->Handle.Tell() : 0;
  const auto fail = [&](const char* message, int number, BOOL win32) -> BOOL {
    SetError(message, number, win32, KRD_HERE);
    m_pCurrentFile = current;
    if (current) current->Handle.Seek(remembered, SEEK_SET);
    return FALSE;
  };

  if (t < m_Series.stAcqStart || t > m_Series.stSeriesEnd) {
    return fail("An out-of-range KRDTIME value was passed to GoTo().", 12, FALSE);
  }

  // The file: its data end bounds it above, the data end of the file before bounds it below.
  KRDFILE* chosen = nullptr;
  KRDTIME lower = m_Series.stAcqStart;
  for (int i = 1; i <= m_Series.NumFiles && !chosen; ++i) {
    KRDFILE* const f = FileAt(i);
    if (f->FileNumber == 1) {
      lower = m_Series.stAcqStart;
    } else if (KRDFILE* const before = FileAt(i - 1); before && before->stDataEnd != 0) {
      lower = before->stDataEnd;
    }
    KRDFILE* candidate = f;
    KRDTIME upper = 0;
    if (f->stDataStart != 0 && f->stDataEnd != 0) {
      upper = f->stDataEnd;
    } else if (f->LastFile) {
      return fail(
          "Time value is out-of-range! It is later than the time-stamp\nfor last particle in "
          "the data-set.",
          12, FALSE);
    } else {
      candidate = FileAt(i + 1);
      if (!candidate) break;
      upper = candidate->stDataEnd;
      ++i;  // the next file is not tested again on its own
    }
    if (lower <= t && t <= upper) chosen = candidate;
  }
  if (!chosen) {
    return fail(
        "Time value is out-of-range! It is later than the time-stamp\nfor last particle in the "
        "data-set or there is no data present.",
        12, FALSE);
  }

  // The block: the first whose last particle is at or after t.
  KRDFILE* f = chosen;
  BOOL more = FindDataBlock(BLOCK_FIRST, f);
  DATABLOCKINFO info;
  for (;;) {
    if (!more) {
      if (f->LastFile || !f->Next) return fail("Search for data failed.", 0, FALSE);
      f = f->Next;
      more = FindDataBlock(BLOCK_FIRST, f);
      continue;
    }
    if (!GetDataBlockInfo(&info)) {
      std::string inner;
      m_Exception.BuildReport(inner);
      std::string timeText;
      KrdTimeToString(t, &timeText);
      const std::string message =
          FormatText("Error attemtping to access data at %s\nError in GetDataBlockInfo:\n\n",
                     timeText.c_str()) +
          inner;
      return fail(message.c_str(), 0, TRUE);
    }
    if (info.Valid && info.LastTime >= t) break;
    more = FindDataBlock(BLOCK_NEXT, f);
  }

  // The words of the block, searched by halving.
  if (!ReadDataBlock(nullptr)) return FALSE;
  const auto n = static_cast<int>(m_Block.GetCount());
  const int wpp = static_cast<int>(m_Series.WordsPerParticle);
  const double particles = std::ceil(static_cast<double>(n) / wpp);
  int steps = static_cast<int>(std::ceil(std::log10(particles) / 0.30103)) + wpp;
  int low = 0;
  int high = n - 1;
  int probe = n / 2;
  KRDTIME previous = 0;
  bool haveClock = false;
  for (;;) {
    uint64_t clock = 0;
    bool ok = m_Block.GoToIndex(probe, &clock) != 0;
    // A probe fails at the start of the block (no particle start before it) or at its end (no
    // clock after it); the cursor tells which.
    const bool atEnd = !ok && m_Block.IsAtEnd() && m_Block.GetCurrentPtr() == m_Block.GetLastPtr();
    const bool atStart =
        !ok && !atEnd && m_Block.IsAtStart() && m_Block.GetCurrentPtr() == m_Block.GetStartPtr();
    if (atStart) {
      ok = m_Block.GoToIndex(std::min(probe + wpp, n - 1), &clock) != 0;
    } else if (atEnd) {
      ok = m_Block.GoToIndex(std::max(probe - wpp, 0), &clock) != 0;
    } else if (!ok) {
      SetError(FormatText("Unexpected error trying to locate a particle in the current data "
                          "block\nFile: %d,  Data block address: 0x%X",
                          static_cast<int>(m_Block.GetFileNumber()), m_Block.GetFilePos())
                   .c_str(),
               8, FALSE, KRD_HERE);
      return FALSE;
    }
    // Two failed probes at a block edge: the clock of the step before stands; on the very
    // first step there is none, and the particle is settled on from the block's start.
    if (!ok && !haveClock) break;
    const KRDTIME time = ok ? clock + static_cast<uint64_t>(m_Series.TmConvert) : previous;
    haveClock = true;
    if (time == previous || time == t) break;
    previous = time;
    if (time > t) high = probe;
    if (time < t) low = probe;
    probe = (low + high) / 2;
    if (--steps <= 0) {
      SetError(FormatText("Unexpected error trying to locate a particle in the current data "
                          "block.\nThe search is not converging.\nFile: %d, Particle Address: "
                          "0x%X",
                          static_cast<int>(m_Block.GetFileNumber()), m_Block.GetFileAddress())
                   .c_str(),
               8, FALSE, KRD_HERE);
      return FALSE;
    }
  }

  SettleOnFirstParticleFrom(t);
  m_pCurrentFile->Position = m_pCurrentFile->Handle.Tell();
  return TRUE;
}

void CKRDRead::SettleOnFirstParticleFrom(KRDTIME t) {
  // The search above ends near t, on either side of it. The particle to stand on is the first
  // whose time is at or after t: a range that starts at t must neither begin one particle
  // early nor miss one. A particle cut short before its clock counts with the clock of the
  // particle after it.
  const DWORD* const words = m_Block.GetStartPtr();
  const DWORD count = m_Block.GetCount();
  const uint64_t tm = static_cast<uint64_t>(m_Series.TmConvert);
  // The particle start at or before the cursor; the first one after it when the block starts
  // with a tail.
  DWORD k = m_Block.GetIndex();
  while (k > 0 && KrdWordIndex(words[k]) != 0) --k;
  while (k + 1 < count && KrdWordIndex(words[k]) != 0) ++k;
  if (KrdWordIndex(words[k]) != 0) return;  // a block without a particle start is never chosen

  // Each word is looked at about once on the way: particles cut short share the time of the
  // particle that owns the clock, so the walk jumps over them.
  KRDTIME time = 0;
  bool timed = false;
  for (;;) {
    uint64_t clock = 0;
    DWORD owner = k;
    if (!ClockFrom(words, count, k, clock, &owner)) {
      // The clock lies beyond the block: later than all in it.
      time = UINT64_MAX;
      timed = true;
      break;
    }
    time = clock + tm;
    timed = true;
    if (time >= t) break;
    // Every start from k to the owner is earlier than t: on to the start after the owner.
    DWORD next = owner + 1;
    while (next < count && KrdWordIndex(words[next]) != 0) ++next;
    if (next >= count) {
      timed = false;
      break;
    }
    k = next;
  }
  // Back while the particle before is at or after t. Its clock lies between its start and k;
  // without one it counts with the particle at k.
  while (timed && k > 0) {
    DWORD before = k;
    bool found = false;
    while (before > 0) {
      if (KrdWordIndex(words[--before]) == 0) {
        found = true;
        break;
      }
    }
    if (!found) break;
    uint64_t clock = 0;
    const KRDTIME earlier = ClockFrom(words, k, before, clock) ? clock + tm : time;
    if (earlier < t) break;
    k = before;
    time = earlier;
  }
  m_Block.PlaceOn(k);

  // When that is the block's first particle start, the particle before it began in an earlier
  // block, and its clock may lie on either side of the boundary.
  for (DWORD i = 0; i < k; ++i) {
    if (KrdWordIndex(words[i]) == 0) return;
  }
  if (!timed || time < t) return;

  KRDFILE* const file = m_pCurrentFile;
  const int64_t flag = file->Handle.Tell();
  const DWORD found = k;
  // The words before k are the rest of that particle; the buffer is reused by the next load.
  const std::vector<DWORD> rest(words, words + k);
  bool stepped = false;
  try {
    stepped = LoadPreviousBlockAtEnd();
  } catch (const CGenException&) {
    stepped = false;
  }
  if (stepped) {
    const DWORD* const prev = m_Block.GetStartPtr();
    const DWORD prevCount = m_Block.GetCount();
    DWORD start = prevCount;
    bool haveStart = false;
    while (start > 0) {
      if (KrdWordIndex(prev[--start]) == 0) {
        haveStart = true;
        break;
      }
    }
    if (haveStart) {
      std::vector<DWORD> joined(prev + start, prev + prevCount);
      joined.insert(joined.end(), rest.begin(), rest.end());
      uint64_t clock = 0;
      // Without a clock of its own before the particle found, it counts with that one's.
      if (!ClockFrom(joined.data(), static_cast<DWORD>(joined.size()), 0, clock) ||
          clock + tm >= t) {
        m_Block.PlaceOn(start);
        return;
      }
    }
  }
  // The particle before lies before t, or there is none: back to the one found.
  m_pCurrentFile = file;
  file->Handle.Seek(flag, SEEK_SET);
  m_Block.Invalidate();
  if (!ReadDataBlock(nullptr)) throw CGenException(m_Exception);
  m_Block.PlaceOn(found);
}

BOOL CKRDRead::GoTo(WORD hour, WORD minute, WORD second, WORD ms) {
  KRDTIME t = 0;
  DateTime2KrdTime(&t, hour, minute, second, ms);
  if (!GoTo(t)) throw CGenException(m_Exception);
  return TRUE;
}

BOOL CKRDRead::GoTo(const char* timeText) {
  KRDTIME t = 0;
  ParseTimeString(&t, timeText, nullptr);
  if (!GoTo(t)) throw CGenException(m_Exception);
  return TRUE;
}

// --- By file position ------------------------------------------------------------------------

BOOL CKRDRead::GoTo(int fileNumber, DWORD address) {
  KRDFILE* const remembered = m_pCurrentFile;
  KRDFILE* const f = GetFile(fileNumber);
  if (!f) {
    Throw("Cannot navigate to the specified file. An invalid file number was used", 0, FALSE,
          KRD_HERE);
  }
  m_pCurrentFile = f;
  CKRDFileHandle& h = f->Handle;
  const auto seekFailed = [&](int64_t position) {
    m_pCurrentFile = remembered;
    Throw(FormatText("Error attempting to set file pointer to 0x%X (%s)",
                     static_cast<unsigned>(position), f->Path.c_str())
              .c_str(),
          0, TRUE, KRD_HERE);
  };
  // A new look at the file sees it as it is now.
  h.DropBuffer();
  int64_t position = static_cast<int64_t>(address & ~DWORD{3});
  if (address == 0xFFFFFFFF) {
    const int64_t size = h.Size();
    position = size < 0 ? -1 : LastWordOffset(size);
    if (position < 0) {
      // A file without a whole word has no last word to stand on.
      if (size >= 0) platform::SetLastErrorFromErrno(EINVAL);
      seekFailed(0);
    }
  }
  if (!h.Seek(position, SEEK_SET)) seekFailed(position);

  const DWORD flag = FindEntry(0, 0);
  if (flag == FLAG_DATABLOCK) {
    DATABLOCKINFO info;
    if (!GetDataBlockInfo(&info)) {
      std::string inner;
      m_Exception.BuildReport(inner);
      const std::string message =
          FormatText(
              "Cannot navigate to %s (addr: 0x%X). Data block information read "
              "failure.\n\n",
              f->Path.c_str(), static_cast<unsigned>(position)) +
          inner;
      m_pCurrentFile = remembered;
      Throw(message.c_str(), 0, TRUE, KRD_HERE);
    }
    if (!ReadDataBlock(nullptr)) throw CGenException(m_Exception);
    const int64_t offset = position - static_cast<int64_t>(info.DataAddress);
    const int64_t index = offset > 0 ? offset / 4 : 0;
    if (m_Block.GetCount() > 0) {
      m_Block.GoToIndex(static_cast<int>(std::min<int64_t>(index, INT_MAX)));
      // Back to the first word of the particle that holds it.
      DWORD k = m_Block.GetIndex();
      const DWORD* const words = m_Block.GetStartPtr();
      while (k > 0 && KrdWordIndex(words[k]) != 0) --k;
      m_Block.PlaceOn(k);
    }
  } else {
    // Not inside a data block: the next particle read comes from the first block after the
    // position.
    m_Block.Invalidate();
  }
  m_pCurrentFile = f;
  if (!h.Seek(position, SEEK_SET)) seekFailed(position);
  f->Position = position;
  return TRUE;
}

BOOL CKRDRead::ReadParticleAt(KRDTIME t, PARTICLE* out) {
  if (!m_bFlightOpen) {
    Throw("Attempted to read a particle without opening a flight.", 7, FALSE, KRD_HERE);
  }
  t = std::clamp(t, m_Series.stDataStart, std::max(m_Series.stDataStart, m_Series.stDataEnd));
  if (!GoTo(t)) throw CGenException(m_Exception);
  ReadParticle(out);
  return TRUE;
}

BOOL CKRDRead::ReadParticleAt(FILETIME t, PARTICLE* out) {
  if (!m_bFlightOpen) {
    Throw("Attempted to read a particle without opening a flight.", 7, FALSE, KRD_HERE);
  }
  KRDTIME k = 0;
  FileTimeToKrdTime(&k, t);
  return ReadParticleAt(k, out);
}

// --- Clock times and time texts --------------------------------------------------------------

KRDTIME CKRDRead::DateTime2KrdTime(KRDTIME* out, WORD hour, WORD minute, WORD second, WORD ms,
                                   WORD day, WORD month, WORD year) {
  SYSTEMTIME st{};
  const bool dated = day != 0 && month != 0 && year != 0;
  if (dated) {
    st.wDay = day;
    st.wMonth = month;
    st.wYear = year;
  } else {
    if (!m_bFlightOpen) {
      Throw(
          "Date/Time Conversion error. A flight must be open because no explicit date has been "
          "provided.",
          11, FALSE, KRD_HERE);
    }
    SYSTEMTIME start;
    KrdTimeToSystemTime(m_Series.stSeriesStart, &start);
    st.wDay = start.wDay;
    st.wMonth = start.wMonth;
    st.wYear = start.wYear;
  }
  st.wHour = hour;
  st.wMinute = minute;
  st.wSecond = second;
  st.wMilliseconds = ms;
  FILETIME ft{};
  if (!SystemTimeToFileTime(&st, &ft)) {
    platform::SetLastErrorFromErrno(EINVAL);
    Throw("CKRDRead::DateTime2KrdTime - Error during intermediate conversion to a SYSTEMTIME.", 0,
          TRUE, KRD_HERE);
  }
  KRDTIME t = 0;
  FileTimeToKrdTime(&t, ft);
  // In a flight that runs past midnight UTC, a time of day earlier than the start's lies on
  // the next day: the first date on which it falls inside the flight.
  if (!dated && t < m_Series.stSeriesStart &&
      m_Series.stSeriesEnd / kTicksPerDay > m_Series.stSeriesStart / kTicksPerDay) {
    t += kTicksPerDay;
  }
  *out = t;
  return t;
}

KRDTIME CKRDRead::ParseTimeString(KRDTIME* out, const char* text, BOOL* absolute) {
  const std::string given = text ? text : "";
  const std::string T = Trim(given);
  static constexpr char kRefused[] = ";!$%^&*()-_=+'@#~,\xA3";
  for (const char c : T) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter || (c != '\0' && std::strchr(kRefused, c))) {
      Throw("Invalid time-string.", 11, FALSE, KRD_HERE);
    }
  }

  if (T.find(':') != std::string::npos) {
    const std::string part = AfterFirstBlank(T);
    const size_t colon = part.find(':');
    const int hours = Number(part.c_str(), colon);
    const std::string R = colon == std::string::npos ? std::string() : part.substr(colon + 1);
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;
    const size_t colon2 = R.find(':');
    if (colon2 == std::string::npos) {
      minutes = Number(R.c_str());
    } else {
      minutes = Number(R.c_str(), colon2);
      const std::string S = R.substr(colon2 + 1);
      const size_t mark = S.find_first_of(":.");
      if (mark != std::string::npos) {
        seconds = Number(S.c_str(), mark);
        milliseconds = Number(S.c_str() + mark + 1);
      } else {
        seconds = Number(S.c_str());
      }
    }
    if (hours > 24 || minutes > 59 || seconds > 59 || milliseconds > 999) {
      Throw("Invalid time-string.", 11, FALSE, KRD_HERE);
    }

    int day = 0;
    int month = 0;
    int year = 0;
    const size_t slash = given.find('/');
    if (slash != std::string::npos) {
      day = Number(given.c_str(), slash);
      const size_t slash2 = given.find('/', slash + 1);
      if (slash2 == std::string::npos) {
        Throw("Error: Badly formatted date in date/time string.", 11, FALSE, KRD_HERE);
      }
      month = Number(given.c_str() + slash + 1, slash2 - slash - 1);
      year = Number(given.c_str() + slash2 + 1, 4);
    }
    DateTime2KrdTime(out, Field(hours), Field(minutes), Field(seconds), Field(milliseconds),
                     Field(day), Field(month), Field(year));
    if (absolute) *absolute = TRUE;
    return *out;
  }

  const std::string part = AfterFirstBlank(T);
  const size_t point = part.find('.');
  int secs = 0;
  int milliseconds = 0;
  if (point != std::string::npos) {
    secs = Number(part.c_str(), point);
    milliseconds = Number(part.c_str() + point + 1);
  } else {
    secs = Number(part.c_str());
  }
  *out = static_cast<KRDTIME>(static_cast<double>(secs) * 20000000.0 +
                              static_cast<double>(milliseconds) * 20000.0);
  if (absolute) *absolute = FALSE;
  return *out;
}
