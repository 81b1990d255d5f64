#pragma once
// The desktop program's long-lived objects beside the engine, the recorder and the settings.
#include "acquisition/KAV2Protocol.h"
#include "flightdata/FlightHistory.h"
#include "foundation/LogFile.h"
#include "gui/app/FlightData.h"
#include "gui/app/ProgressDlg.h"

extern CFlightData g_FlightData;
extern CProgressDlg g_ProgressDlg;
extern FLIGHTHISTORY g_FlightHistory;  // the full flight
extern FLIGHTHISTORY g_ZoomHistory;    // the zoomed range
extern CLogFile g_LogFile;

// The GUI's copies of the engine's two status blocks, refreshed by the status timer.
extern DSPSTATUS g_DspStatus;
extern PROBESTATUS g_ProbeStatus;
