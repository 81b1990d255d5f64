#pragma once
// A test-only way into the reader until flights are opened from their folder: the given files
// become the flight's file records in the given order (numbered 1, 2, ..., the last marked
// last and linked to its neighbours), the word format is chosen from an instrument type and
// firmware, the time conversion is set and the flight is marked open.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "flightdata/KRDRead.h"

namespace kavtest {

struct TestFlightOptions {
  DWORD instrumentType = 0;
  DWORD firmware = 0;
  int64_t tmConvert = 0;
  DWORD seriesId = 0x45D4AD40;
  KRDTIME seriesStart = 0;
  KRDTIME dataEnd = 0;
  DWORD pmtGain = 0;  // the footer gain of every file
  bool laserCalibrated = false;
  LASERCAL laserCal = {};
  std::array<float, 28> chGain = {};
  std::array<float, 28> chOffset = {};
};

class CTestFlight : public CKRDRead {
 public:
  // False, with the message in the error object, when a file cannot be opened or the word
  // format is not known.
  bool Load(const std::vector<std::string>& paths, const TestFlightOptions& options);
  bool Load(const std::string& path, const TestFlightOptions& options) {
    return Load(std::vector<std::string>{path}, options);
  }

  KRDFILE* File(int i) { return m_Files[static_cast<size_t>(i)].get(); }
  KRDSERIES& Series() { return m_Series; }
  LASERCAL& LaserCal() { return m_LaserCal; }
  CTimedMutex& ProgressLock() { return m_ProgressLock; }
  CDataBlockBuffer& Block() { return m_Block; }
  void SetCurrentFile(KRDFILE* f) { m_pCurrentFile = f; }
};

}  // namespace kavtest
