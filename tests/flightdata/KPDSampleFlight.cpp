/*
 * Builds the two raw-data files of the test flight in memory, saves them, and returns the file
 * number and byte address of each of the six particles. WriteSampleFlight turns particles into
 * word runs, joins the runs into blocks and appends the records to one writer per file. A writer
 * only appends, so a block's address has to be taken from the writer's offset just before the
 * block is added.
 */
#include "flightdata/KPDSampleFlight.h"

#include "flightdata/KRDFormat.h"

namespace kavtest {

namespace {

constexpr int kWords = 21;

// The two clock words join to kSampleKav2Start, the instrument's reading at acqStart, so
// SampleClock(1000) stands for 14:32:02.000. Changing the clock words or acqStart alone would
// shift the particle times.
KrdFileWriter::FooterFields SampleFooter(uint32_t lastFile) {
  KrdFileWriter::FooterFields f;
  f.lastFile = lastFile;
  f.kav2Low = 0x12345;
  f.kav2High = 0x678;
  f.acqStart = kSampleAcqStartFileTime;
  f.closeTime = kFixtureStartFileTime + 600ULL * 10000000ULL;  // 14:42:00.000
  f.instrumentType = 0;
  f.firmware = 1;
  return f;
}

KrdFileWriter SampleStart(uint32_t fileNumber, const std::string& name) {
  KrdFileWriter w;
  KrdFileWriter::HeaderFields h;
  h.fileNumber = fileNumber;
  h.name = name;
  // 600000000 ticks of 100 ns are 60 s, so file 2 starts at 14:33:00.000, two seconds before
  // particle 5.
  h.startTime = fileNumber == 1 ? kFixtureStartFileTime : kFixtureStartFileTime + 600000000ULL;
  w.Header(h);
  w.Event(EVENT_AIRSPEED, h.startTime + 1000, {120});
  if (fileNumber == 1) w.LaserCal();
  w.Event(EVENT_SAVING_ON, h.startTime + 2000);
  return w;
}

}  // namespace

FixtureParticle SampleFlightParticle(int n) {
  FixtureParticle p;
  p.firmwareByte = 1;
  switch (n) {
    case 1:
      for (int i = 0; i < 28; ++i) p.det[static_cast<size_t>(i)] = i;
      p.clock = SampleClock(1000);
      p.mux = 5;
      p.sensorRaw = 0;
      p.depRaw = 815;
      p.tofField = 3;
      p.missing = 7;
      break;
    case 2:
      for (int i = 0; i < 28; ++i) p.det[static_cast<size_t>(i)] = -i;
      p.clock = SampleClock(1005);
      p.forced = 1;
      p.mux = 1;
      p.sensorRaw = 2037;
      p.depRaw = -815;
      break;
    case 3:
      for (int i = 0; i < 28; ++i) p.det[static_cast<size_t>(i)] = 5;
      p.clock = SampleClock(2000);
      p.mux = 2;
      break;
    case 4:
      for (int i = 0; i < 28; ++i) p.det[static_cast<size_t>(i)] = 100 * i - 1300;
      p.clock = SampleClock(2500);
      p.mux = 10;
      p.sensorRaw = 1000;
      p.depRaw = 0;
      p.tofField = 511;
      p.missing = 1023;
      break;
    case 5:
      for (int i = 0; i < 28; ++i) p.det[static_cast<size_t>(i)] = 2047 - i;
      p.clock = SampleClock(61000);
      p.mux = 9;
      p.sensorRaw = 1858;
      p.depRaw = 2047;
      p.tofField = 10;
      p.firmwareByte = 0;
      break;
    case 6:
      // Odd detectors get the lowest signed 12-bit value and even ones the highest.
      for (int i = 0; i < 28; ++i) p.det[static_cast<size_t>(i)] = i % 2 != 0 ? -2048 : 2047;
      p.clock = SampleClock(61250);
      p.mux = 0;
      p.sensorRaw = -2048;
      p.depRaw = -2048;
      p.tofField = 2;
      p.missing = 5;
      p.firmwareByte = 2;
      break;
    default:
      break;
  }
  return p;
}

SampleFlight WriteSampleFlight(const std::string& folder, const std::string& name) {
  SampleFlight s;
  s.folder = folder;
  s.flightPath = folder + name;

  const auto words = [](int n) { return ParticleWords(SampleFlightParticle(n), kWords); };
  std::vector<uint32_t> damaged = words(4);
  // Flipping the lowest content bit leaves the word's index, 20, intact in bits 24 to 29.
  damaged[20] ^= 1;  // the CRC no longer matches

  // File 1: particles 1, 2 and the cut-short 3 in one block; 4 in the next, after an event.
  KrdFileWriter f1 = SampleStart(1, name);
  std::vector<uint32_t> block1 = words(1);
  const std::vector<uint32_t> w2 = words(2);
  const std::vector<uint32_t> w3 = words(3);
  block1.insert(block1.end(), w2.begin(), w2.end());
  // Words 0 to 12 include both halves of the clock, in words 4 and 9, but not word 19 with the
  // channel number.
  block1.insert(block1.end(), w3.begin(), w3.begin() + 13);
  // A block's flag, time and count take 4 + 8 + 4 = 16 bytes ahead of its first word.
  const auto block1At = static_cast<uint32_t>(f1.Offset()) + 16;
  f1.DataBlock(block1, kFixtureStartFileTime + 30000000ULL);
  f1.Event(EVENT_GAIN, kFixtureStartFileTime + 30000000ULL, {130});
  const auto block2At = static_cast<uint32_t>(f1.Offset()) + 16;
  f1.DataBlock(damaged, kFixtureStartFileTime + 40000000ULL);
  f1.Footer(SampleFooter(0));
  for (int n = 1; n <= 3; ++n) {
    s.particleFile[n] = 1;
    // A particle takes 4 * 21 = 84 bytes, so particle 3 lies 168 bytes after particle 1.
    s.particleAddr[n] = block1At + 4u * kWords * static_cast<uint32_t>(n - 1);
  }
  s.particleFile[4] = 1;
  s.particleAddr[4] = block2At;

  // File 2: particles 5 and 6.
  KrdFileWriter f2 = SampleStart(2, name);
  std::vector<uint32_t> block3 = words(5);
  const std::vector<uint32_t> w6 = words(6);
  block3.insert(block3.end(), w6.begin(), w6.end());
  const auto block3At = static_cast<uint32_t>(f2.Offset()) + 16;
  f2.DataBlock(block3, kFixtureStartFileTime + 630000000ULL);
  f2.Event(EVENT_SAVING_OFF, kFixtureStartFileTime + 5990000000ULL);
  f2.Footer(SampleFooter(1));
  s.particleFile[5] = s.particleFile[6] = 2;
  s.particleAddr[5] = block3At;
  s.particleAddr[6] = block3At + 4u * kWords;

  s.files = {folder + KrdFileName(name, 1), folder + KrdFileName(name, 2)};
  f1.Save(s.files[0]);
  f2.Save(s.files[1]);
  return s;
}

}  // namespace kavtest
