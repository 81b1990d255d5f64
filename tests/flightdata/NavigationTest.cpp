// Navigation through an open flight: data blocks by their address list, positioning by time,
// by clock time of day, by time text and by file position, and the time-string grammar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flightdata/ReaderTestSupport.h"

namespace {

using kavtest::CTestFlight;
using kavtest::FlightFile;
using kavtest::FlightFooter;
using kavtest::KrdFileWriter;
using kavtest::NumberedFile;
using kavtest::ParticlesAtMs;
using kavtest::SaveNumberedFlight;
using kavtest::StandardStart;
using kavtest::TimeAtMs;

constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;  // 2007-02-15 14:32:00.000 UTC
// Counts from the flight start, not the acquisition start one second later. The factor 2 turns 100
// ns FILETIME ticks into 50 ns reader ticks.
constexpr KRDTIME AtSeconds(uint64_t s) { return 2 * (kT0 + s * 10000000ULL); }

// Reader time of a clock time `days` after 2007-02-15.
KRDTIME OnDay(int days, int h, int m, int s, int ms) {
  // The sum is signed because clock times before 14:32 lie before the reference: 10:30 on day 0
  // gives -4 * 3600 - 2 * 60 = -14520 s.
  const int64_t seconds = static_cast<int64_t>(days) * 86400 + (h - 14) * 3600 + (m - 32) * 60 + s;
  return static_cast<KRDTIME>(static_cast<int64_t>(2 * kT0) + seconds * 20000000 +
                              static_cast<int64_t>(ms) * 20000);
}

// --- The navigation flight -----------------------------------------------------------------
//
// File 1: block A holds particles at 10000 to 10009 ms after the acquisition start, block B at
// 10020 to 10029 with a particle cut short before its clock just ahead of 10025, block C at
// 10040 to 10048 and the head (words 0 to 6) of 10049, block D the rest of 10049 and 10050 to
// 10052. File 2 has no data. File 3, the last, holds 30000 to 30004.
struct NavFlight {
  std::string dir;
  std::vector<size_t> blocks;  // flag offsets of blocks A to D in file 1
};

NavFlight WriteNavFlight() {
  NavFlight n;
  KrdFileWriter one = StandardStart(1);
  n.blocks.push_back(one.Offset());
  // Ten particles of 21 words make 840 bytes of data. The gain event after them separates blocks A
  // and B by 16 bytes, which the file position cases count on.
  one.DataBlock(ParticlesAtMs(10, 10000));
  one.Event(0xFF000014, kT0 + 5, {150});
  n.blocks.push_back(one.Offset());
  {
    auto b = ParticlesAtMs(5, 10020);
    const auto cut = ParticlesAtMs(1, 9000, 1, 77);
    // Words 0 to 3 end just ahead of the low clock half in word 4, so this particle has no time of
    // its own and a search can place it only by its neighbours.
    b.insert(b.end(), cut.begin(), cut.begin() + 4);
    const auto rest = ParticlesAtMs(5, 10025);
    b.insert(b.end(), rest.begin(), rest.end());
    one.DataBlock(b);
  }
  const auto c = ParticlesAtMs(10, 10040);
  const auto d = ParticlesAtMs(3, 10050);
  n.blocks.push_back(one.Offset());
  // Leaving off 14 of the last particle's 21 words keeps its words 0 to 6 in block C. The low
  // clock half (word 4) is then in C and the high half (word 9) in D, so its time can be known
  // only by reading across the two blocks.
  one.DataBlock({c.begin(), c.end() - 14});
  n.blocks.push_back(one.Offset());
  std::vector<uint32_t> tail(c.end() - 14, c.end());
  tail.insert(tail.end(), d.begin(), d.end());
  one.DataBlock(tail);
  one.Footer(FlightFooter(false, 200)).Event(0xFF000011, kT0 + 6);
  n.dir = SaveNumberedFlight("F", {{1, one},
                                   {2, FlightFile(2, false, {}, 300)},
                                   {3, FlightFile(3, true, {ParticlesAtMs(5, 30000)}, 480)}});
  return n;
}

class Navigation : public ::testing::Test {
 protected:
  // Each test writes and opens its own copy of the flight, so no test depends on where another
  // left the reader.
  void SetUp() override {
    flight = WriteNavFlight();
    ASSERT_TRUE(r.OpenFlight((flight.dir + "F").c_str(), TRUE));
  }
  // The particle the next read gives.
  PARTICLE Next() {
    // The particle is zeroed first so that a failed read gives defined values to compare. EXPECT
    // is used because a fatal assertion cannot stand in a function that returns a value.
    PARTICLE p{};
    EXPECT_TRUE(r.ReadParticle(&p));
    return p;
  }
  NavFlight flight;
  CTestFlight r;
};

TEST_F(Navigation, GoToTimeEndsOnTheFirstParticleAtOrAfterIt) {
  struct Case {
    const char* name;
    KRDTIME t;
    KRDTIME first;  // time of the particle read next
    DWORD file;
  };
  // One tick is 50 ns, so the cases with + 1 and - 1 test the closest times on either side of a
  // particle. Where a time falls in a gap, the expected particle is the next one in the flight,
  // even in a later block or file: one tick after 10052 ms the search has to pass file 2 and end
  // in file 3.
  const Case cases[] = {
      {"acquisition start", TimeAtMs(0), TimeAtMs(10000), 1},
      {"first particle", TimeAtMs(10000), TimeAtMs(10000), 1},
      {"a particle's time", TimeAtMs(10003), TimeAtMs(10003), 1},
      {"just after a particle", TimeAtMs(10003) + 1, TimeAtMs(10004), 1},
      {"just before a particle", TimeAtMs(10004) - 1, TimeAtMs(10004), 1},
      {"half-way between particles", TimeAtMs(10006) + 10000, TimeAtMs(10007), 1},
      {"end of a block", TimeAtMs(10009), TimeAtMs(10009), 1},
      {"between blocks", TimeAtMs(10015), TimeAtMs(10020), 1},
      {"just after a block", TimeAtMs(10009) + 1, TimeAtMs(10020), 1},
      {"last whole particle of a block", TimeAtMs(10048), TimeAtMs(10048), 1},
      {"particle across blocks", TimeAtMs(10049), TimeAtMs(10049), 1},
      {"before a particle across blocks", TimeAtMs(10048) + 1, TimeAtMs(10049), 1},
      {"after a particle across blocks", TimeAtMs(10049) + 1, TimeAtMs(10050), 1},
      {"end of a file's data", TimeAtMs(10052), TimeAtMs(10052), 1},
      {"between files, past a file without data", TimeAtMs(10052) + 1, TimeAtMs(30000), 3},
      {"between files", TimeAtMs(20000), TimeAtMs(30000), 3},
      {"inside the last file", TimeAtMs(30002) - 5, TimeAtMs(30002), 3},
      {"last particle", TimeAtMs(30004), TimeAtMs(30004), 3},
  };
  // The cases share one reader, so each search starts from wherever the previous case's read
  // stopped.
  for (const Case& c : cases) {
    ASSERT_TRUE(r.GoTo(c.t)) << c.name << ": " << r.GetException().GetMessage();
    // The recorded position and the handle's real one have to agree after a jump.
    EXPECT_EQ(r.GetCurrentFile()->Position, r.GetCurrentFile()->Handle.Tell()) << c.name;
    const PARTICLE p = Next();
    EXPECT_EQ(p.Time, c.first) << c.name;
    EXPECT_EQ(p.Complete, 1u) << c.name;
    EXPECT_EQ(p.FileNumber, c.file) << c.name;
  }
}

TEST_F(Navigation, GoToTimeCountsAParticleCutShortWithTheOneAfterIt) {
  // The particle cut short before its clock lies between 10024 and 10025.
  ASSERT_TRUE(r.GoTo(TimeAtMs(10024) + 1));
  // The time asked for is one tick past 10024, so the search ends ahead of 10025. The fragment
  // lies between the two and comes out first, flagged as incomplete, and a caller must be ready to
  // skip it.
  PARTICLE p = Next();
  EXPECT_EQ(p.Complete, 0u);
  EXPECT_EQ(p.Valid, 0);
  p = Next();
  EXPECT_EQ(p.Time, TimeAtMs(10025));
  // An exact hit on 10024 stops before the fragment, so a whole particle is read at once.
  ASSERT_TRUE(r.GoTo(TimeAtMs(10024)));
  EXPECT_EQ(Next().Time, TimeAtMs(10024));
}

TEST_F(Navigation, GoToTimeLeavesTheReaderOnTheBlocksFlag) {
  ASSERT_TRUE(r.GoTo(TimeAtMs(10022)));
  EXPECT_EQ(r.GetCurrentFile()->FileNumber, 1u);
  EXPECT_EQ(r.GetCurrentFile()->Position, static_cast<int64_t>(flight.blocks[1]));
  // The file stays on the block's flag while the block itself starts at its first data word, 4 + 8
  // + 4 = 16 bytes further on.
  EXPECT_EQ(r.GetBlock().GetFilePos(), flight.blocks[1] + 16);
  // The particle across blocks C and D starts in C.
  ASSERT_TRUE(r.GoTo(TimeAtMs(10049)));
  EXPECT_EQ(r.GetCurrentFile()->Position, static_cast<int64_t>(flight.blocks[2]));
  // Nine whole particles, 10040 to 10048, precede the split one in block C, so its first word lies
  // 16 + 9 * 84 = 772 bytes after the flag.
  EXPECT_EQ(r.GetBlock().GetFileAddress(), flight.blocks[2] + 16 + 9 * 84);
}

TEST_F(Navigation, GoToTimeOutsideTheDataFails) {
  const std::string outOfRange = "An out-of-range KRDTIME value was passed to GoTo().";
  // This message belongs to times that pass the range check but have no particle at or after them.
  // The other one belongs to times outside the series.
  const std::string noData =
      "Time value is out-of-range! It is later than the time-stamp\nfor last particle in the "
      "data-set or there is no data present.";
  struct Case {
    const char* name;
    KRDTIME t;
    const std::string& message;
  };
  // The series end itself, 480 s after the flight start, still counts as in range, so it gets the
  // second message; one tick later gets the first.
  const Case cases[] = {
      {"before the acquisition start", TimeAtMs(0) - 1, outOfRange},
      {"after the series end", AtSeconds(480) + 1, outOfRange},
      {"after the last particle", TimeAtMs(30004) + 1, noData},
      {"at the series end", AtSeconds(480), noData},
  };
  r.GoTo(GOTO_FIRST);
  // The reader is put at the start so that any move made by a failed search shows up, either as
  // another current file or as a handle position other than 0.
  KRDFILE* const before = r.GetCurrentFile();
  for (const Case& c : cases) {
    // This overload reports failure by returning FALSE and keeping the exception for GetException,
    // whereas the clock and text overloads throw.
    EXPECT_FALSE(r.GoTo(c.t)) << c.name;
    EXPECT_EQ(r.GetException().GetErrorNumber(), 12) << c.name;
    EXPECT_EQ(r.GetException().GetMessage(), c.message) << c.name;
    EXPECT_EQ(r.GetCurrentFile(), before) << c.name;
    EXPECT_EQ(r.GetCurrentFile()->Handle.Tell(), 0) << c.name;
  }
  r.CloseFlight();
  EXPECT_FALSE(r.GoTo(TimeAtMs(10000)));
  EXPECT_EQ(r.GetException().GetErrorNumber(), 7);
  EXPECT_EQ(r.GetException().GetMessage(),
            "Cannot go to specified time. A flight has not been opened. ");
}

TEST(GoToTime, LastFileWithoutDataEndsTheSearch) {
  const std::string dir = SaveNumberedFlight(
      "F",
      {{1, FlightFile(1, false, {ParticlesAtMs(3, 1000)})}, {2, FlightFile(2, true, {}, 480)}});
  CTestFlight r;
  ASSERT_TRUE(r.OpenFlight((dir + "F").c_str(), TRUE));
  // 5000 ms lies after the last particle, at 1002 ms, but before the series end. The search
  // therefore runs into the empty last file, and that ending has its own shorter message.
  EXPECT_FALSE(r.GoTo(TimeAtMs(5000)));
  EXPECT_EQ(r.GetException().GetErrorNumber(), 12);
  EXPECT_EQ(r.GetException().GetMessage(),
            "Time value is out-of-range! It is later than the time-stamp\nfor last particle in "
            "the data-set.");
  // A failed search must not spoil the next one: the last particle of file 1 is still found.
  ASSERT_TRUE(r.GoTo(TimeAtMs(1002)));
  PARTICLE p;
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Time, TimeAtMs(1002));
}

TEST(GoToTime, EveryParticleOfALongBlockIsFound) {
  // One block of 400 particles 1 ms apart: each time, and each time just after a particle,
  // lands on the right one.
  const std::string dir =
      SaveNumberedFlight("F", {{1, FlightFile(1, true, {ParticlesAtMs(400, 5000)})}});
  CTestFlight r;
  ASSERT_TRUE(r.OpenFlight((dir + "F").c_str(), TRUE));
  PARTICLE p;
  for (uint64_t i = 0; i < 400; ++i) {
    ASSERT_TRUE(r.GoTo(TimeAtMs(5000 + i))) << i;
    ASSERT_TRUE(r.ReadParticle(&p));
    EXPECT_EQ(p.Time, TimeAtMs(5000 + i)) << i;
    // The last particle is left out because no particle follows it and the search would fail.
    if (i + 1 < 400) {
      // Seven ticks are 350 ns, far less than the 1 ms spacing, so the next particle is the right
      // answer.
      ASSERT_TRUE(r.GoTo(TimeAtMs(5000 + i) + 7)) << i;
      ASSERT_TRUE(r.ReadParticle(&p));
      EXPECT_EQ(p.Time, TimeAtMs(5001 + i)) << i;
    }
  }
}

TEST_F(Navigation, GoToClockTimeAndTimeText) {
  // 10.003 s after the acquisition start at 14:32:01.
  ASSERT_TRUE(r.GoTo(WORD{14}, WORD{32}, WORD{11}, WORD{3}));
  EXPECT_EQ(Next().Time, TimeAtMs(10003));
  // Digits after the point count milliseconds and are not a decimal fraction, so .5 means 5 ms and
  // not half a second.
  ASSERT_TRUE(r.GoTo("14:32:11.5"));  // 5 ms
  EXPECT_EQ(Next().Time, TimeAtMs(10005));
  // The date has the day first, and a colon may stand before the milliseconds in place of the
  // point.
  ASSERT_TRUE(r.GoTo("15/02/2007 14:32:11:7"));
  EXPECT_EQ(Next().Time, TimeAtMs(10007));
  // A relative text lies in the year 1601.
  try {
    // "10.5" parses as 10 s and 5 ms with no date added, which lies long before the flight, so the
    // range check refuses it.
    r.GoTo("10.5");
    FAIL();
  } catch (const CGenException& e) {
    EXPECT_EQ(e.GetErrorNumber(), 12);
    EXPECT_EQ(e.GetMessage(), "An out-of-range KRDTIME value was passed to GoTo().");
  }
  // 14:31 is before the acquisition start at 14:32:01, and here too the refusal arrives as an
  // exception.
  EXPECT_THROW(r.GoTo(WORD{14}, WORD{31}, WORD{0}, WORD{0}), CGenException);
}

TEST_F(Navigation, ReadParticleAtClampsToTheData) {
  PARTICLE p;
  // A time before the first particle gives the first one, and one after the last gives the last,
  // where GoTo with a time past the data would fail.
  ASSERT_TRUE(r.ReadParticleAt(TimeAtMs(10), &p));
  EXPECT_EQ(p.Time, TimeAtMs(10000));
  ASSERT_TRUE(r.ReadParticleAt(AtSeconds(479), &p));
  EXPECT_EQ(p.Time, TimeAtMs(30004));
  FILETIME ft;
  // A whole millisecond is an even number of 50 ns ticks, so converting to 100 ns FILETIME units
  // loses nothing.
  CKRDRead::KrdTimeToFileTime(&ft, TimeAtMs(10026));
  ASSERT_TRUE(r.ReadParticleAt(ft, &p));
  EXPECT_EQ(p.Time, TimeAtMs(10026));
  // With no flight open there is nothing to clamp to, and both overloads throw.
  r.CloseFlight();
  try {
    r.ReadParticleAt(TimeAtMs(10000), &p);
    FAIL();
  } catch (const CGenException& e) {
    EXPECT_EQ(e.GetErrorNumber(), 7);
    EXPECT_EQ(e.GetMessage(), "Attempted to read a particle without opening a flight.");
  }
  EXPECT_THROW(r.ReadParticleAt(ft, &p), CGenException);
}

TEST_F(Navigation, GoToFilePosition) {
  const size_t a = flight.blocks[0];
  struct Case {
    const char* name;
    int file;
    DWORD address;
    KRDTIME next;  // 0: no particle follows
  };
  // An address inside a particle leads back to that particle's start: 40 bytes into the fourth one
  // still gives 10003. An address in a header, a block head or an event leads on to the next
  // particle. The address 0xFFFFFFFF stands for the end of the file, from which reading continues
  // in the next file with data. The last word of block A is 20 bytes before block B: 16 for the
  // gain event and 4 for the word.
  const Case cases[] = {
      {"header", 1, 0, TimeAtMs(10000)},
      {"block flag", 1, static_cast<DWORD>(a), TimeAtMs(10000)},
      {"block head", 1, static_cast<DWORD>(a + 8), TimeAtMs(10000)},
      {"first word of a particle", 1, static_cast<DWORD>(a + 16 + 3 * 84), TimeAtMs(10003)},
      {"inside a particle", 1, static_cast<DWORD>(a + 16 + 3 * 84 + 40), TimeAtMs(10003)},
      {"inside a particle, not on a word", 1, static_cast<DWORD>(a + 16 + 3 * 84 + 42),
       TimeAtMs(10003)},
      // Block A is followed by a 16-byte gain event.
      {"last word of a block", 1, static_cast<DWORD>(flight.blocks[1] - 20), TimeAtMs(10009)},
      {"event between blocks", 1, static_cast<DWORD>(flight.blocks[1] - 8), TimeAtMs(10020)},
      {"end of a file", 1, 0xFFFFFFFF, TimeAtMs(30000)},
      {"file without data", 2, 0, TimeAtMs(30000)},
      {"end of the flight", 3, 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(r.GoTo(c.file, c.address)) << c.name;
    EXPECT_EQ(r.GetCurrentFile()->FileNumber, static_cast<DWORD>(c.file)) << c.name;
    if (c.address != 0xFFFFFFFF) {
      // The position is rounded down to a word boundary, so byte 42 of a particle is recorded as
      // byte 40. The end-of-file case is left out because its position is the file's length, not
      // the address passed in.
      EXPECT_EQ(r.GetCurrentFile()->Position, static_cast<int64_t>(c.address & ~3u)) << c.name;
    }
    PARTICLE p{};
    if (c.next == 0) {
      EXPECT_FALSE(r.ReadParticle(&p)) << c.name;
    } else {
      ASSERT_TRUE(r.ReadParticle(&p)) << c.name;
      EXPECT_EQ(p.Time, c.next) << c.name;
    }
  }
}

TEST(GoToFilePosition, OnlyTheFlightsFileNumbersAreAccepted) {
  const std::string dir =
      SaveNumberedFlight("F", {{1, FlightFile(1, false, {ParticlesAtMs(3, 1000)})},
                               {2, FlightFile(2, false, {ParticlesAtMs(3, 2000)})},
                               {4, FlightFile(4, true, {ParticlesAtMs(3, 4000)})}});
  CTestFlight r;
  ASSERT_TRUE(r.OpenFlight((dir + "F").c_str(), TRUE));
  r.GoTo(2, 0);
  // The numbers cover the gap in the series (3), values below the first file and one past the
  // last.
  for (int number : {3, 0, -1, 5}) {
    try {
      r.GoTo(number, 0);
      ADD_FAILURE() << number;
    } catch (const CGenException& e) {
      EXPECT_EQ(e.GetErrorNumber(), 0);
      EXPECT_EQ(e.GetMessage(),
                "Cannot navigate to the specified file. An invalid file number was used");
    }
    // A refused number leaves the reader in file 2, where it was before the loop.
    EXPECT_EQ(r.GetCurrentFile()->FileNumber, 2u);
  }
  // The argument is the file's number and not its index: 4 names the third file of this flight.
  ASSERT_TRUE(r.GoTo(4, 0));
  PARTICLE p;
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Time, TimeAtMs(4000));
  r.CloseFlight();
  EXPECT_THROW(r.GoTo(1, 0), CGenException);
}

// --- Data blocks of a file -------------------------------------------------------------------

TEST(FindDataBlock, FirstLastNextAndPrevious) {
  KrdFileWriter w = StandardStart(1);
  std::vector<int64_t> at;
  at.push_back(static_cast<int64_t>(w.Offset()));
  w.DataBlock(ParticlesAtMs(2, 1000));
  at.push_back(static_cast<int64_t>(w.Offset()));  // right after the first, no record between
  // An empty block still has its 16-byte head and counts as a block in the searches below.
  w.DataBlock({});
  w.Event(0xFF000019, kT0);
  at.push_back(static_cast<int64_t>(w.Offset()));
  w.DataBlock(ParticlesAtMs(2, 2000));
  w.Event(0xFF000014, kT0, {3});
  at.push_back(static_cast<int64_t>(w.Offset()));
  w.DataBlock(ParticlesAtMs(2, 3000));
  w.Footer(FlightFooter(true));
  const std::string dir = SaveNumberedFlight("F", {{1, w}});
  CTestFlight r;
  ASSERT_TRUE(r.OpenFlight((dir + "F").c_str(), TRUE));
  KRDFILE* f = r.File(0);
  const auto from = [&](int64_t position) { f->Handle.Seek(position, SEEK_SET); };
  struct Case {
    int which;
    int64_t from;
    int64_t expected;  // -1: none
  };
  // BLOCK_NEXT looks strictly after the position, so standing on a flag gives the following block.
  // BLOCK_PREVIOUS gives the block before the one the position belongs to: from 24 bytes into the
  // third block the answer is the second, not the third. A position past the end of the file
  // belongs to the last block, so the answer there is the one before it.
  const Case cases[] = {
      {BLOCK_FIRST, 0, at[0]},
      {BLOCK_LAST, 0, at[3]},
      {BLOCK_NEXT, 0, at[0]},
      {BLOCK_NEXT, at[0], at[1]},
      {BLOCK_NEXT, at[0] + 20, at[1]},
      {BLOCK_NEXT, at[1], at[2]},
      {BLOCK_NEXT, at[3], -1},
      {BLOCK_PREVIOUS, at[2], at[1]},
      {BLOCK_PREVIOUS, at[2] + 24, at[1]},
      {BLOCK_PREVIOUS, at[1], at[0]},
      {BLOCK_PREVIOUS, at[0] + 30, -1},
      {BLOCK_PREVIOUS, 8, -1},
      {BLOCK_PREVIOUS, 1 << 20, at[2]},
  };
  for (const Case& c : cases) {
    from(c.from);
    const BOOL found = r.FindDataBlock(c.which, f);
    EXPECT_EQ(found, c.expected >= 0 ? TRUE : FALSE) << c.which << " from " << c.from;
    // A search that finds nothing leaves the handle where it was.
    EXPECT_EQ(f->Handle.Tell(), c.expected >= 0 ? c.expected : c.from)
        << c.which << " from " << c.from;
    if (found) {
      EXPECT_EQ(f->Position, c.expected);
    }
  }
  // The current file is meant when none is named.
  r.GoTo(GOTO_FIRST);
  ASSERT_TRUE(r.FindDataBlock(BLOCK_LAST));
  EXPECT_EQ(r.GetCurrentFile()->Handle.Tell(), at[3]);
}

TEST(FindDataBlock, FileWithoutBlocksHasNone) {
  const std::string dir = SaveNumberedFlight(
      "F", {{1, FlightFile(1, false, {})}, {2, FlightFile(2, true, {ParticlesAtMs(2, 1000)})}});
  CTestFlight r;
  ASSERT_TRUE(r.OpenFlight((dir + "F").c_str(), TRUE));
  for (int which : {BLOCK_FIRST, BLOCK_LAST, BLOCK_NEXT, BLOCK_PREVIOUS}) {
    EXPECT_FALSE(r.FindDataBlock(which, r.File(0)));
    EXPECT_FALSE(r.FindDataBlock(which, r.File(0)));  // asked again: the same list
  }
  // The second file does have a block, but the searches above must not go on into it: a search
  // stays within the file it is given.
  EXPECT_TRUE(r.FindDataBlock(BLOCK_FIRST, r.File(1)));
}

TEST(FindDataBlock, AddressesOfAClosedFlightAreNotUsedForTheNextOne) {
  // Two flights with the same series id and file numbers, their blocks at other offsets.
  const auto write = [](int events) {
    KrdFileWriter w = StandardStart(1);
    // Each of these events takes 12 bytes, so three of them move the block by 36 bytes.
    for (int i = 0; i < events; ++i) w.Event(0xFF000019, kT0);
    const int64_t at = static_cast<int64_t>(w.Offset());
    w.DataBlock(ParticlesAtMs(2, 1000)).Footer(FlightFooter(true));
    return std::make_pair(at, SaveNumberedFlight("F", {{1, w}}));
  };
  const auto [firstAt, first] = write(0);
  const auto [secondAt, second] = write(3);
  // With equal offsets the test would pass even if old addresses were used again.
  ASSERT_NE(firstAt, secondAt);
  CTestFlight r;
  ASSERT_TRUE(r.OpenFlight((first + "F").c_str(), TRUE));
  ASSERT_TRUE(r.FindDataBlock(BLOCK_FIRST, r.File(0)));
  EXPECT_EQ(r.File(0)->Handle.Tell(), firstAt);
  r.CloseFlight();
  ASSERT_TRUE(r.OpenFlight((second + "F").c_str(), TRUE));
  ASSERT_TRUE(r.FindDataBlock(BLOCK_FIRST, r.File(0)));
  EXPECT_EQ(r.File(0)->Handle.Tell(), secondAt);
  PARTICLE p;
  // Reading by time has to find its way through the new flight's blocks as well.
  ASSERT_TRUE(r.ReadParticleAt(TimeAtMs(1001), &p));
  EXPECT_EQ(p.Time, TimeAtMs(1001));
}

// --- Time texts ----------------------------------------------------------------------------

struct TimeText {
  const char* text;
  int error;  // -1: parsed
  KRDTIME value;
  bool absolute;
  const char* message;
};

constexpr const char* kInvalid = "Invalid time-string.";
constexpr const char* kBadDate = "Error: Badly formatted date in date/time string.";
constexpr const char* kConversion =
    "CKRDRead::DateTime2KrdTime - Error during intermediate conversion to a SYSTEMTIME.";

void CheckTimeTexts(CKRDRead& r, const std::vector<TimeText>& cases) {
  // Parsed texts are checked through both the return value and the output argument, which have to
  // agree.
  for (const TimeText& c : cases) {
    KRDTIME out = 0;
    // The value 2 is neither TRUE nor FALSE, so the check at the end of the loop can tell that a
    // refused text left the flag untouched.
    BOOL absolute = 2;
    if (c.error < 0) {
      EXPECT_EQ(r.ParseTimeString(&out, c.text, &absolute), c.value) << c.text;
      EXPECT_EQ(out, c.value) << c.text;
      EXPECT_EQ(absolute, c.absolute ? TRUE : FALSE) << c.text;
      continue;
    }
    try {
      r.ParseTimeString(&out, c.text, &absolute);
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const CGenException& e) {
      EXPECT_EQ(e.GetErrorNumber(), c.error) << c.text;
      EXPECT_EQ(e.GetMessage(), c.message) << c.text;
    }
    EXPECT_EQ(absolute, 2) << c.text;
  }
}

TEST(ParseTimeString, TheWholeGrammarOnAnOpenFlight) {
  // A text with a colon is a clock time. Without a date it takes the series start's date, and so
  // does a day of 0. 12/03/2007 is day 25, as 13 days remain in February and 12 follow in March.
  // An hour of 24 passes the parser and fails only in the conversion, with error 0, while 25 is
  // refused by the parser with error 11.
  const std::string dir =
      SaveNumberedFlight("F", {{1, FlightFile(1, true, {ParticlesAtMs(3, 1000)})}});
  CTestFlight r;
  ASSERT_TRUE(r.OpenFlight((dir + "F").c_str(), TRUE));
  // A text without a colon is a number of seconds, even if it contains slashes: "12/03/2007" gives
  // 12 s. The part after the point is whole milliseconds, so "12.500" is 12 * 20000000 + 500 *
  // 20000 = 250000000 ticks but "12.5" is only 240100000. Of two numbers parted by a space the
  // second counts, so "3 4" is 4 s. An empty text is zero.
  const std::vector<TimeText> cases = {
      // Clock times on the date of the series start; the flight lies within one day.
      {"10:30", -1, OnDay(0, 10, 30, 0, 0), true, nullptr},
      {"  10:30:15 \t", -1, OnDay(0, 10, 30, 15, 0), true, nullptr},
      {"14:32:00", -1, 2 * kT0, true, nullptr},
      {"10:30:15.250", -1, OnDay(0, 10, 30, 15, 250), true, nullptr},
      {"10:30:15.5", -1, OnDay(0, 10, 30, 15, 5), true, nullptr},
      {"10:30:15:7", -1, OnDay(0, 10, 30, 15, 7), true, nullptr},
      {"0:0", -1, OnDay(0, 0, 0, 0, 0), true, nullptr},
      {"23:59:59.999", -1, OnDay(0, 23, 59, 59, 999), true, nullptr},
      {"10:", -1, OnDay(0, 10, 0, 0, 0), true, nullptr},
      {":30", -1, OnDay(0, 0, 30, 0, 0), true, nullptr},
      {"some 10:30", 11, 0, false, kInvalid},
      // With a date.
      {"12/03/2007 10:30:15.250", -1, OnDay(25, 10, 30, 15, 250), true, nullptr},
      {"12/03/2007\t10:30", -1, OnDay(25, 10, 30, 0, 0), true, nullptr},
      {"1/1/2008 00:00", -1, OnDay(320, 0, 0, 0, 0), true, nullptr},
      {"12/03/20071 10:30", -1, OnDay(25, 10, 30, 0, 0), true, nullptr},
      {"0/03/2007 10:00", -1, OnDay(0, 10, 0, 0, 0), true, nullptr},
      {"12/03 10:30", 11, 0, false, kBadDate},
      {"12/ 10:30", 11, 0, false, kBadDate},
      {"31/02/2007 10:00", 0, 0, false, kConversion},
      {"12/13/2007 10:00", 0, 0, false, kConversion},
      {"12/03/1600 10:00", 0, 0, false, kConversion},
      // Out of range.
      {"24:00:00", 0, 0, false, kConversion},
      {"25:00:00", 11, 0, false, kInvalid},
      {"10:60", 11, 0, false, kInvalid},
      {"10:30:60", 11, 0, false, kInvalid},
      {"10:30:15.1000", 11, 0, false, kInvalid},
      {"99999999999:00", 11, 0, false, kInvalid},
      // Relative seconds.
      {"90.5", -1, 90 * 20000000ULL + 5 * 20000ULL, false, nullptr},
      {"12.500", -1, 250000000ULL, false, nullptr},
      {"12.5", -1, 240100000ULL, false, nullptr},
      {"90", -1, 1800000000ULL, false, nullptr},
      {" 7 ", -1, 140000000ULL, false, nullptr},
      {"3 4", -1, 80000000ULL, false, nullptr},
      {"12/03/2007", -1, 240000000ULL, false, nullptr},
      {".25", -1, 500000ULL, false, nullptr},
      {"", -1, 0, false, nullptr},
      {"2147483647", -1, 2147483647ULL * 20000000ULL, false, nullptr},
      // Refused characters and letters.
      {"1h", 11, 0, false, kInvalid},
      {"-5", 11, 0, false, kInvalid},
      {"10:30 am", 11, 0, false, kInvalid},
      {"\xA3"
       "5",
       11, 0, false, kInvalid},
  };
  CheckTimeTexts(r, cases);

  std::vector<TimeText> refused;
  const std::string refusedChars = ";!$%^&*()-_=+'@#~,";
  std::vector<std::string> texts;
  for (char ch : refusedChars) texts.push_back(std::string("1") + ch + "2");
  // Capitals are tried at the end of a clock time and small letters in front of a number, so both
  // positions are covered.
  for (char ch = 'A'; ch <= 'Z'; ++ch) texts.push_back(std::string("10:3") + ch);
  for (char ch = 'a'; ch <= 'z'; ++ch) texts.push_back(std::string(1, ch) + "5");
  // The entries point into the strings of texts, so that vector must be filled completely first
  // and must outlive the check. A later push_back could move the strings and leave the pointers
  // invalid.
  for (const std::string& t : texts) refused.push_back({t.c_str(), 11, 0, false, kInvalid});
  CheckTimeTexts(r, refused);
}

TEST(ParseTimeString, ClosedReaderNeedsADateForAClockTime) {
  CTestFlight r;
  // Only a clock time without a date needs the open flight, for its start date. Relative seconds
  // and dated texts carry all they need.
  CheckTimeTexts(r,
                 {{"10:30", 11, 0, false,
                   "Date/Time Conversion error. A flight must be open because no explicit date has "
                   "been provided."},
                  {"90.5", -1, 1800100000ULL, false, nullptr},
                  {"12/03/2007 10:30:15.250", -1, OnDay(25, 10, 30, 15, 250), true, nullptr}});
  KRDTIME out = 0;
  // The absolute flag is optional, and a null pointer is accepted for it.
  EXPECT_EQ(r.ParseTimeString(&out, "5", nullptr), 100000000ULL);
}

TEST(ParseTimeString, FlightAcrossMidnightTakesTheNextDayForEarlyTimes) {
  // The flight starts at 23:50:00 on 15 February and ends at 00:20:00 on 16 February.
  const uint64_t start = kT0 + (9 * 3600 + 18 * 60) * 10000000ULL;  // 23:50:00
  KrdFileWriter::HeaderFields h;
  h.startTime = start;
  KrdFileWriter::FooterFields f = FlightFooter(true);
  f.acqStart = start + 10000000ULL;             // 23:50:01
  f.closeTime = start + 30 * 60 * 10000000ULL;  // 00:20:00
  // Particles at 23:55:01 and 00:10:01.
  std::vector<uint32_t> words = ParticlesAtMs(1, 300000);
  // 1200 s after the acquisition start at 23:50:01 is 00:10:01 on the next day.
  const auto late = ParticlesAtMs(1, 1200000);
  words.insert(words.end(), late.begin(), late.end());
  KrdFileWriter w;
  w.Header(h).LaserCal().DataBlock(words).Footer(f);
  const std::string dir = SaveNumberedFlight("N", {{1, w}});
  CTestFlight r;
  ASSERT_TRUE(r.OpenFlight((dir + "N").c_str(), TRUE));
  // A bare clock time earlier in the day than the flight's start is moved to the next day, while
  // one at or after the start stays on the first. A written date is taken as it stands, so the
  // last text gives 00:10:01 on the 15th although the flight had not begun.
  CheckTimeTexts(r, {{"00:10:01", -1, OnDay(1, 0, 10, 1, 0), true, nullptr},
                     {"23:55:01", -1, OnDay(0, 23, 55, 1, 0), true, nullptr},
                     {"23:50:00", -1, OnDay(0, 23, 50, 0, 0), true, nullptr},
                     {"15/02/2007 00:10:01", -1, OnDay(0, 0, 10, 1, 0), true, nullptr}});
  KRDTIME t = 0;
  // The conversion from separate clock fields follows the same rule as the text.
  EXPECT_EQ(r.DateTime2KrdTime(&t, 0, 10, 1, 0), OnDay(1, 0, 10, 1, 0));
  PARTICLE p;
  ASSERT_TRUE(r.GoTo(WORD{0}, WORD{10}, WORD{1}, WORD{0}));
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Time, OnDay(1, 0, 10, 1, 0));
  // This jump goes backwards over midnight, from the later particle to the earlier one.
  ASSERT_TRUE(r.GoTo("23:55:01"));
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.Time, OnDay(0, 23, 55, 1, 0));
}

}  // namespace
