// The recorder's records: header, laser calibration, raw block, events and footer, each built
// whole in memory and appended in one write under the file lock.
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "acquisition/RawData.h"
#include "flightdata/KRDFormat.h"
#include "platform/Error.h"
#include "platform/Time.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kBlockLockWait = 1000ms;
constexpr auto kEventLockWait = 5000ms;

// A word that readers would take for the start of a record.
bool ReadsAsFlag(int64_t value) {
  const DWORD word = static_cast<DWORD>(static_cast<int32_t>(value));
  return word == FLAG_FOOTER || (word >= FLAG_HEADER && word <= EVENT_ALTITUDE);
}

}  // namespace

void CRawData::WriteHeader() {
  std::lock_guard lock(m_FileLock);
  WriteHeaderRecord(m_bDataSaving ? 1 : 0);
}

void CRawData::WriteHeaderRecord(DWORD dataSavingState) {
  std::lock_guard lock(m_FileLock);
  if (!m_bFileOpen) return;
  HEADERREC h{};
  h.Flag = FLAG_HEADER;
  h.SeriesId = m_dwSeriesId;
  h.FileNumber = static_cast<DWORD>(m_nFileNumber);
  h.FormatVersion = m_dwFormatVersion;
  h.FirmwareFlag = m_dwFirmwareFlag;
  const int maxWords = m_pEngine->GetMaxRawWords();
  h.MaxBlockWords = maxWords > 0 ? static_cast<DWORD>(maxWords) : 0;
  h.DataSavingState = dataSavingState;
  GetSystemTimeAsFileTime(&h.stFileStartTime);
  h.NameLength = static_cast<DWORD>(m_csFlightName.size());

  // The name, then blanks up to the next multiple of 4 bytes; no terminating zero.
  std::string record(sizeof h + KrdPaddedNameBytes(h.NameLength), ' ');
  std::memcpy(record.data(), &h, sizeof h);
  std::memcpy(record.data() + sizeof h, m_csFlightName.data(), m_csFlightName.size());
  WriteRecord(record.data(), record.size());

  WriteEvent(EVENT_AIRSPEED, nullptr);
}

bool CRawData::WriteOpeningRecords(DWORD dataSavingState) {
  std::lock_guard lock(m_FileLock);
  struct Scope {
    OpeningWrites& state;
    explicit Scope(OpeningWrites& s) : state(s) { state = OpeningWrites{true}; }
    ~Scope() { state = OpeningWrites{}; }
  } scope(m_Opening);
  WriteHeaderRecord(dataSavingState);
  WriteLaserCal();
  if (!m_Opening.failed) return true;
  platform::SetLastErrorCode(m_Opening.error, m_Opening.errnoValue);
  return false;
}

void CRawData::WriteLaserCal() {
  std::lock_guard lock(m_FileLock);
  if (!m_bFileOpen) return;
  const LASERCALREC cal = KrdRecorderLaserCal();
  WriteRecord(&cal, sizeof cal);
}

void CRawData::WriteFooter() {
  std::lock_guard lock(m_FileLock);
  if (!m_bFileOpen) return;
  FOOTERREC f{};
  f.Flag = FLAG_FOOTER;
  f.LastFile = static_cast<DWORD>(m_bLastFile);
  GetSystemTimeAsFileTime(&f.stFileCloseTime);
  f.kav2StartLow = m_ClockStart[0];
  f.kav2StartHigh = m_ClockStart[1];
  m_pEngine->GetAcqStartTime(&f.stAcqStart);
  const INITBLOCK init = m_pEngine->GetInitBlock();
  f.FPInterval = static_cast<DWORD>(init.Force);
  f.PMTGain = static_cast<DWORD>(init.PMTGain);
  f.PMTLargeVolHT = static_cast<DWORD>(init.PMTLargeVolHT);
  f.PMTSmallVolHT = static_cast<DWORD>(init.PMTSmallVolHT);
  // The probe status of this moment says "not reported" after a communications error; the
  // footer keeps what the probe last reported during the flight (0xFFFFFFFF when nothing).
  LONG type = -1;
  LONG firmware = -1;
  m_pEngine->GetReportedInstrument(&type, &firmware);
  if (type != -1) m_nReportedType = type;
  if (firmware != -1) m_nReportedFirmware = firmware;
  f.InstrumentType = static_cast<DWORD>(m_nReportedType);
  f.Firmware = static_cast<DWORD>(m_nReportedFirmware);
  f.NumChannels = KRD_NUM_CHANNELS;
  static_assert(sizeof f.ChGain == sizeof init.ChGain && sizeof f.ChOffset == sizeof init.ChOffset);
  std::memcpy(f.ChGain, init.ChGain, sizeof f.ChGain);
  std::memcpy(f.ChOffset, init.ChOffset, sizeof f.ChOffset);
  WriteRecord(&f, sizeof f);
}

BOOL CRawData::WriteDataBlock() {
  if (!m_bDataSaving) return FALSE;
  std::unique_lock lock(m_FileLock, kBlockLockWait);
  if (!lock.owns_lock()) return FALSE;
  // Saving may have been switched off while this block waited for the lock.
  if (!m_bDataSaving) return FALSE;
  if (!m_bFileOpen) return TRUE;

  const DWORD* buffer = m_pEngine->GetRawBuffer();
  const int said = m_pEngine->GetRawBlockWords();
  const int held = buffer ? m_pEngine->GetMaxRawWords() : 0;
  DWORD words = said > 0 ? static_cast<DWORD>(said) : 0;
  if (words > static_cast<DWORD>(held > 0 ? held : 0)) {
    words = static_cast<DWORD>(held > 0 ? held : 0);
    char text[160];
    std::snprintf(text, sizeof text,
                  "Raw block of %d words is larger than the raw buffer (%d words): %u words "
                  "recorded.",
                  said, held, words);
    m_pEngine->AddErrorText(text);
  }

  DATABLOCKREC head{};
  head.Flag = FLAG_DATABLOCK;
  GetSystemTimeAsFileTime(&head.TimeSaved);
  head.NumWords = words;
  constexpr size_t kHeadWords = sizeof head / sizeof(DWORD);
  m_BlockRecord.resize(kHeadWords + words);
  std::memcpy(m_BlockRecord.data(), &head, sizeof head);
  if (words > 0) std::memcpy(m_BlockRecord.data() + kHeadWords, buffer, words * sizeof(DWORD));
  WriteRecord(m_BlockRecord.data(), m_BlockRecord.size() * sizeof(DWORD));
  return TRUE;
}

void CRawData::WriteEvent(DWORD code, const void* data) {
  // Nothing to record into: return at once rather than queue behind a start or a stop.
  if (!m_bFileOpen) return;
  std::unique_lock lock(m_FileLock, kEventLockWait);
  if (!lock.owns_lock()) return;
  if (!m_bFileOpen) return;

  DWORD record[6] = {};
  EVENTREC head{};
  head.Code = code;
  GetSystemTimeAsFileTime(&head.EventTime);
  std::memcpy(record, &head, sizeof head);
  DWORD* payload = record + sizeof head / sizeof(DWORD);
  size_t payloadWords = 0;

  switch (code) {
    case EVENT_SAVING_ON:
    case EVENT_SAVING_OFF:
    case EVENT_RESPONDING:
    case EVENT_LOW_DISK:
      break;
    case EVENT_GAIN:
      // A gain change without its value has nothing to record.
      if (!data) return;
      std::memcpy(payload, data, sizeof(DWORD));
      payloadWords = 1;
      break;
    case EVENT_AIRSPEED:
      payload[0] = EventValueWord(m_pEngine->GetAircraftSpeed(), "Airspeed");
      payloadWords = 1;
      break;
    case EVENT_ALTITUDE:
      payload[0] = EventValueWord(m_pEngine->GetAltitude(), "Altitude");
      payloadWords = 1;
      break;
    case EVENT_EXCEPTION: {
      const CKAV2Exception error = m_pEngine->GetException();
      EVENTEXCEPTIONPAYLOAD p{};
      p.ErrorNumber = static_cast<DWORD>(error.GetErrorNumber());
      error.GetTime(&p.ErrorTime);
      std::memcpy(payload, &p, sizeof p);
      payloadWords = sizeof p / sizeof(DWORD);
      break;
    }
    case EVENT_M6X_WARNING:
    case EVENT_M6X_ERROR: {
      EVENTMESSAGEPAYLOAD p{};
      if (data) {
        const auto* msg = static_cast<const M6XMSG*>(data);
        p.Number = msg->Number;
        p.Param = msg->Param;
      }
      std::memcpy(payload, &p, sizeof p);
      payloadWords = sizeof p / sizeof(DWORD);
      break;
    }
    default:
      return;
  }
  WriteRecord(record, sizeof head + payloadWords * sizeof(DWORD));
}

DWORD CRawData::EventValueWord(float value, const char* what) {
  const double v = value;
  // Truncated toward zero; a value beyond the 32-bit range gives the processor's "integer
  // indefinite", as the conversion has always given.
  int64_t t = INT32_MIN;
  if (std::isfinite(v) && v > -2147483649.0 && v < 2147483648.0) {
    t = static_cast<int64_t>(std::trunc(v));
  }
  if (!ReadsAsFlag(t)) return static_cast<DWORD>(static_cast<int32_t>(t));

  // The flags lie in two runs: 0xFFFFFFFF (-1) and 0xFF000000 to 0xFF00001C. The nearest value
  // outside the run; of two as near, the one nearer zero.
  const int64_t below = t == -1 ? -2 : static_cast<int32_t>(FLAG_HEADER) - 1;
  const int64_t above = t == -1 ? 0 : static_cast<int32_t>(EVENT_ALTITUDE) + 1;
  const int64_t chosen =
      std::fabs(v - static_cast<double>(below)) < std::fabs(v - static_cast<double>(above)) ? below
                                                                                            : above;
  char text[160];
  std::snprintf(text, sizeof text,
                "%s %.6g recorded as %" PRId64 ": its value would read as a record flag.", what, v,
                chosen);
  m_pEngine->AddErrorText(text);
  return static_cast<DWORD>(static_cast<int32_t>(chosen));
}

bool CRawData::WriteRecord(const void* bytes, size_t length) {
  // A file that could not take one of its opening records is given up: nothing more goes in.
  if (m_Opening.failed) return false;
  const ULONGLONG start = m_nFileBytes.load();
  if (m_hFile.Write(bytes, length)) {
    m_nFileBytes = start + length;
    return true;
  }
  // A part of a record would break every reader's step from record to record: cut it off.
  const DWORD error = GetLastError();
  const int err = platform::LastErrno();
  const bool cut = m_hFile.Truncate(static_cast<int64_t>(start)) &&
                   m_hFile.Seek(static_cast<int64_t>(start), SEEK_SET);
  if (m_Opening.active) {
    // The caller reports the file as one that cannot be created.
    m_Opening.failed = true;
    m_Opening.error = error;
    m_Opening.errnoValue = err;
    platform::SetLastErrorCode(error, err);
    return false;
  }
  char size[64];
  std::snprintf(size, sizeof size, "%zu", length);
  std::string text = "ERROR writing raw-data file " + m_csOpenPath + ": " +
                     platform::ErrorText(error) + ". A record of " + size + " bytes was lost";
  text += cut ? "." : "; the file could not be cut back to its last whole record.";
  m_pEngine->AddErrorText(text);
  platform::SetLastErrorCode(error, err);
  return false;
}
