#pragma once
// The expected rows and head lines of the sample flight's exports, typed from the export
// formats (see KPDSampleFlight.h for the particles).
#include <cstdio>
#include <string>
#include <vector>

#include "flightdata/KPDSampleFlight.h"
#include "flightdata/KrdFixture.h"

namespace kavtest {

// The rows of the sample's particles, typed from the formats. Detector values are the raw
// values plus 2048 (instrument type 0); times are milliseconds after 14:32:01.000.
inline const std::string kDet1 =
    "'14:32:02.000',1756516421,2048,2049,2050,2051,2052,2053,2054,2055,2056,2057,2058,2059,2060,"
    "2061,2062,2063,2064,2065,2066,2067,2068,2069,2070,2071,2072,2073,2074\n";
inline const std::string kDet2 =
    "'14:32:02.005',1756616421,2048,2047,2046,2045,2044,2043,2042,2041,2040,2039,2038,2037,2036,"
    "2035,2034,2033,2032,2031,2030,2029,2028,2027,2026,2025,2024,2023,2022\n";
inline const std::string kDet4 =
    "'14:32:03.500',1786516421,748,848,948,1048,1148,1248,1348,1448,1548,1648,1748,1848,1948,2048,"
    "2148,2248,2348,2448,2548,2648,2748,2848,2948,3048,3148,3248,3348\n";
inline const std::string kDet5 =
    "'14:33:02.000',2956516421,4095,4094,4093,4092,4091,4090,4089,4088,4087,4086,4085,4084,4083,"
    "4082,4081,4080,4079,4078,4077,4076,4075,4074,4073,4072,4071,4070,4069\n";
inline const std::string kDet6 =
    "'14:33:02.250',2961516421,4095,0,4095,0,4095,0,4095,0,4095,0,4095,0,4095,0,4095,0,4095,0,"
    "4095,0,4095,0,4095,0,4095,0,4095\n";

// MATLAB rows: time, elapsed ns, CRC, firmware, forced, channel, sensor, sensor (cal), DEP,
// TOF, FIFO full, missing, N/A, N/A, detectors. The damaged CRC of particle 4 is the register
// of its words, put in by Row4.
inline const std::string kCsvTime1 = "02/15/2007 14:32:02.000,1000000000";
inline const std::string kCsvRest1 =
    ",0,1,0,5,N/A,N/A,20,150,0,7,N/A,N/A,2048,2049,2050,2051,2052,2053,2054,2055,2056,2057,2058,"
    "2059,2060,2061,2062,2063,2064,2065,2066,2067,2068,2069,2070,2071,2072,2073,2074\n";
inline const std::string kCsvTime2 = "02/15/2007 14:32:02.005,1005000000";
inline const std::string kCsvRest2 =
    ",0,1,1,1,2037,50,-20,0,0,0,N/A,N/A,2048,2047,2046,2045,2044,2043,2042,2041,2040,2039,2038,"
    "2037,2036,2035,2034,2033,2032,2031,2030,2029,2028,2027,2026,2025,2024,2023,2022\n";
inline const std::string kCsvTime4 = "02/15/2007 14:32:03.500,2500000000";
inline const std::string kCsvRest4 =
    ",1,0,10,1000,25,0,25550,0,1023,N/A,N/A,748,848,948,1048,1148,1248,1348,1448,1548,1648,1748,"
    "1848,1948,2048,2148,2248,2348,2448,2548,2648,2748,2848,2948,3048,3148,3248,3348\n";
inline const std::string kCsvTime5 = "02/15/2007 14:33:02.000,61000000000";
inline const std::string kCsvRest5 =
    ",N/A,0,0,9,1858,10,50,500,0,0,N/A,N/A,4095,4094,4093,4092,4091,4090,4089,4088,4087,4086,4085,"
    "4084,4083,4082,4081,4080,4079,4078,4077,4076,4075,4074,4073,4072,4071,4070,4069\n";
inline const std::string kCsvTime6 = "02/15/2007 14:33:02.250,61250000000";
inline const std::string kCsvRest6 =
    ",0,2,0,0,-2048,-50,-50,100,0,5,N/A,N/A,4095,0,4095,0,4095,0,4095,0,4095,0,4095,0,4095,0,4095,"
    "0,4095,0,4095,0,4095,0,4095,0,4095,0,4095\n";

// The CRC register of particle 4's words as written (the CRC word damaged), by the fixture's
// own bit-by-bit CRC.
inline std::string DamagedCrc() {
  std::vector<uint32_t> w = ParticleWords(SampleFlightParticle(4), 21);
  w[20] ^= 1;
  return std::to_string(FixtureCrc24(w));
}

inline std::string CsvRow(int n, const SampleFlight* diag) {
  static const std::string* const kTimes[] = {nullptr,    &kCsvTime1, &kCsvTime2, nullptr,
                                              &kCsvTime4, &kCsvTime5, &kCsvTime6};
  static const std::string* const kRests[] = {nullptr,    &kCsvRest1, &kCsvRest2, nullptr,
                                              &kCsvRest4, &kCsvRest5, &kCsvRest6};
  std::string row = *kTimes[n];
  if (diag) {
    char pos[64];
    std::snprintf(pos, sizeof pos, ",%u,0x%08X", diag->particleFile[n], diag->particleAddr[n]);
    row += pos;
  }
  if (n == 4) row += "," + DamagedCrc();
  return row + *kRests[n];
}

inline const std::string kSampleHeadTop =
    "[Probe:KAV2]            // Instrument type\n"
    "\n"
    "F12                               // Flight\n"
    "02/15/2007 14:32:01.000            // Acquisition Start time\n"
    "02/15/2007 14:42:00.000            // Acquisition end time\n";
inline const std::string kFullTimeRange =
    "// time range for data in current file. \n"
    "02/15/2007 14:32:01.000            // Range start\n"
    "02/15/2007 14:42:00.000            // Range end\n";

// The detector CSV row of sample particle n.
inline const std::string& DetRow(int n) {
  static const std::string* const kRows[] = {nullptr, &kDet1, &kDet2, nullptr,
                                             &kDet4,  &kDet5, &kDet6};
  return *kRows[n];
}

}  // namespace kavtest
