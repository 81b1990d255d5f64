// The flight history: the data pass that bins the particle rate and the housekeeping readings
// of a time range, and the two event passes that list every data-saving and gain change of the
// flight. Between the counting windows the data is passed over block by block on the block
// summaries, so the cost grows with the number of blocks and bins, not of particles.
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>

#include "flightdata/FlightHistory.h"
#include "flightdata/KRDRead.h"
#include "platform/Time.h"

namespace {

constexpr auto kHistoryLockTime = std::chrono::milliseconds(100);
constexpr int64_t kTicksPerMs = 20000;
constexpr int64_t kTicksPerSecond = 20000000;
constexpr double kMinimumRangeSeconds = 6.0;

// A sensor value of FLT_MAX stands for "no value"; the history's arrays say that with DBL_MAX.
double Reading(double v) { return v >= static_cast<double>(FLT_MAX) ? DBL_MAX : v; }

}  // namespace

void FLIGHTHISTORY::Clear() {
  BinTime = {};
  Rate = {};
  Laser = {};
  Mux6 = {};
  Mux9 = {};
  SavingEvents = {};
  GainEvents = {};
  Valid = 0;
  FtStart = FILETIME{0, 0};
  SysStart = SYSTEMTIME{};
  FtEnd = FILETIME{0, 0};
  SysEnd = SYSTEMTIME{};
  SameDay = 1;
  DurationMs = 0;
  BinMs = 0;
  WindowMs = 0;
  NumBins = 0;
  NumSavingEvents = 0;
  NumGainEvents = 0;
  FirstTime = 0;
  LastTime = 0;
}

BOOL CKRDRead::CreateFullFlightHistory(FLIGHTHISTORY* h, int binMs, int windowMs) {
  return CreateFlightHistory(h, m_Series.stSeriesStart, m_Series.stSeriesEnd, binMs, windowMs);
}

BOOL CKRDRead::CreateFlightHistory(FLIGHTHISTORY* h, KRDTIME start, KRDTIME end, int binMs,
                                   int windowMs) {
  // 1-2.
  if (!m_bFlightOpen) {
    Throw("Cannot create data history. A data set has not been loaded.", 7, FALSE, KRD_HERE);
  }
  if (!h) return FALSE;
  if (h->Valid) h->Clear();

  // 3-4. The minimum applies to the range asked for, before it is cut to the series.
  const auto asked = static_cast<int64_t>(end - start);
  if (asked < static_cast<int64_t>(kMinimumRangeSeconds) * kTicksPerSecond) {
    const std::string text = FormatText(
        "The flight history time-range must be %.0lf seconds or greater", kMinimumRangeSeconds);
    Throw(text.c_str(), 10, FALSE, KRD_HERE);
  }
  if (start < m_Series.stSeriesStart) start = m_Series.stSeriesStart;
  if (end > m_Series.stSeriesEnd) end = m_Series.stSeriesEnd;
  static constexpr const char* kInvalidRange =
      "The time range specified for scanning the data is invalid.";
  if (start >= end) Throw(kInvalidRange, 10, FALSE, KRD_HERE);
  const auto span = static_cast<int64_t>(end - start);

  // 5-7.
  if (binMs == 0) {
    // A 200th of a range of decades (a damaged close time) is wider than the width's int: it
    // is refused before it is narrowed, so that the bins stay about 200 or there are none.
    const int64_t automatic = span / kTicksPerMs / 200;
    if (automatic > INT32_MAX) Throw(kInvalidRange, 10, FALSE, KRD_HERE);
    binMs = automatic < 1000 ? 1000 : static_cast<int>(automatic);
  }
  // A negative width would count the bins backwards.
  if (binMs < 0 || windowMs < 0) Throw(kInvalidRange, 10, FALSE, KRD_HERE);
  h->BinMs = binMs;
  const int64_t binTicks = static_cast<int64_t>(binMs) * kTicksPerMs;
  if (windowMs == 0) windowMs = 1000;
  int64_t windowTicks = static_cast<int64_t>(windowMs) * kTicksPerMs;
  if (windowTicks > binTicks) windowTicks = binTicks;
  h->WindowMs = static_cast<int>(windowTicks / kTicksPerMs);
  const double bins = static_cast<double>(span) / static_cast<double>(binTicks);
  if (bins > static_cast<double>(INT32_MAX - 2)) {
    Throw("Error allocating memory for data-scan buffers.", 13, FALSE, KRD_HERE);
  }
  const int numBins = static_cast<int>(bins);
  h->NumBins = numBins;

  // 8.
  std::vector<KRDTIME> binStart;
  const auto entries = static_cast<size_t>(numBins) + 2;
  try {
    binStart.resize(entries);
    h->BinTime.assign(entries, 0.0);
    h->Rate.assign(entries, 0.0);
    h->Laser.assign(entries, DBL_MAX);
    h->Mux6.assign(entries, DBL_MAX);
    h->Mux9.assign(entries, DBL_MAX);
  } catch (const std::bad_alloc&) {
    h->BinTime = {};
    h->Rate = {};
    h->Laser = {};
    h->Mux6 = {};
    h->Mux9 = {};
    Throw("Error allocating memory for data-scan buffers.", 13, FALSE, KRD_HERE);
  }
  KrdTimeToFileTime(&h->FtStart, start);
  KrdTimeToFileTime(&h->FtEnd, end);
  const uint64_t ftStart = platform::FileTimeToU64(h->FtStart);
  for (size_t b = 0; b < entries; ++b) {
    binStart[b] = start + static_cast<uint64_t>(b) * static_cast<uint64_t>(binTicks);
    h->BinTime[b] = static_cast<double>((binStart[b] >> 1) - ftStart) / 10000.0;
  }
  // A range longer than the int's 24 days keeps the largest length it can hold.
  const int64_t durationMs = (span + kTicksPerMs - 1) / kTicksPerMs;
  h->DurationMs = durationMs > INT32_MAX ? INT32_MAX : static_cast<int>(durationMs);
  KrdTimeToSystemTime(start, &h->SysStart);
  KrdTimeToSystemTime(end, &h->SysEnd);
  h->SameDay = h->SysStart.wYear == h->SysEnd.wYear && h->SysStart.wMonth == h->SysEnd.wMonth &&
                       h->SysStart.wDay == h->SysEnd.wDay
                   ? 1
                   : 0;
  h->Valid = 1;

  // 9.
  const auto totalSeconds = static_cast<int>(span / kTicksPerSecond);
  const auto restartProgress = [&]() {
    {
      std::unique_lock lock(m_ProgressLock, kHistoryLockTime);
      if (lock.owns_lock()) ResetProgress();
    }
    SetProgressRange(totalSeconds);
    UpdateProgress();
  };
  const auto endProgress = [&]() {
    {
      std::unique_lock lock(m_ProgressLock, kHistoryLockTime);
      if (lock.owns_lock()) {
        m_Progress.Position = 0x7FFFFFFF;
        m_Progress.Text = "P lease wait ...";
      }
    }
    UpdateProgress();
  };
  restartProgress();

  // 10. The data pass. A summary that cannot be made passes its block over: one damaged block
  // must not cost the history of the whole range.
  const auto plainSummary = [&](DATABLOCKINFO* info) -> bool {
    try {
      return GetDataBlockInfo(info) != FALSE;
    } catch (const CGenException&) {
      return false;
    }
  };
  const auto extendedSummary = [&](DATABLOCKINFOEX* info) -> bool {
    try {
      return GetDataBlockInfoEx(info) != FALSE;
    } catch (const CGenException&) {
      return false;
    }
  };
  const auto nextBlock = [&]() -> bool { return FindEntry(1, FLAG_DATABLOCK) != 0; };
  // The next block whose plain summary can be made; false when none is left.
  const auto nextReadableBlock = [&](DATABLOCKINFO* info) -> bool {
    for (;;) {
      if (!nextBlock()) return false;
      if (plainSummary(info)) return true;
    }
  };
  const auto scanProgress = [&](KRDTIME binTime) {
    const KRDFILE* f = m_pCurrentFile;
    const std::string text = FormatText("Building Flight History. Scanning data (file %d of %d)",
                                        f ? static_cast<int>(f->FileNumber) : 0, m_Series.NumFiles);
    SetProgress(static_cast<int>(static_cast<int64_t>(binTime - start) / kTicksPerSecond),
                text.c_str());
    UpdateProgress();
  };

  GoTo(GOTO_FIRST);
  bool passOn = nextBlock();
  bool firstFound = false;
  const auto tmConvert = static_cast<uint64_t>(m_Series.TmConvert);
  const double windowSeconds = static_cast<double>(windowTicks) / kTicksPerSecond;
  DATABLOCKINFOEX ex{};
  for (int b = 0; passOn && b < numBins; ++b) {
    const auto bi = static_cast<size_t>(b);
    const KRDTIME winStart = binStart[bi] - static_cast<uint64_t>(windowTicks / 2);
    const KRDTIME winEnd = binStart[bi] + static_cast<uint64_t>(windowTicks / 2);
    // 1.
    DATABLOCKINFOEX current{};
    if (!extendedSummary(&current) || !current.Valid) {
      DATABLOCKINFO skipped{};
      passOn = nextReadableBlock(&skipped);
      scanProgress(binStart[bi]);
      continue;
    }
    ex = current;
    // 2. On to the first block that reaches into the window.
    bool reached = true;
    while (ex.LastTime <= winStart) {
      DATABLOCKINFO info{};
      bool found = false;
      while (nextReadableBlock(&info)) {
        if (info.Valid && info.LastTime > winStart) {
          found = true;
          break;
        }
      }
      if (!found) {
        reached = false;
        break;
      }
      DATABLOCKINFOEX next{};
      if (!extendedSummary(&next)) {
        // Neither summary of this block can be trusted: pass over it as well.
        m_Block.Invalidate();
        continue;
      }
      if (next.Valid) {
        ex = next;
      } else {
        // Too few housekeeping values: the times are this block's, the readings stay those of
        // the last full summary. The summary may have left the word cursor anywhere in it.
        static_cast<DATABLOCKINFO&>(ex) = info;
        m_Block.Invalidate();
      }
    }
    if (!reached) {
      passOn = false;
      break;
    }
    // 3.
    if (ex.FirstTime > winEnd) {
      h->Rate[bi] = 0.0;
      h->Laser[bi] = DBL_MAX;
      h->Mux6[bi] = DBL_MAX;
      scanProgress(binStart[bi]);
      continue;
    }
    // 4.
    h->Mux6[bi] = Reading(ex.Mux6);
    h->Laser[bi] = Reading(ex.Laser);
    h->Mux9[bi] = Reading(ex.Mux9);
    // 5.
    if (!m_Block.IsValid() && !ReadDataBlock(nullptr)) throw CGenException(m_Exception);
    int count = 0;
    bool pastWindow = false;
    const PARTICLE& p = m_Particle;
    for (;;) {
      if (!ReadParticle(nullptr)) {
        passOn = false;
        break;
      }
      // A particle without its clock carries no time of its own: it belongs to no window.
      if (!p.Valid) continue;
      const KRDTIME t = p.RawClock + tmConvert;
      if (t < winStart) continue;
      if (t > winEnd) {
        pastWindow = true;
        break;
      }
      if (!firstFound) {
        h->FirstTime = t;
        firstFound = true;
      }
      if (p.Forced == 0) ++count;
      if (p.Mux == 8) {
        h->Laser[bi] = m_LaserCal.Valid ? Reading(p.Sensor) : static_cast<double>(p.SensorRaw);
      } else if (p.Mux == 6) {
        h->Mux6[bi] = Reading(p.Sensor);
      } else if (p.Mux == 9) {
        h->Mux9[bi] = Reading(p.Sensor);
      }
    }
    // 6.
    h->Rate[bi] = count / windowSeconds;
    if (pastWindow && ReadPreviousParticle(nullptr)) h->LastTime = p.RawClock + tmConvert;
    // 7.
    scanProgress(binStart[bi]);
  }

  // 11.
  endProgress();
  restartProgress();

  // 12-13. The event passes walk the records of the whole flight, whatever the range.
  const auto walkRecords = [&](const char* progressFormat, auto&& onRecord) {
    GoTo(GOTO_FIRST);
    const KRDFILE* lastFile = nullptr;
    for (;;) {
      const DWORD code = FindEntry(1, 0);
      if (code == 0) break;
      KRDFILE* f = m_pCurrentFile;
      if (f != lastFile) {
        lastFile = f;
        const int number = static_cast<int>(f->FileNumber);
        const int files = m_Series.NumFiles > 0 ? m_Series.NumFiles : 1;
        const std::string text = FormatText(progressFormat, number, m_Series.NumFiles);
        SetProgress(static_cast<int>(static_cast<int64_t>(totalSeconds) * number / files),
                    text.c_str());
        UpdateProgress();
      }
      onRecord(code);
      if (code == FLAG_FOOTER && f->LastFile) break;
    }
  };
  int savingCount = 0;
  int gainCount = 0;
  walkRecords("Building Flight History. Scanning events - first pass (file %d of %d)",
              [&](DWORD code) {
                if (code == EVENT_SAVING_ON || code == EVENT_SAVING_OFF) ++savingCount;
                if (code == EVENT_GAIN) ++gainCount;
              });
  endProgress();
  restartProgress();

  try {
    h->SavingEvents.assign(static_cast<size_t>(savingCount) + 1, HISTORYEVENT{});
    h->GainEvents.assign(static_cast<size_t>(gainCount) + 1, HISTORYEVENT{});
  } catch (const std::bad_alloc&) {
    Throw("Error allocating memory for data-scan buffers.", 13, FALSE, KRD_HERE);
  }
  const KRDFILE* first = FileAt(1);
  FILETIME seriesStart;
  KrdTimeToFileTime(&seriesStart, m_Series.stSeriesStart);
  h->SavingEvents[0] = {seriesStart, first ? static_cast<double>(first->DataSavingState) : 0.0};
  h->GainEvents[0] = {seriesStart, first ? static_cast<double>(first->PMTGain) : 0.0};
  // The files may have grown since the count: the lists take what they have room for.
  size_t savingFill = 1;
  size_t gainFill = 1;
  EVENTINFO ev;
  walkRecords("Building Flight History. Scanning events - second pass (file %d of %d)",
              [&](DWORD code) {
                if (code != EVENT_SAVING_ON && code != EVENT_SAVING_OFF && code != EVENT_GAIN) {
                  return;
                }
                ReadEvent(&ev);
                HISTORYEVENT entry;
                KrdTimeToFileTime(&entry.Time, ev.Time);
                if (code == EVENT_GAIN) {
                  entry.Value = static_cast<double>(ev.Value);
                  if (gainFill < h->GainEvents.size()) h->GainEvents[gainFill++] = entry;
                } else {
                  entry.Value = code == EVENT_SAVING_ON ? 1.0 : 0.0;
                  if (savingFill < h->SavingEvents.size()) h->SavingEvents[savingFill++] = entry;
                }
              });
  // Files that shrank since the count leave no empty entries behind.
  h->SavingEvents.resize(savingFill);
  h->GainEvents.resize(gainFill);
  h->NumSavingEvents = static_cast<int>(savingFill);
  h->NumGainEvents = static_cast<int>(gainFill);

  // 14-15.
  endProgress();
  // Positioning takes no time before the acquisition start, which may follow the opening of
  // the first file: the history of the whole series stands at its first particle.
  const KRDTIME position = start < m_Series.stAcqStart ? m_Series.stAcqStart : start;
  if (!GoTo(position)) throw CGenException(m_Exception);
  return TRUE;
}
