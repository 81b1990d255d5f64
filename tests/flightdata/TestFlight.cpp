/*
 * Opens a flight for the tests from a list of paths, taking the series data from the options
 * instead of from the files' records. Each file is opened, numbered from 1 and linked to its
 * neighbours; then the instrument is checked and the first file made current. Failures after the
 * path count check close the flight again.
 */
#include "flightdata/TestFlight.h"

#include <cstdio>

namespace kavtest {

bool CTestFlight::Load(const std::vector<std::string>& paths, const TestFlightOptions& options) {
  CloseFlight();
  const int n = static_cast<int>(paths.size());
  if (n == 0 || n > KRD_MAX_FILES) return false;
  KRDFILE* previous = nullptr;
  for (int i = 0; i < n; ++i) {
    auto file = std::make_unique<KRDFILE>();
    file->Path = paths[static_cast<size_t>(i)];
    if (!file->Handle.Open(file->Path)) {
      SetError(("Could not open " + file->Path + ".").c_str(), 4, FALSE, KRD_HERE);
      CloseFlight();
      return false;
    }
    file->SeriesId = options.seriesId;
    file->FileNumber = static_cast<DWORD>(i + 1);
    file->FormatVersion = KRD_FORMAT_VERSION;
    file->PMTGain = options.pmtGain;
    file->LastFile = i == n - 1;
    file->Prev = previous;
    if (previous) previous->Next = file.get();
    previous = file.get();
    m_Files[static_cast<size_t>(i)] = std::move(file);
    // Counted up file by file, so the number matches the files stored if a later one fails to
    // open.
    m_Series.NumFiles = i + 1;
  }
  m_Series.SeriesId = options.seriesId;
  m_Series.FormatVersion = KRD_FORMAT_VERSION;
  m_Series.InstrumentType = options.instrumentType;
  m_Series.Firmware = options.firmware;
  m_Series.TmConvert = options.tmConvert;
  m_Series.stSeriesStart = options.seriesStart;
  m_Series.stDataEnd = options.dataEnd;
  for (size_t i = 0; i < options.chGain.size(); ++i) {
    m_Series.ChGain[i] = options.chGain[i];
    m_Series.ChOffset[i] = options.chOffset[i];
  }
  m_LaserCal = options.laserCal;
  m_LaserCal.Valid = options.laserCalibrated ? 1 : 0;
  m_Series.LaserCalibrated = m_LaserCal.Valid;
  if (!CheckInstrument()) {
    CloseFlight();
    return false;
  }
  m_pCurrentFile = m_Files[0].get();
  // Must come before GoTo, which throws while no flight is open.
  m_bFlightOpen = 1;
  GoTo(GOTO_FIRST);
  return true;
}

}  // namespace kavtest
