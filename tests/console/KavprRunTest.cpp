// One run of the console program over a stand-in export object: what it calls, in which
// order, and its whole standard output, compared with the texts of the program.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/ConsoleCapture.h"
#include "console/KavprRun.h"
#include "foundation/GenException.h"

namespace {

// The defaults describe an error with a message alone. The expected texts below then have no lines
// for number, file and line, while the "flight that cannot be found" case passes all three and
// expects all three.
CGenException Error(const char* message, int number = 0, const char* file = nullptr,
                    int line = 0) {
  CGenException e;
  e.Set(message, number, FALSE, file, line, nullptr);
  return e;
}

// The day of the week is left at 0 by the initialiser, so the expected texts must not depend on
// it.
SYSTEMTIME Time(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms) {
  SYSTEMTIME t{};
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  t.wMilliseconds = ms;
  return t;
}

// Records every call; each operation can be made to throw. Like the export object, an export
// without an open flight raises its no-flight error.
class FakeFlight : public IFlightExport {
 public:
  // Holds the calls in the order made, with their arguments as text. The tests compare the whole
  // list, so an extra, missing or swapped call fails.
  std::vector<std::string> calls;
  std::map<std::string, CGenException> throws;  // operation name -> error it raises
  int forcedMode = 1;
  BOOL openResult = TRUE;
  BOOL reportResult = TRUE;
  // Set by Open() and cleared by CloseFlight(). Export() checks it, which is how a run that skips
  // the opening ends in the no-flight error.
  bool open = false;
  std::string errorReport;
  CONSOLEFLIGHTINFO flightInfo;
  CONSOLEPROCESSINGINFO processingInfo;
  CONSOLEDATARANGE dataRange;  // what GetDataRange gives back
  // Answers for GetFileNumberRange(), used to fill in the side of a file range that was not typed.
  int firstFile = 1, lastFile = 3;

  int GetForcedMode() override { return forcedMode; }
  // Not recorded in calls. A test sees the mode only through the particle line of the summary, so
  // a wrong mode shows as a difference in the output.
  void SetForcedMode(int mode) override { forcedMode = mode; }
  // The first text goes into the log with its argument; the second is the bare operation name
  // under which a test can plant an error in throws.
  void SetIgnoreErrors(bool ignore) override {
    Call(std::string("SetIgnoreErrors(") + (ignore ? "true" : "false") + ")", "SetIgnoreErrors");
  }
  // The call is logged, and a planted error thrown, before the state changes, so an Open() that
  // throws leaves the flight closed. Returning FALSE is the other way to fail, and leads to the
  // error report instead of an exception.
  BOOL Open(const char* flight) override {
    Call(std::string("Open(") + flight + ")", "Open");
    open = openResult == TRUE;
    return openResult;
  }
  BOOL GetErrorReport(std::string& report) override {
    Call("GetErrorReport", "GetErrorReport");
    report = errorReport;
    return TRUE;
  }
  void GetFlightInfo(CONSOLEFLIGHTINFO* info) override {
    Call("GetFlightInfo", "GetFlightInfo");
    *info = flightInfo;
  }
  void GetFileNumberRange(int* first, int* last) override {
    Call("GetFileNumberRange", "GetFileNumberRange");
    *first = firstFile;
    *last = lastFile;
  }
  // Addresses are written in hex without padding, so an end address with all bits set reads
  // 0xFFFFFFFF and a zero one 0x0. The longest possible text has 59 characters and fits the
  // buffer.
  BOOL SetDataRange(int sf, DWORD sa, int ef, DWORD ea) override {
    char text[96];
    std::snprintf(text, sizeof text, "SetDataRange(%d,0x%X,%d,0x%X)", sf, sa, ef, ea);
    Call(text, "SetDataRange");
    return TRUE;
  }
  // A null side is written as NULL. That keeps "not given" apart from an empty string in the log,
  // and a null pointer must not be appended to a std::string.
  BOOL SetTimeRange(const char* start, const char* end) override {
    Call(std::string("SetTimeRange(") + (start ? start : "NULL") + "," + (end ? end : "NULL") +
             ")",
         "SetTimeRange");
    return TRUE;
  }
  void SetCorrection(bool apply) override {
    Call(std::string("SetCorrection(") + (apply ? "true" : "false") + ")", "SetCorrection");
  }
  BOOL DET() override { return Export("DET"); }
  BOOL CSV(int format) override { return Export("CSV(" + std::to_string(format) + ")"); }
  // Does not go through Export(), so it raises no error of its own when no flight is open. A
  // failed report is shown by returning FALSE, which the run has to notice itself.
  BOOL report() override {
    Call("report", "report");
    return reportResult;
  }
  void GetProcessingInfo(CONSOLEPROCESSINGINFO* info) override {
    Call("GetProcessingInfo", "GetProcessingInfo");
    *info = processingInfo;
  }
  void GetDataRange(int* sf, DWORD* sa, int* ef, DWORD* ea) override {
    Call("GetDataRange", "GetDataRange");
    *sf = dataRange.StartFile;
    *sa = dataRange.StartAddr;
    *ef = dataRange.EndFile;
    *ea = dataRange.EndAddr;
  }
  // Succeeds whether or not a flight is open; the last-file runs call it without having opened
  // one.
  BOOL CloseFlight() override {
    Call("CloseFlight", "CloseFlight");
    open = false;
    return TRUE;
  }
  BOOL SetLastFile(const char* flight, int fileNumber) override {
    Call(std::string("SetLastFile(") + flight + "," + std::to_string(fileNumber) + ")",
         "SetLastFile");
    return TRUE;
  }

 private:
  // Logs before it throws, so a failing operation is still the last entry of the list: an error
  // planted for "Open" leaves {"Open(F012)"}.
  void Call(const std::string& text, const std::string& op) {
    calls.push_back(text);
    if (auto it = throws.find(op); it != throws.end()) throw it->second;
  }
  // The first three characters are the key into throws, so "CSV(0)" and "CSV(1)" both look up
  // "CSV". A planted error comes before the check for an open flight and therefore wins over the
  // no-flight error.
  BOOL Export(const std::string& text) {
    Call(text, text.substr(0, 3));
    if (!open) throw Error("Error processing data. A flight has not been opened");
    return TRUE;
  }
};

// The texts of a run, typed from the program's description.
const std::string kBanner =
    "\nKAV2PR (KAV Mk2 raw data processing) [V2.0.0.5, Build: Feb 21 2007  11:24:05]\n" +
    std::string(73, '-') + "\n";
// Starts with five newlines: after a text that already ended its line they give five blank lines,
// after an unfinished line four.
const std::string kClosing = "\n\n\n\n\n" + std::string(32, '-') + "\n";
const std::string kShortHelp =
    "\nKAV2PR [V2.0.0.5, Build: Feb 21 2007  11:24:05]"
    "\nSyntax: "
    "\n   kav2pr <flight>"
    "\n   kav2pr <flight> /p<processing> [/s<time>] [/e<time>]"
    "\n   kav2pr <flight> /p<processing> [/sf<file #>[:<addr>]] [/ef<file #>[:<addr>]]"
    "\n   kav2pr ... [/f[o]] [/oc]"
    "\n   kav2pr ... [/i]"
    "\n   kav2pr <flight> /l<file number>"
    "\n   kav2pr [?|/?|/h] - Detailed help\n"
    "\n";
// Seconds are expected without their fraction: the start set to 3 s 250 ms reads 03, and the end
// at 59 s 999 ms reads 59, not rounded up.
const std::string kInfo =
    "          Flight: F012\n"
    " Number of files: 3\n"
    "  Data Series ID: 4711\n"
    "           Start: 19/02/2007, 09:58:03\n"
    "             End: 20/02/2007, 01:02:59\n";
// Ends without a newline, because the summary and the error block that can follow each begin with
// their own.
const std::string kGenerating = "\n\nGenerating data. Please wait ...";
const std::string kDetSummaryHead =
    "\n\n------------- OUTPUT ---------------"
    "\n         Description: Detector outputs for individual particles."
    "\n                File: /data/F012.det.01.csv"
    "\n              Format: CSV";
const std::string kTimeLines =
    "\n               Start: 09:58:03.5"
    "\n                 End: 01:02:59.990";
// The particle line for a run without /f or /fo. ForcedParticlesAndCorrections spells out the
// other wordings.
const std::string kCounts =
    "\n         # particles: 1200  (forced: 7 - Not Saved)"
    "\nIncomplete particles: 2";
// Contains the message thrown by FakeFlight::Export(), so the two must be changed together. The
// run is also expected to print it when report() returns FALSE.
const std::string kNoFlightBlock =
    "\nKAV2PR Error:\n\nERROR!\n\nError processing data. A flight has not been opened\n\n\n";

// Gives every case the same flight, so that the shared texts above fit. A value changed here has
// to be changed in kInfo, kDetSummaryHead, kTimeLines or kCounts as well.
void SetUpFlight(FakeFlight& f) {
  f.flightInfo.FlightName = "F012";
  f.flightInfo.NumFiles = 3;
  f.flightInfo.SeriesId = 4711;
  f.flightInfo.SeriesStart = Time(2007, 2, 19, 9, 58, 3, 250);
  f.flightInfo.SeriesEnd = Time(2007, 2, 20, 1, 2, 59, 999);
  f.processingInfo.FileName = "/data/F012.det.01.csv";
  f.processingInfo.Format = "CSV";
  f.processingInfo.Description = "Detector outputs for individual particles.";
  f.processingInfo.RangeStart = Time(2007, 2, 19, 9, 58, 3, 5);
  f.processingInfo.RangeEnd = Time(2007, 2, 20, 1, 2, 59, 990);
  f.processingInfo.NumWritten = 1200;
  f.processingInfo.NumForced = 7;
  f.processingInfo.NumIncomplete = 2;
  // Differs on purpose from what the cases ask for. After /sf2:1a the call carries 0x1A but the
  // summary must print 0x00000018, which shows that it takes the range from GetDataRange() and not
  // from the command line.
  f.dataRange = {2, 0x18, 4, 0x0001FFFC};
}

struct RunCase {
  const char* name;
  // Without the program name, which Argv puts in front.
  std::vector<std::string> args;
  std::function<void(FakeFlight&)> setUp;  // after SetUpFlight
  std::string output;
  // The complete list in order; an empty one means that the flight object must not be touched,
  // apart from the forced mode, which is not logged.
  std::vector<std::string> calls;
};

// Each case gets its own flight, output, key and options, so no case can depend on the one before
// it. The checks are EXPECTs, so one failing case does not keep the others from running.
void RunAll(const std::vector<RunCase>& cases) {
  for (const RunCase& c : cases) {
    // Adds the case name to each failure message, since all cases fail at the same source lines.
    SCOPED_TRACE(c.name);
    FakeFlight flight;
    SetUpFlight(flight);
    // Runs after SetUpFlight() so that a case can override single values. A nullptr in the table
    // makes an empty function, and calling that would throw.
    if (c.setUp) c.setUp(flight);
    kavtest::OutputCapture out;
    kavtest::KeyPipe keys("k");
    CONSOLEIO io{out.file(), keys.fd(), kavtest::kBuild};
    kavtest::Argv argv(c.args);
    CMDOPTIONS options;
    // The code is 0 for the error cases too: a bad command line or a failed export is seen in the
    // output, not in the exit code.
    EXPECT_EQ(0, RunKavpr(argv.argc(), argv.argv(), options, flight, io, {}));
    EXPECT_EQ(c.output, out.Text());
    EXPECT_EQ(c.calls, flight.calls);
  }
}

// The calls follow a fixed order, not the order typed: the flight is opened and described first,
// then the range is set, then the export runs. /pcsv and /pdia share one operation and differ in
// its argument, 0 and 1. A start and an end time arrive as two calls, each with NULL for the other
// side.
TEST(KavprRun, DescribesAndExports) {
  RunAll({
      {"no arguments", {}, nullptr, kShortHelp + kClosing, {}},
      {"a flight alone", {"F012"}, nullptr, kBanner + kInfo + kClosing,
       {"Open(F012)", "GetFlightInfo"}},
      {"missing files",
       {"F012"},
       [](FakeFlight& f) { f.flightInfo.FilesMissing = 1; },
       kBanner +
           "\nThere are one or more missing data files. The flight data can be opened but"
           "\nthere is likely to be missing particle data.\n\n" +
           kInfo + kClosing,
       {"Open(F012)", "GetFlightInfo"}},
      {"detector export",
       {"F012", "/pdet"},
       nullptr,
       kBanner + kInfo + kGenerating + kDetSummaryHead + kTimeLines + kCounts + kClosing,
       {"Open(F012)", "GetFlightInfo", "DET", "GetProcessingInfo"}},
      {"MATLAB export over a time range",
       {"/pcsv", "/s10:00:00", "F012", "/e00:30"},
       nullptr,
       kBanner + kInfo + kGenerating + kDetSummaryHead + kTimeLines + kCounts + kClosing,
       {"Open(F012)", "GetFlightInfo", "SetTimeRange(10:00:00,NULL)", "SetTimeRange(NULL,00:30)",
        "CSV(0)", "GetProcessingInfo"}},
      {"end time only",
       {"F012", "/e10:00:00", "/pdet"},
       nullptr,
       kBanner + kInfo + kGenerating + kDetSummaryHead + kTimeLines + kCounts + kClosing,
       {"Open(F012)", "GetFlightInfo", "SetTimeRange(NULL,10:00:00)", "DET",
        "GetProcessingInfo"}},
      {"diagnostic export over a file range",
       {"F012", "/pdia", "/sf2:1a", "/ef4"},
       nullptr,
       kBanner + kInfo + kGenerating + kDetSummaryHead +
           "\n               Start: File 02, Offset 0x00000018"
           "\n                 End: File 04, Offset 0x0001FFFC" +
           kCounts + kClosing,
       {"Open(F012)", "GetFlightInfo", "SetDataRange(2,0x1A,4,0xFFFFFFFF)", "CSV(1)",
        "GetProcessingInfo", "GetDataRange"}},
      {"file range from sf then an end time is a time range",
       {"F012", "/sf3", "/e10:00:00", "/pdet"},
       nullptr,
       kBanner + kInfo + kGenerating + kDetSummaryHead + kTimeLines + kCounts + kClosing,
       {"Open(F012)", "GetFlightInfo", "SetTimeRange(NULL,10:00:00)", "DET",
        "GetProcessingInfo"}},
      {"report wins over an earlier detector export",
       {"F012", "/pdet", "/prep"},
       [](FakeFlight& f) {
         f.processingInfo.FileName = "/data/F012.rep.01.htm";
         f.processingInfo.Format = "HTML";
         f.processingInfo.Description = "Extended information about data  and files.";
         // The fake's counts for a report. The summary is expected to print -1 as it stands, with
         // the same particle line as for an export.
         f.processingInfo.NumWritten = f.processingInfo.NumForced = -1;
         f.processingInfo.NumIncomplete = -1;
       },
       kBanner + kInfo + kGenerating +
           "\n\n------------- OUTPUT ---------------"
           "\n         Description: Extended information about data  and files."
           "\n                File: /data/F012.rep.01.htm"
           "\n              Format: HTML" +
           kTimeLines +
           "\n         # particles: -1  (forced: -1 - Not Saved)"
           "\nIncomplete particles: -1" +
           kClosing,
       {"Open(F012)", "GetFlightInfo", "report", "GetProcessingInfo"}},
  });
}

// The forced cases share one call list and differ only in the particle line. For /oc it is the
// calls that count: SetCorrection(false) comes before the export and is absent for a report. /i
// has to act before Open(), or it would come too late for the errors found there.
TEST(KavprRun, ForcedParticlesAndCorrections) {
  // Stops before the particle line, the part in which the forced cases differ.
  const std::string head = kBanner + kInfo + kGenerating + kDetSummaryHead + kTimeLines;
  RunAll({
      {"forced included",
       {"F012", "/pdet", "/f"},
       nullptr,
       head + "\n         # particles: 1200  (forced: 7 - Included)\nIncomplete particles: 2" +
           kClosing,
       {"Open(F012)", "GetFlightInfo", "DET", "GetProcessingInfo"}},
      {"forced only",
       {"F012", "/pdet", "/fo"},
       nullptr,
       head + "\n         # particles: 1200  (forced particles only saved)"
              "\nIncomplete particles: 2" +
           kClosing,
       {"Open(F012)", "GetFlightInfo", "DET", "GetProcessingInfo"}},
      {"fx leaves the default",
       {"F012", "/pdet", "/fx"},
       nullptr,
       head + kCounts + kClosing,
       {"Open(F012)", "GetFlightInfo", "DET", "GetProcessingInfo"}},
      {"no correction before the export",
       {"F012", "/oc", "/pcsv"},
       nullptr,
       head + kCounts + kClosing,
       {"Open(F012)", "GetFlightInfo", "SetCorrection(false)", "CSV(0)", "GetProcessingInfo"}},
      {"no correction plays no part in the report",
       {"F012", "/oc", "/prep"},
       nullptr,
       head + kCounts + kClosing,
       {"Open(F012)", "GetFlightInfo", "report", "GetProcessingInfo"}},
      {"ignore errors before opening",
       {"/i", "F012"},
       nullptr,
       kBanner + kInfo + kClosing,
       {"SetIgnoreErrors(true)", "Open(F012)", "GetFlightInfo"}},
  });
}

// A file range typed with one side only takes the other side of the whole flight.
TEST(KavprRun, OneSidedFileRangeTakesTheFlightsOtherEnd) {
  // The same for all four cases, because the fake gives back one fixed range whatever was set.
  // What each case really checks is the arguments in its call list.
  const std::string out = kBanner + kInfo + kGenerating + kDetSummaryHead +
                          "\n               Start: File 02, Offset 0x00000018"
                          "\n                 End: File 04, Offset 0x0001FFFC" +
                          kCounts + kClosing;
  const std::vector<std::string> tail = {"DET", "GetProcessingInfo", "GetDataRange"};
  // Puts the calls that set the range between the opening and the export, so each case states only
  // what is special to it.
  auto calls = [&](std::vector<std::string> middle) {
    std::vector<std::string> all = {"Open(F012)", "GetFlightInfo"};
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // GetFileNumberRange is expected only when one side is missing. With /sf3 and a last file of 5
  // the range runs to file 5, address 0xFFFFFFFF; with /ef4:100 it starts at file 1, address 0,
  // and 100 is read as hex. In the last case both sides were typed, and /ef0:0 counts as given
  // although both its numbers are zero.
  RunAll({
      {"sf alone runs to the end of the last file",
       {"F012", "/sf3", "/pdet"},
       [](FakeFlight& f) { f.lastFile = 5; },
       out,
       calls({"GetFileNumberRange", "SetDataRange(3,0x0,5,0xFFFFFFFF)"})},
      {"ef alone runs from the start of the first file",
       {"F012", "/ef4:100", "/pdet"},
       nullptr,
       out,
       calls({"GetFileNumberRange", "SetDataRange(1,0x0,4,0x100)"})},
      {"start time then ef",
       {"F012", "/s10:00:00", "/ef3", "/pdet"},
       nullptr,
       out,
       calls({"GetFileNumberRange", "SetDataRange(1,0x0,3,0xFFFFFFFF)"})},
      {"sf then an end time then ef keeps the sf",
       {"F012", "/sf2:8", "/e10:00", "/ef0:0", "/pdet"},
       nullptr,
       out,
       calls({"SetDataRange(2,0x8,0,0x0)"})},
  });
}

TEST(KavprRun, HelpLastFileAndCommandLineErrors) {
  const std::string detailedStart = "\nKAV2PR [V2.0.0.5, Build: Feb 21 2007  11:24:05]\nSyntax: ";
  // Command-line errors print the short help but no closing line, and make no calls. A last-file
  // change closes the flight before modifying it. When an export is typed as well, the change is
  // not made and no flight is opened, so the export itself fails.
  RunAll({
      {"command-line error",
       {"F012", "/pdetail"},
       nullptr,
       "\n\nCOMMAND LINE ERROR.\n" + kShortHelp,
       {}},
      {"argument too long", {std::string(255, 'F')}, nullptr,
       "\n\nCOMMAND LINE ERROR.\n" + kShortHelp, {}},
      {"last file",
       {"/l3", "F012"},
       nullptr,
       "\n\nModifying F012, file 3 ... Done\n" + kClosing,
       {"CloseFlight", "SetLastFile(F012,3)"}},
      {"last file and an export: no flight is opened",
       {"/l3", "F012", "/pdet"},
       nullptr,
       kGenerating + kNoFlightBlock + kClosing,
       {"DET"}},
      {"export without a flight",
       {"/pdet"},
       nullptr,
       kGenerating + kNoFlightBlock + kClosing,
       {"DET"}},
      {"failed last-file change",
       {"/l2", "F012"},
       [](FakeFlight& f) {
         f.throws["SetLastFile"] = Error("The specified flight is open. Please close it before "
                                         "carrying out this operation");
       },
       "\n\nModifying F012, file 2 ..."
       "\nKAV2PR Error:\n\nERROR!\n\nThe specified flight is open. Please close it before "
       "carrying out this operation\n\n\n" +
           kClosing,
       {"CloseFlight", "SetLastFile(F012,2)"}},
  });

  // The detailed help, with and without a flight; its text is compared in the help's tests.
  for (const bool withFlight : {false, true}) {
    // Set up by hand instead of through RunAll(), because only the start, the pause and the end of
    // this long output are compared here.
    FakeFlight flight;
    SetUpFlight(flight);
    kavtest::OutputCapture out;
    kavtest::KeyPipe keys("k");
    CONSOLEIO io{out.file(), keys.fd(), kavtest::kBuild};
    kavtest::Argv argv(withFlight ? std::vector<std::string>{"F012", "/?"}
                                  : std::vector<std::string>{"?"});
    CMDOPTIONS options;
    EXPECT_EQ(0, RunKavpr(argv.argc(), argv.argv(), options, flight, io, {}));
    const std::string text = out.Text();
    const std::string lead = withFlight ? kBanner + kInfo + detailedStart : detailedStart;
    EXPECT_EQ(0u, text.find(lead)) << withFlight;
    // The prompt and the text after it must be joined by newlines alone, so the key that ended the
    // pause has left no trace in the output.
    EXPECT_NE(std::string::npos, text.find("\n\nPress any key ...\n\n   Specifying a data range"));
    const std::string end = "(with the extension .BAK)\n" + kClosing;
    // Has to stop the test when the output is too short: the unsigned subtraction below would wrap
    // around and substr would throw.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(end, text.substr(text.size() - end.size()));
    // The one key supplied must have been used up by the pause.
    EXPECT_EQ("", keys.Rest());
    const std::vector<std::string> wantCalls =
        withFlight ? std::vector<std::string>{"Open(F012)", "GetFlightInfo"}
                   : std::vector<std::string>{};
    EXPECT_EQ(wantCalls, flight.calls);
  }
}

// Shows how far each run gets before it fails. Data errors stop it after the banner and without
// the closing line; the errors thrown here are printed in a block and the closing line follows. A
// bad time is refused before "Generating data" appears, a failed export after it.
TEST(KavprRun, LibraryErrors) {
  const std::string dataErrors =
      "The following errors have been detected in the flight data\n\n"
      "File 2: the footer is missing\n\n"
      "You can ignore the errors and force the flight to be opened by\n"
      "specifying /i switch but the result may cause the program to crash\n"
      "or generate misleading data. ON YOUR HEAD BE IT !!\n\n\n";
  RunAll({
      {"data errors end the run without the closing line",
       {"F012", "/pdet"},
       [](FakeFlight& f) {
         // FALSE rather than an exception makes the run ask for the error report, whose text must
         // appear inside the message.
         f.openResult = FALSE;
         f.errorReport = "File 2: the footer is missing";
       },
       kBanner + dataErrors,
       {"Open(F012)", "GetErrorReport"}},
      {"flight that cannot be found",
       {"F012", "/pdet"},
       [](FakeFlight& f) {
         // The one planted error with number, file and line, so the block gains its three extra
         // lines.
         f.throws["Open"] = Error("The flight could not be found", 2, "KRDRead.cpp", 77);
       },
       kBanner +
           "\nKAV2PR Error:\n\nERROR!\n\nThe flight could not be found\n\nError #: 2\n"
           "file       : KRDRead.cpp \nline       : 77\n" +
           kClosing,
       {"Open(F012)"}},
      {"bad time string stops before the export",
       {"F012", "/s99:00:00", "/pdet"},
       [](FakeFlight& f) {
         f.throws["SetTimeRange"] =
             Error("Specified start-time is outside the time-period for the data.");
       },
       kBanner + kInfo +
           "\nKAV2PR Error:\n\nERROR!\n\nSpecified start-time is outside the time-period for "
           "the data.\n\n\n" +
           kClosing,
       {"Open(F012)", "GetFlightInfo", "SetTimeRange(99:00:00,NULL)"}},
      {"export that fails",
       {"F012", "/pdia"},
       [](FakeFlight& f) { f.throws["CSV"] = Error("Could not open the output file."); },
       kBanner + kInfo + kGenerating +
           "\nKAV2PR Error:\n\nERROR!\n\nCould not open the output file.\n\n\n" + kClosing,
       {"Open(F012)", "GetFlightInfo", "CSV(1)"}},
      // A report that writes nothing is an error, never the summary of a file never written.
      {"report that returns FALSE",
       {"F012", "/prep"},
       [](FakeFlight& f) { f.reportResult = FALSE; },
       kBanner + kInfo + kGenerating + kNoFlightBlock + kClosing,
       {"Open(F012)", "GetFlightInfo", "report"}},
  });
}

TEST(KavprRun, FrameworkFailureIsTheOnlyExitCodeOne) {
  FakeFlight flight;
  kavtest::OutputCapture out;
  CONSOLEIO io{out.file(), -1, kavtest::kBuild};
  kavtest::Argv argv({"F012", "/pdet"});
  CMDOPTIONS options;
  // The last argument is the start-up check. When it returns false the run must end with code 1
  // before it touches the flight, even though the command line is a valid one.
  EXPECT_EQ(1, RunKavpr(argv.argc(), argv.argv(), options, flight, io, [] { return false; }));
  EXPECT_EQ("Fatal Error: MFC initialization failed\n", out.Text());
  EXPECT_TRUE(flight.calls.empty());

  kavtest::OutputCapture out2;
  CONSOLEIO io2{out2.file(), -1, kavtest::kBuild};
  // The counterpart: the same arguments with a check that succeeds must give 0. Only the code is
  // compared, so the flight needs no data.
  EXPECT_EQ(0, RunKavpr(argv.argc(), argv.argv(), options, flight, io2, [] { return true; }));
}

TEST(KavprRun, EachRunStartsFromResetOptions) {
  FakeFlight flight;
  SetUpFlight(flight);
  kavtest::OutputCapture out;
  CONSOLEIO io{out.file(), -1, kavtest::kBuild};
  CMDOPTIONS options;
  // These four values imitate options left over from an earlier last-file run with corrections
  // switched off.
  options.csFlight = "Old";
  options.bSetLastFile = 1;
  options.nMode = PROC_LASTFILE;
  options.bNoCorrection = 1;
  kavtest::Argv argv({"F012", "/pdet"});
  RunKavpr(argv.argc(), argv.argv(), options, flight, io, {});
  // A leftover mode would show as CloseFlight and SetLastFile, a leftover flag as
  // SetCorrection(false), a leftover name as Open(Old). The extra parentheses keep the macro from
  // splitting the braced list at its commas.
  EXPECT_EQ((std::vector<std::string>{"Open(F012)", "GetFlightInfo", "DET", "GetProcessingInfo"}),
            flight.calls);
}

}  // namespace
