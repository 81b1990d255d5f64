// The command-line grammar: every switch, the order rules, the errors, the argument limit, and
// flight paths that begin with '/' told apart from switches.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/TestSupport.h"
#include "console/CmdOptions.h"
#include "console/ConsoleCapture.h"
#include "platform/Paths.h"

namespace {

using Expect = std::function<void(CMDOPTIONS&, int& forcedMode)>;

// One row of a grammar table. Each string in args is a single argument, so a blank inside it
// belongs to that argument.
struct GrammarCase {
  const char* name;
  std::vector<std::string> args;
  // The expected return value: 1 when the whole line is accepted, 0 when an argument is refused.
  // Rows with 0 have their options checked too, because parsing goes on after an error.
  int good;
  // A null function means that the line must change nothing.
  Expect expect;  // the changes from a fresh record and forced-particle mode 1
};

// Compares field by field with EXPECT, so one difference does not hide the next. A field added to
// CMDOPTIONS must be added here too, or the tables will not notice when it changes.
void ExpectSameOptions(const CMDOPTIONS& want, const CMDOPTIONS& got, const std::string& name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(want.csFlight, got.csFlight);
  EXPECT_EQ(want.csStartTime, got.csStartTime);
  EXPECT_EQ(want.csEndTime, got.csEndTime);
  EXPECT_EQ(want.nStartAddr, got.nStartAddr);
  EXPECT_EQ(want.nStartFile, got.nStartFile);
  EXPECT_EQ(want.nEndAddr, got.nEndAddr);
  EXPECT_EQ(want.nEndFile, got.nEndFile);
  EXPECT_EQ(want.nLastFile, got.nLastFile);
  EXPECT_EQ(want.bSetLastFile, got.bSetLastFile);
  EXPECT_EQ(want.bFileRange, got.bFileRange);
  EXPECT_EQ(want.bIgnoreErrors, got.bIgnoreErrors);
  EXPECT_EQ(want.bNoCorrection, got.bNoCorrection);
  EXPECT_EQ(want.nMode, got.nMode);
  EXPECT_EQ(want.bStartFileGiven, got.bStartFileGiven);
  EXPECT_EQ(want.bEndFileGiven, got.bEndFileGiven);
}

// Parses each row into a fresh record and compares it with a second fresh record to which the
// row's changes were applied. A row therefore also proves that fields it does not mention keep
// their defaults.
void RunCases(const std::vector<GrammarCase>& cases) {
  for (const GrammarCase& c : cases) {
    kavtest::OutputCapture out;
    CONSOLEIO io{out.file(), -1, kavtest::kBuild};
    kavtest::Argv argv(c.args);
    CMDOPTIONS got;
    // Starting at 1 makes both other modes, 0 and 2, visible as a change.
    int gotForced = 1;
    const int good = ParseCommandLine(argv.argc(), argv.argv(), got, gotForced, io);

    CMDOPTIONS want;
    int wantForced = 1;
    // Calling an empty std::function would throw, so rows with nullptr skip this step.
    if (c.expect) c.expect(want, wantForced);
    EXPECT_EQ(c.good, good) << c.name;
    EXPECT_EQ(wantForced, gotForced) << c.name;
    ExpectSameOptions(want, got, c.name);
    // Only the empty command line prints anything while parsing.
    EXPECT_EQ("", out.Text()) << c.name;
  }
}

TEST(CommandLineGrammar, ProcessingAndHelpSwitches) {
  // The name after /p must match in full, whatever its case: /pde, /pdetail and a trailing blank
  // are all refused. A question mark is looser and takes further text behind it. The last valid
  // processing or help switch sets nMode, and a bad one such as /pxyz returns 0 but leaves the
  // earlier PROC_DIA in place.
  RunCases({
      {"pdet", {"/pdet"}, 1, [](CMDOPTIONS& o, int&) { o.nMode = PROC_DET; }},
      {"PDET", {"/PDET"}, 1, [](CMDOPTIONS& o, int&) { o.nMode = PROC_DET; }},
      {"pDeT", {"/pDeT"}, 1, [](CMDOPTIONS& o, int&) { o.nMode = PROC_DET; }},
      {"pcsv", {"/pcsv"}, 1, [](CMDOPTIONS& o, int&) { o.nMode = PROC_CSV; }},
      {"pdia", {"/pdia"}, 1, [](CMDOPTIONS& o, int&) { o.nMode = PROC_DIA; }},
      {"prep", {"/prep"}, 1, [](CMDOPTIONS& o, int&) { o.nMode = PROC_REP; }},
      {"pdetail", {"/pdetail"}, 0, nullptr},
      {"pde", {"/pde"}, 0, nullptr},
      {"p alone", {"/p"}, 0, nullptr},
      {"p with blank", {"/pdet "}, 0, nullptr},
      {"question mark", {"?"}, 1, [](CMDOPTIONS& o, int&) { o.nMode = PROC_HELP; }},
      {"question mark and more", {"?anything"}, 1,
       [](CMDOPTIONS& o, int&) { o.nMode = PROC_HELP; }},
      {"slash question", {"/?"}, 1, [](CMDOPTIONS& o, int&) { o.nMode = PROC_HELP; }},
      {"h", {"/h"}, 1, [](CMDOPTIONS& o, int&) { o.nMode = PROC_HELP; }},
      {"help", {"/HELP"}, 1, [](CMDOPTIONS& o, int&) { o.nMode = PROC_HELP; }},
      {"later processing wins", {"/pdet", "/prep"}, 1,
       [](CMDOPTIONS& o, int&) { o.nMode = PROC_REP; }},
      {"help after processing", {"/pcsv", "?"}, 1,
       [](CMDOPTIONS& o, int&) { o.nMode = PROC_HELP; }},
      {"bad processing keeps the earlier", {"/pdia", "/pxyz"}, 0,
       [](CMDOPTIONS& o, int&) { o.nMode = PROC_DIA; }},
  });
}

TEST(CommandLineGrammar, FlightArgument) {
  // Flights keep their case, and the last one given wins. An empty argument counts as a flight as
  // well, so it replaces F1 with empty text instead of being skipped.
  RunCases({
      {"flight keeps its case", {"Flight12"}, 1,
       [](CMDOPTIONS& o, int&) { o.csFlight = "Flight12"; }},
      {"later flight replaces", {"F1", "/pdet", "data/F2"}, 1,
       [](CMDOPTIONS& o, int&) {
         // F1 was stored first and then replaced. The switch between the two flights does not
         // affect this.
         o.csFlight = "data/F2";
         o.nMode = PROC_DET;
       }},
      {"windows form", {"C:\\KAV2T\\Data\\F012"}, 1,
       [](CMDOPTIONS& o, int&) { o.csFlight = "C:\\KAV2T\\Data\\F012"; }},
      {"empty argument", {"F1", ""}, 1, [](CMDOPTIONS& o, int&) { o.csFlight = ""; }},
  });
}

TEST(CommandLineGrammar, TimeRange) {
  // The text behind the letter is stored upper-cased and is not checked as a time here: 1:2.5ab is
  // accepted and becomes 1:2.5AB. Dates may bring slashes and a blank, which stay in the text. A
  // bare /s is accepted and leaves the start time empty.
  RunCases({
      {"start", {"/s10:00:00"}, 1, [](CMDOPTIONS& o, int&) { o.csStartTime = "10:00:00"; }},
      {"start upper-cased", {"/s1:2.5ab"}, 1,
       [](CMDOPTIONS& o, int&) { o.csStartTime = "1:2.5AB"; }},
      {"empty start", {"/s"}, 1, nullptr},
      {"end", {"/e00:30"}, 1, [](CMDOPTIONS& o, int&) { o.csEndTime = "00:30"; }},
      {"start with date", {"/s19/02/2007 10:00:00"}, 1,
       [](CMDOPTIONS& o, int&) { o.csStartTime = "19/02/2007 10:00:00"; }},
      {"end with date", {"/E20/02/2007 01:00:00.5"}, 1,
       [](CMDOPTIONS& o, int&) { o.csEndTime = "20/02/2007 01:00:00.5"; }},
      {"both", {"/s10:00:00", "/e10:30:00"}, 1,
       [](CMDOPTIONS& o, int&) {
         // Each switch fills only its own end, so the two do not disturb each other.
         o.csStartTime = "10:00:00";
         o.csEndTime = "10:30:00";
       }},
      {"later start replaces", {"/s1", "/s2"}, 1,
       [](CMDOPTIONS& o, int&) { o.csStartTime = "2"; }},
  });
}

TEST(CommandLineGrammar, FileRangeValues) {
  // The file number before the colon is read as decimal and the offset behind it as hexadecimal.
  // Reading stops at the first character that does not fit, and a part without digits keeps its
  // default. Such switches still return 1, so the rows check the values and not only the result.
  RunCases({
      {"sf file only", {"/sf3"}, 1,
       [](CMDOPTIONS& o, int&) {
         o.nStartFile = 3;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"sf hex offset", {"/sf2:1a"}, 1,
       [](CMDOPTIONS& o, int&) {
         // Hexadecimal even without a prefix: 1a is 1 * 16 + 10 = 26.
         o.nStartFile = 2;
         o.nStartAddr = 0x1A;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"sf 0x prefix", {"/SF2:0x1A0"}, 1,
       [](CMDOPTIONS& o, int&) {
         o.nStartFile = 2;
         o.nStartAddr = 0x1A0;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"sf no file digits", {"/sf:10"}, 1,
       [](CMDOPTIONS& o, int&) {
         o.nStartAddr = 0x10;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"sf trailing garbage", {"/sf12abc:ffzz"}, 1,
       [](CMDOPTIONS& o, int&) {
         // The decimal number stops at the letter a, giving 12, and the offset stops at z, giving
         // 0xFF or 255. The letters between the number and the colon are dropped.
         o.nStartFile = 12;
         o.nStartAddr = 0xFF;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"sf leading blank and sign", {"/sf +7: -10"}, 1,
       [](CMDOPTIONS& o, int&) {
         // Blanks and a sign may stand before either number. The offset -10 is hexadecimal, so it
         // is -16.
         o.nStartFile = 7;
         o.nStartAddr = -0x10;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"sf offset without digits", {"/sf2:0x"}, 1,
       [](CMDOPTIONS& o, int&) {
         // A prefix with no digits behind it leaves the offset at its default, but the switch
         // still counts as a given start file.
         o.nStartFile = 2;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"sf offset above the limit", {"/sf2:ffffffff"}, 1,
       [](CMDOPTIONS& o, int&) {
         // 0xFFFFFFFF is above the 32-bit signed range and is held at 2147483647. Wrapping would
         // give -1, the value that nEndAddr uses for the end of the file.
         o.nStartFile = 2;
         o.nStartAddr = 0x7FFFFFFF;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"sf offset at the limit", {"/sf2:7fffffff"}, 1,
       [](CMDOPTIONS& o, int&) {
         o.nStartFile = 2;
         o.nStartAddr = 0x7FFFFFFF;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"sf offset below the limit", {"/sf2:-80000001"}, 1,
       [](CMDOPTIONS& o, int&) {
         // -0x80000001 is -2147483649, one below the smallest 32-bit value, so it is held at that
         // value.
         o.nStartFile = 2;
         o.nStartAddr = INT32_MIN;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"sf huge file number", {"/sf99999999999"}, 1,
       [](CMDOPTIONS& o, int&) {
         // The decimal file number is held at the limit in the same way as the offset.
         o.nStartFile = INT32_MAX;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"sf negative file number", {"/sf-3"}, 1,
       [](CMDOPTIONS& o, int&) {
         // The parser does not refuse a negative file number, so code that uses nStartFile cannot
         // count on zero or more.
         o.nStartFile = -3;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"sf split at the first colon", {"/sf1:2:3"}, 1,
       [](CMDOPTIONS& o, int&) {
         // The offset text is 2:3, and reading it stops at the second colon, which leaves 2.
         o.nStartFile = 1;
         o.nStartAddr = 2;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"ef without offset is the end of the file", {"/ef4"}, 1,
       [](CMDOPTIONS& o, int&) {
         // Unlike /sf, a missing offset is stored as -1 here, because an end at offset 0 would
         // mean something else.
         o.nEndFile = 4;
         o.nEndAddr = -1;
         o.bFileRange = 1;
         o.bEndFileGiven = 1;
       }},
      {"ef with offset", {"/EF4:100"}, 1,
       [](CMDOPTIONS& o, int&) {
         o.nEndFile = 4;
         o.nEndAddr = 0x100;
         o.bFileRange = 1;
         o.bEndFileGiven = 1;
       }},
      {"ef empty", {"/ef"}, 1,
       [](CMDOPTIONS& o, int&) {
         // Even with no digits the end counts as given: the file number keeps its default and the
         // offset becomes -1.
         o.nEndAddr = -1;
         o.bFileRange = 1;
         o.bEndFileGiven = 1;
       }},
      {"both ends", {"/sf2:1a", "/ef4"}, 1,
       [](CMDOPTIONS& o, int&) {
         // Each switch writes its own file, offset and given flag. Only bFileRange is shared by
         // both.
         o.nStartFile = 2;
         o.nStartAddr = 0x1A;
         o.nEndFile = 4;
         o.nEndAddr = -1;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
         o.bEndFileGiven = 1;
       }},
  });
}

TEST(CommandLineGrammar, LastOfTheRangeSwitchesDecides) {
  // bFileRange follows the last range switch on the line. A file switch empties the time of the
  // same end, while a time switch clears only bFileRange and leaves the file numbers and given
  // flags standing. Code that reads the options must therefore look at bFileRange before it uses
  // the file numbers.
  RunCases({
      {"sf then end time: a time range with only an end", {"/sf3", "/e10:00:00"}, 1,
       [](CMDOPTIONS& o, int&) {
         // File 3 and its given flag stay in the record although bFileRange is back at its
         // default.
         o.nStartFile = 3;
         o.bStartFileGiven = 1;
         o.csEndTime = "10:00:00";
       }},
      {"start time then ef: a file range from file 0", {"/s10:00:00", "/ef3"}, 1,
       [](CMDOPTIONS& o, int&) {
         // The start time survives because /ef empties only the end time.
         o.csStartTime = "10:00:00";
         o.nEndFile = 3;
         o.nEndAddr = -1;
         o.bFileRange = 1;
         o.bEndFileGiven = 1;
       }},
      {"sf empties the start time", {"/s10:00:00", "/sf2"}, 1,
       [](CMDOPTIONS& o, int&) {
         // The start time is not listed, so the comparison demands that it is empty again.
         o.nStartFile = 2;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"ef empties the end time", {"/e10:00:00", "/ef2:8"}, 1,
       [](CMDOPTIONS& o, int&) {
         o.nEndFile = 2;
         o.nEndAddr = 8;
         o.bFileRange = 1;
         o.bEndFileGiven = 1;
       }},
      {"sf ef then start time", {"/sf1", "/ef2", "/s5"}, 1,
       [](CMDOPTIONS& o, int&) {
         // One later /s is enough to turn off the range that two file switches had set.
         o.nStartFile = 1;
         o.nEndFile = 2;
         o.nEndAddr = -1;
         o.bStartFileGiven = 1;
         o.bEndFileGiven = 1;
         o.csStartTime = "5";
       }},
  });
}

TEST(CommandLineGrammar, ForcedParticlesCorrectionsAndErrors) {
  // For /f the second letter decides: none gives 0, o gives 2, and another letter leaves the mode
  // as it was, so /fx after /f stays at 0. For /i further text is ignored. Switches /o without c
  // and /t are accepted without effect, whereas an unknown letter, a digit or a lone slash returns
  // 0.
  RunCases({
      {"f includes forced", {"/f"}, 1, [](CMDOPTIONS&, int& f) { f = 0; }},
      {"F upper", {"/F"}, 1, [](CMDOPTIONS&, int& f) { f = 0; }},
      {"fo forced only", {"/fo"}, 1, [](CMDOPTIONS&, int& f) { f = 2; }},
      {"FO upper", {"/FO"}, 1, [](CMDOPTIONS&, int& f) { f = 2; }},
      {"fo with more", {"/foo"}, 1, [](CMDOPTIONS&, int& f) { f = 2; }},
      {"fx leaves the mode", {"/fx"}, 1, nullptr},
      {"f then fx", {"/f", "/fx"}, 1, [](CMDOPTIONS&, int& f) { f = 0; }},
      {"fo then f", {"/fo", "/f"}, 1, [](CMDOPTIONS&, int& f) { f = 0; }},
      {"i", {"/i"}, 1, [](CMDOPTIONS& o, int&) { o.bIgnoreErrors = 1; }},
      {"i with text", {"/Ignore"}, 1, [](CMDOPTIONS& o, int&) { o.bIgnoreErrors = 1; }},
      {"oc", {"/oc"}, 1, [](CMDOPTIONS& o, int&) { o.bNoCorrection = 1; }},
      {"OC upper", {"/OC"}, 1, [](CMDOPTIONS& o, int&) { o.bNoCorrection = 1; }},
      {"oc with more", {"/ocx"}, 1, [](CMDOPTIONS& o, int&) { o.bNoCorrection = 1; }},
      {"o alone does nothing", {"/o"}, 1, nullptr},
      {"ox does nothing", {"/ox"}, 1, nullptr},
      {"t does nothing", {"/t"}, 1, nullptr},
      {"t with text does nothing", {"/t123"}, 1, nullptr},
      {"unknown switch", {"/x"}, 0, nullptr},
      {"slash alone", {"/"}, 0, nullptr},
      {"digit switch", {"/3"}, 0, nullptr},
      {"error does not stop parsing", {"/z", "/pdet", "F1", "/f"}, 0,
       [](CMDOPTIONS& o, int& f) {
         // The bad /z comes first, yet the mode, flight and forced setting behind it are all
         // taken. The error shows only in the return value.
         o.nMode = PROC_DET;
         o.csFlight = "F1";
         f = 0;
       }},
  });
}

TEST(CommandLineGrammar, LastFile) {
  RunCases({
      {"l alone is an error", {"/l"}, 0, nullptr},
      {"l3", {"/l3"}, 1,
       [](CMDOPTIONS& o, int&) {
         // The switch also sets the mode, so /l3 works without a processing switch.
         o.nLastFile = 3;
         o.nMode = PROC_LASTFILE;
         o.bSetLastFile = 1;
       }},
      {"L12 upper", {"/L12"}, 1,
       [](CMDOPTIONS& o, int&) {
         o.nLastFile = 12;
         o.nMode = PROC_LASTFILE;
         o.bSetLastFile = 1;
       }},
      {"l without digits is file 0", {"/lx"}, 1,
       [](CMDOPTIONS& o, int&) {
         // The x gives no digits, so nLastFile keeps its default, yet the switch is accepted. Only
         // a bare /l is refused.
         o.nMode = PROC_LASTFILE;
         o.bSetLastFile = 1;
       }},
      {"processing after l keeps the flag", {"/l3", "/pdet"}, 1,
       [](CMDOPTIONS& o, int&) {
         // The later switch replaces the mode but leaves bSetLastFile and the number, so both
         // requests remain in the record.
         o.nLastFile = 3;
         o.nMode = PROC_DET;
         o.bSetLastFile = 1;
       }},
      {"l after processing", {"/pdet", "/l2"}, 1,
       [](CMDOPTIONS& o, int&) {
         // In the reverse order the mode is the last-file one, and PROC_DET is lost.
         o.nLastFile = 2;
         o.nMode = PROC_LASTFILE;
         o.bSetLastFile = 1;
       }},
  });
}

TEST(CommandLineGrammar, ArgumentsOfAtMost254Characters) {
  const std::string flight254(254, 'F');
  const std::string flight255(255, 'F');
  // Two characters short of the limit, because the limit counts the whole argument: /s and 252
  // digits make 254, and one more digit makes 255.
  const std::string time252 = std::string(252, '1');
  RunCases({
      {"flight of 254", {flight254}, 1, [&](CMDOPTIONS& o, int&) { o.csFlight = flight254; }},
      {"flight of 255 refused", {flight255}, 0, nullptr},
      {"flight of 255 refused, the rest parsed", {"F1", flight255, "/pdet"}, 0,
       [](CMDOPTIONS& o, int&) {
         // The refused argument is passed over without touching the flight already stored, and the
         // switch behind it still works.
         o.csFlight = "F1";
         o.nMode = PROC_DET;
       }},
      {"switch of 254", {"/s" + time252}, 1,
       [&](CMDOPTIONS& o, int&) { o.csStartTime = time252; }},
      {"switch of 255 refused", {"/s" + time252 + "1"}, 0, nullptr},
  });
}

TEST(CommandLineGrammar, NoArgumentsPrintsTheShortSyntax) {
  kavtest::OutputCapture out;
  CONSOLEIO io{out.file(), -1, kavtest::kBuild};
  kavtest::Argv argv({});
  CMDOPTIONS options;
  int forced = 1;
  // An empty command line is no error: it returns 1 and leaves the options and the forced mode as
  // they were.
  EXPECT_EQ(1, ParseCommandLine(argv.argc(), argv.argv(), options, forced, io));
  ExpectSameOptions(CMDOPTIONS{}, options, "no arguments");
  EXPECT_EQ(1, forced);
  const std::string text = out.Text();
  // Position 0 means that the output begins with this text. What follows the syntax heading is not
  // checked here.
  EXPECT_EQ(0u, text.find("\nKAV2PR [V2.0.0.5, Build: Feb 21 2007  11:24:05]\nSyntax: "));
  EXPECT_EQ(std::string::npos, text.find("Press any key"));
}

// Linux paths begin with '/' too: an argument is the flight when the text before its second
// '/' names an existing folder, tested as typed.
TEST(CommandLineGrammar, SlashPathsAndSwitches) {
  const std::string dir = kavtest::FreshDir("Flights");  // absolute, ends in '/'
  // Stops the test on a relative path, since the first component taken below would then be
  // meaningless.
  ASSERT_EQ('/', dir.front());
  const std::string flight = dir + "F012";
  const std::string root = dir.substr(0, dir.find('/', 1));  // its first component, e.g. "/work"
  // "/." always names the root folder, so /./F012 is a flight on any machine, but /. alone has no
  // second slash and is refused as a switch. In /s19/02/2007 the text before the second slash is
  // /s19, which is expected not to be a folder, so the argument stays a start time.
  RunCases({
      {"absolute flight path", {flight}, 1, [&](CMDOPTIONS& o, int&) { o.csFlight = flight; }},
      {"absolute flight path among switches", {"/pdet", flight, "/sf2"}, 1,
       [&](CMDOPTIONS& o, int&) {
         o.csFlight = flight;
         o.nMode = PROC_DET;
         o.nStartFile = 2;
         o.bFileRange = 1;
         o.bStartFileGiven = 1;
       }},
      {"only the first component must exist", {root + "/no-such-folder/F1"}, 1,
       [&](CMDOPTIONS& o, int&) { o.csFlight = root + "/no-such-folder/F1"; }},
      {"flight in the root folder", {"/./F012"}, 1,
       [](CMDOPTIONS& o, int&) { o.csFlight = "/./F012"; }},
      {"path with a '?' is no help request", {"/./?x"}, 1,
       [](CMDOPTIONS& o, int&) { o.csFlight = "/./?x"; }},
      {"first component that is no folder", {"/pdet/F012"}, 0, nullptr},
      {"existing folder without a second slash", {"/."}, 0, nullptr},
      {"date in a start time", {"/s19/02/2007 10:00:00"}, 1,
       [](CMDOPTIONS& o, int&) { o.csStartTime = "19/02/2007 10:00:00"; }},
      {"date in an end time", {"/e20/02/2007"}, 1,
       [](CMDOPTIONS& o, int&) { o.csEndTime = "20/02/2007"; }},
      {"file range and dated end", {"/sf2:10", "/e20/02/2007 01:00"}, 1,
       [](CMDOPTIONS& o, int&) {
         // The start file and offset remain, but the end time came last, so bFileRange is not
         // expected.
         o.nStartFile = 2;
         o.nStartAddr = 0x10;
         o.bStartFileGiven = 1;
         o.csEndTime = "20/02/2007 01:00";
       }},
  });
}

// The folder test is made on the argument as typed, before switches go to upper case.
TEST(CommandLineGrammar, SlashPathTestedInItsOwnCase) {
  const std::string dir = kavtest::FreshDir("Case");
  const std::string root = dir.substr(0, dir.find('/', 1));
  const std::string rootUpper = platform::AsciiUpper(root);
  // The test needs an upper-case name that differs and does not exist. A first component without
  // lower-case letters, or a file system that ignores case, would make the second parse find a
  // folder as well.
  if (rootUpper == root || platform::DirectoryExists(rootUpper)) {
    GTEST_SKIP() << "the test folder's first component " << root << " has no other case";
  }
  kavtest::OutputCapture out;
  CONSOLEIO io{out.file(), -1, kavtest::kBuild};
  CMDOPTIONS lower, upper;
  int forced = 1;
  kavtest::Argv asTyped({root + "/F012"});
  // The return value is not compared, because without a folder match the result depends on the
  // letter behind the slash: /T is accepted without effect, while /X is refused.
  ParseCommandLine(asTyped.argc(), asTyped.argv(), lower, forced, io);
  EXPECT_EQ(root + "/F012", lower.csFlight);
  kavtest::Argv otherCase({rootUpper + "/F012"});
  ParseCommandLine(otherCase.argc(), otherCase.argv(), upper, forced, io);
  // With /tmp as the first component, /TMP/F012 names no existing folder, so it is read as a
  // switch and no flight is stored.
  EXPECT_EQ("", upper.csFlight);
}

}  // namespace
