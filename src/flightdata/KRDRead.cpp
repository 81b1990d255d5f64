/*
 * Sets the flight reader to its empty state, takes a flight down again, converts between the time
 * bases and guards the progress record. The constructor and CloseFlight both end in the same
 * cleared state through Reset, which handles plain members, while CloseFlight first releases the
 * file records. Instrument clock values become KRDTIME by adding the series offset TmConvert;
 * KRDTIME counts 50 ns steps, so halving it gives a FILETIME. Errors are kept in m_Exception
 * before a copy is thrown, so the caller can still ask for them after the catch.
 */
#include "flightdata/KRDRead.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/Time.h"

namespace {

constexpr auto kProgressLockTime = std::chrono::milliseconds(100);

// The date takes no part: 01:02:03.004 gives (62 * 60 + 3) * 1000 + 4 = 3723004.
int TimeOfDayMs(const SYSTEMTIME& st) {
  return ((st.wHour * 60 + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
}

}  // namespace

CKRDRead::CKRDRead() {
  const std::string stamp = std::string(__TIMESTAMP__) + " (V3.6.0.0)";
  SetBuildInfo(stamp.c_str(), "..\\..\\src\\CKRDRead", BuildConfiguration());
  Reset();
  // Set here because Reset leaves it alone: the caller's choice outlives CloseFlight.
  m_bIgnoreErrors = 0;
  m_Particle.Valid = 0;
  m_GainTimes.clear();
  m_GainValues.clear();
  m_bGainArrays = false;
}

CKRDRead::~CKRDRead() {
  // A destructor is noexcept by default, so an exception leaving it would end the program.
  try {
    CloseFlight();
  } catch (const CGenException&) {
    // A handle that fails to close at the end changes nothing for anyone.
  }
}

void CKRDRead::UpdateProgress() {}

void CKRDRead::Reset() {
  m_Particle = PARTICLE{};
  m_Particle.Sensor = FLT_MAX;
  m_Particle.DepTemp = FLT_MAX;
  m_Particle.LastIndex = 0x7FFFFFFF;

  m_szDirectory.clear();
  // With the count at 0, GetFile and FileAt find nothing, even while m_Files still holds records.
  m_Series.NumFiles = 0;
  m_LaserCal = LASERCAL{};

  m_Series.SeriesId = 0;
  m_Series.FirmwareFlag = 0;
  m_Series.stSeriesStart = 0;
  m_Series.stSeriesEnd = 0;
  m_Series.stAcqStart = 0;
  m_Series.stDataStart = 0;
  m_Series.stDataEnd = 0;
  m_Series.kav2Start = 0;
  m_Series.TmConvert = 0;
  m_Series.LastWordIndex = 0;
  m_Series.WordsPerParticle = 0;
  m_Series.AllWordsMask = 0;
  m_Series.NumDetectors = 0;
  m_Series.FullScale = 0;
  m_Series.FilesMissing = 0;
  m_Series.SysAcqStart = SYSTEMTIME{};
  for (DWORD i = 0; i < KRD_NUM_CHANNELS; ++i) {
    m_Series.ChGain[i] = 0.0f;
    m_Series.ChOffset[i] = 0.0f;
  }
  m_bFlightOpen = 0;
  m_pCurrentFile = nullptr;

  m_fLastTemp = 0.0f;
  m_LastTempClock = 0;
  m_bHaveTemp = false;

  m_nGainCapacity = 10;
  m_nGainFill = 0;
  m_nGainCount = 0;
  m_GainTimes.clear();
  m_GainTimes.shrink_to_fit();
  m_GainValues.clear();
  m_GainValues.shrink_to_fit();
  m_bGainArrays = false;

  m_Progress.Position = 0;
  m_Progress.Range = 0;
  m_Progress.Text = "Please wait ...";
}

BOOL CKRDRead::CloseFlight() {
  for (int i = 0; i < m_Series.NumFiles && i < KRD_MAX_FILES; ++i) {
    if (m_Files[static_cast<size_t>(i)]) {
      m_Files[static_cast<size_t>(i)]->Handle.Close();
      m_Files[static_cast<size_t>(i)].reset();
    }
  }
  // Records beyond the count (a failed opening) go too.
  for (auto& f : m_Files) f.reset();
  m_Block.Invalidate();
  m_BlockList.clear();
  // The list is tied to its file record by address, and a record of the next flight may be
  // allocated at the same address; a list kept here could then pass for that file's.
  m_bBlockListBuilt = false;
  m_pBlockListFile = nullptr;
  // Must come last: it zeroes the NumFiles that the closing loop above runs on.
  Reset();
  return TRUE;
}

std::string CKRDRead::FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    // One byte more for the terminating zero, which vsnprintf writes and the last resize cuts off.
    // An empty result or a format error leaves the text empty.
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return text;
}

void CKRDRead::SetError(const char* message, int number, BOOL win32, const char* file, int line) {
  m_Exception.Set(message, number, win32, file, line, nullptr);
}

void CKRDRead::Throw(const char* message, int number, BOOL win32, const char* file, int line) {
  SetError(message, number, win32, file, line);
  throw CGenException(m_Exception);
}

// --- Time base ---------------------------------------------------------------------------

void CKRDRead::FileTimeToKrdTime(KRDTIME* out, FILETIME ft) {
  *out = platform::FileTimeToU64(ft) * 2;
}

// The shift drops an odd 50 ns step: 7 becomes 3, which converts back to 6.
void CKRDRead::KrdTimeToFileTime(FILETIME* out, KRDTIME t) {
  *out = platform::U64ToFileTime(t >> 1);
}

// Meant for spans: 30,000,000 steps give 1500 ms, fractions are cut off. Only the low 32 bits are
// kept, so from 2^31 ms (about 24.8 days) the result no longer equals the span.
int CKRDRead::KrdTimeToMs(KRDTIME t) {
  const double ms = static_cast<double>(t) * 1000.0 / 2e7;
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

void CKRDRead::KrdTimeToSystemTime(KRDTIME t, SYSTEMTIME* out) {
  *out = SYSTEMTIME{};
  const FILETIME ft = platform::U64ToFileTime(t >> 1);
  // Converted into a local first, so a time the system cannot convert leaves the output all zero.
  SYSTEMTIME st{};
  if (FileTimeToSystemTime(&ft, &st)) *out = st;
}

void CKRDRead::KrdTimeToString(KRDTIME t, std::string* out) {
  SYSTEMTIME st;
  KrdTimeToSystemTime(t, &st);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", st.wHour, st.wMinute, st.wSecond,
                st.wMilliseconds);
  *out = text;
}

void CKRDRead::MakeClockValue(uint64_t* out, DWORD low, DWORD high) {
  *out = KrdClockValue(low, high);
}

// Both sides count 50 ns ticks, so an offset is enough. There is no check for an open flight:
// after Reset the offset is 0 and the clock comes back unchanged.
void CKRDRead::ClockToKrdTime(uint64_t* out, uint64_t clock) const {
  *out = clock + static_cast<uint64_t>(m_Series.TmConvert);
}

BOOL CKRDRead::ClockToFileTime(const uint64_t* clock, FILETIME* out) const {
  // Without a flight there is no offset to apply; the output is left untouched.
  if (!m_bFlightOpen) return FALSE;
  *out = platform::U64ToFileTime((*clock + static_cast<uint64_t>(m_Series.TmConvert)) >> 1);
  return TRUE;
}

// RoundUp(1001, 200) is ceil(5.005) * 200 = 1200; a multiple of n stays as it is. n must not be 0.
double CKRDRead::RoundUp(double x, int n) { return std::ceil(x / n) * n; }

// --- Frame ---------------------------------------------------------------------------------

KRDFILE* CKRDRead::GetFile(int fileNumber) {
  // Looks for the number stored in the record, not the opening position that FileAt takes: with
  // files 1, 2 and 4 loaded, number 4 is found at position 3. The first match wins.
  for (int i = 0; i < m_Series.NumFiles && i < KRD_MAX_FILES; ++i) {
    KRDFILE* f = m_Files[static_cast<size_t>(i)].get();
    if (f && f->FileNumber == static_cast<DWORD>(fileNumber)) return f;
  }
  return nullptr;
}

void CKRDRead::SetProgress(int pos, const char* text) {
  std::unique_lock lock(m_ProgressLock, kProgressLockTime);
  // An update that cannot get the lock in time is dropped, so a slow display thread delays the
  // reader by little more than 100 ms.
  if (!lock.owns_lock()) return;
  m_Progress.Position = pos;
  if (text) {
    m_Progress.Text = " ";
    m_Progress.Text += text;
  } else {
    m_Progress.Text = "P lease wait ...";
  }
}

void CKRDRead::SetProgressRange(int range) {
  std::unique_lock lock(m_ProgressLock, kProgressLockTime);
  if (!lock.owns_lock()) return;
  m_Progress.Range = range;
}

// Without the lock within 100 ms the bar is drawn empty: 0.
int CKRDRead::GetProgressPos() {
  std::unique_lock lock(m_ProgressLock, kProgressLockTime);
  return lock.owns_lock() ? m_Progress.Position : 0;
}

int CKRDRead::GetProgressRange() {
  std::unique_lock lock(m_ProgressLock, kProgressLockTime);
  return lock.owns_lock() ? m_Progress.Range : 0;
}

void CKRDRead::ResetProgress() {
  m_Progress.Range = 0;
  m_Progress.Position = 0;
  m_Progress.Text = "Please wait ...";
}

// Stopping does not clear the start, so repeated calls with false each give the time since the
// same start. Both readings must fall on the same UTC day.
int CKRDRead::Stopwatch(bool start) {
  if (start) {
    GetSystemTime(&m_StopwatchStart);
    return 0;
  }
  GetSystemTime(&m_StopwatchStop);
  return TimeOfDayMs(m_StopwatchStop) - TimeOfDayMs(m_StopwatchStart);
}
