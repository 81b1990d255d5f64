// Built in this order at load and destroyed in the reverse one at exit, after the engine, the
// recorder and the settings file, which the library defines.
#include "gui/app/Globals.h"

#include "gui/app/ORB4App.h"

CFlightData g_FlightData;
CProgressDlg g_ProgressDlg;
FLIGHTHISTORY g_FlightHistory;
FLIGHTHISTORY g_ZoomHistory;
CLogFile g_LogFile;
CORB4App theApp;

DSPSTATUS g_DspStatus{};
PROBESTATUS g_ProbeStatus{};
