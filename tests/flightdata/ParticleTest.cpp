// Particle decoding: the word formats, the CRC, cut-short and incomplete particles, particles
// across blocks and files, corrections, housekeeping sensors, gain, and reading backward.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "flightdata/ReaderTestSupport.h"

namespace {

using kavtest::CTestFlight;
using kavtest::FixtureParticle;
using kavtest::Format;
using kavtest::KrdFileWriter;
using kavtest::ParticleWords;
using kavtest::SampleParticle;
using kavtest::StandardStart;
using kavtest::TestFlightOptions;

// The fixture flight's start as a FILETIME, in ticks of 100 ns. Event records in these tests are
// stamped in this unit.
constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;
// Particle clocks tick twice per FILETIME tick, 20000 to the millisecond, so the start is doubled
// before a raw clock can be added to it. With this as tmConvert, a particle's Time is RawClock + 2
// * kT0.
constexpr int64_t kTmConvert = 2 * static_cast<int64_t>(kT0);

// Field by field: the record has padding, which a byte comparison would see.
void ExpectSameParticle(const PARTICLE& a, const PARTICLE& b) {
  EXPECT_EQ(a.Valid, b.Valid);
  for (int i = 0; i < 28; ++i) EXPECT_EQ(a.Det[i], b.Det[i]) << i;
  EXPECT_EQ(a.RawClock, b.RawClock);
  EXPECT_EQ(a.Time, b.Time);
  EXPECT_EQ(a.Tof, b.Tof);
  EXPECT_EQ(a.Missing, b.Missing);
  EXPECT_EQ(a.SensorRaw, b.SensorRaw);
  EXPECT_EQ(a.Sensor, b.Sensor);
  EXPECT_EQ(a.DepRaw, b.DepRaw);
  EXPECT_EQ(a.DepTemp, b.DepTemp);
  EXPECT_EQ(a.Mux, b.Mux);
  EXPECT_EQ(a.Forced, b.Forced);
  EXPECT_EQ(a.FifoFull, b.FifoFull);
  EXPECT_EQ(a.Complete, b.Complete);
  EXPECT_EQ(a.Truncated, b.Truncated);
  EXPECT_EQ(a.LastIndex, b.LastIndex);
  EXPECT_EQ(a.IndexMask, b.IndexMask);
  EXPECT_EQ(a.FirmwareByte, b.FirmwareByte);
  EXPECT_EQ(a.CrcFlags, b.CrcFlags);
  EXPECT_EQ(a.Crc, b.Crc);
  EXPECT_EQ(a.Gain, b.Gain);
  EXPECT_EQ(a.FileNumber, b.FileNumber);
  EXPECT_EQ(a.Position, b.Position);
  EXPECT_STREQ(a.TimeText, b.TimeText);
}

// Widens the float divisor to double, divides, and narrows the quotient once. 40.74f becomes
// 40.7400016784668 on the way, so dividing by the decimal 40.74 could miss the exact comparisons
// by a rounding step.
float Div(int raw, float divisor) { return static_cast<float>(raw / static_cast<double>(divisor)); }

// One file: the standard opening records, the given blocks, a footer.
std::string OneFile(const std::vector<std::vector<uint32_t>>& blocks,
                    size_t* firstBlock = nullptr) {
  KrdFileWriter w = StandardStart();
  // Taken before the first block is written, so it is the file offset of that block's header. The
  // header is 16 bytes and a word is 4, so word n of the block lies at firstBlock + 16 + 4 * n,
  // which is how the tests derive Position.
  if (firstBlock) *firstBlock = w.Offset();
  for (const auto& b : blocks) w.DataBlock(b);
  w.Footer();
  return kavtest::SaveKrd(w);
}

// Builds n whole particles in one run of words. Their clocks are 20000 ticks (1 ms) apart and
// their seeds count up from seed, so a test can tell neighbours apart by RawClock: with clock
// 0x1000 the second one reads 0x1000 + 20000.
std::vector<uint32_t> Particles(int n, uint64_t clock, int wordsPerParticle = 21, int seed = 1) {
  std::vector<uint32_t> all;
  for (int i = 0; i < n; ++i) {
    const auto w = ParticleWords(
        SampleParticle(clock + 20000ULL * static_cast<uint64_t>(i), seed + i), wordsPerParticle);
    all.insert(all.end(), w.begin(), w.end());
  }
  return all;
}

// --- The word formats ----------------------------------------------------------------------

struct FormatCase {
  // Instrument type and firmware together choose the word format; words is the particle length
  // that results. In the cases used here type 0 with firmware 0 has 20 words and the others have
  // 21.
  DWORD type;
  DWORD firmware;
  int words;
};

class WordFormatTest : public ::testing::TestWithParam<FormatCase> {};

// Sets the particle's fields to distinct values, so that a field read from the wrong bits shows
// up, then checks the decoded record and the reader's own copy of it.
TEST_P(WordFormatTest, EveryFieldDecodes) {
  const FormatCase& c = GetParam();
  FixtureParticle p;
  // Runs from -1400 to 1300, which fits a signed 12-bit half and covers both signs.
  for (int i = 0; i < 28; ++i) p.det[static_cast<size_t>(i)] = i * 100 - 1400;
  p.clock = 0xABCDE12345ULL;
  p.tofField = 300;
  p.missing = 777;
  p.sensorRaw = -1234;
  p.depRaw = 1000;
  p.mux = 3;
  p.forced = 1;
  p.firmwareByte = c.words == 21 ? 2 : 0;
  p.crcFlags = 0xA;
  const auto words = ParticleWords(p, c.words);
  ASSERT_EQ(words.size(), static_cast<size_t>(c.words));

  // The stray word carries index 5, not 0, so it cannot start a particle. The particle's Position
  // must then be one word past the start of the block's data: block + 16 + 4.
  size_t block = 0;
  // A word that belongs to no particle comes first.
  const std::string path = OneFile({kavtest::Join({{0x05000000}, words})}, &block);
  CTestFlight r;
  TestFlightOptions options = Format(c.type, c.firmware);
  // Places the clock on the calendar. The gain and offset below are set for both instrument types,
  // though the expected values use them for type 1 alone.
  options.tmConvert = kTmConvert;
  for (size_t i = 0; i < 28; ++i) {
    options.chGain[i] = 1.5f;
    options.chOffset[i] = 10.0f;
  }
  ASSERT_TRUE(r.Load(path, options));
  PARTICLE out{};
  ASSERT_TRUE(r.ReadParticle(&out));

  EXPECT_EQ(out.Valid, 1);
  EXPECT_EQ(out.Complete, 1u);
  EXPECT_EQ(out.Truncated, 0u);
  EXPECT_EQ(out.LastIndex, 0u);
  // One bit for each word index seen: 21 ones for the long format, 20 for the short one.
  EXPECT_EQ(out.IndexMask, c.words == 21 ? 0x1FFFFFu : 0xFFFFFu);
  for (int i = 0; i < 28; ++i) {
    const int raw = i * 100 - 1400;
    // Type 0 shifts detectors 0 to 26 by 2048 and leaves number 27 as stored: -1400 becomes 648,
    // while the last value stays 1300. Type 1 subtracts the channel offset and multiplies by the
    // gain on all 28: (-1400 - 10) * 1.5 = -2115.
    int expected = raw;
    if (c.type == 0 && i < 27) expected = raw + 2048;
    if (c.type == 1) expected = (raw - 10) * 3 / 2;  // exact: raw - 10 is even
    EXPECT_EQ(out.Det[i], expected) << "Det[" << i << "]";
  }
  EXPECT_EQ(out.RawClock, 0xABCDE12345ULL);
  EXPECT_EQ(out.Time, 0xABCDE12345ULL + 2 * kT0);
  // The stored field counts in steps of 50: 300 * 50 = 15000.
  EXPECT_EQ(out.Tof, 15000u);
  EXPECT_EQ(out.Missing, 777u);
  EXPECT_EQ(out.SensorRaw, -1234);
  EXPECT_EQ(out.Sensor, Div(-1234, c.type == 0 ? 40.74f : -34.34f));
  EXPECT_EQ(out.DepRaw, 1000);
  EXPECT_EQ(out.DepTemp, Div(1000, c.type == 0 ? 40.74f : -34.34f));
  EXPECT_EQ(out.Mux, 3u);
  EXPECT_EQ(out.Forced, 1u);
  EXPECT_EQ(out.FifoFull, 0u);
  EXPECT_EQ(out.FirmwareByte, p.firmwareByte);
  // The four flag bits are kept in the upper half of the byte, so 0xA reads back as 0xA0.
  EXPECT_EQ(out.CrcFlags, 0xA0u);
  if (c.words == 21) {
    // In the long format the check value is among the words fed to the CRC, so an intact particle
    // leaves a remainder of zero.
    EXPECT_EQ(out.Crc, 0u);
  } else {
    EXPECT_EQ(out.Crc, kavtest::FixtureCrc24(words));  // flags set: the register is kept
  }
  EXPECT_EQ(out.Gain, 0.0f);
  EXPECT_EQ(out.FileNumber, 1u);
  // Position is the address of the particle's first word, not of its block.
  EXPECT_EQ(out.Position, block + 16 + 4);
  EXPECT_STREQ(out.TimeText, "00:46:54.674");
  ExpectSameParticle(out, r.GetCurrentParticle());

  // At the end of the data the caller's record is left alone, while the reader's current particle
  // is cleared. Code that holds on to GetCurrentParticle() across a failed read therefore loses
  // the last particle.
  EXPECT_FALSE(r.ReadParticle(&out));
  EXPECT_EQ(out.Valid, 1);  // untouched when nothing was read
  EXPECT_EQ(r.GetCurrentParticle().RawClock, 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, WordFormatTest,
                         ::testing::Values(FormatCase{0, 0, 20}, FormatCase{0, 1, 21},
                                           FormatCase{0, 2, 21}, FormatCase{1, 0, 21}));

// With the firmware byte and the CRC flags both zero, a 20-word particle reports all ones in place
// of a CRC. The 20-word case above has the same zero byte but flags of 0xA, and there the computed
// register is reported.
TEST(ParticleCrc, TwentyWordParticleWithoutFirmwareByteCarriesNoCrc) {
  auto p = SampleParticle(0x5555, 4);
  p.firmwareByte = 0;
  p.crcFlags = 0;
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({ParticleWords(p, 20)}), Format(0, 0)));
  ASSERT_TRUE(r.ReadParticle(nullptr));
  EXPECT_EQ(r.GetCurrentParticle().Valid, 1);
  EXPECT_EQ(r.GetCurrentParticle().Crc, 0xFFFFFFFFu);
}

TEST(ParticleCrc, DamagedWordLeavesTheRemainder) {
  auto words = ParticleWords(SampleParticle(0x5555, 4), 21);
  // Flips one data bit below the index bits. The word still counts as number 5, so the particle
  // stays complete and the CRC alone shows the damage.
  words[5] ^= 0x000400;
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({words}), Format(1, 0)));
  ASSERT_TRUE(r.ReadParticle(nullptr));
  const PARTICLE& p = r.GetCurrentParticle();
  EXPECT_EQ(p.Valid, 1);  // a CRC error is reported, not refused
  EXPECT_NE(p.Crc, 0u);
  EXPECT_EQ(p.Crc, kavtest::FixtureCrc24(words));
}

// Setting the two highest bits of the words must change neither the index, the data nor the CRC.
// Both files have the same layout, so even FileNumber and Position have to match.
TEST(ParticleWords, TopTwoBitsCarryNothing) {
  auto p = SampleParticle(0x123456789AULL, 6);
  const auto plain = ParticleWords(p, 21);
  p.topBits = 3;
  const auto marked = ParticleWords(p, 21);
  CTestFlight a, b;
  ASSERT_TRUE(a.Load(OneFile({plain}), Format(0, 1)));
  ASSERT_TRUE(b.Load(OneFile({marked}), Format(0, 1)));
  PARTICLE pa{}, pb{};
  ASSERT_TRUE(a.ReadParticle(&pa));
  ASSERT_TRUE(b.ReadParticle(&pb));
  EXPECT_EQ(pb.Valid, 1);
  EXPECT_EQ(pb.Crc, 0u);
  ExpectSameParticle(pa, pb);
}

// --- Incomplete particles ------------------------------------------------------------------

TEST(IncompleteParticles, NewFirstWordCutsAParticleShort) {
  // The first 13 words of one particle are followed directly by the first word of another. That
  // word ends the old particle and must not be lost, since the next read starts from it.
  const auto a = ParticleWords(SampleParticle(0x1000, 1), 21);
  const auto b = ParticleWords(SampleParticle(0x2000, 2), 21);
  size_t block = 0;
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({kavtest::Join({kavtest::Head(a, 13), b})}, &block), Format(0, 1)));
  PARTICLE p{};
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Valid, 0);
  EXPECT_EQ(p.Truncated, 1u);
  EXPECT_EQ(p.Complete, 0u);
  // Words 0 to 12 arrived, so the last index is 12 and the mask has its 13 low bits set, 0x1FFF.
  EXPECT_EQ(p.LastIndex, 12u);
  EXPECT_EQ(p.IndexMask, 0x1FFFu);
  EXPECT_EQ(p.Det[0], SampleParticle(0x1000, 1).det[0]);  // its own, uncorrected
  EXPECT_EQ(p.Det[1], SampleParticle(0x1000, 1).det[1]);
  EXPECT_EQ(p.RawClock, 0u);
  EXPECT_EQ(p.Position, block + 16);
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Valid, 1);
  EXPECT_EQ(p.RawClock, 0x2000u);
  // The second particle starts 13 words, or 52 bytes, after the first: nothing was skipped or read
  // twice.
  EXPECT_EQ(p.Position, block + 16 + 13 * 4);
}

// The shortest particle that can be cut off: two first words in a row. The reader must hand out
// the lone word as a particle instead of overwriting it with the next one.
TEST(IncompleteParticles, LoneFirstWordIsAParticleOfItsOwn) {
  const auto a = ParticleWords(SampleParticle(0x1000, 1), 21);
  const auto b = ParticleWords(SampleParticle(0x2000, 2), 21);
  size_t block = 0;
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({kavtest::Join({kavtest::Head(a, 1), b})}, &block), Format(0, 1)));
  PARTICLE p{};
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Valid, 0);
  EXPECT_EQ(p.Truncated, 1u);
  // A complete particle also reports LastIndex 0, so this field has a meaning only together with
  // Truncated.
  EXPECT_EQ(p.LastIndex, 0u);
  EXPECT_EQ(p.IndexMask, 1u);
  EXPECT_EQ(p.Det[0], SampleParticle(0x1000, 1).det[0]);
  EXPECT_EQ(p.Position, block + 16);
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Valid, 1);
  // The complete particle gets the type 0 shift of 2048; the lone word above kept its stored
  // value.
  EXPECT_EQ(p.Det[0], SampleParticle(0x2000, 2).det[0] + 2048);
  EXPECT_EQ(p.Position, block + 16 + 4);
}

TEST(IncompleteParticles, MissingWordLeavesTheParticleIncomplete) {
  auto a = ParticleWords(SampleParticle(0x1000, 1), 21);
  // Removes the word with index 7 from the middle, so the particle still has its last word.
  a.erase(a.begin() + 7);
  const auto b = ParticleWords(SampleParticle(0x2000, 2), 21);
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({kavtest::Join({a, b})}), Format(0, 1)));
  PARTICLE p{};
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Valid, 0);
  // The particle reached its last word, so it was not cut short. It is incomplete because bit 7
  // (0x80) is missing from the mask, and a caller can tell the two failures apart this way.
  EXPECT_EQ(p.Truncated, 0u);
  EXPECT_EQ(p.Complete, 0u);
  EXPECT_EQ(p.IndexMask, 0x1FFFFFu & ~0x80u);
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Valid, 1);
  EXPECT_EQ(p.RawClock, 0x2000u);
}

TEST(IncompleteParticles, WordsBeforeTheFirstParticleOfABlockBelongToNone) {
  const auto a = ParticleWords(SampleParticle(0x1000, 1), 21);
  const auto b = ParticleWords(SampleParticle(0x2000, 2), 21);
  CTestFlight r;
  // The block opens with words 5 to 20 of a particle whose start was never recorded. Although its
  // last word is there, no particle may be reported for it, not even an invalid one.
  ASSERT_TRUE(r.Load(OneFile({kavtest::Join({kavtest::Tail(a, 5), b})}), Format(0, 1)));
  PARTICLE p{};
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Valid, 1);
  EXPECT_EQ(p.RawClock, 0x2000u);
  EXPECT_FALSE(r.ReadParticle(&p));
}

// --- The word stream across blocks and files -----------------------------------------------

TEST(WordStream, ParticleContinuesIntoTheNextBlockAndFile) {
  // Particle a is split between two blocks with an event record in between, and b between two
  // files. Assembly has to carry on over both gaps and over the records that stand in them.
  const auto a = ParticleWords(SampleParticle(0x1000, 1), 21);
  const auto b = ParticleWords(SampleParticle(0x2000, 2), 21);
  const auto c = ParticleWords(SampleParticle(0x3000, 3), 21);
  KrdFileWriter f1 = StandardStart(1);
  f1.DataBlock(kavtest::Head(a, 11));
  f1.Event(0xFF000014, kT0 + 50, {7});  // an event between the two halves
  f1.DataBlock(kavtest::Join({kavtest::Tail(a, 11), kavtest::Head(b, 4)}));
  KrdFileWriter::FooterFields notLast;
  // Marks the first file as not the last, as another file of the flight follows.
  notLast.lastFile = 0;
  f1.Footer(notLast);
  KrdFileWriter f2 = StandardStart(2);
  f2.DataBlock(kavtest::Join({kavtest::Tail(b, 4), c})).Footer();
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveFlight({f1, f2}), Format(0, 1)));
  PARTICLE p{};
  // Particle b, at clock 0x2000, ends in file 2 but counts as file 1: a particle belongs to the
  // file that holds its first word.
  const std::pair<uint64_t, DWORD> expected[] = {{0x1000, 1}, {0x2000, 1}, {0x3000, 2}};
  for (const auto& [clock, file] : expected) {
    ASSERT_TRUE(r.ReadParticle(&p));
    EXPECT_EQ(p.Valid, 1);
    EXPECT_EQ(p.Crc, 0u);
    EXPECT_EQ(p.RawClock, clock);
    EXPECT_EQ(p.FileNumber, file);
  }
  EXPECT_EQ(r.GetCurrentParticle().FileNumber, 2u);
  EXPECT_FALSE(r.ReadParticle(&p));
}

// Empty blocks stand at the start, in the middle and at the end, two of them in a row. Neither
// direction may take a block without words for the end of the flight.
TEST(WordStream, EmptyBlocksAreExhaustedBothWays) {
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({{}, Particles(2, 0x1000), {}, {}, Particles(2, 0x9000, 21, 5), {}}),
                     Format(0, 1)));
  const uint64_t clocks[] = {0x1000, 0x1000 + 20000, 0x9000, 0x9000 + 20000};
  PARTICLE p{};
  for (uint64_t clock : clocks) {
    ASSERT_TRUE(r.ReadParticle(&p));
    EXPECT_EQ(p.Valid, 1);
    EXPECT_EQ(p.RawClock, clock);
  }
  EXPECT_FALSE(r.ReadParticle(&p));
  // The failed read left the cursor behind the last particle, so walking back begins with that
  // particle and ends with the first.
  for (int i = 3; i >= 0; --i) {
    ASSERT_TRUE(r.ReadPreviousParticle(&p)) << i;
    EXPECT_EQ(p.RawClock, clocks[i]);
  }
  EXPECT_FALSE(r.ReadPreviousParticle(&p));
}

TEST(WordStream, RecordingThatStoppedMidBlockEndsCleanly) {
  KrdFileWriter w = StandardStart();
  const auto words = Particles(3, 0x1000);
  w.DataBlock(Particles(2, 0x100));
  // The header promises 1000 words but 50 follow: two whole particles of 21 words and 8 words of a
  // third.
  w.DataBlockDeclared(1000, kavtest::Head(words, 50));  // no footer: the program stopped
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  int valid = 0;
  PARTICLE p{};
  while (r.ReadParticle(&p)) valid += p.Valid;
  // Two from each block. The 8 leftover words yield no particle, and the final failed read leaves
  // p at the last good one.
  EXPECT_EQ(valid, 4);
  EXPECT_EQ(p.RawClock, 0x1000u + 20000);
  // The count is the number of words found in the file, not the 1000 declared.
  EXPECT_EQ(r.GetBlock().GetCount(), 50u);
}

TEST(WordStream, BlockThatCannotBeLoadedIsAnError) {
  KrdFileWriter w = StandardStart();
  const size_t bad = w.Offset();
  // A count this large cannot be loaded, and that is an error, unlike the merely short block in
  // the test above. Load still succeeds, because the block's words are not loaded until a particle
  // is read.
  w.DataBlockDeclared(0x7FFFFFFF, Particles(2, 0x100));
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  try {
    r.ReadParticle(nullptr);
    FAIL() << "no error";
  } catch (CGenException& e) {
    char expected[128];
    // The reported address is 12 bytes into the 16-byte block header.
    std::snprintf(expected, sizeof expected, "Read failure at 0x%X (File # 1)in ReadDataBlock.",
                  static_cast<unsigned>(bad + 12));
    EXPECT_EQ(e.GetMessage(), expected);
    EXPECT_EQ(e.GetErrorNumber(), 0);
  }
}

// --- Corrections and sensors ---------------------------------------------------------------

TEST(Corrections, DetectorValuesByInstrument) {
  struct Case {
    DWORD type;
    bool correct;
    int raw;
    int expected;
  };
  // The extremes -2048 and 2047 map onto 0 and 4095 for type 0. For type 1, 110 gives (110 - 10) *
  // 1.5 = 150. With correction off the stored value comes through for both types.
  const Case cases[] = {{0, true, -2048, 0},    {0, true, 2047, 4095}, {0, false, -2048, -2048},
                        {0, false, 2047, 2047}, {1, true, 110, 150},   {1, false, 110, 110},
                        {1, true, 11, 1}};  // (11 - 10) * 1.5 = 1.5, toward zero
  for (const Case& c : cases) {
    auto fp = SampleParticle(0x1000, 1);
    fp.det.fill(c.raw);
    CTestFlight r;
    TestFlightOptions options = Format(c.type, 0);
    // The particle is written with 21 words, and type 0 with firmware 0 would expect 20.
    if (c.type == 0) options.firmware = 1;
    options.chGain.fill(1.5f);
    options.chOffset.fill(10.0f);
    ASSERT_TRUE(r.Load(OneFile({ParticleWords(fp, 21)}), options));
    r.SetCorrection(c.correct);
    PARTICLE p{};
    ASSERT_TRUE(r.ReadParticle(&p));
    // Detector 27 of type 0 is not shifted, so it is left out of the comparison.
    const int detectors = c.type == 0 ? 27 : 28;
    for (int i = 0; i < detectors; ++i) EXPECT_EQ(p.Det[i], c.expected) << c.raw << " " << i;
  }
}

// C++ leaves the conversion of a NaN or an out-of-range float to int undefined. This test fixes
// the result at 0x80000000, the value x86 conversion instructions give, so a damaged gain has a
// predictable outcome.
TEST(Corrections, DamagedChannelGainGivesTheProcessorsOverflowValue) {
  auto fp = SampleParticle(0x1000, 1);
  fp.det.fill(1000);
  CTestFlight r;
  TestFlightOptions options = Format(1, 0);
  options.chGain.fill(1e30f);
  options.chGain[1] = std::nanf("");
  ASSERT_TRUE(r.Load(OneFile({ParticleWords(fp, 21)}), options));
  PARTICLE p{};
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Det[0], static_cast<int>(0x80000000u));
  EXPECT_EQ(p.Det[1], static_cast<int>(0x80000000u));
}

// One housekeeping channel: instrument type, channel number, and what a stored value of 1000 must
// turn into.
struct SensorCase {
  DWORD type;
  DWORD mux;
  int sensorRaw;  // expected SensorRaw
  float sensor;   // expected Sensor
};

class SensorTest : public ::testing::TestWithParam<SensorCase> {};

TEST_P(SensorTest, HousekeepingValueByChannel) {
  const SensorCase& c = GetParam();
  auto fp = SampleParticle(0x1000, 1);
  fp.mux = c.mux;
  fp.sensorRaw = 1000;
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({ParticleWords(fp, 21)}), Format(c.type, c.type == 0 ? 1 : 0)));
  PARTICLE p{};
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.SensorRaw, c.sensorRaw);
  EXPECT_EQ(p.Sensor, c.sensor);
}

// The divisors are written as the doubles that 40.74f and -34.34f widen to, which makes exact
// comparison possible. They give about 24.55 and -29.12.
const float kT0Value = static_cast<float>(1000 / 40.7400016784668);
const float kT1Value = static_cast<float>(1000 / -34.34000015258789);
// SensorRaw of a channel that the instrument type does not use; Sensor is then FLT_MAX. Channel 5
// is unused on both types, channels 7 and 9 on type 1 alone. Channel 8 differs: its raw value is
// kept even when Sensor is FLT_MAX.
constexpr int kNone = 0x7FFFFFFF;

INSTANTIATE_TEST_SUITE_P(
    Channels, SensorTest,
    ::testing::Values(SensorCase{0, 0, 1000, kT0Value}, SensorCase{0, 4, 1000, kT0Value},
                      SensorCase{0, 5, kNone, FLT_MAX}, SensorCase{0, 6, 1000, kT0Value},
                      SensorCase{0, 7, 1000, kT0Value},
                      SensorCase{0, 9, 1000, static_cast<float>(1000 * 0.005382131319493055)},
                      SensorCase{0, 10, 1000, kT0Value}, SensorCase{0, 11, 1000, kT0Value},
                      SensorCase{0, 15, 1000, kT0Value}, SensorCase{1, 0, 1000, kT1Value},
                      SensorCase{1, 3, 1000, kT1Value}, SensorCase{1, 5, kNone, FLT_MAX},
                      SensorCase{1, 6, 1000, kT1Value}, SensorCase{1, 7, kNone, FLT_MAX},
                      SensorCase{1, 9, kNone, FLT_MAX}, SensorCase{1, 10, 1000, kT1Value},
                      SensorCase{1, 12, 1000, kT1Value},
                      // No temperature reading yet: the laser power cannot be calibrated.
                      SensorCase{0, 8, 1000, FLT_MAX}, SensorCase{1, 8, 1000, FLT_MAX}));

// The conversion depends on the loaded flight's instrument type and needs no particle. Loading a
// second flight into the same reader must switch the scale, here even the sign.
TEST(Sensors, DepTemperatureByInstrument) {
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({}), Format(0, 0)));
  EXPECT_EQ(r.DepTemperature(1000), kT0Value);
  EXPECT_EQ(r.DepTemperature(-815), static_cast<float>(-815 / 40.7400016784668));
  ASSERT_TRUE(r.Load(OneFile({}), Format(1, 0)));
  EXPECT_EQ(r.DepTemperature(1000), kT1Value);
}

TEST(Sensors, CalibratedLaserPower) {
  CKRDRead r;
  const LASERCAL recorder{1, 0.0f, 9.37e-5f, -0.00042f, 0.969304f, -100.0f, 2047.0f};
  // raw / (9.37e-5 T^2 - 0.00042 T + 0.969304) * (-100) / 2047 with T = 25: -48.0180722...
  EXPECT_NEAR(r.CalibratedSensor(1000, 25.0f, &recorder), -48.01807f, 5e-5);
  // The check above ties the result to the formula. This one fixes the rounding as well, so
  // regrouping the float arithmetic may fail here even if it is mathematically equal.
  EXPECT_EQ(r.CalibratedSensor(1000, 25.0f, &recorder), -48.018070220947266f);
  // Both C3 and C2 multiply T squared.
  const LASERCAL c3only{1, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  // 260 / (1 * 25 + 1) = 10. If C3 multiplied the cube of T, the result would be 260 / 126, about
  // 2.06.
  EXPECT_EQ(r.CalibratedSensor(260, 5.0f, &c3only), 10.0f);
  LASERCAL invalid = recorder;
  invalid.Valid = 0;
  EXPECT_EQ(r.CalibratedSensor(1000, 25.0f, &invalid), FLT_MAX);
  EXPECT_EQ(r.CalibratedSensor(1000, 25.0f), FLT_MAX);  // the reader's own: none yet
}

// A temperature particle and laser particles at given offsets from it, in milliseconds.
void LoadLaserFlight(CTestFlight& r, const std::vector<std::pair<DWORD, int64_t>>& muxAtMs,
                     bool calibrated = true) {
  // Channel 10 supplies the temperature with a raw value of 1000, which type 0 converts to
  // kT0Value. Channel 8 is the laser power with a raw value of 805.
  std::vector<uint32_t> words;
  int seed = 1;
  for (const auto& [mux, ms] : muxAtMs) {
    // The base of 1000000 ms keeps the clock above zero even at offset 0, since a clock of zero
    // has no time.
    auto fp = SampleParticle(static_cast<uint64_t>(1000000 + ms) * 20000ULL, seed++);
    fp.mux = mux;
    fp.sensorRaw = mux == 10 ? 1000 : 805;
    const auto w = ParticleWords(fp, 21);
    words.insert(words.end(), w.begin(), w.end());
  }
  TestFlightOptions options = Format(0, 1);
  // The record is filled in either way; this flag decides whether the reader may use it.
  options.laserCalibrated = calibrated;
  options.laserCal = LASERCAL{1, 0.0f, 9.37e-5f, -0.00042f, 0.969304f, -100.0f, 2047.0f};
  ASSERT_TRUE(r.Load(OneFile({words}), options));
}

TEST(Sensors, LaserPowerNeedsATemperatureLessThanTenSecondsAway) {
  CTestFlight r;
  LoadLaserFlight(r, {{8, 0}, {10, 1000}, {8, 10999}, {8, 11000}, {8, 11001}});
  const float calibrated = r.CalibratedSensor(805, kT0Value);
  // The temperature comes at 1000 ms. The laser particle before it has none to use; the one at
  // 10999 is 9999 ms away and is calibrated; the one at 11000 is exactly 10000 ms away and already
  // too far.
  const float expected[] = {FLT_MAX, kT0Value, calibrated, FLT_MAX, FLT_MAX};
  PARTICLE p{};
  for (float e : expected) {
    ASSERT_TRUE(r.ReadParticle(&p));
    EXPECT_EQ(p.Valid, 1);
    EXPECT_EQ(p.Sensor, e) << p.RawClock;
    EXPECT_EQ(p.SensorRaw, p.Mux == 10 ? 1000 : 805);  // the raw value stays
  }
}

TEST(Sensors, LaterReadingTenSecondsAwayIsNotUsedAfterMovingBack) {
  CTestFlight r;
  // Walking back, the last temperature seen lies 11 s after the laser particle. The distance must
  // be taken without its sign: a signed difference of -11 s would pass a plain "less than ten
  // seconds" test.
  LoadLaserFlight(r, {{8, 0}, {10, 11000}});
  PARTICLE p{};
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Sensor, FLT_MAX);  // no reading yet
  ASSERT_TRUE(r.ReadParticle(&p));
  ASSERT_TRUE(r.ReadPreviousParticle(&p));  // the reading again
  ASSERT_TRUE(r.ReadPreviousParticle(&p));  // 11 s before it
  EXPECT_EQ(p.Mux, 8u);
  EXPECT_EQ(p.Sensor, FLT_MAX);
}

TEST(Sensors, LaserPowerFromALaterReadingAfterMovingBack) {
  CTestFlight r;
  LoadLaserFlight(r, {{8, 0}, {8, 5000}, {10, 9000}});
  PARTICLE p{};
  // Reading forward, both laser particles come before any temperature. The reader keeps the later
  // reading when it turns round, so the same particle can have a Sensor value going backward that
  // it lacked going forward.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.ReadParticle(&p));
  ASSERT_TRUE(r.ReadPreviousParticle(&p));  // the reading itself
  ASSERT_TRUE(r.ReadPreviousParticle(&p));  // 4 s before it
  EXPECT_EQ(p.Sensor, r.CalibratedSensor(805, kT0Value));
}

// The temperature is just 100 ms away, so the missing calibration record is the one reason for
// FLT_MAX. The raw value is still delivered.
TEST(Sensors, LaserPowerWithoutCalibrationRecord) {
  CTestFlight r;
  LoadLaserFlight(r, {{10, 0}, {8, 100}}, false);
  PARTICLE p{};
  ASSERT_TRUE(r.ReadParticle(&p));
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Sensor, FLT_MAX);
  EXPECT_EQ(p.SensorRaw, 805);
}

// --- Gain ----------------------------------------------------------------------------------

TEST(GainList, GainInForceAtTheParticlesTime) {
  // Gain 120 from the flight's start, 200 from t1 on.
  constexpr uint64_t kGainOffset = 50000000;  // FILETIME ticks after kT0: t1 = 2 * that
  KrdFileWriter w = StandardStart();
  w.Event(0xFF000014, kT0 + kGainOffset, {200});
  const uint64_t t1 = 2 * kGainOffset;
  // Times around the change: the start, halfway, one tick before, at and after it, and a point
  // beyond the end of the data, which is at 2 * t1.
  const uint64_t clocks[] = {0, t1 / 2, t1 - 1, t1, t1 + 1, 3 * t1};
  std::vector<uint32_t> words;
  for (uint64_t c : clocks) {
    const auto pw = ParticleWords(SampleParticle(c + 1, 1), 21);  // clock 0 has no time
    words.insert(words.end(), pw.begin(), pw.end());
  }
  w.DataBlock(words).Footer();
  CTestFlight r;
  TestFlightOptions options = Format(1, 0);
  // The clocks are stored as c + 1 to avoid zero. Taking one off here cancels that, so Time is 2 *
  // kT0 + c.
  options.tmConvert = kTmConvert - 1;
  options.seriesStart = 2 * kT0;
  options.dataEnd = 2 * kT0 + 2 * t1;
  options.pmtGain = 120;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), options));
  // Without this call Gain stays 0 for type 1 too, as the word format test shows.
  ASSERT_TRUE(r.CreateGainList());
  // The flight start with the initial gain, the event, and a closing entry at the end of the data
  // that repeats the last gain.
  ASSERT_EQ(r.GetGainCount(), 3);
  EXPECT_EQ(r.GetGainTime(0), 2 * kT0);
  EXPECT_EQ(r.GetGainValue(0), 120.0f);
  EXPECT_EQ(r.GetGainTime(1), 2 * kT0 + t1);
  EXPECT_EQ(r.GetGainValue(1), 200.0f);
  EXPECT_EQ(r.GetGainTime(2), 2 * kT0 + 2 * t1);
  EXPECT_EQ(r.GetGainValue(2), 200.0f);
  // A particle exactly at t1 still has 120 and one tick later has 200, so a change acts on times
  // after its own. Past the closing entry the last gain holds.
  const float expected[] = {120, 120, 120, 120, 200, 200};
  PARTICLE p{};
  for (size_t i = 0; i < 6; ++i) {
    ASSERT_TRUE(r.ReadParticle(&p));
    EXPECT_EQ(p.Time, 2 * kT0 + clocks[i]);
    EXPECT_EQ(p.Gain, expected[i]) << i;
  }
}

// Calling before a flight is open throws error 7. For type 0 the call succeeds but builds an empty
// list, even with a gain event in the file, and particles keep a gain of 0.
TEST(GainList, NeedsAFlightAndOnlyServesTypeOne) {
  CTestFlight r;
  try {
    r.CreateGainList();
    FAIL() << "no error";
  } catch (CGenException& e) {
    EXPECT_EQ(e.GetErrorNumber(), 7);
    EXPECT_EQ(e.GetMessage(), "Error in CKRDRead::CreateGainList\nA flight has not been opened. ");
  }
  KrdFileWriter w = StandardStart();
  w.Event(0xFF000014, kT0 + 5, {200}).DataBlock(Particles(1, 0x1000)).Footer();
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  EXPECT_TRUE(r.CreateGainList());
  EXPECT_EQ(r.GetGainCount(), 0);
  PARTICLE p{};
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Gain, 0.0f);
}

// --- Reading backward ----------------------------------------------------------------------

TEST(ReadPrevious, AtTheFirstParticleThereIsNone) {
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({Particles(3, 0x1000)}), Format(0, 1)));
  PARTICLE p{};
  // Nothing lies before the start. The failed step must leave the cursor where it was, as the next
  // read still has to return the first particle.
  EXPECT_FALSE(r.ReadPreviousParticle(&p));
  ASSERT_TRUE(r.ReadParticle(&p));
  ASSERT_TRUE(r.ReadPreviousParticle(&p));
  EXPECT_EQ(p.RawClock, 0x1000u);
  EXPECT_FALSE(r.ReadPreviousParticle(&p));
}

// The cursor stands between particles: reading forward passes one, and stepping back passes the
// same one again. A change of direction therefore repeats a particle, and callers must allow for
// that.
TEST(ReadPrevious, ReturnsTheParticleJustReadThenTheOneBefore) {
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({Particles(4, 0x1000)}), Format(0, 1)));
  PARTICLE p{};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.ReadParticle(&p));
  ASSERT_EQ(p.RawClock, 0x1000u + 40000);
  ASSERT_TRUE(r.ReadPreviousParticle(&p));
  EXPECT_EQ(p.RawClock, 0x1000u + 40000);
  ASSERT_TRUE(r.ReadPreviousParticle(&p));
  EXPECT_EQ(p.RawClock, 0x1000u + 20000);
  // And forward again from there: the same particle.
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.RawClock, 0x1000u + 20000);
}

TEST(ReadPrevious, ParticleThatEndedItsBlockIsNotSkipped) {
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({Particles(2, 0x1000), Particles(2, 0x9000)}), Format(0, 1)));
  PARTICLE p{};
  ASSERT_TRUE(r.ReadParticle(&p));
  ASSERT_TRUE(r.ReadParticle(&p));  // the last word of the first block
  // The cursor rests at the end of the first block, with the next one not yet entered. Stepping
  // back from here must find the particle that ended this block.
  ASSERT_TRUE(r.GetBlock().IsAtEnd());
  ASSERT_TRUE(r.ReadPreviousParticle(&p));
  EXPECT_EQ(p.RawClock, 0x1000u + 20000);
  ASSERT_TRUE(r.ReadPreviousParticle(&p));
  EXPECT_EQ(p.RawClock, 0x1000u);
}

TEST(ReadPrevious, ParticleAcrossABlockBoundaryLeavesTheCursorOnItsFirstWord) {
  const auto a = ParticleWords(SampleParticle(0x1000, 1), 21);
  const auto b = ParticleWords(SampleParticle(0x2000, 2), 21);
  const auto c = ParticleWords(SampleParticle(0x3000, 3), 21);
  size_t first = 0;
  CTestFlight r;
  ASSERT_TRUE(r.Load(
      OneFile({kavtest::Join({a, kavtest::Head(b, 20)}), kavtest::Join({kavtest::Tail(b, 20), c})},
              &first),
      Format(0, 1)));
  PARTICLE p{};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.ReadParticle(&p));
  ASSERT_TRUE(r.ReadPreviousParticle(&p));
  EXPECT_EQ(p.RawClock, 0x3000u);
  ASSERT_TRUE(r.ReadPreviousParticle(&p));
  EXPECT_EQ(p.RawClock, 0x2000u);
  EXPECT_EQ(p.Position, first + 16 + 21 * 4);
  // Decoding b runs on into the second block, so the reader has to go back to the first one
  // afterwards and stand on b's first word, after the 21 words of a. Otherwise the next forward
  // read would miss b.
  EXPECT_EQ(r.GetBlock().GetFileAddress(), first + 16 + 21 * 4);
  EXPECT_FALSE(r.GetBlock().IsAtEnd());
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.RawClock, 0x2000u);
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.RawClock, 0x3000u);
}

TEST(ReadPrevious, FromTheEndOfTheFlight) {
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({Particles(2, 0x1000), Particles(2, 0x9000)}), Format(0, 1)));
  // Puts the cursor behind the last particle without reading those before it, so one step back
  // gives the final particle.
  ASSERT_EQ(r.GoTo(GOTO_LAST), 1);
  PARTICLE p{};
  ASSERT_TRUE(r.ReadPreviousParticle(&p));
  EXPECT_EQ(p.RawClock, 0x9000u + 20000);
  ASSERT_TRUE(r.ReadPreviousParticle(&p));
  EXPECT_EQ(p.RawClock, 0x9000u);
}

TEST(ReadPrevious, UnfinishedLastParticleIsDroppedBothWays) {
  // Nine words with nothing after them. A particle cut off by a new first word is reported as
  // truncated; one cut off by the end of the flight is not reported at all.
  const auto tail = ParticleWords(SampleParticle(0x7000, 7), 21);
  CTestFlight r;
  ASSERT_TRUE(r.Load(OneFile({kavtest::Join({Particles(2, 0x1000), kavtest::Head(tail, 9)})}),
                     Format(0, 1)));
  PARTICLE p{};
  int forward = 0;
  while (r.ReadParticle(&p)) ++forward;
  EXPECT_EQ(forward, 2);
  // Cleared so that the checks below cannot pass on values left from the forward walk.
  p = PARTICLE{};
  ASSERT_TRUE(r.ReadPreviousParticle(&p));
  EXPECT_EQ(p.Valid, 1);
  EXPECT_EQ(p.RawClock, 0x1000u + 20000);
  EXPECT_EQ(r.GetCurrentParticle().RawClock, 0x1000u + 20000);
  ASSERT_EQ(r.GoTo(GOTO_LAST), 1);
  p = PARTICLE{};
  ASSERT_TRUE(r.ReadPreviousParticle(&p));
  EXPECT_EQ(p.RawClock, 0x1000u + 20000);
}

TEST(ReadPrevious, BlockThatCannotBeLoadedIsReportedOnceOnTheWayBack) {
  // Six words of this particle end the second block and the rest lie in a block whose declared
  // count cannot be loaded. Going to the end succeeds all the same; the error appears when the
  // particle has to be assembled.
  const auto straddle = ParticleWords(SampleParticle(0x5000, 5), 21);
  KrdFileWriter w = StandardStart();
  w.DataBlock(Particles(2, 0x1000));
  w.DataBlock(kavtest::Join({Particles(1, 0x3000, 21, 3), kavtest::Head(straddle, 6)}));
  w.DataBlockDeclared(0x7FFFFFFF, kavtest::Tail(straddle, 6));
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  ASSERT_EQ(r.GoTo(GOTO_LAST), 1);
  PARTICLE p{};
  // The particle that runs into the last block: the error, once.
  EXPECT_THROW(r.ReadPreviousParticle(&p), CGenException);
  // The failed call must have moved the cursor in front of the broken particle. If it had stayed,
  // each further step back would throw again and the good particles could not be reached.
  const uint64_t expected[] = {0x3000, 0x1000 + 20000, 0x1000};
  for (uint64_t clock : expected) {
    p = PARTICLE{};
    ASSERT_TRUE(r.ReadPreviousParticle(&p));
    EXPECT_EQ(p.RawClock, clock);
  }
  EXPECT_FALSE(r.ReadPreviousParticle(&p));
}

TEST(ReadPrevious, BackwardWalkMirrorsTheForwardWalk) {
  // Blocks of uneven sizes so that particles straddle boundaries, with empty blocks, cut-short
  // particles, words of no particle and a second file.
  std::vector<uint32_t> stream;
  // Each of the 40 particles keeps its first word whatever is done to it, so 40 must be reported.
  // The last one, i = 39, is complete; an unfinished one there would be dropped.
  for (int i = 0; i < 40; ++i) {
    auto pw =
        ParticleWords(SampleParticle(0x10000ULL + 20000ULL * static_cast<uint64_t>(i), i), 21);
    if (i % 11 == 5) pw.erase(pw.begin() + 9);           // a word missing
    if (i % 7 == 3) pw.resize(5);                        // cut short
    if (i % 13 == 0) pw.insert(pw.begin(), 0x0E000000);  // a stray word before it
    stream.insert(stream.end(), pw.begin(), pw.end());
  }
  // Repeated until the words run out. The first 17 words are a stray one and 16 of the first
  // particle, which then crosses an empty block and ends in the block of 64.
  const size_t sizes[] = {17, 0, 64, 3, 100, 0, 21, 250, 1};
  KrdFileWriter f1 = StandardStart(1), f2 = StandardStart(2);
  size_t at = 0;
  for (size_t k = 0; at < stream.size(); ++k) {
    const size_t n = std::min(sizes[k % std::size(sizes)], stream.size() - at);
    // A block goes to the first file if it starts in the first half of the stream. The cut between
    // files thus falls on a block boundary, wherever that lies within a particle.
    KrdFileWriter& w = at < stream.size() / 2 ? f1 : f2;
    w.DataBlock({stream.begin() + static_cast<std::ptrdiff_t>(at),
                 stream.begin() + static_cast<std::ptrdiff_t>(at + n)});
    at += n;
  }
  ASSERT_EQ(at, stream.size());
  KrdFileWriter::FooterFields notLast;
  notLast.lastFile = 0;
  f1.Footer(notLast);
  f2.Footer();
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveFlight({f1, f2}), Format(0, 1)));
  // File number and position together identify a particle; positions alone can repeat, since each
  // file counts from its own start.
  std::vector<std::pair<DWORD, DWORD>> forward;
  PARTICLE p{};
  while (r.ReadParticle(&p)) forward.emplace_back(p.FileNumber, p.Position);
  ASSERT_EQ(forward.size(), 40u);
  std::vector<std::pair<DWORD, DWORD>> backward;
  while (r.ReadPreviousParticle(&p)) {
    backward.emplace_back(p.FileNumber, p.Position);
    // Stops the test if the reader returns the same particle over and over instead of reaching the
    // start.
    ASSERT_LE(backward.size(), 40u);
  }
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, forward);
}

// --- Small operations ----------------------------------------------------------------------

TEST(CheckInstrument, KnownFormatsAndTheTwoRefusals) {
  struct Case {
    DWORD type, firmware;
    bool ok;
    const char* message;
  };
  // Firmware 1 is known for type 0 and refused for type 1, so the firmware is judged per type.
  // Numbers are printed as signed, which turns 0xFFFFFFFF into -1.
  const Case cases[] = {
      {0, 0, true, ""},
      {0, 1, true, ""},
      {0, 2, true, ""},
      {1, 0, true, ""},
      {0, 3, false, "The instrument firmware number (3) has not been recognised"},
      {1, 1, false, "The instrument firmware number (1) has not been recognised"},
      {2, 0, false, "The instrument type ID number (2) has not been recognised"},
      {0xFFFFFFFF, 0, false, "The instrument type ID number (-1) has not been recognised"},
  };
  for (const Case& c : cases) {
    CTestFlight r;
    // A refusal makes Load return false and leaves the details in the reader's exception; nothing
    // is thrown here.
    const bool ok = r.Load(OneFile({}), Format(c.type, c.firmware));
    EXPECT_EQ(ok, c.ok) << c.type << "/" << c.firmware;
    if (!c.ok) {
      EXPECT_EQ(r.GetException().GetMessage(), c.message);
      EXPECT_EQ(r.GetException().GetErrorNumber(), 0);
      EXPECT_EQ(r.GetException().GetWin32Code(), 0u);
    }
  }
}

TEST(Words, SignedTwelveBitHalves) {
  struct Case {
    DWORD word;
    int high, low;
  };
  // High12 takes bits 12 to 23 and Low12 bits 0 to 11, each sign-extended; the top byte is
  // ignored. In the last case 0xABC is 2748 - 4096 = -1348 and 0x123 is 291.
  const Case cases[] = {{0x00000000, 0, 0},   {0x007FF7FF, 2047, 2047}, {0x00800800, -2048, -2048},
                        {0x00FFFFFF, -1, -1}, {0x14001FFF, 1, -1},      {0xFFABC123, -1348, 291}};
  for (const Case& c : cases) {
    EXPECT_EQ(CKRDRead::High12(c.word), c.high) << std::hex << c.word;
    EXPECT_EQ(CKRDRead::Low12(c.word), c.low) << std::hex << c.word;
  }
}

TEST(ParticleTime, CalendarTimeOfAParticle) {
  CTestFlight r;
  TestFlightOptions options = Format(0, 1);
  options.tmConvert = kTmConvert;
  // At 20000 ticks per millisecond this clock is about 36894.674 s, or 10 h 14 min 54.674 s, after
  // the start. That passes midnight, so the date has to advance along with the time.
  ASSERT_TRUE(r.Load(OneFile({Particles(1, 0xABCDE12345ULL)}), options));
  SYSTEMTIME st{};
  EXPECT_FALSE(r.GetParticleSystemTime(&st));  // nothing read yet: no clock
  PARTICLE p{};
  ASSERT_TRUE(r.ReadParticle(&p));
  ASSERT_TRUE(r.GetParticleSystemTime(&st));
  EXPECT_EQ(st.wYear, 2007);
  EXPECT_EQ(st.wMonth, 2);
  EXPECT_EQ(st.wDay, 16);
  EXPECT_EQ(st.wHour, 0);
  EXPECT_EQ(st.wMinute, 46);
  EXPECT_EQ(st.wSecond, 54);
  EXPECT_EQ(st.wMilliseconds, 674);
  EXPECT_STREQ(p.TimeText, "00:46:54.674");
}

}  // namespace
