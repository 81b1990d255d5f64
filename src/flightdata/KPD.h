#pragma once
// The export class: a reader of a recorded flight that also names and writes export files
// beside the flight's raw-data files, over a range chosen by time or by file position, with a
// filter on forced particles and a summary of the last export. The detector CSV, the MATLAB
// CSV and the diagnostic CSV share one particle loop, the export pass.
#include <cstdint>
#include <string>
#include <vector>

#include "flightdata/KRDRead.h"
#include "flightdata/KRDRecords.h"
#include "platform/File.h"
#include "platform/Types.h"

// The summary of the last export, held by the caller; its strings start empty.
struct PROCESSINGINFO {
  std::string FileName;
  std::string Format;       // "CSV" or "HTML"
  std::string Description;  // set by the detector CSV and the flight report only
  SYSTEMTIME RangeStart = {};
  SYSTEMTIME RangeEnd = {};
  int NumWritten = 0;  // -1 after a flight report
  int NumForced = 0;
  int NumIncomplete = 0;
};

// m_nOutputKind values.
inline constexpr int KPD_KIND_NONE = 0;
inline constexpr int KPD_KIND_DETECTOR = 1;
inline constexpr int KPD_KIND_REPORT = 2;
inline constexpr int KPD_KIND_PARTICLES = 3;  // MATLAB or diagnostic CSV

// m_nOutputFormat values.
inline constexpr int KPD_FORMAT_HTML = 0;
inline constexpr int KPD_FORMAT_CSV = 1;

// m_nForcedMode values.
inline constexpr int KPD_FORCED_ALL = 0;
inline constexpr int KPD_FORCED_NOT = 1;
inline constexpr int KPD_FORCED_ONLY = 2;

class CKPD : public CKRDRead {
 public:
  CKPD();
  ~CKPD() override;

  // Opens the flight (folder and flight name), selects its full time range and stands at the
  // start of its first file. FALSE: its files have data errors (the reader holds the report).
  BOOL Open(const char* flight);

  // Names, creates and opens the next output file of a kind ("det", "csv", "dg", "rep").
  BOOL NewFile(const char* kind);
  void CloseOutput();
  // Appends text to the output file. FALSE when writing failed (the error object says why).
  BOOL WriteOutput(const char* text);

  // Texts in the time-string grammar; either may be null.
  BOOL SetTimeRange(const char* start, const char* end);
  BOOL SetTimeRange(const SYSTEMTIME* start, const SYSTEMTIME* end);
  BOOL SetFullRange();
  // endAddr 0xFFFFFFFF: the end of that file.
  BOOL SetDataRange(int startFile, DWORD startAddr, int endFile, DWORD endAddr);
  void GetTimeRange(SYSTEMTIME* start, SYSTEMTIME* end) const;
  void GetDataRange(int* startFile, DWORD* startAddr, int* endFile, DWORD* endAddr) const;
  void GetProcessingInfo(PROCESSINGINFO* info) const;
  // The FileNumber of the first and of the last file of the open flight, in opening order
  // (0 and 0 when none is open): the whole flight as a position range.
  void GetFileNumberRange(int* firstFile, int* lastFile) const;

  // The next (backward: previous) particle that is not forced.
  BOOL GetParticle(PARTICLE* out, bool backward);
  void ResetForcedMode() { m_nForcedMode = KPD_FORCED_NOT; }

  // The exports.
  BOOL DET();
  BOOL CSV(int format);  // 0 MATLAB CSV, 1 diagnostic CSV
  BOOL report();

  const std::string& GetOutputFile() const { return m_csOutputFile; }
  // The time stamp of this class's source, alone (the build stamp adds the configuration).
  static const char* SourceTimestamp();

  // Which particles the export pass writes: 0 all, 1 those not forced (default), 2 forced only.
  int m_nForcedMode = KPD_FORCED_NOT;

 protected:
  // The particle loop of the CSV exports: positions the reader, then hands each particle that
  // is in range and passes the filter to writeRow, counting as it goes.
  void ExportPass(void (CKPD::*writeRow)(const PARTICLE&));
  void WriteDetectorRow(const PARTICLE& p);
  void WriteParticleRow(const PARTICLE& p);
  void WriteDetectorHead();
  void WriteParticleHead(int format);
  // The flight report's pieces: the flight-wide tables, the table of the current file and the
  // head of a data-block table.
  void WriteFlightTables();
  void WriteFileTable();
  void WriteBlockTableHeader();
  void WriteFileHeading(const char* logText);
  // printf into the output, each inserted text already escaped for the page.
  void ReportText(const char* format, ...) __attribute__((format(printf, 2, 3)));

 public:
  // The record codes that are events: 0xFF000010 up to, not including, the footer's.
  static BOOL IsEventCode(DWORD code) { return code >= 0xFF000010 && code < 0xFFFFFFFF; }

 protected:
  // Creates the named output file, never over an existing one. A caller that wants the bytes
  // elsewhere (a test that discards them) opens its own sink instead.
  virtual bool OpenOutputFile(const std::string& path, platform::File& file);

  // Room for at least n more bytes at the end of the output buffer; the rows are formatted
  // straight into it. Throws when the buffer cannot be emptied into the file.
  char* OutputSpace(size_t n);
  void OutputCommit(char* end) { m_nOutUsed = static_cast<size_t>(end - m_OutBuffer.data()); }
  void OutputText(const char* text, size_t n);
  // Writes the buffer to the file; false (error object filled) when the write failed.
  bool FlushOutput();
  [[noreturn]] void ThrowWriteFailure();
  // Bytes handed to the output file so far, buffered or written.
  int64_t OutputOffset() const { return m_nOutFlushed + static_cast<int64_t>(m_nOutUsed); }
  // Writes the final buffer, patches the particle count of the MATLAB and diagnostic heads at
  // countOffset (negative: none) and closes the file; throws when any of it fails.
  void FinishOutput(int64_t countOffset);

  // Members, in the order of the export class's data model.
  int m_bOutputOpen = 0;
  platform::File m_hOutput;
  FLIGHTINFO m_FlightInfo;
  std::string m_csOutputFile;
  int m_nOutputFormat = KPD_FORMAT_CSV;
  int m_nOutputKind = KPD_KIND_NONE;
  BYTE m_bRangeByPosition = 0;
  KRDTIME m_RangeStart = 0;
  KRDTIME m_RangeEnd = 0;
  int m_nStartFile = 0;
  DWORD m_dwStartAddr = 0;
  int m_nEndFile = 0;
  DWORD m_dwEndAddr = 0;
  int m_nWritten = 0;
  int m_nForced = 0;
  int m_nIncomplete = 0;

  // The output buffer: rows are collected here and written in large pieces.
  std::vector<char> m_OutBuffer;
  size_t m_nOutUsed = 0;
  int64_t m_nOutFlushed = 0;
  int m_nRowFormat = 0;  // the CSV format being written: 0 MATLAB, 1 diagnostic
  // The calendar date of the last particle row, formatted once per UTC day.
  uint64_t m_nRowDay = UINT64_MAX;
  char m_szRowDate[16] = {};
  size_t m_nRowDateLength = 0;
  // The last temperature reading as the opening left it, where every export pass starts.
  struct {
    float value = 0.0f;
    uint64_t clock = 0;
    bool valid = false;
  } m_OpenedTemperature;
};
