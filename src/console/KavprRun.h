#pragma once
// One run of the console program: parse, open and describe the flight, set the range, act,
// summarise, end. The program's main is a thin shell over RunKavpr, with the export object
// behind an adapter that forwards each IFlightExport operation to it:
//
//   // The configuration word must be in place before the export object stamps itself, and
//   // globals of one file are built in order: this line comes before the export object.
//   static const bool g_configured = (SetBuildConfiguration(kKavprBuildConfiguration), true);
//   CMDOPTIONS g_Options;   // the option record
//   CKPD g_FlightExport;    // the export object, default state
//   int main(int argc, char** argv) {
//     CONSOLEIO io{stdout, STDIN_FILENO, MakeBuildText(__DATE__, __TIME__)};
//     <adapter over g_FlightExport> flight(g_FlightExport);
//     return RunKavpr(argc, argv, g_Options, flight, io, {});
//   }
#include <functional>

#include "console/CmdOptions.h"
#include "console/ConsoleIo.h"
#include "console/FlightExport.h"

// Exit codes: 1 only when the framework cannot be initialised, 0 in every other case.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFrameworkFailed = 1;

// initFramework, when given, initialises the program's framework; false ends the run with the
// fatal error. Everything the run prints goes to io.out.
int RunKavpr(int argc, const char* const* argv, CMDOPTIONS& options, IFlightExport& flight,
             const CONSOLEIO& io, const std::function<bool()>& initFramework);
