#pragma once
// The console program's option record and its command-line parser.
#include <cstdint>
#include <string>

#include "console/ConsoleIo.h"

// What main does after the flight is described (CMDOPTIONS::nMode).
enum : int32_t {
  PROC_NONE = 0,      // flight information only
  PROC_HELP = 1,      // ?, /?, /h: detailed help
  PROC_DET = 4,       // /pdet: detector CSV
  PROC_CSV = 5,       // /pcsv: MATLAB CSV
  PROC_DIA = 6,       // /pdia: diagnostic CSV
  PROC_REP = 7,       // /prep: HTML flight report
  PROC_LASTFILE = 8,  // /l: make a file the last file of the flight
};

// Longest argument the command line takes; a longer one is a command-line error, since a path
// or time cut short would name something other than what was typed.
inline constexpr size_t kMaxArgumentLength = 254;

struct CMDOPTIONS {
  std::string csFlight;     // the flight argument, as typed
  std::string csStartTime;  // text after /s, upper case; emptied by /sf
  std::string csEndTime;    // text after /e, upper case; emptied by /ef
  int32_t nStartAddr = 0;   // /sf byte offset; 0 when none was given
  int32_t nStartFile = 0;   // /sf file number
  int32_t nEndAddr = 0;     // /ef byte offset; -1 (end of the file) when /ef gave none
  int32_t nEndFile = 0;     // /ef file number
  int32_t nLastFile = 0;    // /l file number
  uint8_t bSetLastFile = 0;   // /l was given: the flight is not opened
  uint8_t bFileRange = 0;     // 1: the range is by file and offset; 0: by time
  uint8_t bIgnoreErrors = 0;  // /i was given
  uint8_t bNoCorrection = 0;  // /oc was given
  int32_t nMode = PROC_NONE;
  // Whether /sf and /ef were seen at all, so that main can give a file range typed with one
  // side only the other side of the whole flight. The fields above keep what the switches set.
  uint8_t bStartFileGiven = 0;
  uint8_t bEndFileGiven = 0;

  // The reset at the start of a run: the strings emptied and the flags and mode cleared; the
  // numbers and bFileRange keep their values.
  void Reset();
};

// Parses argv[1] to argv[argc - 1] into options; /f and /fo write forcedMode (0 all particles,
// 2 forced particles only) and leave it alone otherwise. Returns 1 when every argument was good,
// 0 when any was wrong (the rest are parsed all the same). With no argument at all it prints the
// short syntax and returns 1.
int ParseCommandLine(int argc, const char* const* argv, CMDOPTIONS& options, int& forcedMode,
                     const CONSOLEIO& io);
