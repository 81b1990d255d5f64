// Record scanning: flag searches within a file and across the flight, GoTo, loading and
// summarising data blocks, and the data block in memory.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "flightdata/ReaderTestSupport.h"

namespace {

using kavtest::CTestFlight;
using kavtest::Format;
using kavtest::KrdFileWriter;
using kavtest::ParticleWords;
using kavtest::SampleParticle;
using kavtest::StandardStart;

constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;

// n particles of 21 words with clocks 1 ms apart from `clock`.
std::vector<uint32_t> Particles(int n, uint64_t clock, int seed = 1) {
  // The clock counts 50 ns units, so 20000 of them make 1 ms. For n = 3 this gives 63 words, with
  // clocks `clock`, +20000 and +40000 and a different seed for each particle.
  std::vector<uint32_t> all;
  for (int i = 0; i < n; ++i) {
    const auto w =
        ParticleWords(SampleParticle(clock + 20000ULL * static_cast<uint64_t>(i), seed + i), 21);
    all.insert(all.end(), w.begin(), w.end());
  }
  return all;
}

// Footer for a file that another one follows; MakeTwoFiles gives it to the first of its pair.
KrdFileWriter::FooterFields NotLast() {
  KrdFileWriter::FooterFields f;
  f.lastFile = 0;
  return f;
}

int64_t Pointer(CKRDRead& r) { return r.GetCurrentFile()->Handle.Tell(); }

// Moves the handle but not KRDFILE::Position, so a match in Position afterwards shows that the
// reader set it.
void SeekTo(CKRDRead& r, int64_t offset) { r.GetCurrentFile()->Handle.Seek(offset, SEEK_SET); }

// --- Flag searches within one file ---------------------------------------------------------

TEST(FindFlag, FooterIsFoundBehindTheLastSavingOffEvent) {
  KrdFileWriter w = StandardStart();
  w.DataBlock(Particles(3, 1000));
  const size_t footer = w.Offset();
  w.Footer().Event(0xFF000011, kT0 + 5000);
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  SeekTo(r, 100);
  EXPECT_EQ(r.FindFlag(nullptr, FLAG_FOOTER, TRUE, 0, KRD_FROM_START, 0), FLAG_FOOTER);
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(footer));
  EXPECT_EQ(r.GetCurrentFile()->Position, static_cast<int64_t>(footer));
}

TEST(FindFlag, FooterSearchCoversTheLast404Bytes) {
  struct Case {
    int exceptions, plainEvents, gainEvents;
    bool found;
  };
  // Footer 284 bytes, then 120 bytes of events: its flag is the 101st word from the end.
  // With 124 bytes it is the 102nd and lies outside the search.
  const Case cases[] = {{5, 0, 0, true}, {4, 1, 1, false}, {0, 1, 0, true}};
  // An exception event takes 24 bytes, a plain one 12 and a gain event 16. Five exceptions make
  // 120 bytes; 4 * 24 + 12 + 16 makes 124. The last case puts just 12 bytes behind the footer.
  for (const Case& c : cases) {
    KrdFileWriter w = StandardStart();
    const size_t footer = w.Offset();
    w.Footer();
    for (int i = 0; i < c.exceptions; ++i) w.ExceptionEvent(kT0, 200, kT0);
    for (int i = 0; i < c.plainEvents; ++i) w.Event(0xFF000019, kT0);
    for (int i = 0; i < c.gainEvents; ++i) w.Event(0xFF000014, kT0, {3});
    CTestFlight r;
    ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
    SeekTo(r, 8);
    const DWORD flag = r.FindFlag(nullptr, FLAG_FOOTER, FALSE, 0, KRD_FROM_CURRENT, 0);
    if (c.found) {
      EXPECT_EQ(flag, FLAG_FOOTER) << c.exceptions;
      EXPECT_EQ(Pointer(r), static_cast<int64_t>(footer));
    } else {
      EXPECT_EQ(flag, 0u) << c.exceptions;
      EXPECT_EQ(Pointer(r), 8);  // back where it was
    }
  }
}

TEST(FindFlag, HeaderIsFoundFromAnywhere) {
  KrdFileWriter w = StandardStart();
  w.DataBlock(Particles(2, 1000)).Footer();
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  SeekTo(r, static_cast<int64_t>(w.Offset() - 8));
  EXPECT_EQ(r.FindFlag(nullptr, FLAG_HEADER, FALSE, 4, KRD_FROM_END, 3), FLAG_HEADER);
  EXPECT_EQ(Pointer(r), 0);
}

// The walk back over the records stops short of the header's offset. Asking for any flag (0) from
// byte 20 therefore gives 0 and puts the pointer back, while asking for FLAG_HEADER by name still
// succeeds.
TEST(FindFlag, BackwardSearchNeverExaminesOffsetZero) {
  KrdFileWriter::HeaderFields h;
  h.name = "";
  KrdFileWriter w;
  w.Header(h);  // 40 bytes, the only flag at offset 0
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 0)));
  SeekTo(r, 20);
  EXPECT_EQ(r.FindFlag(nullptr, 0, FALSE, 0, KRD_FROM_END, 0), 0u);
  EXPECT_EQ(Pointer(r), 20);
  EXPECT_EQ(r.FindFlag(nullptr, FLAG_HEADER, FALSE, 0, KRD_FROM_END, 0), FLAG_HEADER);
}

// The block takes 16 + 4 * 4 = 32 bytes, and its second word, 20 bytes past its flag, equals the
// gain code. A search going word by word would stop there instead of on the event at block + 32.
TEST(FindFlag, ForwardSearchStepsOverTheWordsOfADataBlock) {
  KrdFileWriter w = StandardStart();
  // A damaged block whose words hold an event code: a forward search must not see it.
  w.DataBlock({0x00000001, 0xFF000014, 0x00000003, 0x00000004});
  const size_t gain = w.Offset();
  w.Event(0xFF000014, kT0 + 9000, {180}).Footer();
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  EXPECT_EQ(r.FindEntry(1, EVENT_GAIN), EVENT_GAIN);
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(gain));
}

TEST(FindFlag, DamagedWordCountsSkipFarPastTheEndOfTheFile) {
  // Counts whose byte size is a multiple of 2^32: in 32-bit arithmetic the skip would be no
  // skip at all and the event inside the declared block would be found.
  for (uint32_t count : {0x40000000u, 0xC0000000u, 0xFFFFFFFFu}) {
    KrdFileWriter w = StandardStart();
    const size_t block = w.Offset();
    w.DataBlockDeclared(count, {0x00000001, 0x01000002});
    w.Event(0xFF000014, kT0 + 9000, {180});
    CTestFlight r;
    ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
    SeekTo(r, static_cast<int64_t>(block));
    EXPECT_EQ(r.FindEntry(1, EVENT_GAIN), 0u) << std::hex << count;
    EXPECT_EQ(Pointer(r), static_cast<int64_t>(block));
    EXPECT_EQ(r.FindEntry(1, 0), 0u);
  }
}

// --- FindEntry across the flight's files ---------------------------------------------------

struct TwoFiles {
  // The digit at the end of an offset's name is the file it belongs to, and the offset counts from
  // the start of that file.
  std::vector<std::string> paths;
  size_t firstBlock1 = 0, secondBlock1 = 0, gain1 = 0, footer1 = 0;
  size_t airspeed2 = 0, firstBlock2 = 0;
};

// File 1 holds a start, a block of 3 particles, a gain event, a block of 2 and a footer; file 2 a
// header, an airspeed event, a laser calibration, a block of 2 and, if asked for, a footer. Each
// offset is taken just before its record is written, since Offset() is the writer's current end.
TwoFiles MakeTwoFiles(bool secondHasFooter = true) {
  TwoFiles t;
  KrdFileWriter a = StandardStart(1);
  t.firstBlock1 = a.Offset();
  a.DataBlock(Particles(3, 1000, 1));
  t.gain1 = a.Offset();
  a.Event(0xFF000014, kT0 + 3000, {200});
  t.secondBlock1 = a.Offset();
  a.DataBlock(Particles(2, 2000000, 4));
  t.footer1 = a.Offset();
  a.Footer(NotLast());
  KrdFileWriter b;
  KrdFileWriter::HeaderFields h;
  h.fileNumber = 2;
  b.Header(h);
  t.airspeed2 = b.Offset();
  b.Event(0xFF000017, kT0 + 7000, {110}).LaserCal();
  t.firstBlock2 = b.Offset();
  b.DataBlock(Particles(2, 4000000, 6));
  if (secondHasFooter) b.Footer();
  t.paths = kavtest::SaveFlight({a, b});
  return t;
}

TEST(FindEntry, NextRecordAfterTheLastOfAFileIsPastTheNextFilesHeader) {
  TwoFiles t = MakeTwoFiles();
  CTestFlight r;
  ASSERT_TRUE(r.Load(t.paths, Format(0, 1)));
  // The footer is the last record of file 1, so the search has to move on to file 2 and pass over
  // its header. File() counts from 0: File(1) is the second file.
  SeekTo(r, static_cast<int64_t>(t.footer1));
  EXPECT_EQ(r.FindEntry(1, 0), EVENT_AIRSPEED);
  EXPECT_EQ(r.GetCurrentFile(), r.File(1));
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(t.airspeed2));
  EXPECT_EQ(r.File(1)->Position, static_cast<int64_t>(t.airspeed2));
}

TEST(FindEntry, NextDataBlockSkipsTheOneUnderThePointer) {
  TwoFiles t = MakeTwoFiles();
  CTestFlight r;
  ASSERT_TRUE(r.Load(t.paths, Format(0, 1)));
  // The pointer stands on a block's flag, so a search that looked at its own start would return
  // the same block each time. The third search has no block left and must leave file and pointer
  // on the last one.
  SeekTo(r, static_cast<int64_t>(t.firstBlock1));
  EXPECT_EQ(r.FindEntry(1, FLAG_DATABLOCK), FLAG_DATABLOCK);
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(t.secondBlock1));
  EXPECT_EQ(r.FindEntry(1, FLAG_DATABLOCK), FLAG_DATABLOCK);
  EXPECT_EQ(r.GetCurrentFile(), r.File(1));
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(t.firstBlock2));
  EXPECT_EQ(r.FindEntry(1, FLAG_DATABLOCK), 0u);
  EXPECT_EQ(r.GetCurrentFile(), r.File(1));
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(t.firstBlock2));
}

TEST(FindEntry, AtOrBeforeReturnsTheRecordUnderOrBeforeThePointer) {
  TwoFiles t = MakeTwoFiles();
  CTestFlight r;
  ASSERT_TRUE(r.Load(t.paths, Format(0, 1)));
  SeekTo(r, static_cast<int64_t>(t.gain1));
  EXPECT_EQ(r.FindEntry(0, FLAG_DATABLOCK), EVENT_GAIN);  // whatever flag was asked for
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(t.gain1));
  // Word 30 of the first block's 63. The search has to go back over 30 words and the 16-byte head
  // to reach the flag.
  SeekTo(r, static_cast<int64_t>(t.firstBlock1 + 16 + 4 * 30));
  EXPECT_EQ(r.FindEntry(0, 0), FLAG_DATABLOCK);
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(t.firstBlock1));
}

TEST(FindEntry, PreviousDataBlockFromTheFirstBlockOfTheFlightIsNone) {
  TwoFiles t = MakeTwoFiles();
  CTestFlight r;
  ASSERT_TRUE(r.Load(t.paths, Format(0, 1)));
  // Word 10 of the first block. The flag behind it belongs to the block the pointer is in and does
  // not count as previous. After the failure the pointer must be back on this exact byte, not on
  // the flag.
  const int64_t inside = static_cast<int64_t>(t.firstBlock1 + 16 + 40);
  SeekTo(r, inside);
  EXPECT_EQ(r.FindEntry(-1, FLAG_DATABLOCK), 0u);
  EXPECT_EQ(r.GetCurrentFile(), r.File(0));
  EXPECT_EQ(Pointer(r), inside);
}

TEST(FindEntry, PreviousDataBlockCrossesIntoTheFileBefore) {
  TwoFiles t = MakeTwoFiles();
  CTestFlight r;
  ASSERT_TRUE(r.Load(t.paths, Format(0, 1)));
  r.SetCurrentFile(r.File(1));
  SeekTo(r, static_cast<int64_t>(t.firstBlock2));
  // Nothing before firstBlock2 in its own file is a data block, so the search goes on in file 1
  // from its end, past the footer. The next search stays in file 1 and passes over the gain event.
  EXPECT_EQ(r.FindEntry(-1, FLAG_DATABLOCK), FLAG_DATABLOCK);
  EXPECT_EQ(r.GetCurrentFile(), r.File(0));
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(t.secondBlock1));
  EXPECT_EQ(r.FindEntry(-1, FLAG_DATABLOCK), FLAG_DATABLOCK);
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(t.firstBlock1));
}

TEST(FindEntry, HeaderAndFooterOfTheNextFile) {
  TwoFiles t = MakeTwoFiles();
  CTestFlight r;
  ASSERT_TRUE(r.Load(t.paths, Format(0, 1)));
  // For headers and footers the first argument picks a file: 1 is the file after the current one,
  // -1 the file before. From here file 2 is next; from file 2 the footer sought is that of file 1.
  SeekTo(r, static_cast<int64_t>(t.gain1));
  EXPECT_EQ(r.FindEntry(1, FLAG_HEADER), FLAG_HEADER);
  EXPECT_EQ(r.GetCurrentFile(), r.File(1));
  EXPECT_EQ(Pointer(r), 0);
  EXPECT_EQ(r.FindEntry(1, FLAG_HEADER), 0u);  // the last file has no next
  EXPECT_EQ(r.GetCurrentFile(), r.File(1));
  EXPECT_EQ(r.FindEntry(-1, FLAG_FOOTER), FLAG_FOOTER);
  EXPECT_EQ(r.GetCurrentFile(), r.File(0));
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(t.footer1));
}

TEST(FindEntry, MissingFooterOfTheNextFileMarksIt) {
  TwoFiles t = MakeTwoFiles(false);
  CTestFlight r;
  ASSERT_TRUE(r.Load(t.paths, Format(0, 1)));
  // Error 4 goes to the file that lacks the footer, while the current file and the pointer stay
  // where the search began.
  SeekTo(r, static_cast<int64_t>(t.gain1));
  EXPECT_EQ(r.FindEntry(1, FLAG_FOOTER), 0u);
  EXPECT_EQ(r.File(1)->Error, 4);
  EXPECT_EQ(r.GetCurrentFile(), r.File(0));
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(t.gain1));
}

TEST(FindEntry, NeedsAnOpenFlight) {
  CTestFlight r;
  // A try block rather than EXPECT_THROW, because the number and the text of the exception are
  // checked too. FAIL() covers the case that nothing is thrown.
  try {
    r.FindEntry(1, 0);
    FAIL() << "no error";
  } catch (CGenException& e) {
    EXPECT_EQ(e.GetErrorNumber(), 7);
    EXPECT_EQ(e.GetMessage(), "A flight must be opened before searching for entries in the data. ");
  }
}

TEST(FindEntry, BackwardFromTheEndOfTheFlightFindsItsLastBlock) {
  TwoFiles t = MakeTwoFiles();
  CTestFlight r;
  ASSERT_TRUE(r.Load(t.paths, Format(0, 1)));
  // GOTO_LAST puts the pointer behind the last word, where there is no record to read. The search
  // goes back over the footer from there, and starting at the end of the file must not mark it:
  // Error stays 0.
  ASSERT_EQ(r.GoTo(GOTO_LAST), 1);
  EXPECT_EQ(r.FindEntry(-1, FLAG_DATABLOCK), FLAG_DATABLOCK);
  EXPECT_EQ(r.GetCurrentFile(), r.File(1));
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(t.firstBlock2));
  EXPECT_EQ(r.File(1)->Error, 0);
}

TEST(FindEntry, RecordAtOrBeforeTheEndOfAFileIncludesItsLastWord) {
  KrdFileWriter w = StandardStart();
  w.DataBlock(Particles(1, 1000));
  const size_t cut = w.Offset();
  // The record is a single word at size - 4. A backward search from the end has to include those
  // last 4 bytes, or it would give the data block instead.
  w.Word(0xFF000019);  // a record cut off right after its code
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  ASSERT_EQ(r.GoTo(GOTO_LAST), 1);
  EXPECT_EQ(r.FindEntry(0, 0), EVENT_LOW_DISK);
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(cut));
}

// --- GoTo ----------------------------------------------------------------------------------

TEST(GoTo, FirstNextAndLast) {
  TwoFiles t = MakeTwoFiles();
  CTestFlight r;
  ASSERT_TRUE(r.Load(t.paths, Format(0, 1)));
  SeekTo(r, 40);
  EXPECT_EQ(r.GoTo(GOTO_NEXT_FILE), 1);
  EXPECT_EQ(r.GetCurrentFile(), r.File(1));
  EXPECT_EQ(Pointer(r), 0);
  EXPECT_EQ(r.GoTo(GOTO_LAST), 1);
  EXPECT_EQ(Pointer(r), r.File(1)->Handle.Size());
  EXPECT_EQ(r.File(1)->Position, r.File(1)->Handle.Size());
  EXPECT_EQ(r.GoTo(GOTO_FIRST), 1);
  EXPECT_EQ(r.GetCurrentFile(), r.File(0));
  EXPECT_EQ(Pointer(r), 0);
}

TEST(GoTo, NextFileInTheLastFileKeepsEverything) {
  TwoFiles t = MakeTwoFiles();
  CTestFlight r;
  ASSERT_TRUE(r.Load(t.paths, Format(0, 1)));
  r.SetCurrentFile(r.File(1));
  SeekTo(r, static_cast<int64_t>(t.firstBlock2));
  // The loaded block shows whether GoTo moved. With no next file GoTo still returns 1 but leaves
  // file, pointer and block alone, while GOTO_FIRST drops the block from memory.
  ASSERT_TRUE(r.ReadDataBlock(nullptr));
  EXPECT_EQ(r.GoTo(GOTO_NEXT_FILE), 1);
  EXPECT_EQ(r.GetCurrentFile(), r.File(1));
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(t.firstBlock2));
  EXPECT_TRUE(r.GetBlock().IsValid());
  EXPECT_TRUE(r.GoTo(GOTO_FIRST));
  EXPECT_FALSE(r.GetBlock().IsValid());
}

TEST(GoTo, RefusesUnknownTargetsAndClosedFlights) {
  CTestFlight r;
  try {
    r.GoTo(GOTO_FIRST);
    FAIL() << "no error";
  } catch (CGenException& e) {
    EXPECT_EQ(e.GetErrorNumber(), 7);
    EXPECT_EQ(e.GetMessage(),
              "Error in CKRDRead::GoTo().\nCannot go to specified position in flight data. A "
              "flight has not been opened. ");
  }
  TwoFiles t = MakeTwoFiles();
  // With a flight open the refusal can come from the target alone: 0 and 4 are not accepted.
  ASSERT_TRUE(r.Load(t.paths, Format(0, 1)));
  EXPECT_THROW(r.GoTo(4), CGenException);
  EXPECT_THROW(r.GoTo(0), CGenException);
}

// --- Loading a data block ------------------------------------------------------------------

TEST(ReadDataBlock, LoadsTheWordsAndLeavesThePointerOnTheFlag) {
  KrdFileWriter w = StandardStart();
  const size_t block = w.Offset();
  const auto words = Particles(3, 1000);
  w.DataBlock(words, kT0 + 777).Footer();
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  SeekTo(r, static_cast<int64_t>(block));
  KRDTIME saved = 0;
  ASSERT_TRUE(r.ReadDataBlock(&saved));
  // The file keeps times in 100 ns units and KRDTIME counts 50 ns units, hence the doubling.
  EXPECT_EQ(saved, 2 * (kT0 + 777));
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(block));
  const CDataBlockBuffer& b = r.GetBlock();
  ASSERT_TRUE(b.IsValid());
  EXPECT_EQ(b.GetCount(), words.size());
  // The head is 16 bytes: flag 4, time 8, count 4. GetFilePos gives the address of the first data
  // word, and the cursor starts on that word.
  EXPECT_EQ(b.GetFilePos(), block + 16);
  EXPECT_EQ(b.GetFileNumber(), 1u);
  EXPECT_TRUE(b.IsAtStart());
  EXPECT_FALSE(b.IsAtEnd());
  for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(b.GetStartPtr()[i], words[i]);
}

TEST(ReadDataBlock, RefusesACountLargerThanAnyBlock) {
  KrdFileWriter w = StandardStart();
  const size_t block = w.Offset();
  // One more than 524288, the count that the next test loads successfully.
  w.DataBlockDeclared(524289, Particles(2, 1000));
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  SeekTo(r, static_cast<int64_t>(block));
  EXPECT_FALSE(r.ReadDataBlock(nullptr));
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(block));
  EXPECT_EQ(r.GetException().GetErrorNumber(), 0);
  char expected[128];
  // The address is that of the count, 12 bytes into the head, and there is no space before "in".
  // The error number stays 0 although the message and the Win32 code are set.
  std::snprintf(expected, sizeof expected, "Read failure at 0x%X (File # 1)in ReadDataBlock.",
                static_cast<unsigned>(block + 12));
  EXPECT_EQ(r.GetException().GetMessage(), expected);
  EXPECT_NE(r.GetException().GetWin32Code(), 0u);
  EXPECT_LT(r.GetBlock().GetCapacity(), 524289u);
}

TEST(ReadDataBlock, BlockCutShortByTheEndOfItsFileHoldsTheWordsThatAreThere) {
  KrdFileWriter w = StandardStart();
  const size_t block = w.Offset();
  const auto words = Particles(2, 1000);
  // 524288 words are declared but 42 are there. The loaded count is that of the whole words
  // present, and the odd 2 bytes are dropped.
  w.DataBlockDeclared(524288, words);
  w.Raw("\x01\x02");  // and half a word
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  SeekTo(r, static_cast<int64_t>(block));
  ASSERT_TRUE(r.ReadDataBlock(nullptr));
  EXPECT_EQ(r.GetBlock().GetCount(), words.size());
  EXPECT_EQ(r.GetBlock().GetLastPtr()[0], words.back());
}

TEST(ReadDataBlock, HeadCutOffIsAReadFailure) {
  KrdFileWriter w = StandardStart();
  const size_t block = w.Offset();
  // Ten bytes hold the flag and 6 of the time's 8 bytes, so the count cannot be read. Unlike a
  // block whose words run out, this one fails to load.
  w.DataBlock(Particles(1, 1000)).Truncate(block + 10);
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  SeekTo(r, static_cast<int64_t>(block));
  EXPECT_FALSE(r.ReadDataBlock(nullptr));
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(block));
}

TEST(DataBlockBuffer, GrowsOnlyForALargerBlock) {
  KrdFileWriter w = StandardStart();
  std::vector<size_t> at;
  // The sizes go down as well as up: 50 after 100 and 0 after 200 must keep the larger buffer,
  // while 200 after 50 must enlarge it.
  for (int n : {100, 50, 200, 0, 150}) {
    at.push_back(w.Offset());
    w.DataBlock(std::vector<uint32_t>(static_cast<size_t>(n), 0x01000000));
  }
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  const DWORD expectedCapacity[] = {100, 100, 200, 200, 200};
  const DWORD expectedCount[] = {100, 50, 200, 0, 150};
  for (size_t i = 0; i < at.size(); ++i) {
    SeekTo(r, static_cast<int64_t>(at[i]));
    ASSERT_TRUE(r.ReadDataBlock(nullptr));
    EXPECT_EQ(r.GetBlock().GetCapacity(), expectedCapacity[i]) << i;
    EXPECT_EQ(r.GetBlock().GetCount(), expectedCount[i]) << i;
  }
}

TEST(DataBlockBuffer, CursorStopsAtBothEnds) {
  KrdFileWriter w = StandardStart();
  const size_t block = w.Offset();
  w.DataBlock({0x00000010, 0x01000011, 0x02000012, 0x03000013});
  w.DataBlock({});
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  SeekTo(r, static_cast<int64_t>(block));
  ASSERT_TRUE(r.ReadDataBlock(nullptr));
  CDataBlockBuffer& b = r.Block();
  b.Previous();
  EXPECT_TRUE(b.IsAtStart());
  EXPECT_EQ(b.GetWord(), 0x00000010u);
  b.Next();
  EXPECT_FALSE(b.IsAtStart());
  EXPECT_EQ(b.GetFileAddress(), block + 16 + 4);
  b.GoToIndex(3);
  EXPECT_FALSE(b.IsAtEnd());
  // At the end the cursor still stands on the last word: GetWord gives word 3, and one Previous
  // goes to word 2, not to word 3. An index past the block, such as 99, leads to the same state.
  b.Next();
  EXPECT_TRUE(b.IsAtEnd());
  EXPECT_EQ(b.GetWord(), 0x03000013u);
  b.Previous();
  EXPECT_FALSE(b.IsAtEnd());
  EXPECT_EQ(b.GetWord(), 0x02000012u);
  b.GoToIndex(99);
  EXPECT_TRUE(b.IsAtEnd());
  EXPECT_EQ(b.GetWord(), 0x03000013u);
  // SetPos stands on the word, the last one too, and ignores pointers outside the block.
  b.SetPos(b.GetLastPtr());
  EXPECT_FALSE(b.IsAtEnd());
  b.SetPos(b.GetStartPtr() + 1);
  // Start + 4 is one past the last of the 4 words, so this call leaves the cursor on word 1.
  b.SetPos(b.GetStartPtr() + 4);
  EXPECT_EQ(b.GetWord(), 0x01000011u);
  b.SetPos(b.GetStartPtr());
  EXPECT_TRUE(b.IsAtStart());

  // A block of no words: before its first and past its last word at once, whatever moves.
  SeekTo(r, static_cast<int64_t>(block + 32));
  // The first block takes 16 + 4 * 4 = 32 bytes, so the empty one starts right behind it. The
  // reference b can still be used, as loading fills the reader's same buffer object.
  ASSERT_TRUE(r.ReadDataBlock(nullptr));
  EXPECT_EQ(b.GetCount(), 0u);
  for (int step = 0; step < 3; ++step) {
    EXPECT_TRUE(b.IsAtStart());
    EXPECT_TRUE(b.IsAtEnd());
    EXPECT_EQ(b.GetWord(), 0u);
    if (step == 0) b.Previous();
    if (step == 1) b.Next();
  }
  uint64_t clock = 0;
  EXPECT_FALSE(b.GetParticleTime(&clock));
}

// --- The clock of the particle under the cursor --------------------------------------------

struct ClockBlock {
  CTestFlight r;
  std::vector<uint32_t> words;
};

// Fills a ClockBlock instead of returning one, because ASSERT_TRUE needs a void function. A failed
// ASSERT leaves this function alone; the calling test goes on.
void LoadBlock(ClockBlock& c, const std::vector<uint32_t>& words) {
  KrdFileWriter w = StandardStart();
  const size_t block = w.Offset();
  w.DataBlock(words);
  c.words = words;
  ASSERT_TRUE(c.r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  SeekTo(c.r, static_cast<int64_t>(block));
  ASSERT_TRUE(c.r.ReadDataBlock(nullptr));
}

TEST(ParticleTime, ClockOfTheParticleHoldingTheCursor) {
  // Both clocks need more than 32 bits, so a result cut to a DWORD would not match.
  const auto a = ParticleWords(SampleParticle(0x123456789ULL, 1), 21);
  const auto b = ParticleWords(SampleParticle(0x123460000ULL, 2), 21);
  ClockBlock c;
  LoadBlock(c, kavtest::Join({a, b}));
  uint64_t clock = 0;
  // Word 36 is index 15 of the second particle. Asking for the clock also moves the cursor to that
  // particle's first word, 21; from word 3 it goes back to 0.
  ASSERT_TRUE(c.r.Block().GoToIndex(21 + 15, &clock));
  EXPECT_EQ(clock, 0x123460000ULL);
  EXPECT_EQ(c.r.Block().GetIndex(), 21u);
  ASSERT_TRUE(c.r.Block().GoToIndex(3, &clock));
  EXPECT_EQ(clock, 0x123456789ULL);
  EXPECT_EQ(c.r.Block().GetIndex(), 0u);
}

TEST(ParticleTime, CutShortParticleGivesTheNextParticlesClock) {
  const auto a = ParticleWords(SampleParticle(0x1111111111ULL, 1), 21);
  const auto b = ParticleWords(SampleParticle(0x2222222222ULL, 2), 21);
  // Words 0 to 6 of a (its index-4 word but not its index-9 word), then all of b: b's index-9
  // word must not be taken for a's.
  ClockBlock c;
  LoadBlock(c, kavtest::Join({kavtest::Head(a, 7), b}));
  uint64_t clock = 0;
  // Word 2 lies in the cut particle, which has no full clock, so the search goes on to word 7,
  // where b starts. The repeated digits would make a mixture of the two clocks plain to see.
  ASSERT_TRUE(c.r.Block().GoToIndex(2, &clock));
  EXPECT_EQ(clock, 0x2222222222ULL);
  EXPECT_EQ(c.r.Block().GetIndex(), 7u);  // on b's first word
}

TEST(ParticleTime, FailsAtTheEndsOfTheBlock) {
  const auto a = ParticleWords(SampleParticle(0x1111111111ULL, 1), 21);
  ClockBlock c;
  // The tail of a particle from the block before, then a particle without its index-9 word.
  LoadBlock(c, kavtest::Join({kavtest::Tail(a, 12), kavtest::Head(a, 8)}));
  uint64_t clock = 7;
  // The tail has indices 9 to 20 and the head indices 0 to 7. Behind word 4 there is no index-0
  // word, so the cursor stops at the start; from word 12 the index-9 word is not found before the
  // end. Neither failure writes to clock, which keeps its 7.
  EXPECT_FALSE(c.r.Block().GoToIndex(4, &clock));
  EXPECT_TRUE(c.r.Block().IsAtStart());
  EXPECT_EQ(c.r.Block().GetIndex(), 0u);
  EXPECT_FALSE(c.r.Block().GoToIndex(12, &clock));
  EXPECT_TRUE(c.r.Block().IsAtEnd());
  EXPECT_EQ(clock, 7u);
}

// --- Block summaries -----------------------------------------------------------------------

constexpr int64_t kTmConvert = 2 * static_cast<int64_t>(kT0);

TEST(DataBlockInfo, FirstAndLastParticleTimes) {
  KrdFileWriter w = StandardStart();
  const size_t block = w.Offset();
  // A tail from an earlier block, three particles, and the head of a later one.
  const auto p = Particles(3, 0x5000000, 3);
  const auto extra = ParticleWords(SampleParticle(0x9000000, 9), 21);
  // 15 + 63 + 12 = 90 words. The head at the end has indices 0 to 11, so both its clock words are
  // there, but it is not a whole particle and its 0x9000000 must not become the last clock.
  const auto words = kavtest::Join({kavtest::Tail(extra, 15), p, kavtest::Head(extra, 12)});
  w.DataBlock(words, kT0 + 5).Footer();
  CTestFlight r;
  auto options = Format(0, 1);
  // Added to a particle's clock to give FirstTime and LastTime.
  options.tmConvert = kTmConvert;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), options));
  SeekTo(r, static_cast<int64_t>(block));
  DATABLOCKINFO info;
  ASSERT_TRUE(r.GetDataBlockInfo(&info));
  EXPECT_EQ(info.Valid, 1);
  EXPECT_EQ(info.FileNumber, 1u);
  EXPECT_EQ(info.SeriesId, 0x45D4AD40u);
  EXPECT_EQ(info.TimeSaved, 2 * (kT0 + 5));
  EXPECT_EQ(info.NumWords, words.size());
  EXPECT_EQ(info.DataAddress, block + 16);
  EXPECT_EQ(info.LastAddress, block + 16 + 4 * (words.size() - 1));
  EXPECT_EQ(info.FirstClock, 0x5000000u);
  EXPECT_EQ(info.LastClock, 0x5000000u + 2 * 20000);
  EXPECT_EQ(info.FirstTime, 0x5000000u + 2 * kT0);
  EXPECT_EQ(info.LastTime, 0x5000000u + 2 * 20000 + 2 * kT0);
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(block));
}

TEST(DataBlockInfo, ParticlesWithoutClockAreSkipped) {
  KrdFileWriter w = StandardStart();
  const size_t block = w.Offset();
  // A clock of 0 counts as none. Such particles stand at both ends, so the search for the first
  // clock and the one for the last each have one to pass over.
  const auto zero = ParticleWords(SampleParticle(0, 1), 21);
  w.DataBlock(kavtest::Join({zero, Particles(2, 0x7000, 2), zero}));
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  SeekTo(r, static_cast<int64_t>(block));
  DATABLOCKINFO info;
  ASSERT_TRUE(r.GetDataBlockInfo(&info));
  EXPECT_EQ(info.Valid, 1);
  EXPECT_EQ(info.FirstClock, 0x7000u);
  EXPECT_EQ(info.LastClock, 0x7000u + 20000);
}

TEST(DataBlockInfo, BlocksWithoutAWholeParticleHaveNoTimes) {
  const auto a = ParticleWords(SampleParticle(0x1234, 1), 21);
  const std::vector<std::vector<uint32_t>> blocks = {
      {},                   // no words
      kavtest::Tail(a, 1),  // no index-0 word
      kavtest::Head(a, 8),  // a start without its index-9 word
  };
  for (const auto& words : blocks) {
    KrdFileWriter w = StandardStart();
    const size_t block = w.Offset();
    w.DataBlock(words);
    CTestFlight r;
    ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
    SeekTo(r, static_cast<int64_t>(block));
    DATABLOCKINFO info;
    // A block without times is not an error: the call succeeds with Valid 0, so a caller has to
    // look at Valid before using the times.
    ASSERT_TRUE(r.GetDataBlockInfo(&info)) << words.size();
    EXPECT_EQ(info.Valid, 0);
    EXPECT_EQ(info.FirstTime, 0u);
    EXPECT_EQ(info.LastTime, 0u);
    EXPECT_EQ(Pointer(r), static_cast<int64_t>(block));
  }
}

TEST(DataBlockInfo, IndexOutOfSequenceIsMissingData) {
  KrdFileWriter w = StandardStart();
  const size_t block = w.Offset();
  auto a = ParticleWords(SampleParticle(0x1234, 1), 21);
  a.erase(a.begin() + 5);  // indices 0, 1, 2, 3, 4, 6, ...
  w.DataBlock(kavtest::Join({a, Particles(1, 0x9999)}));
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  SeekTo(r, static_cast<int64_t>(block));
  DATABLOCKINFO info;
  // The word with index 6 stands where index 5 is due, and that fails the call, with 8 as the
  // reader's error and 7 on the file. The reported position, block + 16 + 24, is one word past the
  // word out of sequence.
  EXPECT_FALSE(r.GetDataBlockInfo(&info));
  EXPECT_EQ(r.GetException().GetErrorNumber(), 8);
  EXPECT_EQ(r.File(0)->Error, 7);
  char expected[512];
  std::snprintf(expected, sizeof expected, "Missing data located in %s at position 0x%X.",
                r.File(0)->Path.c_str(), static_cast<unsigned>(block + 16 + 6 * 4));
  EXPECT_EQ(r.GetException().GetMessage(), expected);
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(block));
}

TEST(DataBlockInfo, BlockCutShortIsSummarisedOverItsWords) {
  KrdFileWriter w = StandardStart();
  const size_t block = w.Offset();
  const auto words = Particles(3, 0x4000);
  w.DataBlockDeclared(1000, kavtest::Head(words, 50));  // the third particle is cut at word 8
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
  SeekTo(r, static_cast<int64_t>(block));
  DATABLOCKINFO info;
  ASSERT_TRUE(r.GetDataBlockInfo(&info));
  EXPECT_EQ(info.Valid, 1);
  // NumWords keeps the 1000 declared in the head, while LastAddress goes by the 50 words that are
  // there, 2 * 21 + 8. The cut particle gives no clock, so the second one's is the last.
  EXPECT_EQ(info.NumWords, 1000u);
  EXPECT_EQ(info.LastAddress, block + 16 + 4 * 49);
  EXPECT_EQ(info.LastClock, 0x4000u + 20000);
}

// The housekeeping channels 1, 2, 3, 4, 6, 7, 8 and 9, and a temperature (10) for the laser.
std::vector<uint32_t> HousekeepingBlock(const std::vector<uint32_t>& muxes) {
  std::vector<uint32_t> all;
  uint64_t clock = 0x100000;
  int seed = 1;
  for (uint32_t mux : muxes) {
    auto p = SampleParticle(clock, seed);
    p.mux = mux;
    // Raw values differ by channel, such as 305 for channel 3, and depRaw differs by particle,
    // from 801 up, so a result shows where it came from.
    p.sensorRaw = 100 * static_cast<int>(mux) + 5;
    p.depRaw = 800 + seed;
    const auto words = ParticleWords(p, 21);
    all.insert(all.end(), words.begin(), words.end());
    clock += 20000 * 100;  // 100 ms apart
    ++seed;
  }
  return all;
}

// The factor is rounded to float first, the division is done in double and the result is rounded
// to float. The tests compare exactly, so another order of rounding could miss by a bit.
float Type0(int raw) { return static_cast<float>(raw / static_cast<double>(40.74f)); }

TEST(DataBlockInfoEx, LastValueOfEverySensorChannel) {
  KrdFileWriter w = StandardStart();
  const size_t block = w.Offset();
  // Channel 3 once more in a particle that lacks a word: an incomplete particle has no
  // converted value, and the complete one before it stands.
  auto words = HousekeepingBlock({10, 1, 2, 3, 4, 6, 3, 7, 8, 0, 1, 9, 11});
  // Particle 6, counted from 0, is the second one with channel 3; it loses its index-12 word. The
  // call has to get past the gap without failing.
  words.erase(words.begin() + 6 * 21 + 12);
  w.DataBlock(words);
  w.DataBlock(Particles(2, 0x90000000));
  CTestFlight r;
  auto options = Format(0, 1);
  options.laserCalibrated = true;
  options.laserCal = LASERCAL{1, 0.0f, 9.37e-5f, -0.00042f, 0.969304f, -100.0f, 2047.0f};
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), options));
  SeekTo(r, static_cast<int64_t>(block));
  DATABLOCKINFOEX ex;
  ASSERT_TRUE(r.GetDataBlockInfoEx(&ex));
  EXPECT_EQ(ex.Valid, 1);
  EXPECT_EQ(ex.Mux1, Type0(105));
  EXPECT_EQ(ex.Mux2, Type0(205));
  EXPECT_EQ(ex.Mux3, Type0(305));
  EXPECT_EQ(ex.Mux4, Type0(405));
  EXPECT_EQ(ex.Mux6, Type0(605));
  EXPECT_EQ(ex.Mux7, Type0(705));
  EXPECT_EQ(ex.Mux9, static_cast<float>(905 * 0.005382131319493055));
  EXPECT_EQ(ex.LaserIsCalibrated, 1);
  // 805 is the raw value of channel 8 and 1005 that of channel 10, whose particle comes first in
  // the block.
  EXPECT_EQ(ex.Laser, r.CalibratedSensor(805, Type0(1005)));
  // Reading stopped at the particle that completed the channels (the 12th, depRaw 812).
  EXPECT_EQ(ex.DepTemp, Type0(812));
  EXPECT_EQ(Pointer(r), static_cast<int64_t>(block));
}

TEST(DataBlockInfoEx, TooFewWordsOrChannelsMissing) {
  struct Case {
    std::vector<uint32_t> muxes;
    const char* message;
  };
  const Case cases[] = {
      {{10, 1, 2, 3, 4, 6, 7, 8, 9},  // 189 words, fewer than ten particles
       "CKRDRead::GetDataBlockInfoEx()\nThere is not enough particle data to retrieve extended "
       "data block information\n\nLocation:\n     File: 1\nLocation : 0x%X"},
      {{10, 1, 2, 3, 4, 6, 7, 8, 1, 2, 3},  // no channel 9
       "CKRDRead::GetDataBlockInfoEx()\nAll particles in data block read but not all sensor "
       "data retrieved\n\nLocation:\n     File: 1\nLocation : %xX"},
  };
  // Nine particles fall short of the 210 words needed. Eleven, with 231 words, pass that check but
  // run out before channel 9 is seen. Both calls return TRUE, so Valid and the error tell the
  // failure.
  for (const Case& c : cases) {
    KrdFileWriter w = StandardStart();
    const size_t block = w.Offset();
    w.DataBlock(HousekeepingBlock(c.muxes));
    CTestFlight r;
    ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 1)));
    SeekTo(r, static_cast<int64_t>(block));
    DATABLOCKINFOEX ex;
    EXPECT_TRUE(r.GetDataBlockInfoEx(&ex));
    EXPECT_EQ(ex.Valid, 0);
    EXPECT_EQ(r.GetException().GetErrorNumber(), 1);
    char expected[512];
    // The second message ends in the address as lower-case hex followed by a plain X.
    std::snprintf(expected, sizeof expected, c.message, static_cast<unsigned>(block));
    EXPECT_EQ(r.GetException().GetMessage(), expected);
    EXPECT_EQ(Pointer(r), static_cast<int64_t>(block));
  }
}

}  // namespace
