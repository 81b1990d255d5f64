#pragma once
// The raw-data reader: one object holds one recorded flight (up to 500 raw-data files), moves
// through it record by record, decodes its particles and events and summarises its data
// blocks. It runs entirely on its caller's thread; only the progress record may be read from
// another thread while a long operation runs.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "flightdata/DataBlockBuffer.h"
#include "flightdata/KRDFormat.h"
#include "flightdata/KRDRecords.h"
#include "foundation/GenBase.h"
#include "foundation/TimedMutex.h"
#include "foundation/GenException.h"
#include "platform/Types.h"

// The place an error is raised, for the error object.
#define KRD_HERE CKRDRead::SourcePath(__FILE__), __LINE__

struct FLIGHTHISTORY;

// GoTo targets.
inline constexpr int GOTO_FIRST = 1;      // start of the flight
inline constexpr int GOTO_NEXT_FILE = 2;  // start of the next file
inline constexpr int GOTO_LAST = 3;       // end of the flight

// FindDataBlock selectors.
inline constexpr int BLOCK_FIRST = -2;
inline constexpr int BLOCK_LAST = -1;
inline constexpr int BLOCK_NEXT = -3;
inline constexpr int BLOCK_PREVIOUS = -4;

// FindFlag move methods.
inline constexpr DWORD KRD_FROM_START = 0;
inline constexpr DWORD KRD_FROM_CURRENT = 1;
inline constexpr DWORD KRD_FROM_END = 2;

class CKRDRead : public CGenBase {
 public:
  CKRDRead();
  virtual ~CKRDRead();
  CKRDRead(const CKRDRead&) = delete;
  CKRDRead& operator=(const CKRDRead&) = delete;

  // Called after every change of the progress record, with no lock held. Empty here; a user
  // interface overrides it to show the progress.
  virtual void UpdateProgress();

  void Reset();

  // --- Opening a flight ------------------------------------------------------------------
  // path: folder and flight name ("C:\\Data\\F012" or "/data/F012"); the files are
  // name-NNN.krd in that folder. TRUE: open. FALSE: files have errors that are not ignored;
  // the flight has been closed and the report is kept (GetErrorReport). Other failures throw.
  virtual BOOL OpenFlight(const char* path, BOOL closeOnError);
  // Closes every file, deletes the file records and resets the reader.
  BOOL CloseFlight();
  BOOL GetFlightInfo(FLIGHTINFO* out);
  void SetPath(const char* folder);
  const std::string& GetPath() const { return m_szDirectory; }
  BOOL OpenDataFile(KRDFILE* f);
  BOOL ReadFileHeader(KRDFILE* f);
  BOOL ReadFileFooter(KRDFILE* f);
  BOOL ReadFileDataRange(KRDFILE* f);
  BOOL ReadLaserCalibration(LASERCAL* copy);

  // --- Flight error report and last-file repair ------------------------------------------
  BOOL BuildErrorReport(std::string& out);
  BOOL GetErrorReport(std::string& out) const;
  void SetIgnoreErrors(bool ignore) { m_bIgnoreErrors = ignore ? 1 : 0; }
  BOOL RepairMissingFooter(int fileNumber);
  BOOL SetLastFile(const char* flight, int fileNumber);
  BOOL MarkFileAsLast(const std::string& path);

  // --- Time navigation -------------------------------------------------------------------
  // which: BLOCK_FIRST, BLOCK_LAST, BLOCK_NEXT or BLOCK_PREVIOUS; f null: the current file.
  BOOL FindDataBlock(int which, KRDFILE* f = nullptr);
  // By time: FALSE with m_Exception filled, nothing thrown.
  BOOL GoTo(KRDTIME t);
  // By clock time of day, by time text, by file position (0xFFFFFFFF: the file's last
  // word): throw on failure.
  BOOL GoTo(WORD hour, WORD minute, WORD second, WORD ms);
  BOOL GoTo(const char* timeText);
  BOOL GoTo(int fileNumber, DWORD address);
  BOOL ReadParticleAt(KRDTIME t, PARTICLE* out);
  BOOL ReadParticleAt(FILETIME t, PARTICLE* out);
  KRDTIME DateTime2KrdTime(KRDTIME* out, WORD hour, WORD minute, WORD second, WORD ms,
                           WORD day = 0, WORD month = 0, WORD year = 0);
  KRDTIME ParseTimeString(KRDTIME* out, const char* text, BOOL* absolute = nullptr);

  // --- Time base -------------------------------------------------------------------------
  static void FileTimeToKrdTime(KRDTIME* out, FILETIME ft);
  static void KrdTimeToFileTime(FILETIME* out, KRDTIME t);
  static int KrdTimeToMs(KRDTIME t);
  static void KrdTimeToSystemTime(KRDTIME t, SYSTEMTIME* out);
  static void KrdTimeToString(KRDTIME t, std::string* out);
  static void MakeClockValue(uint64_t* out, DWORD low, DWORD high);
  void ClockToKrdTime(uint64_t* out, uint64_t clock) const;
  BOOL ClockToFileTime(const uint64_t* clock, FILETIME* out) const;
  static double RoundUp(double x, int n);

  // --- Frame -----------------------------------------------------------------------------
  KRDFILE* GetFile(int fileNumber);
  int IsLaserCalibrated() const { return m_Series.LaserCalibrated; }
  int IsFlightOpen() const { return m_bFlightOpen; }
  void SetProgress(int pos, const char* text);
  void SetProgressRange(int range);
  int GetProgressPos();
  int GetProgressRange();
  const char* GetProgressText() const { return m_Progress.Text.c_str(); }
  void ResetProgress();
  int Stopwatch(bool start);
  void SetCorrection(bool correct) { m_bNoCorrection = !correct; }

  // --- Record scanning and data blocks ---------------------------------------------------
  static DWORD IsFlag(DWORD word) { return KrdFlagOf(word); }
  DWORD PeekFlag();
  int64_t SkipWords(int n);
  DWORD FindFlag(KRDFILE* f, DWORD flag, BOOL forward, DWORD maxBytes, DWORD moveMethod,
                 int skipWords);
  DWORD FindEntry(int direction, DWORD flag);
  int GoTo(int where);  // GOTO_FIRST, GOTO_NEXT_FILE, GOTO_LAST
  BOOL ReadDataBlock(KRDTIME* timeSaved);
  BOOL GetDataBlockInfo(DATABLOCKINFO* out);
  BOOL GetDataBlockInfoEx(DATABLOCKINFOEX* out);

  // --- Particles -------------------------------------------------------------------------
  bool CheckInstrument();
  BOOL ReadParticle(PARTICLE* out);
  BOOL ReadPreviousParticle(PARTICLE* out);
  bool CreateGainList();
  float CalibratedSensor(int raw, float T, const LASERCAL* cal = nullptr) const;
  float DepTemperature(int raw) const;
  BOOL GetParticleSystemTime(SYSTEMTIME* out, const PARTICLE* p = nullptr) const;
  static int Low12(DWORD word) { return static_cast<int32_t>(word << 20) >> 20; }
  static int High12(DWORD word) { return static_cast<int32_t>(word << 8) >> 20; }

  // --- Events ----------------------------------------------------------------------------
  BOOL ReadEvent(EVENTINFO* ev);

  // --- Flight history --------------------------------------------------------------------
  // binMs 0: automatic (a 200th of the range, at least 1000); windowMs 0: 1000.
  BOOL CreateFlightHistory(FLIGHTHISTORY* h, KRDTIME start, KRDTIME end, int binMs = 0,
                           int windowMs = 0);
  BOOL CreateFullFlightHistory(FLIGHTHISTORY* h, int binMs = 0, int windowMs = 0);

  // --- Access for callers ----------------------------------------------------------------
  const KRDSERIES& GetSeries() const { return m_Series; }
  const PARTICLE& GetCurrentParticle() const { return m_Particle; }
  const LASERCAL& GetLaserCal() const { return m_LaserCal; }
  CGenException& GetException() { return m_Exception; }
  const CDataBlockBuffer& GetBlock() const { return m_Block; }
  CDataBlockBuffer& GetBlock() { return m_Block; }
  KRDFILE* GetCurrentFile() const { return m_pCurrentFile; }
  // The source path from "src/" on, for the error object's file piece.
  static constexpr const char* SourcePath(const char* path) {
    const char* from = path;
    for (const char* p = path; *p; ++p) {
      if (p[0] == 's' && p[1] == 'r' && p[2] == 'c' && p[3] == '/') from = p;
    }
    return from;
  }

  int GetGainCount() const { return m_nGainCount; }
  KRDTIME GetGainTime(int i) const { return m_GainTimes[static_cast<size_t>(i)]; }
  float GetGainValue(int i) const { return m_GainValues[static_cast<size_t>(i)]; }

 protected:
  // printf into a text of any length (paths may be long).
  static std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // Fills m_Exception; Throw then throws a copy of it.
  void SetError(const char* message, int number, BOOL win32, const char* file, int line);
  [[noreturn]] void Throw(const char* message, int number, BOOL win32, const char* file, int line);

  // The file at opening position 1 to NumFiles; null outside.
  KRDFILE* FileAt(int position) const {
    return position >= 1 && position <= m_Series.NumFiles && position <= KRD_MAX_FILES
               ? m_Files[static_cast<size_t>(position - 1)].get()
               : nullptr;
  }
  // Opening position of a file record; 0 when it is not one of the flight's.
  int PositionOf(const KRDFILE* f) const;
  // Raises error number 0 with no source location (errors 9, 14 and 15 of the opening).
  [[noreturn]] void ThrowPlain(const char* message, int number);
  // The repair of one file record without footer (the file at `position`).
  void RepairFileRecord(KRDFILE* f, int position);
  // The word format that the footers read so far give (format 4: its header flag), for the
  // block summaries made before the open chooses the format; null when none is known.
  const KRDWORDFORMAT* ProvisionalWordFormat() const;
  // The instrument type and firmware of a flight that no footer told, from the first whole
  // particle in f's data blocks; false, and nothing changed, when none is found.
  bool LearnInstrumentFromData(KRDFILE* f);
  // The summary of f's first data block that has particle times; FALSE when there is none.
  BOOL FirstBlockSummary(KRDFILE* f, DATABLOCKINFO* info);
  // The block-address list of f, built when f is not the file it was built for.
  void BuildBlockList(KRDFILE* f);
  // Puts the word cursor on the first particle at or after t, once the search over the block's
  // words has put it near that particle; the particle may have begun in the block before.
  void SettleOnFirstParticleFrom(KRDTIME t);

  // The particle word stream: the next and the previous non-empty data block.
  bool LoadNextBlock();
  bool LoadPreviousBlockAtEnd();
  // Finishes a complete particle: corrections, clock, gain, sensor value, time text.
  void FinishParticle(DWORD low4, DWORD high9);
  float GainAt(KRDTIME t) const;
  void FormatParticleTime();
  // The record's data words as far as the file holds them.
  uint64_t WordsPresent(KRDFILE* f, int64_t dataAddress, uint64_t numWords) const;

  // Members, in the order of the reader's data model.
  BOOL m_bNoCorrection = 0;
  std::array<std::unique_ptr<KRDFILE>, KRD_MAX_FILES> m_Files;
  float m_fLastTemp = 0.0f;
  uint64_t m_LastTempClock = 0;
  bool m_bHaveTemp = false;  // a temperature reading has been seen since Reset
  // Its timed lock is one that the thread checker follows (the standard one it does not).
  CTimedMutex m_ProgressLock;
  PROGRESSINFO m_Progress;
  SYSTEMTIME m_StopwatchStart = {};
  SYSTEMTIME m_StopwatchStop = {};
  // Gain list: detector gain over time (instrument type 1).
  std::vector<KRDTIME> m_GainTimes;
  std::vector<float> m_GainValues;
  int m_nGainCapacity = 10;
  int m_nGainFill = 0;
  int m_nGainCount = 0;
  bool m_bGainArrays = false;
  CGenException m_Exception;
  std::string m_ErrorReport;
  int m_bErrorsPresent = 0;
  int m_bIgnoreErrors = 0;
  // Set by the last-file tool while it opens a flight: a flight cut in its last file is then
  // listed and linked, and nothing more.
  bool m_bOpenForLastFile = false;
  CDataBlockBuffer m_Block;
  PARTICLE m_Particle = {};
  LASERCAL m_LaserCal = {};
  std::string m_szDirectory;
  KRDFILE* m_pCurrentFile = nullptr;
  int m_bFlightOpen = 0;
  KRDSERIES m_Series;
  DWORD m_dwCrc = 0;
  DWORD m_dwIndexMask = 0;
  // Block-address list: the flag positions of one file's data blocks in file order, and the
  // file record it was built for. A series id and file number do not identify a file (two
  // flights may share them, and so may damaged files of one flight); the record does while
  // the flight is open, and the list is emptied when the flight is closed.
  std::vector<int64_t> m_BlockList;
  bool m_bBlockListBuilt = false;
  const KRDFILE* m_pBlockListFile = nullptr;
};
