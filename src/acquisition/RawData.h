#pragma once
// The raw-data recorder: names, creates, rotates and closes the numbered raw-data files of a
// flight and writes every one of their records (header, laser calibration, raw blocks, events,
// footer). The one instance, g_RawData, belongs to the engine g_Engine.
//
// Three threads use it: the operator's thread (start, stop, rotation, saving, names, operator
// events), the communications thread (one raw-block record per raw block) and the board's
// interrupt thread (events for the DSP program's messages). Every record is written under the
// one recursive file lock, in one write, so records of the three threads never interleave and a
// failed write leaves no part of a record behind.
//
// The flags and names are read by the operator's thread without the lock; they change only on
// that thread (the flags are atomic words, because the other two threads test them).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/RawDataOwner.h"
#include "acquisition/RecursiveTimedMutex.h"
#include "flightdata/KRDFormat.h"
#include "foundation/GenBase.h"
#include "platform/File.h"
#include "platform/Types.h"

// StartCapture's results.
inline constexpr int RAWDATA_STARTED = 1;
inline constexpr int RAWDATA_CANNOT_CREATE = -2;
inline constexpr int RAWDATA_LOCK_TIMEOUT = -3;
inline constexpr int RAWDATA_LOW_DISK = -5;
inline constexpr int RAWDATA_NO_PROBE = -6;
inline constexpr int RAWDATA_NO_CLOCK = -7;

// Below this many MB free on the data drive no flight starts.
inline constexpr DWORD RAWDATA_MIN_FREE_MB = 200;

class CRawData : public CGenBase {
 public:
  explicit CRawData(CRawDataOwner* owner);
  // Ends a flight that is still recording, so that its last file gets its footer.
  ~CRawData();
  CRawData(const CRawData&) = delete;
  CRawData& operator=(const CRawData&) = delete;

  // ---- a flight ---------------------------------------------------------------------------
  // Opens file 1 of a new flight: RAWDATA_STARTED, or a negative result above. A start that
  // fails leaves the file counter and the series as they were. A file that is created but
  // cannot take its header and calibration is deleted again: RAWDATA_CANNOT_CREATE with the
  // failed write's error as the last error. An engine error raised by the clock-start request
  // passes to the caller.
  int StartCapture();
  // Ends the flight: saving off (recorded), the last footer, the file closed, the names freed.
  void StopCapture();
  // Rotation: the next file of the flight created and given its header and calibration, then
  // the footer into the current file, which the next one replaces. When the next file cannot
  // be created or cannot take its first records, it is deleted, nothing is written into the
  // current one, and the flight goes on in it; the error goes to the engine's error texts.
  void NewFile();
  // Switches saving and records the change; only while a flight is recording.
  void SetDataSaving(BOOL on);

  // ---- records ------------------------------------------------------------------------------
  // One event record; written only while a file is open (returns at once otherwise).
  void WriteEvent(DWORD code, const void* data);
  // One raw-block record from the engine's raw buffer, while saving is on: 1, or 0 when saving
  // is off or the file lock was not obtained within 1000 ms.
  BOOL WriteDataBlock();
  // Header (followed by the airspeed event), laser calibration and footer of the open file.
  void WriteHeader();
  void WriteLaserCal();
  void WriteFooter();

  // ---- names --------------------------------------------------------------------------------
  // The next file number and its name and path: 0, or -1 (nothing changed) without a base name.
  int MakeFileName();
  // The default base name from the UTC time: day, month, two-digit year, '#', hour, minute.
  void MakeBaseName();
  // Both keep the old name (and return FALSE) for a name that holds '/' or '\' or has more
  // than 252 characters: the name goes into a file path and into every header.
  BOOL SetFlightName(const char* name);
  BOOL SetBaseName(const char* name);
  void GetBaseName(std::string& out) const { out = m_csBaseName; }
  const std::string& GetFlightName() const { return m_csFlightName; }
  const std::string& GetFileName() const { return m_csFileName; }
  const std::string& GetFilePath() const { return m_csFilePath; }
  void ClearNames();
  // A name the recorder accepts for a flight or as the base of its file names.
  static bool IsAcceptableName(std::string_view name);

  // ---- settings and state --------------------------------------------------------------------
  // Each returns the value before the call and sets the new one unless it is 0.
  int NewFileInterval(int minutes);
  int MaxFileSize(int megabytes);
  // Bytes in the open file; 0 when none is open. 0xFFFFFFFF for a file of 4 GB or more.
  DWORD GetFileSize() const;
  // Bytes in the open file, every byte of every record written to it, in 64 bits; 0 when none
  // is open.
  ULONGLONG GetFileBytes() const;
  // MB free to the caller and MB in total on the data drive: 1, or 0 (both 0) when the space
  // cannot be queried.
  int GetDiskSpace(DWORD* freeMB, DWORD* totalMB) const;
  // Drive followed by folder, nothing inserted between them.
  void GetDataFolder(std::string& out) const { out = m_csDataDrive + m_csDataFolder; }
  // Into a caller's buffer of `size` characters, cut to fit and terminated.
  void GetDataFolder(char* out, size_t size) const;
  void GetDataDrive(char* out, size_t size) const;
  void SetDataDrive(const char* drive) { m_csDataDrive = drive ? drive : ""; }
  void SetDataFolder(const char* folder) { m_csDataFolder = folder ? folder : ""; }
  void SetLastFlight(const char* flight) { m_csLastFlight = flight ? flight : ""; }
  BOOL IsCapturing() const { return m_bRecording.load(); }
  BOOL IsDataSaving() const { return m_bDataSaving.load(); }
  BOOL CanChangeFlightName() const { return m_bNameMayChange.load(); }

  // The file lock, for tests that hold it or wait until a writer queues on it.
  CRecursiveTimedMutex& FileLockForTesting() { return m_FileLock; }
  // The open file's byte count, as if that many bytes had been written (the file itself is not
  // touched); the records that follow count on from it. A failed write cuts the file back to
  // the count, so a test that sets it writes no record that fails.
  void SetFileBytesForTesting(ULONGLONG bytes) { m_nFileBytes = bytes; }

  // ---- members the operator's thread reads directly -----------------------------------------
  std::string m_csFilePath;    // full path of the current file
  std::string m_csDataDrive;   // DataDrive setting, e.g. "C:"
  std::string m_csFileName;    // current file name without folder
  std::string m_csDataFolder;  // FilePath setting: the folder below the drive
  std::string m_csFlightName;  // written into every header; emptied at the end of a flight
  std::string m_csBaseName;    // base of the file names
  std::string m_csFileNumber;  // the current file number as printed
  std::string m_csLastFlight;  // LastFlight setting, stored only
  std::atomic<int> m_bFileOpen{0};
  std::atomic<int> m_bDataSaving{0};
  std::atomic<int> m_bNameMayChange{1};
  std::atomic<int> m_bRecording{0};

 private:
  // The header with the given DataSavingState, then its airspeed event.
  void WriteHeaderRecord(DWORD dataSavingState);
  // The records that open the file just opened: header (with its airspeed event) and laser
  // calibration. false when one of them could not be written; the last error is then that
  // write's, and nothing was reported.
  bool WriteOpeningRecords(DWORD dataSavingState);
  // Appends one whole record in one write. On a failed or short write the file is cut back to
  // the record's start and the failure goes to the engine's error texts, except while opening
  // records are written: then the failure is kept for WriteOpeningRecords, and no further
  // record is tried.
  bool WriteRecord(const void* bytes, size_t length);
  // The engine's error text for a next file that cannot be created.
  std::string NotCreatedText(const std::string& currentFileName) const;
  // The word of an airspeed or altitude event: the value truncated toward zero, moved to the
  // nearest value whose word is no record flag.
  DWORD EventValueWord(float value, const char* what);
  // The names and counter that MakeFileName changes, to put back after a failed start or
  // rotation.
  struct NameState {
    int32_t fileNumber;
    std::string fileNumberText, fileName, filePath;
  };
  NameState SaveNames() const;
  void RestoreNames(const NameState& s);

  CRecursiveTimedMutex m_FileLock;
  DWORD m_ClockStart[4] = {};
  CRawDataOwner* const m_pEngine;
  platform::File m_hFile;
  std::string m_csOpenPath;  // the path of the file m_hFile holds, for error texts
  std::atomic<ULONGLONG> m_nFileBytes{0};
  // The state of WriteOpeningRecords, under the file lock.
  struct OpeningWrites {
    bool active = false;
    bool failed = false;
    DWORD error = 0;  // the failed write's last error and the errno behind it
    int errnoValue = 0;
  };
  OpeningWrites m_Opening;
  DWORD m_dwSeriesId = 0;
  int32_t m_nFileNumber = 0;
  int32_t m_bLastFile = 0;
  int32_t m_nNewFileInterval = 10;
  int32_t m_nMaxFileSize = 20;
  DWORD m_dwFormatVersion = 5;
  DWORD m_dwFirmwareFlag = 0;
  // The instrument the probe reported during this flight, -1 while it reported none.
  LONG m_nReportedType = -1;
  LONG m_nReportedFirmware = -1;
  // The raw-block record is built here, so that it goes out in one write (file lock held).
  std::vector<DWORD> m_BlockRecord;
};

// The program's recorder, owned by the engine g_Engine.
extern CRawData g_RawData;
