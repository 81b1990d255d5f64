#pragma once
// The texts the console program prints around a run: banner, flight information, the data
// errors found on opening, the error block, the summary of an export and the closing line.
#include <string>

#include "console/ConsoleIo.h"
#include "console/FlightExport.h"

class CGenException;

void PrintFrameworkFailure(const CONSOLEIO& io);
void PrintCommandLineError(const CONSOLEIO& io);  // the heading; the short syntax follows
void PrintBanner(const CONSOLEIO& io);
// The error list of a flight that could not be opened, with the advice on /i.
void PrintDataErrors(const CONSOLEIO& io, const std::string& errorList);
void PrintFlightInfo(const CONSOLEIO& io, const CONSOLEFLIGHTINFO& info);
void PrintGenerating(const CONSOLEIO& io);
void PrintModifying(const CONSOLEIO& io, const std::string& flight, int fileNumber);
void PrintModified(const CONSOLEIO& io);
void PrintErrorBlock(const CONSOLEIO& io, CGenException& error);
// range: the range by file and offset in force, or null for a range by time (then the
// summary's RangeStart and RangeEnd are printed).
void PrintSummary(const CONSOLEIO& io, const CONSOLEPROCESSINGINFO& info,
                  const CONSOLEDATARANGE* range, int forcedMode);
void PrintClosingLine(const CONSOLEIO& io);
