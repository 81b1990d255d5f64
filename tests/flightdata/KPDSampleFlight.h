#pragma once
// Small recorded flights for the export tests, the console program's tests and the sample that
// the run command processes, written with the fixture writer. The sample flight has two files of
// instrument type 0, firmware 1 (21 words per particle with a CRC, 27 detectors) and six
// particles whose values make every column of the exports show something distinct:
//
//   #  file block  time of day     what
//   1  1    1      14:32:02.000    ordinary, channel 5 (no sensor reading)
//   2  1    1      14:32:02.005    forced, channel 1
//   3  1    1      (14:32:03.000)  cut short after 13 words: incomplete
//   4  1    2      14:32:03.500    CRC word damaged, channel 10 (temperature)
//   5  2    1      14:33:02.000    no CRC carried (firmware byte and CRC flags 0), channel 9
//   6  2    1      14:33:02.250    extreme detector values, firmware byte 2, channel 0
//
// The acquisition starts at 14:32:01.000 on 15 February 2007 (UTC); the last file closes at
// 14:42:00.000.
#include <cstdint>
#include <string>
#include <vector>

#include "flightdata/KrdFixture.h"

namespace kavtest {

// The instrument clock at the acquisition start in the sample's footers: 0x678 << 20 | 0x12345.
inline constexpr uint64_t kSampleKav2Start = (0x678ULL << 20) + 0x12345ULL;
// 100 ns ticks of the acquisition start, 14:32:01.000.
inline constexpr uint64_t kSampleAcqStartFileTime = kFixtureStartFileTime + 10000000ULL;

// The instrument clock ms milliseconds after the acquisition start.
inline constexpr uint64_t SampleClock(uint64_t ms) { return kSampleKav2Start + ms * 20000ULL; }

struct SampleFlight {
  std::string folder;      // native, ending in '/'
  std::string flightPath;  // folder and flight name, as the programs take it
  std::vector<std::string> files;
  // File number and file offset of the first word of each particle, 1 to 6 (index 0 unused).
  uint32_t particleFile[7] = {};
  uint32_t particleAddr[7] = {};
};

// The particles of the sample, 1 to 6 (index 0 unused); the third is written cut short.
FixtureParticle SampleFlightParticle(int n);

// Writes the sample flight into folder (native, ending in '/'), its files and header named name.
SampleFlight WriteSampleFlight(const std::string& folder, const std::string& name = "F12");

}  // namespace kavtest
