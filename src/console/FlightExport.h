#pragma once
// What the console program needs of the flight data library's export object, as an interface,
// so that the run can be driven by the real export object through a thin adapter, or by a
// stand-in in tests. Every operation but Open reports failure by throwing a CGenException.
#include <string>

#include "platform/Types.h"

// The flight-wide data the program prints (a subset of the library's FLIGHTINFO, same names).
struct CONSOLEFLIGHTINFO {
  std::string FlightName;
  SYSTEMTIME SeriesStart{};
  SYSTEMTIME SeriesEnd{};
  int32_t NumFiles = 0;
  int32_t FilesMissing = 0;
  int32_t SeriesId = 0;
};

// The summary of the export just run (the library's PROCESSINGINFO, same names; the strings
// start empty).
struct CONSOLEPROCESSINGINFO {
  std::string FileName;
  std::string Format;
  std::string Description;
  SYSTEMTIME RangeStart{};
  SYSTEMTIME RangeEnd{};
  int32_t NumWritten = 0;
  int32_t NumForced = 0;
  int32_t NumIncomplete = 0;
};

// A range by file number and byte offset, as the export object stores it.
struct CONSOLEDATARANGE {
  int32_t StartFile = 0;
  DWORD StartAddr = 0;
  int32_t EndFile = 0;
  DWORD EndAddr = 0;
};

class IFlightExport {
 public:
  virtual ~IFlightExport() = default;

  // The export object's forced-particle mode (0 all, 1 not forced, 2 forced only).
  virtual int GetForcedMode() = 0;
  virtual void SetForcedMode(int mode) = 0;

  virtual void SetIgnoreErrors(bool ignore) = 0;
  // TRUE: the flight is open with its full range selected. FALSE: its files have data errors
  // (and errors are not ignored); the list is then read with GetErrorReport.
  virtual BOOL Open(const char* flight) = 0;
  virtual BOOL GetErrorReport(std::string& report) = 0;
  virtual void GetFlightInfo(CONSOLEFLIGHTINFO* info) = 0;
  // The FileNumber of the first and of the last file of the open flight, in opening order.
  virtual void GetFileNumberRange(int* firstFile, int* lastFile) = 0;

  // endAddr 0xFFFFFFFF: the end of that file.
  virtual BOOL SetDataRange(int startFile, DWORD startAddr, int endFile, DWORD endAddr) = 0;
  // One end from a time string, the other (NULL) kept.
  virtual BOOL SetTimeRange(const char* start, const char* end) = 0;
  virtual void SetCorrection(bool apply) = 0;

  virtual BOOL DET() = 0;
  virtual BOOL CSV(int format) = 0;
  virtual BOOL report() = 0;
  virtual void GetProcessingInfo(CONSOLEPROCESSINGINFO* info) = 0;
  virtual void GetDataRange(int* startFile, DWORD* startAddr, int* endFile, DWORD* endAddr) = 0;

  virtual BOOL CloseFlight() = 0;
  virtual BOOL SetLastFile(const char* flight, int fileNumber) = 0;
};
