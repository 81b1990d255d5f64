/*
 * Copies the library's flight and processing records into the console's own, each through a local
 * library record.
 */
#include "console/KPDFlightExport.h"

void CKPDFlightExport::GetFlightInfo(CONSOLEFLIGHTINFO* info) {
  FLIGHTINFO fi;
  m_Kpd.GetFlightInfo(&fi);
  info->FlightName = fi.FlightName;
  info->SeriesStart = fi.SeriesStart;
  info->SeriesEnd = fi.SeriesEnd;
  info->NumFiles = fi.NumFiles;
  info->FilesMissing = fi.FilesMissing;
  info->SeriesId = fi.SeriesId;
}

void CKPDFlightExport::GetProcessingInfo(CONSOLEPROCESSINGINFO* info) {
  // The export fills in only what it knows; the rest keeps what the caller's record holds.
  PROCESSINGINFO pi;
  pi.FileName = info->FileName;
  // CKPD sets Format only for CSV or HTML output and Description only for a detector or report
  // export; otherwise the values loaded here survive.
  pi.Format = info->Format;
  pi.Description = info->Description;
  pi.RangeStart = info->RangeStart;
  pi.RangeEnd = info->RangeEnd;
  pi.NumWritten = info->NumWritten;
  pi.NumForced = info->NumForced;
  pi.NumIncomplete = info->NumIncomplete;
  m_Kpd.GetProcessingInfo(&pi);
  info->FileName = pi.FileName;
  info->Format = pi.Format;
  info->Description = pi.Description;
  info->RangeStart = pi.RangeStart;
  info->RangeEnd = pi.RangeEnd;
  // After a report the three counts come back as -1, not as totals.
  info->NumWritten = pi.NumWritten;
  info->NumForced = pi.NumForced;
  info->NumIncomplete = pi.NumIncomplete;
}
