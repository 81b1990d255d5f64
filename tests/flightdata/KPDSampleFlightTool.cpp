// Writes the sample flight into a folder, for the run command to process with the console
// program: kav_sample_flight <folder>. Prints the flight's path (folder and flight name).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "flightdata/KPDSampleFlight.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kav_sample_flight <folder>\n");
    return 2;
  }
  try {
    std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    if (folder.back() != '/') folder += '/';
    const kavtest::SampleFlight flight = kavtest::WriteSampleFlight(folder, "15Feb07#1432");
    std::printf("%s\n", flight.flightPath.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kav_sample_flight: %s\n", e.what());
    return 1;
  }
  return 0;
}
