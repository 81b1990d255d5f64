#include "console/KavprRun.h"

#include "console/ConsoleReport.h"
#include "console/Help.h"
#include "foundation/GenException.h"

namespace {

// Sets the range of the opened flight from the command line.
void SetRange(const CMDOPTIONS& options, IFlightExport& flight) {
  if (options.bFileRange == 1) {
    int startFile = options.nStartFile, endFile = options.nEndFile;
    DWORD startAddr = static_cast<DWORD>(options.nStartAddr);
    DWORD endAddr = static_cast<DWORD>(options.nEndAddr);
    // A file range typed with one side only runs from the start of the first file, or to the
    // end of the last file: the side left out would otherwise be file 0, which gives an empty
    // export reported as success, or a failure after the output file was made.
    if (!options.bStartFileGiven || !options.bEndFileGiven) {
      int firstFile = 0, lastFile = 0;
      flight.GetFileNumberRange(&firstFile, &lastFile);
      if (!options.bStartFileGiven) {
        startFile = firstFile;
        startAddr = 0;
      }
      if (!options.bEndFileGiven) {
        endFile = lastFile;
        endAddr = 0xFFFFFFFF;
      }
    }
    flight.SetDataRange(startFile, startAddr, endFile, endAddr);
    return;
  }
  if (!options.csStartTime.empty()) flight.SetTimeRange(options.csStartTime.c_str(), nullptr);
  if (!options.csEndTime.empty()) flight.SetTimeRange(nullptr, options.csEndTime.c_str());
}

[[noreturn]] void ThrowReportNotWritten() {
  // The report writes no file without an open flight; its summary would describe nothing.
  CGenException error;
  error.Set("Error processing data. A flight has not been opened", 0, FALSE, nullptr, 0,
            nullptr);
  throw error;
}

}  // namespace

int RunKavpr(int argc, const char* const* argv, CMDOPTIONS& options, IFlightExport& flight,
             const CONSOLEIO& io, const std::function<bool()>& initFramework) {
  if (initFramework && !initFramework()) {
    PrintFrameworkFailure(io);
    return kExitFrameworkFailed;
  }
  options.Reset();
  int forcedMode = flight.GetForcedMode();
  if (ParseCommandLine(argc, argv, options, forcedMode, io) == 0) {
    PrintCommandLineError(io);
    ShowHelp(0, io);
    return kExitOk;
  }
  flight.SetForcedMode(forcedMode);

  bool summary = false;
  CONSOLEPROCESSINGINFO info;
  try {
    if (!options.bSetLastFile && !options.csFlight.empty()) {
      PrintBanner(io);
      if (options.bIgnoreErrors) flight.SetIgnoreErrors(true);
      if (!flight.Open(options.csFlight.c_str())) {
        std::string errorList;
        flight.GetErrorReport(errorList);
        PrintDataErrors(io, errorList);
        return kExitOk;
      }
      CONSOLEFLIGHTINFO flightInfo;
      flight.GetFlightInfo(&flightInfo);
      PrintFlightInfo(io, flightInfo);
      SetRange(options, flight);
    }
    // Exports and the last-file change run whether or not a flight was opened; without one the
    // library raises its own error.
    switch (options.nMode) {
      case PROC_HELP:
        ShowHelp(1, io);
        break;
      case PROC_DET:
      case PROC_CSV:
      case PROC_DIA:
        PrintGenerating(io);
        if (options.bNoCorrection) flight.SetCorrection(false);
        if (options.nMode == PROC_DET) {
          flight.DET();
        } else {
          flight.CSV(options.nMode == PROC_CSV ? 0 : 1);
        }
        flight.GetProcessingInfo(&info);
        summary = true;
        break;
      case PROC_REP:
        PrintGenerating(io);
        if (!flight.report()) ThrowReportNotWritten();
        flight.GetProcessingInfo(&info);
        summary = true;
        break;
      case PROC_LASTFILE: {
        PrintModifying(io, options.csFlight, options.nLastFile);
        flight.CloseFlight();
        const std::string flightCopy = options.csFlight;
        flight.SetLastFile(flightCopy.c_str(), options.nLastFile);
        PrintModified(io);
        break;
      }
      default:
        break;
    }
  } catch (CGenException error) {
    PrintErrorBlock(io, error);
  }

  if (summary) {
    CONSOLEDATARANGE range;
    const bool byFile = options.bFileRange == 1;
    if (byFile) flight.GetDataRange(&range.StartFile, &range.StartAddr, &range.EndFile,
                                    &range.EndAddr);
    PrintSummary(io, info, byFile ? &range : nullptr, flight.GetForcedMode());
  }
  PrintClosingLine(io);
  return kExitOk;
}
