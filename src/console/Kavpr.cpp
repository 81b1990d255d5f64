// The console processor: one pass over one recorded flight, driven by the command line.
#include <unistd.h>

#include "console/CmdOptions.h"
#include "console/ConsoleIo.h"
#include "console/KPDFlightExport.h"
#include "console/KavprRun.h"
#include "flightdata/KPD.h"
#include "foundation/GenBase.h"

// The configuration word must be in place before the export object stamps itself, and the
// globals of one file are built in order: this line comes first.
static const bool g_configured = (SetBuildConfiguration(kKavprBuildConfiguration), true);

CMDOPTIONS g_Options;
CKPD g_FlightExport;

int main(int argc, char** argv) {
  static_cast<void>(g_configured);
  CONSOLEIO io{stdout, STDIN_FILENO, MakeBuildText(__DATE__, __TIME__)};
  CKPDFlightExport flight(g_FlightExport);
  return RunKavpr(argc, argv, g_Options, flight, io, {});
}
