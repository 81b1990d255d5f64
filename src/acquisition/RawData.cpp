// The raw-data recorder: a flight's start, rotation and stop, the names of its files and the
// recorder's settings. The records themselves are written in RawData_Records.cpp.
#include "acquisition/RawData.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "flightdata/KRDFormat.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Time.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLockWait = 100ms;
// The probe latches its clock on the next status transfer; this is how long a start waits.
constexpr DWORD kClockWaitMs = 5000;
constexpr auto kClockPoll = 1ms;

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Seconds of the calendar time (since 1970) at this moment, from the system's clock.
uint64_t CalendarSeconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (platform::FileTimeToU64(now) - platform::kFileTimeUnixEpoch) / 10000000u;
}

void CopyCut(char* out, size_t size, const std::string& text) {
  if (!out || size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

CRawData::CRawData(CRawDataOwner* owner) : m_pEngine(owner) {
  SetBuildInfo(__TIMESTAMP__, "..\\..\\src\\CRawData", nullptr);
}

CRawData::~CRawData() {
  if (!m_bFileOpen) return;
  try {
    StopCapture();
  } catch (...) {
    // The program is ending; there is nobody left to tell.
  }
}

// ---- a flight -------------------------------------------------------------------------------

int CRawData::StartCapture() {
  std::unique_lock lock(m_FileLock, kStartLockWait);
  if (!lock.owns_lock()) return RAWDATA_LOCK_TIMEOUT;
  // A flight that is recording keeps its file; a second start must not leave it without a
  // footer.
  if (m_bFileOpen) {
    platform::SetLastErrorFromErrno(EBUSY);
    return RAWDATA_CANNOT_CREATE;
  }
  // Names go into the file's path and its header; one that cannot be either names no file.
  if (!IsAcceptableName(m_csBaseName) || !IsAcceptableName(m_csFlightName)) {
    platform::SetLastErrorCode(ERROR_INVALID_NAME, EINVAL);
    return RAWDATA_CANNOT_CREATE;
  }

  // Whatever ends the start early puts the counter and the series back, so that a retried
  // start begins again at file 001 of a series that differs from the last flight's. The names
  // stay as each result leaves them: the operator is shown the path that could not be created.
  const int32_t numberBefore = m_nFileNumber;
  const DWORD seriesBefore = m_dwSeriesId;
  auto restore = [&] {
    m_nFileNumber = numberBefore;
    m_dwSeriesId = seriesBefore;
  };

  if (MakeFileName() != 0) {
    platform::SetLastErrorCode(ERROR_INVALID_NAME, EINVAL);
    return RAWDATA_CANNOT_CREATE;
  }
  DWORD series = static_cast<DWORD>(CalendarSeconds());
  if (series == m_dwSeriesId) ++series;
  m_dwSeriesId = series;

  // The wait for the clock runs without the file lock: the interrupt thread records the DSP
  // program's messages meanwhile, among them the one that says the probe does not respond.
  lock.unlock();
  DWORD clock[4] = {};
  try {
    m_pEngine->RequestClockStart();
    const DWORD started = GetTickCount();
    for (;;) {
      m_pEngine->GetClockStart(clock);
      std::memcpy(m_ClockStart, clock, sizeof m_ClockStart);
      if (m_pEngine->GetProbeState() == PROBE_NO_RESPONSE) break;
      if (GetTickCount() - started > kClockWaitMs) {
        restore();
        return RAWDATA_NO_CLOCK;
      }
      if (m_ClockStart[1] != 0) break;
      std::this_thread::sleep_for(kClockPoll);
    }
  } catch (...) {
    restore();
    throw;
  }

  if (!lock.try_lock_for(kStartLockWait)) {
    restore();
    return RAWDATA_LOCK_TIMEOUT;
  }
  if (m_pEngine->GetProbeState() == PROBE_NO_RESPONSE) {
    restore();
    ClearNames();
    return RAWDATA_NO_PROBE;
  }
  // A drive whose space cannot be queried is left to the creation of the file to judge.
  platform::DiskSpace space;
  if (platform::GetDiskSpace(m_csDataDrive + "\\", space) &&
      (space.freeBytes >> 20) < RAWDATA_MIN_FREE_MB) {
    restore();
    ClearNames();
    return RAWDATA_LOW_DISK;
  }
  if (!m_hFile.Open(m_csFilePath, platform::OpenMode::CreateNew)) {
    // The operator is shown the path and the system's text of this failure.
    const DWORD error = GetLastError();
    m_bFileOpen = 0;
    restore();
    SetLastError(error);
    return RAWDATA_CANNOT_CREATE;
  }
  m_csOpenPath = m_csFilePath;
  m_nFileBytes = 0;
  m_nReportedType = -1;
  m_nReportedFirmware = -1;
  m_bFileOpen = 1;
  if (!WriteOpeningRecords(m_bDataSaving ? 1 : 0)) {
    // A file without its header belongs to no flight, and its name would stop the retried
    // start: it goes again. The operator is shown its path and the system's text of the write.
    const DWORD error = GetLastError();
    const int err = platform::LastErrno();
    m_bFileOpen = 0;
    m_hFile.Close();
    platform::DeleteFile(m_csOpenPath);
    m_csOpenPath.clear();
    m_nFileBytes = 0;
    restore();
    platform::SetLastErrorCode(error, err);
    return RAWDATA_CANNOT_CREATE;
  }
  m_bNameMayChange = 0;
  m_bRecording = 1;
  return RAWDATA_STARTED;
}

void CRawData::StopCapture() {
  std::lock_guard lock(m_FileLock);
  if (!m_bFileOpen) return;
  // Saving still on here (after a communications error) would carry into the next flight.
  if (m_bDataSaving) {
    m_bDataSaving = 0;
    WriteEvent(EVENT_SAVING_OFF, nullptr);
  }
  m_bLastFile = 1;
  WriteFooter();
  m_hFile.Close();
  m_bLastFile = 0;
  m_bFileOpen = 0;
  m_nFileBytes = 0;
  m_nFileNumber = 0;
  m_bNameMayChange = 1;
  m_csFlightName.clear();
  m_bRecording = 0;
}

void CRawData::NewFile() {
  std::lock_guard lock(m_FileLock);
  if (!m_bFileOpen) return;

  // The next file is created and given its first records before anything is written into the
  // current one, so that a file that cannot be created or written leaves the current one open
  // and whole: the flight goes on in it, and the next rotation tries the same number again.
  const NameState before = SaveNames();
  if (MakeFileName() != 0) {
    RestoreNames(before);
    m_pEngine->AddErrorText("A new raw-data file cannot be named: the flight has no base name.");
    return;
  }
  platform::File next;
  if (!next.Open(m_csFilePath, platform::OpenMode::CreateNew)) {
    const std::string text = NotCreatedText(before.fileName);
    RestoreNames(before);
    m_pEngine->AddErrorText(text);
    return;
  }

  // The records go to m_hFile: the next file takes its place while they are written. Its
  // header says saving is off, because saving pauses around the change.
  const std::string currentPath = m_csOpenPath;
  const ULONGLONG currentBytes = m_nFileBytes.load();
  std::swap(m_hFile, next);
  m_csOpenPath = m_csFilePath;
  m_nFileBytes = 0;
  const bool opened = WriteOpeningRecords(0);
  const ULONGLONG nextBytes = m_nFileBytes.load();
  std::swap(m_hFile, next);
  m_csOpenPath = currentPath;
  m_nFileBytes = currentBytes;
  if (!opened) {
    const DWORD error = GetLastError();
    const int err = platform::LastErrno();
    next.Close();
    platform::DeleteFile(m_csFilePath);
    platform::SetLastErrorCode(error, err);
    const std::string text = NotCreatedText(before.fileName);
    RestoreNames(before);
    m_pEngine->AddErrorText(text);
    return;
  }

  m_bLastFile = 0;
  WriteFooter();
  // Saving stays on across the change: a raw block waiting for the lock goes into the new file
  // after its saving-on event. The two events still tell readers where saving paused.
  const bool wasSaving = m_bDataSaving && m_bRecording;
  if (wasSaving) WriteEvent(EVENT_SAVING_OFF, nullptr);

  m_hFile = std::move(next);
  m_csOpenPath = m_csFilePath;
  m_nFileBytes = nextBytes;
  if (wasSaving && m_bRecording) WriteEvent(EVENT_SAVING_ON, nullptr);
}

std::string CRawData::NotCreatedText(const std::string& currentFileName) const {
  return "ERROR creating raw-data file " + m_csFilePath + ": " +
         platform::ErrorText(GetLastError()) + ". Recording goes on in " + currentFileName + ".";
}

void CRawData::SetDataSaving(BOOL on) {
  if (!m_bRecording) return;
  // Under the lock, so that no raw block falls between the flag and its event.
  std::lock_guard lock(m_FileLock);
  const int value = on ? 1 : 0;
  if (value == m_bDataSaving) return;
  m_bDataSaving = value;
  WriteEvent(value ? EVENT_SAVING_ON : EVENT_SAVING_OFF, nullptr);
}

// ---- names --------------------------------------------------------------------------------

bool CRawData::IsAcceptableName(std::string_view name) {
  return name.size() <= KRD_MAX_WRITTEN_NAME && name.find_first_of("/\\") == std::string::npos;
}

int CRawData::MakeFileName() {
  if (m_csBaseName.empty()) return -1;
  ++m_nFileNumber;
  char number[16];
  std::snprintf(number, sizeof number, "%03d", m_nFileNumber);
  m_csFileNumber = number;
  m_csFileName = KrdFileName(m_csBaseName, m_nFileNumber);
  m_csFilePath = m_csDataDrive + m_csDataFolder;
  if (!m_csDataFolder.empty() && m_csDataFolder.back() != '\\') m_csFilePath += '\\';
  m_csFilePath += m_csFileName;
  return 0;
}

void CRawData::MakeBaseName() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  const char* month = (now.wMonth >= 1 && now.wMonth <= 12) ? kMonths[now.wMonth - 1] : "";
  char name[64];
  std::snprintf(name, sizeof name, "%02d%s%02d#%02d%02d", now.wDay, month, now.wYear - 2000,
                now.wHour, now.wMinute);
  m_csBaseName = name;
}

BOOL CRawData::SetFlightName(const char* name) {
  const std::string_view given = name ? name : "";
  if (!IsAcceptableName(given)) return FALSE;
  if (platform::AsciiIEquals(given, m_csFlightName)) return TRUE;
  m_csFlightName = given;
  m_nFileNumber = 0;
  return TRUE;
}

BOOL CRawData::SetBaseName(const char* name) {
  const std::string_view given = name ? name : "";
  if (!IsAcceptableName(given)) return FALSE;
  m_csBaseName = given;
  return TRUE;
}

void CRawData::ClearNames() {
  m_csFileName.clear();
  m_csFileNumber.clear();
  m_csFilePath.clear();
}

CRawData::NameState CRawData::SaveNames() const {
  return NameState{m_nFileNumber, m_csFileNumber, m_csFileName, m_csFilePath};
}

void CRawData::RestoreNames(const NameState& s) {
  m_nFileNumber = s.fileNumber;
  m_csFileNumber = s.fileNumberText;
  m_csFileName = s.fileName;
  m_csFilePath = s.filePath;
}

// ---- settings and state ----------------------------------------------------------------------

int CRawData::NewFileInterval(int minutes) {
  const int before = m_nNewFileInterval;
  if (minutes != 0) m_nNewFileInterval = minutes;
  return before;
}

int CRawData::MaxFileSize(int megabytes) {
  const int before = m_nMaxFileSize;
  if (megabytes != 0) m_nMaxFileSize = megabytes;
  return before;
}

DWORD CRawData::GetFileSize() const {
  return static_cast<DWORD>(std::min<ULONGLONG>(GetFileBytes(), 0xFFFFFFFFu));
}

ULONGLONG CRawData::GetFileBytes() const { return m_bFileOpen ? m_nFileBytes.load() : 0; }

int CRawData::GetDiskSpace(DWORD* freeMB, DWORD* totalMB) const {
  platform::DiskSpace space;
  const bool known = platform::GetDiskSpace(m_csDataDrive + "\\", space);
  if (!known) space = platform::DiskSpace{};
  if (freeMB) *freeMB = static_cast<DWORD>(space.freeBytes >> 20);
  if (totalMB) *totalMB = static_cast<DWORD>(space.totalBytes >> 20);
  return known ? 1 : 0;
}

void CRawData::GetDataFolder(char* out, size_t size) const {
  CopyCut(out, size, m_csDataDrive + m_csDataFolder);
}

void CRawData::GetDataDrive(char* out, size_t size) const { CopyCut(out, size, m_csDataDrive); }
