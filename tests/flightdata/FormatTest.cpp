// The record layouts, flags and names of the raw-data format, and the fixture writer that the
// reader's tests build their files with, against bytes written out by hand from the format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/TestSupport.h"
#include "flightdata/KRDCrc.h"
#include "flightdata/KRDFormat.h"
#include "flightdata/KrdFixture.h"

namespace {

using kavtest::Bytes;
using kavtest::KrdFileWriter;

// Holds two descriptions of the raw-data format against bytes spelled out word by word: what
// KrdFileWriter emits and how the record structs lie in memory. AsBytes copies a struct's memory
// as it stands, so padding, a wrong field width or a changed field order shows up as a byte
// difference. The later tests check how single words are classified and split, the table of probe
// formats, file names and the 24-bit CRC. The tests share no state, and each builds its own writer
// or words.
template <typename T>
std::string AsBytes(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// The padding is given literally and not computed, so the test does not repeat the rounding it
// checks. Nine characters need three blanks to reach 12 bytes; lengths of 0, 8 and 12 need none.
struct NameCase {
  std::string name;
  std::string padding;
};

class HeaderNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(HeaderNameTest, NameIsPaddedWithBlanksToAWholeWord) {
  const NameCase& c = GetParam();
  KrdFileWriter::HeaderFields h;
  h.seriesId = 0x01020304;
  h.fileNumber = 7;
  h.startTime = 0x0123456789ABCDEFULL;
  h.name = c.name;
  KrdFileWriter w;
  w.Header(h);

  Bytes expected;
  // The words 5, 0, 65536 and 1 come from the defaults of HeaderFields, which this test does not
  // set. Changing a default there breaks this line.
  expected.u32(0xFF000000).u32(0x01020304).u32(7).u32(5).u32(0).u32(65536).u32(1);
  // The 64-bit start time is stored low half first, and the length word holds the name's length
  // without its padding.
  expected.u32(0x89ABCDEF).u32(0x01234567).u32(static_cast<uint32_t>(c.name.size()));
  expected.raw(c.name).raw(c.padding);
  EXPECT_EQ(w.Bytes(), expected.data);

  HEADERREC rec{FLAG_HEADER,
                0x01020304,
                7,
                5,
                0,
                65536,
                1,
                {0x89ABCDEF, 0x01234567},
                static_cast<DWORD>(c.name.size())};
  // The struct covers only the ten fixed words, 40 bytes; the name follows it in the file and is
  // not part of it.
  EXPECT_EQ(AsBytes(rec), expected.data.substr(0, 40));
  // The padded length tells how far the next record lies behind the name: a stored length of 9
  // takes up 12 bytes.
  EXPECT_EQ(KrdPaddedNameBytes(static_cast<DWORD>(c.name.size())),
            c.name.size() + c.padding.size());
}

INSTANTIATE_TEST_SUITE_P(Names, HeaderNameTest,
                         ::testing::Values(NameCase{"", ""}, NameCase{"ABCDEFGH", ""},
                                           NameCase{"ABCDEFGHI", "   "},
                                           NameCase{"15Feb07#1432", ""}, NameCase{"F1", "  "}));

TEST(RecordLayout, LaserCalibrationCarriesTheRecordersConstants) {
  KrdFileWriter w;
  w.LaserCal();
  Bytes expected;
  // The floats are written as their bit patterns, so a constant that is off by one bit fails here.
  // For example, 0xC2C80000 is -100 and 0x44FFE000 is 2047.
  expected.u32(0xFF000002).u32(0).u32(0x38C480CE).u32(0xB9DC3372).u32(0x3F78244F);
  expected.u32(0xC2C80000).u32(0x44FFE000);
  EXPECT_EQ(w.Bytes(), expected.data);
  EXPECT_EQ(AsBytes(KrdRecorderLaserCal()), expected.data);
  const LASERCALREC cal = KrdRecorderLaserCal();
  // The three coefficients have no exact single-precision form and are compared within a few units
  // in the last place; -100 and 2047 are exact and compared as such.
  EXPECT_FLOAT_EQ(cal.C2, 9.37e-5f);
  EXPECT_FLOAT_EQ(cal.C1, -0.00042f);
  EXPECT_FLOAT_EQ(cal.C0, 0.969304f);
  EXPECT_EQ(cal.Pm, -100.0f);
  EXPECT_EQ(cal.Dm, 2047.0f);
}

TEST(RecordLayout, DataBlockOfNoWordsIsSixteenBytes) {
  KrdFileWriter w;
  w.DataBlock({}, 0x1122334455667788ULL);
  Bytes expected;
  // Flag, time in two halves and a word count of zero: a block without words is still a complete
  // record.
  expected.u32(0xFF000001).u32(0x55667788).u32(0x11223344).u32(0);
  EXPECT_EQ(w.Bytes(), expected.data);
  DATABLOCKREC rec{FLAG_DATABLOCK, {0x55667788, 0x11223344}, 0};
  EXPECT_EQ(AsBytes(rec), expected.data);
}

TEST(RecordLayout, FooterIs284BytesWithTheChannelArraysLast) {
  KrdFileWriter::FooterFields f;
  f.lastFile = 1;
  // The two halves of each time differ, 2 and 3 here and 4 and 5 for the acquisition start, so
  // halves written in the wrong order would show.
  f.closeTime = 0x0000000200000003ULL;
  f.kav2Low = 0xFFFFF;
  f.kav2High = 0x1;
  f.acqStart = 0x0000000400000005ULL;
  f.fpInterval = 6;
  f.pmtGain = 7;
  f.pmtLargeVolHT = 8;
  f.pmtSmallVolHT = 9;
  f.instrumentType = 1;
  f.firmware = 0;
  for (int i = 0; i < 28; ++i) {
    f.gains[static_cast<size_t>(i)] = 1.0f + static_cast<float>(i);
    // Gains run upwards from 1 and offsets downwards from 0, so swapped arrays or a shifted
    // channel change the bytes. The first offset is negative zero, whose bytes differ from those
    // of plain zero, so the loops below must form it the same way.
    f.offsets[static_cast<size_t>(i)] = -static_cast<float>(i);
  }
  KrdFileWriter w;
  w.Footer(f);
  Bytes expected;
  expected.u32(0xFFFFFFFF).u32(1).u32(3).u32(2).u32(0xFFFFF).u32(1).u32(5).u32(4);
  expected.u32(6).u32(7).u32(8).u32(9).u32(1).u32(0).u32(28);
  for (int i = 0; i < 28; ++i) expected.f32(1.0f + static_cast<float>(i));
  for (int i = 0; i < 28; ++i) expected.f32(-static_cast<float>(i));
  // 15 words make 60 bytes and two arrays of 28 floats make 224. The size is asserted first, so a
  // slip in the hand-written bytes is not taken for a writer error.
  ASSERT_EQ(expected.data.size(), 284u);
  EXPECT_EQ(w.Bytes(), expected.data);

  FOOTERREC rec{};
  rec.Flag = FLAG_FOOTER;
  rec.LastFile = 1;
  rec.stFileCloseTime = {3, 2};
  rec.kav2StartLow = 0xFFFFF;
  rec.kav2StartHigh = 1;
  rec.stAcqStart = {5, 4};
  rec.FPInterval = 6;
  rec.PMTGain = 7;
  rec.PMTLargeVolHT = 8;
  rec.PMTSmallVolHT = 9;
  rec.InstrumentType = 1;
  rec.Firmware = 0;
  rec.NumChannels = 28;
  for (int i = 0; i < 28; ++i) {
    rec.ChGain[i] = 1.0f + static_cast<float>(i);
    rec.ChOffset[i] = -static_cast<float>(i);
  }
  EXPECT_EQ(AsBytes(rec), expected.data);
}

// payloadBytes counts only what follows the code and the event time, not the whole record.
struct EventSizeCase {
  DWORD code;
  DWORD payloadBytes;
};

class EventSizeTest : public ::testing::TestWithParam<EventSizeCase> {};

TEST_P(EventSizeTest, PayloadFollowsTheEventTime) {
  EXPECT_EQ(KrdEventPayloadBytes(GetParam().code), GetParam().payloadBytes);
  EXPECT_TRUE(IsKrdEventCode(GetParam().code));
  // An event code has to pass as a flag unchanged, since the two functions must agree on which
  // words start a record.
  EXPECT_EQ(KrdFlagOf(GetParam().code), GetParam().code);
}

// 12 bytes without payload, 16 with one word, 20 for a DSP message, 24 for an exception.
INSTANTIATE_TEST_SUITE_P(
    Codes, EventSizeTest,
    ::testing::Values(EventSizeCase{0xFF000010, 0}, EventSizeCase{0xFF000011, 0},
                      EventSizeCase{0xFF000013, 0}, EventSizeCase{0xFF000014, 4},
                      EventSizeCase{0xFF000015, 4}, EventSizeCase{0xFF000016, 4},
                      EventSizeCase{0xFF000017, 4}, EventSizeCase{0xFF000018, 12},
                      EventSizeCase{0xFF000019, 0}, EventSizeCase{0xFF00001A, 8},
                      EventSizeCase{0xFF00001B, 8}, EventSizeCase{0xFF00001C, 4}));

TEST(RecordLayout, ExceptionEventIs24Bytes) {
  KrdFileWriter w;
  w.ExceptionEvent(0x0000000A0000000BULL, 213, 0x0000000C0000000DULL);
  Bytes expected;
  // The event time comes before the exception number and the exception's own time after it, each
  // time low half first.
  expected.u32(0xFF000018).u32(0xB).u32(0xA).u32(213).u32(0xD).u32(0xC);
  EXPECT_EQ(w.Bytes(), expected.data);
  EXPECT_EQ(sizeof(EVENTREC) + KrdEventPayloadBytes(EVENT_EXCEPTION), 24u);
}

// The codes are not one unbroken range: 0xFF000003 to 0xFF00000F, 0xFF000012 and 0xFF00001D
// onwards are not flags, except for the footer's 0xFFFFFFFF. The cases sit on both sides of these
// edges.
TEST(Flags, OnlyTheRecordWordsAreFlags) {
  struct Case {
    DWORD word;
    DWORD flag;
  };
  const Case cases[] = {
      {0xFF000000, 0xFF000000}, {0xFF000001, 0xFF000001}, {0xFF000002, 0xFF000002},
      {0xFF000003, 0},          {0xFF00000F, 0},          {0xFF000010, 0xFF000010},
      {0xFF000011, 0xFF000011}, {0xFF000012, 0},          {0xFF000013, 0xFF000013},
      {0xFF00001C, 0xFF00001C}, {0xFF00001D, 0},          {0xFFFFFFFF, 0xFFFFFFFF},
      {0xFFFFFFFE, 0},          {0x14000000, 0},          {0x00000000, 0},
      {0xC0000000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KrdFlagOf(c.word), c.flag) << std::hex << c.word;
}

// Flags and particle words share one stream, so they must never be equal. A flag has bits 24 to 29
// all set, index 63, while a particle index ends at 20: the largest word tried, 0xD4FFFFFF, still
// has a top byte other than 0xFF.
TEST(Flags, NoParticleWordEqualsAFlag) {
  // Indices 0 to 20 with any content and any top bits.
  for (DWORD top = 0; top < 4; ++top) {
    for (DWORD index = 0; index <= 20; ++index) {
      for (DWORD content : {0x000000u, 0x000001u, 0x000010u, 0xFFFFFFu}) {
        EXPECT_EQ(KrdFlagOf((top << 30) | (index << 24) | content), 0u);
      }
    }
  }
}

// The two top bits are not part of the index: 0xC0000000 gives 0, and 0xFF000000 gives 63 and not
// 255. The content is the low 24 bits.
TEST(WordStream, IndexIsBits24To29) {
  EXPECT_EQ(KrdWordIndex(0x14ABCDEF), 20u);
  EXPECT_EQ(KrdWordIndex(0xC0000000), 0u);
  EXPECT_EQ(KrdWordIndex(0xFF000000), 63u);
  EXPECT_EQ(KrdWordContent(0x14ABCDEF), 0xABCDEFu);
  // The second argument supplies the bits from 20 upwards: 1 * 2^20 + 0xFFFFF = 2097151.
  EXPECT_EQ(KrdClockValue(0xFFFFF, 1), 2097151u);
}

TEST(WordStream, FormatsOfTheKnownProbes) {
  struct Case {
    DWORD type, firmware, lastIndex, words, mask, detectors, fullScale;
  };
  // Within a row the values depend on each other: the word count is the last index plus one, and
  // the mask has one bit for each word, so 20 words give 0xFFFFF and 21 give 0x1FFFFF.
  const Case known[] = {{0, 0, 19, 20, 0xFFFFF, 27, 4096},
                        {0, 1, 20, 21, 0x1FFFFF, 27, 4096},
                        {0, 2, 20, 21, 0x1FFFFF, 27, 4096},
                        {1, 0, 20, 21, 0x1FFFFF, 28, 2048}};
  for (const Case& c : known) {
    const KRDWORDFORMAT* f = FindKrdWordFormat(c.type, c.firmware);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->LastWordIndex, c.lastIndex);
    EXPECT_EQ(f->WordsPerParticle, c.words);
    EXPECT_EQ(f->AllWordsMask, c.mask);
    EXPECT_EQ(f->NumDetectors, c.detectors);
    EXPECT_EQ(f->FullScale, c.fullScale);
  }
  // A pair of type and firmware that is not in the table gives null and no nearest match, so a
  // caller has to check the result before using it.
  EXPECT_EQ(FindKrdWordFormat(0, 3), nullptr);
  EXPECT_EQ(FindKrdWordFormat(1, 1), nullptr);
  EXPECT_EQ(FindKrdWordFormat(2, 0), nullptr);
  EXPECT_EQ(FindKrdWordFormat(0xFFFFFFFF, 0xFFFFFFFF), nullptr);
}

// Three digits are a minimum width, not a limit: 42 becomes 042, while 1000 keeps all four digits.
// An empty name still leaves the dash and the number.
TEST(FileNames, NumberHasAtLeastThreeDigits) {
  EXPECT_EQ(KrdFileName("15Feb07#1432", 1), "15Feb07#1432-001.krd");
  EXPECT_EQ(KrdFileName("15Feb07#1432", 42), "15Feb07#1432-042.krd");
  EXPECT_EQ(KrdFileName("15Feb07#1432", 999), "15Feb07#1432-999.krd");
  EXPECT_EQ(KrdFileName("15Feb07#1432", 1000), "15Feb07#1432-1000.krd");
  EXPECT_EQ(KrdFileName("", 3), "-003.krd");
}

// --- The particle CRC ----------------------------------------------------------------------

TEST(ParticleCrc, LettersAbcLeaveTheKnownRemainder) {
  uint32_t reg = KRD_CRC24_INIT;
  for (char c : std::string("abc")) reg = KrdCrc24Byte(reg, static_cast<unsigned char>(c));
  EXPECT_EQ(reg, 0x8C9AADu);
  // One word step takes the three bytes from high to low, so 0x616263 is the same input as the
  // letters a, b, c fed singly.
  EXPECT_EQ(KrdCrc24Word(KRD_CRC24_INIT, 0x616263), 0x8C9AADu);
  // The fixture has its own bitwise calculation. Checking it against the same remainder keeps the
  // fixture files and the table-driven code from drifting apart.
  EXPECT_EQ(kavtest::FixtureCrc24Bits(0xFFFFFF, 0x616263), 0x8C9AADu);
  EXPECT_EQ(KRD_CRC24_TABLE[0], 0u);
  EXPECT_EQ(KRD_CRC24_TABLE[1], 0x864CFBu);
}

TEST(ParticleCrc, WordStepEqualsThreeByteSteps) {
  uint32_t reg = KRD_CRC24_INIT;
  uint32_t word = 0x9E3779B9;
  for (int i = 0; i < 20000; ++i) {
    // The multiplication wraps at 32 bits, which gives a fixed sequence of words: a failure at
    // step i can be repeated.
    word = word * 1664525u + 1013904223u;
    const uint32_t bytewise = KrdCrc24Byte(
        KrdCrc24Byte(KrdCrc24Byte(reg, (word >> 16) & 0xFF), (word >> 8) & 0xFF), word & 0xFF);
    // The whole 32-bit word goes in here while the byte steps use only its low 24 bits, so
    // equality also proves that the top byte is ignored.
    const uint32_t wordwise = KrdCrc24Word(reg, word);
    ASSERT_EQ(wordwise, bytewise) << i;
    ASSERT_EQ(kavtest::FixtureCrc24Bits(reg, word & 0xFFFFFF), bytewise) << i;
    // Mixing the word's upper bits into the register gives the next round a new starting value;
    // the mask keeps it to 24 bits.
    reg = wordwise ^ (word >> 8);
    reg &= 0xFFFFFF;
  }
}

// Feeding a CRC register its own value clears it, so a particle that ends in its checksum leaves
// zero. An intact particle can therefore be recognised by comparing the final register with 0,
// without picking out the stored checksum.
TEST(ParticleCrc, RegisterFollowedByItsOwnValueLeavesZero) {
  const auto words = kavtest::ParticleWords(kavtest::SampleParticle(0x123456789ULL, 3), 21);
  uint32_t reg = KRD_CRC24_INIT;
  for (uint32_t w : words) reg = KrdCrc24Word(reg, w);
  EXPECT_EQ(reg, 0u);
}

}  // namespace
