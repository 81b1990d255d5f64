// Particle decoding: the word format of the flight, the particle word stream assembled across
// data blocks, the CRC, the detector corrections, the gain in force, the housekeeping sensor
// and the particle's time.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "flightdata/KRDCrc.h"
#include "flightdata/KRDRead.h"
#include "platform/Time.h"

namespace {

// The divisors of the temperature channels, as single-precision values.
constexpr double kDivisorType0 = static_cast<double>(40.74f);
constexpr double kDivisorOther = static_cast<double>(-34.34f);
constexpr double kMux9Factor = 0.005382131319493055;
constexpr int kNoReading = 0x7FFFFFFF;
// A temperature reading calibrates the laser power for less than 10 s.
constexpr uint64_t kTemperatureAgeMs = 10000;

// First detector of the two that a word of this index carries (high, low); -1 for none.
constexpr int kPairDetector[21] = {0,  2,  4,  6,  -1, 8,  10, 12, 14, -1, 16,
                                   18, 20, 22, -1, -1, -1, -1, -1, -1, -1};

// The particle record up to and including the time text's "hh:mm:ss.mmm" and its end. The
// time text is only ever written that long, so the rest of its 260 characters stays zero from
// the record's first clearing on, and clearing or copying a particle need not touch it.
static_assert(std::is_trivially_copyable_v<PARTICLE> && std::is_standard_layout_v<PARTICLE>);
constexpr size_t kParticleBytesUsed = offsetof(PARTICLE, TimeText) + 16;

void ClearParticle(PARTICLE& p) { std::memset(&p, 0, kParticleBytesUsed); }

float Single(double x) { return static_cast<float>(x); }

// A single-precision value truncated toward zero; a value no 32-bit integer holds (a damaged
// gain or offset) gives 0x80000000, as the processor's conversion does.
int TruncateToInt(float x) {
  if (!(x > -2147483904.0f && x < 2147483648.0f)) return static_cast<int>(0x80000000u);
  return static_cast<int>(x);
}

inline void TwoDigits(char* out, unsigned v) {
  out[0] = static_cast<char>('0' + v / 10);
  out[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

bool CKRDRead::CheckInstrument() {
  const KRDWORDFORMAT* format = FindKrdWordFormat(m_Series.InstrumentType, m_Series.Firmware);
  if (!format) {
    char text[128];
    if (m_Series.InstrumentType == 0 || m_Series.InstrumentType == 1) {
      std::snprintf(text, sizeof text,
                    "The instrument firmware number (%d) has not been recognised",
                    static_cast<int>(m_Series.Firmware));
    } else {
      std::snprintf(text, sizeof text, "The instrument type ID number (%d) has not been recognised",
                    static_cast<int>(m_Series.InstrumentType));
    }
    SetError(text, 0, FALSE, KRD_HERE);
    return false;
  }
  m_Series.LastWordIndex = format->LastWordIndex;
  m_Series.WordsPerParticle = format->WordsPerParticle;
  m_Series.AllWordsMask = format->AllWordsMask;
  m_Series.NumDetectors = format->NumDetectors;
  m_Series.FullScale = format->FullScale;
  return true;
}

float CKRDRead::DepTemperature(int raw) const {
  return Single(raw / (m_Series.InstrumentType == 0 ? kDivisorType0 : kDivisorOther));
}

float CKRDRead::CalibratedSensor(int raw, float T, const LASERCAL* cal) const {
  if (!cal) cal = &m_LaserCal;
  if (!cal->Valid) return FLT_MAX;
  const double t = T;
  const double t2 = Single(t * t);
  // Both C3 and C2 multiply T squared.
  const double d = Single(static_cast<double>(cal->C2) * t2 + t2 * static_cast<double>(cal->C3) +
                          static_cast<double>(cal->C1) * t + static_cast<double>(cal->C0));
  const double q = Single(raw / d);
  return Single(q * static_cast<double>(cal->Pm) / static_cast<double>(cal->Dm));
}

BOOL CKRDRead::GetParticleSystemTime(SYSTEMTIME* out, const PARTICLE* p) const {
  if (!p) p = &m_Particle;
  if (p->RawClock == 0) return FALSE;
  *out = SYSTEMTIME{};
  const FILETIME ft =
      platform::U64ToFileTime((p->RawClock + static_cast<uint64_t>(m_Series.TmConvert)) >> 1);
  SYSTEMTIME st{};
  if (FileTimeToSystemTime(&ft, &st)) *out = st;
  return TRUE;
}

float CKRDRead::GainAt(KRDTIME t) const {
  const int n = m_nGainCount;
  if (n == 1 || m_GainTimes[0] >= t) return m_GainValues[0];
  for (int i = 1; i < n; ++i) {
    if (m_GainTimes[static_cast<size_t>(i)] >= t) return m_GainValues[static_cast<size_t>(i - 1)];
  }
  return m_GainValues[static_cast<size_t>(n - 1)];
}

void CKRDRead::FormatParticleTime() {
  // "%02hu:%02hu:%02hu.%03hu" of the UTC time of day, written digit by digit: this runs once
  // per particle.
  constexpr uint64_t kTicksPerDay = 864000000000ULL;
  const uint64_t ticks = m_Particle.Time >> 1;
  const auto msOfDay = static_cast<unsigned>((ticks % kTicksPerDay) / 10000);
  char* out = m_Particle.TimeText;
  TwoDigits(out, msOfDay / 3600000);
  out[2] = ':';
  TwoDigits(out + 3, msOfDay / 60000 % 60);
  out[5] = ':';
  TwoDigits(out + 6, msOfDay / 1000 % 60);
  out[8] = '.';
  const unsigned ms = msOfDay % 1000;
  out[9] = static_cast<char>('0' + ms / 100);
  TwoDigits(out + 10, ms % 100);
  out[12] = '\0';
}

void CKRDRead::FinishParticle(DWORD low4, DWORD high9) {
  PARTICLE& p = m_Particle;
  const DWORD type = m_Series.InstrumentType;
  const DWORD detectors =
      m_Series.NumDetectors < KRD_NUM_CHANNELS ? m_Series.NumDetectors : KRD_NUM_CHANNELS;
  if (!m_bNoCorrection) {
    if (type == 0) {
      for (DWORD i = 0; i < detectors; ++i) p.Det[i] += 2048;
    } else {
      for (DWORD i = 0; i < detectors; ++i) {
        p.Det[i] = TruncateToInt(
            Single((static_cast<double>(p.Det[i]) - static_cast<double>(m_Series.ChOffset[i])) *
                   static_cast<double>(m_Series.ChGain[i])));
      }
    }
  }

  p.RawClock = KrdClockValue(low4, high9);
  p.Time = p.RawClock + static_cast<uint64_t>(m_Series.TmConvert);

  if (m_nGainCount > 0) p.Gain = GainAt(p.Time);

  const int raw = p.SensorRaw;
  const double divisor = type == 0 ? kDivisorType0 : kDivisorOther;
  const auto none = [&p]() {
    p.SensorRaw = kNoReading;
    p.Sensor = FLT_MAX;
  };
  switch (p.Mux) {
    case 8: {
      // Laser power, calibrated with a temperature reading of less than 10 s either side.
      p.Sensor = FLT_MAX;
      if (m_bHaveTemp) {
        const uint64_t now = p.RawClock / 20000;
        const uint64_t then = m_LastTempClock / 20000;
        const uint64_t age = now >= then ? now - then : then - now;
        if (age < kTemperatureAgeMs && m_LaserCal.Valid) {
          p.Sensor = CalibratedSensor(raw, m_fLastTemp);
        }
      }
      break;
    }
    case 10:
      p.Sensor = Single(raw / divisor);
      m_fLastTemp = p.Sensor;
      m_LastTempClock = p.RawClock;
      m_bHaveTemp = true;
      break;
    case 9:
      if (type == 0) {
        p.Sensor = Single(raw * kMux9Factor);
      } else {
        none();
      }
      break;
    case 7:
      if (type == 0) {
        p.Sensor = Single(raw / kDivisorType0);
      } else {
        none();
      }
      break;
    case 5:
      none();
      break;
    default:
      p.Sensor = Single(raw / divisor);
      break;
  }

  FormatParticleTime();
  p.Valid = 1;
}

bool CKRDRead::LoadNextBlock() {
  if (!FindEntry(1, FLAG_DATABLOCK)) return false;
  if (!ReadDataBlock(nullptr)) throw CGenException(m_Exception);
  return true;
}

bool CKRDRead::LoadPreviousBlockAtEnd() {
  for (;;) {
    if (!FindEntry(-1, FLAG_DATABLOCK)) return false;
    if (!ReadDataBlock(nullptr)) throw CGenException(m_Exception);
    // A block of 0 words holds nothing to step back into: on to the one before it.
    if (m_Block.m_nCount > 0) {
      m_Block.ToEnd();
      return true;
    }
  }
}

BOOL CKRDRead::ReadParticle(PARTICLE* out) {
  ClearParticle(m_Particle);
  PARTICLE& p = m_Particle;
  m_dwIndexMask = 0;
  DWORD mask = 0;
  DWORD highest = 0;
  DWORD low4 = 0;
  DWORD high9 = 0;
  DWORD crc = 0;
  bool crcRunning = false;
  bool finished = false;
  const DWORD lastIndex = m_Series.LastWordIndex;
  const DWORD allWords = m_Series.AllWordsMask;

  while (!finished) {
    if (!m_Block.m_bValid || m_Block.m_bAtEnd) {
      // An empty block is exhausted as soon as it is loaded; reading goes on with the next.
      if (!LoadNextBlock()) {
        m_dwIndexMask = 0;
        ClearParticle(m_Particle);
        return FALSE;
      }
      continue;
    }
    DWORD* cur = m_Block.m_pCur;
    DWORD* const start = m_Block.m_pStart;
    DWORD* const last = m_Block.m_pLast;

    if (mask == 0) {
      // Words before a particle's first word belong to no particle.
      while (KrdWordIndex(*cur) != 0 && cur < last) ++cur;
      if (KrdWordIndex(*cur) != 0) {
        m_Block.m_pCur = last;
        m_Block.m_bAtEnd = 1;
        m_Block.m_bAtStart = 0;
        continue;
      }
    }

    for (;;) {
      const DWORD w = *cur;
      const DWORD i = KrdWordIndex(w);
      if (i == 0) {
        if (mask != 0) {
          // The start of the next particle cuts this one short. The cursor stays on it, so
          // that the next read starts the new particle there.
          p.LastIndex = highest;
          p.IndexMask = mask;
          p.Complete = 0;
          p.Truncated = 1;
          m_Block.m_pCur = cur;
          m_Block.m_bAtEnd = 0;
          if (cur > start) m_Block.m_bAtStart = 0;
          finished = true;
          break;
        }
        p.Truncated = 0;
        p.Complete = 0;
        p.IndexMask = 0;
        p.FileNumber = m_Block.m_nFileNumber;
        p.Position = m_Block.m_nFilePos + 4u * static_cast<DWORD>(cur - start);
        crc = KRD_CRC24_INIT;
        crcRunning = true;
        p.Det[0] = High12(w);
        p.Det[1] = Low12(w);
      } else if (i <= KRD_CRC_WORD_INDEX) {
        const int pair = kPairDetector[i];
        if (pair >= 0) {
          p.Det[pair] = High12(w);
          p.Det[pair + 1] = Low12(w);
        } else {
          switch (i) {
            case 4:
              low4 = w & KRD_CLOCK_HALF_MASK;
              break;
            case 9:
              high9 = w & KRD_CLOCK_HALF_MASK;
              break;
            case 14:
              p.Tof = ((w >> 10) & 0x1FF) * 50;
              p.Missing = w & 0x3FF;
              break;
            case 15:
              p.Det[24] = High12(w);
              break;
            case 16:
              p.Det[25] = High12(w);
              break;
            case 17:
              p.Det[26] = High12(w);
              p.SensorRaw = Low12(w);
              break;
            case 18:
              p.Det[27] = High12(w);
              p.DepRaw = Low12(w);
              p.DepTemp = DepTemperature(p.DepRaw);
              break;
            case 19:
              p.Mux = w & 0xF;
              p.Forced = (w >> 4) & 1;
              p.FirmwareByte = (w >> 12) & 0xFF;
              p.CrcFlags = (w >> 16) & 0xF0;
              break;
            default:
              break;  // 20: the CRC word, which only the CRC uses
          }
        }
      }
      mask |= 1u << (i & 31);
      if (i > highest) highest = i;
      if (crcRunning) crc = KrdCrc24Word(crc, w);

      if (i == lastIndex) {
        if (mask == allWords) {
          p.Complete = 1;
          crcRunning = false;
          p.Crc = (p.CrcFlags == 0 && p.FirmwareByte == 0) ? 0xFFFFFFFF : crc;
        } else {
          p.Complete = 0;
          p.Truncated = 0;
        }
        finished = true;
      }

      // One word forward; past the last word the cursor stays there with AtEnd set.
      if (cur >= last) {
        m_Block.m_pCur = last;
        m_Block.m_bAtEnd = 1;
        if (last > start) m_Block.m_bAtStart = 0;
        break;  // a particle not finished continues in the next block
      }
      ++cur;
      if (finished) {
        m_Block.m_pCur = cur;
        m_Block.m_bAtEnd = 0;
        m_Block.m_bAtStart = 0;
        break;
      }
    }
  }

  if (!p.Truncated) p.IndexMask = mask;
  m_dwIndexMask = 0;
  m_dwCrc = crc;
  if (p.Complete) {
    FinishParticle(low4, high9);
  } else {
    p.Valid = 0;
  }
  if (out) std::memcpy(out, &p, kParticleBytesUsed);
  return TRUE;
}

BOOL CKRDRead::ReadPreviousParticle(PARTICLE* out) {
  // 1. Leave the particle under the cursor.
  if (!m_Block.m_bValid || m_Block.m_nCount == 0) {
    if (!LoadPreviousBlockAtEnd()) return FALSE;
  } else if (m_Block.m_bAtEnd) {
    // The cursor has passed the last word: the particle that ended the block lies just before
    // it, and is the one to find.
    m_Block.m_bAtEnd = 0;
  } else {
    for (;;) {
      if (m_Block.m_bAtStart) {
        if (!LoadPreviousBlockAtEnd()) return FALSE;
        break;
      }
      const DWORD w = *m_Block.m_pCur;
      m_Block.Previous();
      if (KrdWordIndex(w) == 0) break;
    }
  }

  for (;;) {
    // 2. Back to the first word of the previous particle.
    for (;;) {
      if (!m_Block.m_bValid || m_Block.m_bAtStart || m_Block.m_nCount == 0) {
        if (!LoadPreviousBlockAtEnd()) return FALSE;
      }
      if (KrdWordIndex(*m_Block.m_pCur) == 0) break;
      m_Block.Previous();
    }

    // 3. Read it, then stand on its first word again. When reading it loaded a later block,
    // the block it starts in is loaded again.
    // The block's own file record: files of a damaged flight may share a number.
    KRDFILE* const file = m_Block.m_pFile;
    if (!file) return FALSE;
    const int64_t flagPos = static_cast<int64_t>(m_Block.m_nFilePos) - 16;
    const DWORD filePos = m_Block.m_nFilePos;
    const auto index = static_cast<DWORD>(m_Block.m_pCur - m_Block.m_pStart);
    const auto standOnFirstWord = [&]() -> bool {
      if (!m_Block.m_bValid || m_Block.m_nFilePos != filePos || m_Block.m_pFile != file) {
        m_pCurrentFile = file;
        file->Handle.Seek(flagPos, SEEK_SET);
        m_Block.Invalidate();
        if (!ReadDataBlock(nullptr)) throw CGenException(m_Exception);
        file->Position = flagPos;
        if (m_Block.m_nCount == 0) return false;  // the file changed under the reader
      }
      m_Block.PlaceOn(index);
      return true;
    };
    BOOL read = FALSE;
    try {
      read = ReadParticle(out);
    } catch (const CGenException&) {
      // The particle runs into a block that cannot be loaded. The error is raised once, with
      // the cursor on the particle's first word, so that the next call goes on with the
      // particle before it instead of meeting the same block again.
      const CGenException error(m_Exception);
      standOnFirstWord();
      m_Exception = error;
      throw;
    }
    if (!standOnFirstWord()) return FALSE;
    if (read) return TRUE;
    // The flight's last particle never ended: forward reading drops it, and so does this.
    // Step back from its first word to the particle before it.
    if (m_Block.m_bAtStart) {
      if (!LoadPreviousBlockAtEnd()) return FALSE;
    } else {
      m_Block.Previous();
    }
  }
}

bool CKRDRead::CreateGainList() {
  if (!m_bFlightOpen) {
    Throw("Error in CKRDRead::CreateGainList\nA flight has not been opened. ", 7, FALSE, KRD_HERE);
  }
  if (m_Series.InstrumentType == 0) return true;
  const auto grow = [this](int capacity) -> bool {
    try {
      m_GainTimes.resize(static_cast<size_t>(capacity));
      m_GainValues.resize(static_cast<size_t>(capacity));
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  if (!m_bGainArrays) {
    m_nGainCapacity = 10;
    if (!grow(m_nGainCapacity)) {
      Throw("Memory allocation for gain-settings list failed. ", 0, FALSE, KRD_HERE);
    }
    m_bGainArrays = true;
  }
  // The list is built afresh from the flight's first gain on.
  m_nGainFill = 0;
  m_nGainCount = 0;
  m_GainTimes[0] = m_Series.stSeriesStart;
  m_GainValues[0] = m_pCurrentFile ? static_cast<float>(m_pCurrentFile->PMTGain) : 0.0f;
  m_nGainFill = 1;

  KRDFILE* const file = m_pCurrentFile;
  const int64_t pos = file ? file->Handle.Tell() : 0;
  const auto restore = [&]() {
    if (!file) return;
    m_pCurrentFile = file;
    file->Handle.Seek(pos, SEEK_SET);
  };
  GoTo(GOTO_FIRST);
  EVENTINFO ev;
  for (;;) {
    if (m_nGainFill >= m_nGainCapacity - 2) {
      if (!grow(m_nGainCapacity + 10)) {
        restore();
        Throw("Could not increase memory allocation for gain-settings.", 0, FALSE, KRD_HERE);
      }
      m_nGainCapacity += 10;
    }
    const DWORD flag = FindEntry(1, 0);
    if (flag == 0) break;
    if (flag == FLAG_FOOTER) {
      if (m_pCurrentFile->LastFile) break;
      continue;
    }
    if (flag == EVENT_GAIN) {
      ReadEvent(&ev);
      m_GainTimes[static_cast<size_t>(m_nGainFill)] = ev.Time;
      m_GainValues[static_cast<size_t>(m_nGainFill)] = static_cast<float>(ev.Value);
      ++m_nGainFill;
    }
  }
  m_GainTimes[static_cast<size_t>(m_nGainFill)] = m_Series.stDataEnd;
  m_GainValues[static_cast<size_t>(m_nGainFill)] =
      m_GainValues[static_cast<size_t>(m_nGainFill - 1)];
  m_nGainCount = m_nGainFill + 1;
  restore();
  return true;
}
