// The flight's error report, the repair of a file without footer, and marking a file as the
// flight's last file on disk with its backup copy.
#include <gtest/gtest.h>

#include <filesystem>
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

// Start of the fixture flight in units of 100 ns (10,000,000 per second). Footer and event times
// are written in this unit, while reader times count twice as fast.
constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;
// Reader time s seconds after the fixture start, in units of 50 ns. TimeAtMs counts from the
// acquisition start one second later, so AtSeconds(1) equals TimeAtMs(0); mixing the two origins
// shifts an expected value by a second.
constexpr KRDTIME AtSeconds(uint64_t s) { return 2 * (kT0 + s * 10000000ULL); }

// A file that stops without footer, as after a crash: blocks of particles at the given ms.
KrdFileWriter Unclosed(uint32_t number, const std::vector<uint64_t>& blockMs) {
  KrdFileWriter w = StandardStart(number);
  // Each block holds three particles one millisecond apart, so a block given as 2100 covers 2100,
  // 2101 and 2102 ms. The expected close times and data ends below rest on this spacing.
  for (uint64_t ms : blockMs) w.DataBlock(ParticlesAtMs(3, ms));
  return w;
}

// Fills a message template by putting the folder in place of every '@'. The folder ends in '/', so
// "@F-002.krd" becomes the full path that the report prints. An empty template stays empty, which
// the caller uses to mark codes without a line.
std::string Line(const std::string& text, const std::string& dir) {
  std::string out;
  for (char c : text) out += c == '@' ? dir : std::string(1, c);
  return out;
}

TEST(ErrorReport, CleanFlightHasNoErrors) {
  const std::string dir =
      SaveNumberedFlight("F", {{1, FlightFile(1, false, {ParticlesAtMs(3, 1000)})},
                               {2, FlightFile(2, true, {ParticlesAtMs(3, 2000)})}});
  CTestFlight r;
  ASSERT_TRUE(r.OpenFlight((dir + "F").c_str(), TRUE));
  // Text left over from before shows that the report is replaced, not appended to, even when there
  // is nothing to report.
  std::string report = "stale";
  EXPECT_FALSE(r.GetErrorReport(report));
  EXPECT_EQ(report, "No errors\n");
  EXPECT_FALSE(r.BuildErrorReport(report));
  EXPECT_EQ(report, "No errors\n");
  // With no flight open the report can still be built, and it gives the same text and result as a
  // flight without errors.
  r.CloseFlight();
  EXPECT_FALSE(r.BuildErrorReport(report));
  EXPECT_EQ(report, "No errors\n");
}

// Checks the exact report text for each error code. The files on disk are sound; the code is
// planted in the open flight's record of file 2, so a case needs no damaged file. Codes 6 and 9
// have no line, and a flight with only such a code reports like a clean one.
TEST(ErrorReport, EachFileCodeHasItsLine) {
  const std::string dir = SaveNumberedFlight(
      "F", {{1, FlightFile(1, false, {ParticlesAtMs(3, 1000)})},
            {2, FlightFile(2, false, {ParticlesAtMs(3, 2000), ParticlesAtMs(3, 2100)})},
            {3, FlightFile(3, true, {ParticlesAtMs(3, 3000)})}});
  struct Case {
    int code;
    const char* line;
  };
  const Case cases[] = {
      {1, "A missing flag error in file 2 (@F-002.krd). This is not currently processed!\n"},
      {2,
       "A series ID mismatch occurs in file 2 (@F-002.krd). This is not currently "
       "processed!\n"},
      {3, "File 2 has the wrong format (@F-002.krd).\n"},
      {4, "Missing footer in file 2 (@F-002.krd). Data recovery attempted\n"},
      {5,
       "The global footer is corrupted in file 2 (@F-002.krd). This is not currently "
       "processed!\n"},
      {6, ""},
      {7,
       "There appears to be particle data missing in file 2 (@F-002.krd). This is not "
       "currently processed!\n"},
      {8,
       "A flag was expected during a search in file 2 (@F-002.krd).  This is not currently "
       "processed!\n"},
      {9, ""},
  };
  for (const Case& c : cases) {
    // A new reader for each case keeps a planted code from reaching the next one.
    CTestFlight r;
    ASSERT_TRUE(r.OpenFlight((dir + "F").c_str(), TRUE));
    // File() takes an index from 0, while the report prints the file's own number: index 1 is file
    // 2.
    r.File(1)->Error = c.code;
    std::string report;
    const std::string line = Line(c.line, dir);
    EXPECT_EQ(r.BuildErrorReport(report), line.empty() ? FALSE : TRUE) << c.code;
    EXPECT_EQ(report, line.empty() ? "No errors\n" : line) << c.code;
  }
}

// Opens the same flight twice. Without ignoring errors the open fails but leaves its report
// readable; with errors ignored the same gap is repaired, and the file stays linked between its
// neighbours.
TEST(ErrorReport, FileWithoutFooterInTheMiddleIsRepairedWhenErrorsAreIgnored) {
  // File 2 stopped without footer; its close time is the end of its next-to-last block.
  const std::string dir =
      SaveNumberedFlight("F", {{1, FlightFile(1, false, {ParticlesAtMs(3, 1000)})},
                               {2, Unclosed(2, {2000, 2100, 2200})},
                               {3, FlightFile(3, true, {ParticlesAtMs(3, 3000)}, 480)}});
  CTestFlight r;
  EXPECT_FALSE(r.OpenFlight((dir + "F").c_str(), TRUE));
  std::string report;
  EXPECT_TRUE(r.GetErrorReport(report));
  EXPECT_EQ(report, "Missing footer in file 2 (" + dir + "F-002.krd). Data recovery attempted\n");

  r.SetIgnoreErrors(true);
  ASSERT_TRUE(r.OpenFlight((dir + "F").c_str(), TRUE));
  KRDFILE* f = r.File(1);
  EXPECT_EQ(f->Error, 4);
  EXPECT_EQ(f->LastFile, 0);
  // The blocks start at 2000, 2100 and 2200 ms. The next-to-last one starts at 2100 and its third
  // particle lies at 2102, which becomes the close time, although the data itself runs on to 2202.
  EXPECT_EQ(f->stFileCloseTime, TimeAtMs(2102));
  EXPECT_EQ(f->Next, r.File(2));
  EXPECT_EQ(f->stDataEnd, TimeAtMs(2202));  // the data range is read after the repair
  EXPECT_EQ(r.GetSeries().NumFiles, 3);
  // The series end comes from the footer of file 3, closed at 480 s, and not from the repaired
  // file before it.
  EXPECT_EQ(r.GetSeries().stSeriesEnd, AtSeconds(480));
  // The whole flight reads through.
  PARTICLE p;
  int count = 0;
  while (r.ReadParticle(&p)) ++count;
  // 3 particles in file 1, 9 in file 2 and 3 in file 3. The last block of file 2 counts too,
  // although it lies after the repaired close time.
  EXPECT_EQ(count, 15);
}

TEST(ErrorReport, RepairKeepsTheLinkAcrossAGapInTheNumbering) {
  // Files 1, 3 and 4: file 3 (without footer) carries the number of the count of files, but
  // it is not the last one opened.
  const std::string dir =
      SaveNumberedFlight("F", {{1, FlightFile(1, false, {ParticlesAtMs(3, 1000)})},
                               {3, Unclosed(3, {3000, 3100})},
                               {4, FlightFile(4, true, {ParticlesAtMs(3, 4000)}, 480)}});
  CTestFlight r;
  r.SetIgnoreErrors(true);
  ASSERT_TRUE(r.OpenFlight((dir + "F").c_str(), TRUE));
  EXPECT_EQ(r.GetSeries().NumFiles, 3);
  EXPECT_EQ(r.GetSeries().FilesMissing, 1);
  // Records follow the order of opening, not the numbering, so index 1 holds file 3 and index 2
  // holds file 4. A test of FileNumber against NumFiles (3 and 3) would wrongly take this file for
  // the last and cut off file 4.
  KRDFILE* three = r.File(1);
  EXPECT_EQ(three->FileNumber, 3u);
  EXPECT_EQ(three->LastFile, 0);
  EXPECT_EQ(three->Next, r.File(2));
  EXPECT_EQ(r.GetSeries().stSeriesEnd, AtSeconds(480));
  EXPECT_EQ(r.GetSeries().stDataEnd, TimeAtMs(4002));
  // Time navigation reaches file 4.
  ASSERT_TRUE(r.GoTo(TimeAtMs(4001)));
  PARTICLE p;
  ASSERT_TRUE(r.ReadParticle(&p));
  EXPECT_EQ(p.FileNumber, 4u);
  // File 4 has particles at 4000, 4001 and 4002 ms. Aiming at the middle one shows that the jump
  // lands on the exact time and not just at the start of the file.
  EXPECT_EQ(p.Time, TimeAtMs(4001));
}

// Calls the repair directly on an open flight, once for each number of blocks that changes how the
// close time is found. With blocks at 2000 and 2100 the next-to-last is the first, ending at 2002;
// with one block or none there is no next-to-last, so the start time is used.
TEST(ErrorReport, RepairOfTheLastFileOpenedMakesItTheLast) {
  struct Case {
    std::vector<uint64_t> blocks;
    KRDTIME close;
  };
  // Two or more blocks: the end of the next-to-last; fewer: the file's start time.
  const Case cases[] = {{{2000, 2100, 2200}, TimeAtMs(2102)},
                        {{2000, 2100}, TimeAtMs(2002)},
                        {{2000}, AtSeconds(0)},
                        {{}, AtSeconds(0)}};
  for (const Case& c : cases) {
    // File 2 has a footer on disk; its record is repaired as if it had none.
    KrdFileWriter two = StandardStart(2);
    for (uint64_t ms : c.blocks) two.DataBlock(ParticlesAtMs(3, ms));
    // The footer lets the flight open without ignoring errors. Its close time of 480 s differs
    // from each expected value, so a repair that left the close time alone would be noticed.
    two.Footer(FlightFooter(true, 480));
    const std::string dir =
        SaveNumberedFlight("F", {{1, FlightFile(1, false, {ParticlesAtMs(3, 1000)})}, {2, two}});
    CTestFlight r;
    ASSERT_TRUE(r.OpenFlight((dir + "F").c_str(), TRUE));
    r.File(1)->LastFile = 0;
    r.File(1)->Next = r.File(0);  // a stale link must go
    // The repair takes the file number, 2, while File() takes the index, 1.
    EXPECT_TRUE(r.RepairMissingFooter(2));
    EXPECT_EQ(r.File(1)->LastFile, 1);
    EXPECT_EQ(r.File(1)->Next, nullptr);
    EXPECT_EQ(r.File(1)->stFileCloseTime, c.close) << c.blocks.size();
    EXPECT_EQ(r.GetSeries().stSeriesEnd, c.close) << c.blocks.size();
    // After a direct call the data end is zero. In an open with errors ignored the data range is
    // read after the repair, so there it holds the last particle's time.
    EXPECT_EQ(r.File(1)->stDataEnd, 0u);
  }
}

TEST(ErrorReport, RepairOfAOneFileFlightMakesItTheLast) {
  const std::string dir = SaveNumberedFlight("F", {{1, FlightFile(1, true, {})}});
  CTestFlight r;
  ASSERT_TRUE(r.OpenFlight((dir + "F").c_str(), TRUE));
  // The footer on disk closes the file at 600 s. Without blocks the repair falls back to the start
  // time, so the series end must move from 600 s to 0.
  r.File(0)->LastFile = 0;
  EXPECT_TRUE(r.RepairMissingFooter(1));
  EXPECT_EQ(r.File(0)->LastFile, 1);
  EXPECT_EQ(r.GetSeries().stSeriesEnd, AtSeconds(0));
  // A number no file has changes nothing.
  EXPECT_TRUE(r.RepairMissingFooter(9));
}

// --- The last file on disk ---------------------------------------------------------------

// Four files, none marked last; their bytes as written.
struct UnfinishedFlight {
  std::string dir;
  std::vector<std::string> bytes;  // files 1 to 4
  std::vector<size_t> footer;      // offset of each file's footer flag
};

// Writes files 1 to 4 with values that tell them apart: file n has its particles from 1000 * n ms
// and closes at 100 * n seconds. The bytes and footer offsets kept here are the baseline against
// which the tests compare the files on disk.
UnfinishedFlight WriteUnfinished() {
  UnfinishedFlight u;
  std::vector<NumberedFile> files;
  for (uint32_t n = 1; n <= 4; ++n) {
    KrdFileWriter w = StandardStart(n);
    w.DataBlock(ParticlesAtMs(3, 1000 * n));
    // Must be taken before Footer() is called: at this point the end of what is written is the
    // place where the footer flag will go.
    u.footer.push_back(w.Offset());
    KrdFileWriter::FooterFields f = FlightFooter(false, 100 * n);
    // Fields that hold 0xFFFFFFFF: only the footer flag itself may be taken for it.
    f.instrumentType = n == 1 ? 0 : 0xFFFFFFFF;
    f.firmware = n == 1 ? 1 : 0xFFFFFFFF;
    w.Footer(f).Event(0xFF000011, kT0 + n);
    u.bytes.push_back(w.Bytes());
    files.push_back({static_cast<int>(n), w});
  }
  u.dir = SaveNumberedFlight("F", files);
  return u;
}

std::string PathOf(const UnfinishedFlight& u, int n) { return u.dir + KrdFileName("F", n); }

// The file's bytes with its LastFile word (the word after the footer flag) set to 1.
std::string Marked(const UnfinishedFlight& u, int n) {
  // n is the file number from 1, while the vectors count from 0.
  std::string b = u.bytes[static_cast<size_t>(n - 1)];
  const size_t at = u.footer[static_cast<size_t>(n - 1)] + 4;
  // The length is needed because the text contains zero bytes. Without it the string would end
  // after the first byte, and the replacement would shorten the file by three bytes instead of
  // overwriting the word 1 in little-endian order.
  b.replace(at, 4, std::string("\x01\x00\x00\x00", 4));
  return b;
}

// Marks one file, then checks three things: only its LastFile word changed on disk, the backup
// holds the bytes from before, and a plain open now stops at that file. With file 2 marked, files
// 3 and 4 still lie in the folder but NumFiles is 2.
TEST(SetLastFile, MarksTheFileWithABackupAndTheNextOpenEndsThere) {
  struct Case {
    int file;
    int files;
  };
  const Case cases[] = {{4, 4}, {2, 2}, {1, 1}};
  for (const Case& c : cases) {
    // Marking changes the files on disk, so each case starts from a newly written flight.
    const UnfinishedFlight u = WriteUnfinished();
    const std::string flight = u.dir + "F";
    CTestFlight r;
    EXPECT_TRUE(r.SetLastFile(flight.c_str(), c.file));
    // SetLastFile needs the flight closed beforehand and leaves the reader closed afterwards.
    EXPECT_FALSE(r.IsFlightOpen());
    for (int n = 1; n <= 4; ++n) {
      const std::string now = kavtest::ReadFile(PathOf(u, n));
      EXPECT_EQ(now, n == c.file ? Marked(u, n) : u.bytes[static_cast<size_t>(n - 1)]) << n;
    }
    const std::string backup = u.dir + "F-00" + std::to_string(c.file) + ".bak";
    EXPECT_EQ(kavtest::ReadFile(backup), u.bytes[static_cast<size_t>(c.file - 1)]);

    ASSERT_TRUE(r.OpenFlight(flight.c_str(), TRUE)) << c.file;
    EXPECT_EQ(r.GetSeries().NumFiles, c.files);
    EXPECT_EQ(r.File(c.files - 1)->LastFile, 1);
    // File n closes at 100 * n seconds, so marking file 2 gives a series end of 200 s. This shows
    // that the end is taken from the marked file's own footer.
    EXPECT_EQ(r.GetSeries().stSeriesEnd, AtSeconds(100 * static_cast<uint64_t>(c.file)));
    r.CloseFlight();
  }
}

TEST(SetLastFile, ExistingBackupIsKeptAndTheMarkIsMadeAgain) {
  const UnfinishedFlight u = WriteUnfinished();
  const std::string flight = u.dir + "F";
  const std::string backup = u.dir + "F-003.bak";
  CTestFlight r;
  ASSERT_TRUE(r.SetLastFile(flight.c_str(), 3));
  // The file was changed afterwards (marked, then set back by hand); a second run keeps the
  // backup of the file as it was before the first change.
  kavtest::WriteFile(PathOf(u, 3), Marked(u, 3));
  // The file already carries the mark at this point. A backup made anew would copy the marked
  // bytes and lose the only copy of the unmarked file.
  ASSERT_TRUE(r.SetLastFile(flight.c_str(), 3));
  EXPECT_EQ(kavtest::ReadFile(backup), u.bytes[2]);
  EXPECT_EQ(kavtest::ReadFile(PathOf(u, 3)), Marked(u, 3));
}

// The backup has to exist before the file is touched. A folder under the backup's name makes the
// copy fail, and unlike an existing backup file it is not accepted in place of one.
TEST(SetLastFile, ABackupThatCannotBeMadeStopsTheChange) {
  const UnfinishedFlight u = WriteUnfinished();
  // A folder where the backup would go.
  std::filesystem::create_directory(u.dir + "F-004.bak");
  CTestFlight r;
  try {
    r.SetLastFile((u.dir + "F").c_str(), 4);
    FAIL() << "marked without a backup";
  } catch (const CGenException& e) {
    // Error number 0 goes with the reader's own message; the cause given by the system is carried
    // separately in the Win32 code, which must not be zero here.
    EXPECT_EQ(e.GetErrorNumber(), 0);
    EXPECT_EQ(e.GetMessage(), "Could not copy " + PathOf(u, 4) + " to " + u.dir +
                                  "F-004.bak; nothing was changed.");
    EXPECT_NE(e.GetWin32Code(), 0u);
  }
  EXPECT_EQ(kavtest::ReadFile(PathOf(u, 4)), u.bytes[3]);
  EXPECT_TRUE(std::filesystem::is_directory(u.dir + "F-004.bak"));
}

// Whether the number is unknown or the flight does not open, the caller gets the same message. In
// the third case file 2 does exist in the folder, but it counts as not found because the flight
// cannot be opened to look it up.
TEST(SetLastFile, NothingIsChangedWhenTheFileIsNotInTheFlight) {
  struct Case {
    const char* name;
    int file;
    bool damaged;  // file 2 has a wrong format and file 4 is marked last: the open fails
  };
  const Case cases[] = {{"number no file has", 9, false},
                        {"number 0 (a text that is no number)", 0, false},
                        {"flight that does not open", 2, true}};
  for (const Case& c : cases) {
    UnfinishedFlight u = WriteUnfinished();
    if (c.damaged) {
      // The damage is made in the kept bytes as well as on disk, so the comparison at the end
      // expects the damaged file to stay exactly as it is.
      u.bytes[1].replace(12, 4, std::string("\x06\x00\x00\x00", 4));
      kavtest::WriteFile(PathOf(u, 2), u.bytes[1]);
      u.bytes[3] = Marked(u, 4);
      kavtest::WriteFile(PathOf(u, 4), u.bytes[3]);
    }
    const std::string flight = u.dir + "F";
    CTestFlight r;
    try {
      r.SetLastFile(flight.c_str(), c.file);
      // ADD_FAILURE lets the test go on, so the remaining checks and cases still run; FAIL would
      // leave the whole test.
      ADD_FAILURE() << c.name;
    } catch (const CGenException& e) {
      EXPECT_EQ(e.GetErrorNumber(), 0) << c.name;
      EXPECT_EQ(e.GetMessage(), "File " + std::to_string(c.file) + " was not found in flight " +
                                    flight + "; nothing was changed.")
          << c.name;
    }
    EXPECT_FALSE(r.IsFlightOpen()) << c.name;
    for (int n = 1; n <= 4; ++n) {
      EXPECT_EQ(kavtest::ReadFile(PathOf(u, n)), u.bytes[static_cast<size_t>(n - 1)]) << c.name;
      // No file of the flight may have a backup, which shows that the lookup comes before the
      // copy.
      EXPECT_FALSE(std::filesystem::exists(u.dir + "F-00" + std::to_string(n) + ".bak"));
    }
  }
}

// The refusal depends on the reader having any flight open, not on which one: flight G is open
// while a file of flight F is to be marked. The refused call must leave G open and F unchanged.
TEST(SetLastFile, RefusedWhileAFlightIsOpenOrWhenTheFlightIsMissing) {
  const UnfinishedFlight u = WriteUnfinished();
  const std::string other =
      SaveNumberedFlight("G", {{1, FlightFile(1, true, {ParticlesAtMs(3, 1000)})}});
  CTestFlight r;
  ASSERT_TRUE(r.OpenFlight((other + "G").c_str(), TRUE));
  try {
    r.SetLastFile((u.dir + "F").c_str(), 4);
    FAIL();
  } catch (const CGenException& e) {
    EXPECT_EQ(e.GetErrorNumber(), 0);
    EXPECT_EQ(e.GetMessage(),
              "The specified flight is open. Please close it before carrying out this "
              "operation");
  }
  EXPECT_TRUE(r.IsFlightOpen());
  EXPECT_EQ(kavtest::ReadFile(PathOf(u, 4)), u.bytes[3]);
  r.CloseFlight();

  // An open that fails otherwise passes its error on, with the reader closed.
  try {
    r.SetLastFile((u.dir + "X").c_str(), 1);
    FAIL();
  } catch (const CGenException& e) {
    // The number 5 and the text come from the open itself. They are not replaced by the "was not
    // found in flight" message with number 0 that the test above expects.
    EXPECT_EQ(e.GetErrorNumber(), 5);
    EXPECT_EQ(e.GetMessage(), "Error opening flight. Could not find file " + u.dir + "X-*.krd.");
  }
  EXPECT_FALSE(r.IsFlightOpen());
}

// Marks single files by path, with no flight open, to pin down which footers are found: at the
// very end of the file or followed by a few events, but not one that is incomplete or too far from
// the end. A file without a usable footer must keep its bytes and get no backup.
TEST(MarkFileAsLast, OnlyAFooterTheReaderFindsIsChanged) {
  struct Case {
    const char* name;
    std::function<KrdFileWriter()> file;
    int64_t flag;  // the footer flag's offset; -1: no footer
  };
  const auto start = [] {
    KrdFileWriter w = StandardStart(2);
    w.DataBlock(ParticlesAtMs(3, 2000));
    return w;
  };
  // The start is built the same way each time, so the offset measured on this throwaway copy holds
  // for every case below.
  const size_t footerAt = start().Offset();
  KrdFileWriter::FooterFields silent = FlightFooter(false);
  // Both fields hold the same value as a footer flag could be searched by. A search that stopped
  // at one of them would change the wrong word, and the byte comparison below would show it.
  silent.instrumentType = 0xFFFFFFFF;
  silent.firmware = 0xFFFFFFFF;
  const std::vector<Case> cases = {
      {"footer and saving off", [&] { return start().Footer(silent).Event(0xFF000011, kT0); },
       static_cast<int64_t>(footerAt)},
      {"footer at the end", [&] { return start().Footer(silent); }, static_cast<int64_t>(footerAt)},
      {"footer and two events",
       [&] { return start().Footer(silent).Event(0xFF000011, kT0).Event(0xFF000019, kT0); },
       static_cast<int64_t>(footerAt)},
      {"no footer", [&] { return start(); }, -1},
      {"footer cut short", [&] { return start().Footer(silent).Truncate(footerAt + 200); }, -1},
      {"no footer within 1024 bytes",
       [&] {
         KrdFileWriter w = start();
         w.Footer(silent);
         // The events push the footer out of the part at the end of the file that is searched,
         // although the footer itself is complete.
         for (int i = 0; i < 100; ++i) w.Event(0xFF000019, kT0);
         return w;
       },
       -1},
  };
  for (const Case& c : cases) {
    const KrdFileWriter w = c.file();
    const std::string path = kavtest::SaveKrd(w, "F-002.krd");
    // Cuts off the three letters "krd" and keeps the dot, so F-002.krd gives F-002.bak in the same
    // folder.
    const std::string backup = path.substr(0, path.size() - 3) + "bak";
    CTestFlight r;
    if (c.flag < 0) {
      try {
        r.MarkFileAsLast(path);
        ADD_FAILURE() << c.name;
      } catch (const CGenException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 0) << c.name;
        EXPECT_EQ(e.GetMessage(), "Could not locate fata file footer") << c.name;
      }
      EXPECT_EQ(kavtest::ReadFile(path), w.Bytes()) << c.name;
      // The footer is looked for before the backup is made, so a refused file leaves nothing
      // behind.
      EXPECT_FALSE(std::filesystem::exists(backup)) << c.name;
      continue;
    }
    EXPECT_TRUE(r.MarkFileAsLast(path)) << c.name;
    std::string expected = w.Bytes();
    // The flag takes four bytes and LastFile is the word after it. All other bytes must match what
    // was written.
    expected.replace(static_cast<size_t>(c.flag) + 4, 4, std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(kavtest::ReadFile(path), expected) << c.name;
    EXPECT_EQ(kavtest::ReadFile(backup), w.Bytes()) << c.name;
  }
}

TEST(MarkFileAsLast, AFileThatCannotBeOpenedIsReported) {
  // The folder is new and empty, so the file does not exist and the open fails with Win32 code 2,
  // file not found.
  const std::string path = kavtest::FreshDir("mark") + "F-009.krd";
  CTestFlight r;
  try {
    r.MarkFileAsLast(path);
    FAIL();
  } catch (const CGenException& e) {
    EXPECT_EQ(e.GetErrorNumber(), 4);
    EXPECT_EQ(e.GetMessage(), "Could not open " + path + ".");
    EXPECT_EQ(e.GetWin32Code(), 2u);
  }
}

}  // namespace
