// The HTML flight report of hand-made flights, compared byte for byte with pages typed from the
// report's texts: events of every kind, several files, a file without data, a gain change; the
// escaping of texts from the files; the report without a flight; and the page in a browser.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/TestSupport.h"
#include "flightdata/KPD.h"
#include "flightdata/KRDFormat.h"
#include "flightdata/KrdFixture.h"
#include "platform/Paths.h"
#include "platform/Time.h"

namespace kavtest {
namespace {

constexpr uint64_t kT0 = kFixtureStartFileTime;  // 14:32:00.000, 15 February 2007
// FILETIME counts steps of 100 ns, so one second is 10,000,000 of them. The event, save and close
// times below are kT0 plus a number of these seconds.
constexpr uint64_t kSecond = 10000000ULL;
constexpr uint64_t kAcq = kT0 + kSecond;  // 14:32:01.000
// The KAV clock at the acquisition start, in steps of 50 ns. The sum is 0x67812345, which
// FlightTables expects as the low word of the KAV Clock Start value.
constexpr uint64_t kKav2Start = (0x678ULL << 20) + 0x12345ULL;
// The report's clock: 3 March 2021 09:07 UTC.
constexpr uint64_t kNow = platform::kFileTimeUnixEpoch + 1614762420ULL * kSecond;

// The attribute makes the compiler check the arguments against the format, so a uint64_t has to be
// split or cast first, as HiLo does.
std::string F(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string F(const char* format, ...) {
  // Text beyond 4095 characters is cut off silently. F therefore formats the short pieces that
  // hold values, and the long fixed markup is joined to them with +.
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// KRDTIME of a particle ms milliseconds after the acquisition start.
uint64_t ParticleTime(uint64_t ms) { return kAcq * 2 + ms * 20000ULL; }

// Builds the words of one data block from particle times in milliseconds after the acquisition
// start. Each particle is stamped with the KAV clock, 20000 steps of 50 ns per millisecond, and
// takes 21 words, so two particles give the 42 words that BlockRow expects. The seed restarts at 3
// for each block and rises by one per particle.
std::vector<uint32_t> BlockOf(std::initializer_list<uint64_t> ms) {
  std::vector<uint32_t> words;
  int seed = 3;
  for (uint64_t m : ms) {
    const std::vector<uint32_t> w =
        ParticleWords(SampleParticle(kKav2Start + m * 20000ULL, seed++), 21);
    words.insert(words.end(), w.begin(), w.end());
  }
  return words;
}

// Footer fields for one file. The acquisition start is the same in each file of the flight, and
// lastFile is 1 just for the file that ends the series. The overload further down, taking a
// string, builds the foot of the page instead.
KrdFileWriter::FooterFields Footer(uint32_t lastFile, uint64_t closeTime) {
  KrdFileWriter::FooterFields f;
  f.lastFile = lastFile;
  f.closeTime = closeTime;
  f.acqStart = kAcq;
  f.firmware = 1;
  return f;
}

// Returns a writer that already holds its header, so that events and blocks can be appended
// directly and the offsets read from it include the header.
KrdFileWriter Start(uint32_t number, uint64_t startTime, const std::string& name) {
  KrdFileWriter w;
  KrdFileWriter::HeaderFields h;
  h.fileNumber = number;
  h.startTime = startTime;
  h.name = name;
  w.Header(h);
  return w;
}

// What a test needs to know about the flight on disk. The paths are indexed by file number,
// leaving entry 0 empty, while blockAt is indexed by block in writing order and its last entry
// stays 0.
struct Written {
  std::string flight;
  std::string paths[4];
  uint32_t blockAt[4] = {};  // file offsets of the first data word: file 1, file 3 twice
};

// File 1: events of kinds 1 to 4 and one block; file 2: an event and no data; file 3: two
// blocks and an event.
Written WriteReportFlight(const std::string& folder, const std::string& name = "R7") {
  // The base name on disk is R7 whatever name goes into the headers. This lets the escaping test
  // use characters in the name that the file paths do not carry.
  Written out;
  out.flight = folder + "R7";
  KrdFileWriter f1 = Start(1, kT0, name);
  f1.LaserCal();
  // 2000 steps are 0.2 ms, less than the report shows, so the expected time is still 14:32:00.000.
  f1.Event(EVENT_SAVING_ON, kT0 + 2000);
  f1.Event(EVENT_GAIN, kT0 + 3 * kSecond + 5000000, {130});
  // Two different times: the event is logged at 4 s plus 5 ms, shown as 14:32:04.005, and the
  // exception itself is dated 14:32:04.250, shown inside the data cell.
  f1.ExceptionEvent(kT0 + 4 * kSecond + 50000, 7, kT0 + 4 * kSecond + 2500000);
  f1.Event(EVENT_M6X_WARNING, kT0 + 5 * kSecond, {3, 9});
  // Must be read before DataBlock moves the offset on. The 16 bytes skip what the block stores
  // ahead of its first data word, because the report gives the position of the data.
  out.blockAt[0] = static_cast<uint32_t>(f1.Offset()) + 16;
  f1.DataBlock(BlockOf({1000, 1005}), kT0 + 6 * kSecond);
  // File 1 closes at 300 s, 14:37:00, the same moment at which file 2 opens. Files 2 and 3 join in
  // the same way at 400 s, 14:38:40.
  f1.Footer(Footer(0, kT0 + 300 * kSecond));

  KrdFileWriter f2 = Start(2, kT0 + 300 * kSecond, name);
  f2.Event(EVENT_AIRSPEED, kT0 + 301 * kSecond, {120});
  f2.Footer(Footer(0, kT0 + 400 * kSecond));

  KrdFileWriter f3 = Start(3, kT0 + 400 * kSecond, name);
  out.blockAt[1] = static_cast<uint32_t>(f3.Offset()) + 16;
  // One particle makes the first and last particle of this block the same: 405 s after 14:32:01 is
  // 14:38:46 in both columns.
  f3.DataBlock(BlockOf({405000}), kT0 + 406 * kSecond);
  out.blockAt[2] = static_cast<uint32_t>(f3.Offset()) + 16;
  f3.DataBlock(BlockOf({406250, 406500}), kT0 + 407 * kSecond);
  f3.Event(EVENT_SAVING_OFF, kT0 + 500 * kSecond);
  f3.Footer(Footer(1, kT0 + 600 * kSecond));

  for (int n = 1; n <= 3; ++n) out.paths[n] = folder + KrdFileName("R7", n);
  f1.Save(out.paths[1]);
  f2.Save(out.paths[2]);
  f3.Save(out.paths[3]);
  return out;
}

// --- The page, typed from the report's texts -----------------------------------------------

const std::string kRowStart = "<tr align=\"right\" valign=\"middle\">\r\n";
const std::string kLabel = "<td align=\"right\" valign=\"middle\"> ";
const std::string kEnd = "</td>\r\n";
// The page uses value cells with and without a space after the tag. kTight is the form without it,
// and swapping the two breaks the byte comparison.
const std::string kValue = "<td align=\"left\" valign=\"middle\"> ";
const std::string kTight = "<td align=\"left\" valign=\"middle\">";
const std::string kRowEnd = "</tr>\r\n";

// Prints a 64-bit time as its high and low 32-bit words, with leading zeros: 0x67812345 becomes
// 0x00000000 | 0x67812345.
std::string HiLo(uint64_t v) {
  return F("0x%08X | 0x%08X", static_cast<unsigned>(v >> 32), static_cast<unsigned>(v));
}

std::string FlightTables() {
  // FILETIME steps of 100 ns are doubled to get the 50 ns steps of a KRDTIME.
  const uint64_t acq = kAcq * 2;
  // The conversion factor is the amount added to a KAV clock reading to get a KRDTIME. A particle
  // stamped kKav2Start + 20000000 thus becomes acq + 20000000, one second after the acquisition
  // start, which is what ParticleTime(1000) returns.
  const uint64_t tm = acq - kKav2Start;
  return "\r\n<!-- FLIGHT INFORMATION DATA TABLE -->\r\n\r\n"
         "<table border=\"0\" cellspacing=\"1\" cellpadding=\"1\" width=\"30%\">\r\n" +
         kRowStart + kLabel + "Number of files:" + kEnd + kValue + "<b>3</b>" + kEnd + kRowEnd +
         kRowStart + kLabel + "Date:" + kEnd + kValue + "<b>15/2/2007</b>\r\n" + kEnd + kRowEnd +
         kRowStart + kLabel + "Series Start:" + kEnd + kValue + "<b>14:32:00.0</b>\r\n" + kEnd +
         kRowEnd + kRowStart + kLabel + "Series End:" + kEnd + kValue + "<b>14:42:00.0</b>\r\n" +
         kEnd + kRowEnd + "</table>\r\n<br /><br />" +
         "\r\n<!-- GLOBAL TIME DATA TABLE -->\r\n\r\n"
         "<table border=\"0\" cellspacing=\"2\" cellpadding=\"1\" width=\"100%\">\r\n" +
         kRowStart + kLabel + "<i>KAV Clock Start value</i>:" + kEnd + kValue +
         "<b>0x00000000 | 0x67812345</b>\r\n" + kEnd +
         "<td align=\"left\">(KRDSERIES::kav2Start)</td>\r\n" + kRowEnd + kRowStart + kLabel +
         "<i>Acquisition Start time</i>:" + kEnd + kValue + "<b>" + HiLo(acq) + "</b>\r\n" +
         "&nbsp;&nbsp;(<i>14:32:01.000</i>)</td>\r\n" +
         "<td align=\"left\">(KRDSERIES::stAcqStart)</td>\r\n" + kRowEnd + kRowStart + kLabel +
         "<i>Time conversion factor</i>:" + kEnd + kValue + "<b>" + HiLo(tm) + "</b>\r\n" + kEnd +
         "<td align=\"left\">(KRDSERIES::TmConvert)</td>\r\n" + kRowEnd + "</table>\r\n";
}

// The heading and information table of one file, shared by the event log and the data-block log.
// The two differ just in the log text, which goes into the HTML comment above the heading.
std::string FileHeading(const char* log, int n, const std::string& path, const char* opened,
                        const char* dataStart, const char* dataEnd, const char* closed) {
  return F("\r\n\r\n<!-- ************************** %s%d ************************** -->\r\n\r\n",
           log, n) +
         F("<h3><font color=\"#FF0000\"><u>File %d  (%s)</u></font></h3>\r\n", n, path.c_str()) +
         "\r\n<!-- FILE INFORMATION INFORMATION TABLE -->\r\n\r\n"
         "<table border=\"0\" cellspacing=\"0\" cellpadding=\"2\" width=\"80%\">\r\n" +
         kRowStart + kLabel + "<i>Forced Particle Interval</i>:" + kEnd + kTight +
         "<b>1000</b></td>\r\n" + kValue + "(KRDFILE::FPInterval)</td>\r\n" + kRowEnd + kRowStart +
         kLabel + "<i>File Opened</i>:" + kEnd + kTight + "<b>" + opened + "</b></td>\r\n" +
         kValue + "(KRDFILE::stFileStartTime)</td>\r\n" + kRowEnd + kRowStart + kLabel +
         "<i>Data Start</i>:" + kEnd + kValue + "<b>" + dataStart + "</b></td>\r\n" + kValue +
         "(KRDFILE::stDataStart)</td>\r\n" + kRowEnd + kRowStart + kLabel +
         "<i>Data End</i>:" + kEnd + kValue + "<b>" + dataEnd + "</b></td>\r\n" + kValue +
         "(KRDFILE::stDataEnd)</td>\r\n" + kRowEnd + kRowStart + kLabel +
         "<i>File Closed</i>:" + kEnd + kValue + "<b>" + closed + "</b></td>\r\n" + kValue +
         "(KRDFILE::stFileCloseTime)</td>\r\n" + kRowEnd + "</table>";
}

// Opened, data start, data end and closed, indexed by file number. Milliseconds are printed here
// without leading zeros, unlike in the event and block rows: the last particle of file 1 at
// 14:32:02.005 reads 14:32:02.5, while half a second in file 3 reads 14:38:47.500. File 2 has no
// particles, so its data times are zero.
const char* const kFileTimes[4][4] = {
    {},
    {"14:32:00.0", "14:32:02.0", "14:32:02.5", "14:37:00.0"},
    {"14:37:00.0", "00:00:00.0", "00:00:00.0", "14:38:40.0"},
    {"14:38:40.0", "14:38:46.0", "14:38:47.500", "14:42:00.0"},
};

std::string EventHeading(const Written& w, int n) {
  const char* const* t = kFileTimes[n];
  return FileHeading("OUTPUT FOR EVENT DATA FROM FILE ", n, w.paths[n], t[0], t[1], t[2], t[3]) +
         "<table summary=\"Event Info table\" cellpadding=\"0\" border=\"1\" cellspacing=\"1\" "
         "width=\"100%\">\r\n<tr>\r\n"
         "<th align=\"center\" valign=\"bottom\" >Event</th>\r\n"
         "<th align=\"center\" valign=\"bottom\" >System time</th>\r\n"
         "<th align=\"center\" valign=\"bottom\" >Data</th>\r\n</tr>\r\n";
}

// The data argument is a complete table cell, not its content, because the row of the warning
// message has no third cell at all and passes an empty string.
std::string EventRow(const char* text, const char* time, const std::string& data) {
  return std::string("\r\n<tr>\r\n<td align=\"center\">") + text + "</td>\r\n" +
         "<td align=\"center\">" + time + "</td>\r\n" + data + "</tr>\r\n";
}

std::string BlockHeading(const Written& w, int n) {
  const char* const* t = kFileTimes[n];
  return FileHeading("OUTPUT FOR DATA FROM FILE ", n, w.paths[n], t[0], t[1], t[2], t[3]) +
         "\r\n<!-- DATA-BLOCK INFORMATION TABLE -->\r\n\r\n"
         "<table summary=\"Data Block Info\" cellpadding=\"0\" border=\"1\" cellspacing=\"1\" "
         "width=\"100%\">\r\n<tr>\r\n"
         "<th align=\"center\" valign=\"bottom\" rowspan=\"2\">Block</th>\r\n"
         "<th align=\"center\" valign=\"bottom\" rowspan=\"2\"># Words</th>\r\n"
         "<th align=\"center\" valign=\"bottom\" rowspan=\"2\">Time Saved</th>\r\n"
         "<th align=\"center\" colspan=\"2\">First Particle</th>\r\n"
         "<th align=\"center\" colspan=\"2\">Last Particle</th>\r\n</tr>\r\n<tr>\r\n"
         "<th align=\"center\">Position</th>\r\n"
         "<th align=\"center\">Time (<i>high word</i> | <i>low word</i>)</th>\r\n"
         "<th align=\"center\">Position</th>\r\n"
         "<th align=\"center\">Time (<i>high word</i> | <i>low word</i>)</th>\r\n</tr>\r\n";
}

// One row of the data-block log. The last position is that of the block's final word, not the
// start of its last particle: with 42 words it is at + 42 * 4 - 4, or 164 bytes after the first
// word.
std::string BlockRow(int n, unsigned words, const char* saved, uint32_t at, uint64_t firstMs,
                     const char* first, uint64_t lastMs, const char* last) {
  return F("\r\n<tr>\r\n<td align=\"center\">%d</td>\r\n<td align=\"center\">%u</td>\r\n", n,
           words) +
         F("<td align=\"center\">%s</td>\r\n", saved) +
         F("<td align=\"center\">0x%X</td>\r\n", at) + "<td align=\"left\">" +
         HiLo(ParticleTime(firstMs)) + "&nbsp;&nbsp;(<i>" + first + "</i>)</td>\r\n" +
         F("<td align=\"center\">0x%X</td>\r\n", at + words * 4 - 4) + "<td align=\"left\">" +
         HiLo(ParticleTime(lastMs)) + "&nbsp;&nbsp;(<i>" + last + "</i>)</td>\r\n" + "</tr>\r\n";
}

// The build stamp changes with the build and so comes from the object under test. The date and
// time are fixed text, which matches because the fixture sets the clock to kNow.
std::string Footer(const std::string& build) {
  return "<small>\r\n<i>Generated by KAV2 data processing class</i>  <b>CKPD</b>   [Build: " +
         build + "]<br />\r\n" +
         "<i>Flight-data processing of the airborne particle probe</i><br />\r\n"
         "<i>Host software of the probe's data system</i><br />\r\n"
         "<i>3/3/2021,   09:07</i>\r\n</body>\r\n</html>\r\n";
}

// The event log covers the three files, but the data-block log goes from file 1 to file 3, since
// file 2 has no block. Block numbers start again at 1 in each file.
std::string ExpectedPage(const Written& w, const std::string& build) {
  const std::string none = "<td align=\"center\"><i>none</i></td>\r\n";
  return "<!DOCTYPE HTML PUBLIC \"\"-//W3C//DTD HTML 4.0 Transitional//EN\"\">\r\n"
         "\r\n\r\n<!-- File generated by CPKD::report() -->"
         "\r\n<!-- Derived from CKRDRead class which reads and processes KAV2 raw data files.-->"
         "\r\n\r\n<html>\r\n<head>\r\n<title>Flight report (R7)</title></head>\r\n<body>\r\n"
         "<h1 align=\"center\"><font color=\"#FF0000\"><u>R7</u></font></h1>\r\n" +
         FlightTables() +
         "\r\n\r\n<!-- ********************************************* EVENT DATA FOR FLIGHT "
         "********************************************* -->\r\n\r\n<br /><hr />\r\n"
         "<h3 align=\"center\"><font color=\"#0000FF\"><u>EVENT DATA LOG</u></font></h2>\r\n" +
         EventHeading(w, 1) + EventRow("Data saving switched on", "14:32:00.000", none) +
         EventRow("Detector gain changed", "14:32:03.500",
                  "<td align=\"center\">130 (0x82)</td>\r\n") +
         EventRow("CKAV2 class exception", "14:32:04.005",
                  "<td align=\"center\">Exception #7</br>[occured at 14:32:04.250]</td>\r\n") +
         EventRow("An M_TYPE_WARNING message received by the HOST.", "14:32:05.000", "") +
         "</table>\r\n" + EventHeading(w, 2) +
         EventRow("Airspeed entered by the operator", "14:37:01.000",
                  "<td align=\"center\">120 (0x78)</td>\r\n") +
         "</table>\r\n" + EventHeading(w, 3) +
         EventRow("Data saving switched off", "14:40:20.000", none) +
         "</table>\r\n\r\n\r\n<br /><hr />\r\n"
         "<h3 align=\"center\"><font color=\"#0000FF\"><u>DATA-BLOCK LOG</u></font></h2>\r\n"
         "<br /><br /><i><font color=\"#0000FF\">IF A FILE IS NOT LISTED BELOW THEN THERE IS NO "
         "DATA IN IT</font></i><br />\r\n" +
         BlockHeading(w, 1) +
         BlockRow(1, 42, "14:32:06.000", w.blockAt[0], 1000, "14:32:02.000", 1005, "14:32:02.005") +
         "</table>\r\n" + BlockHeading(w, 3) +
         BlockRow(1, 21, "14:38:46.000", w.blockAt[1], 405000, "14:38:46.000", 405000,
                  "14:38:46.000") +
         BlockRow(2, 42, "14:38:47.000", w.blockAt[2], 406250, "14:38:47.250", 406500,
                  "14:38:47.500") +
         "</table>\r\n\r\n<hr />\r\n" + Footer(build);
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockForTesting([] { return kNow; });
  }
  // The clock is set through a free function and would outlast the fixture, so the override is
  // cleared for the tests that follow.
  void TearDown() override { platform::SetClockForTesting({}); }
  std::string Build() const {
    std::string stamp, source;
    kpd.GetBuildInfo(stamp, source);
    return stamp;
  }
  // Reads the file named by the latest report, so it is useful just after report() has succeeded.
  std::string Page() const { return ReadFile(platform::NativePath(kpd.GetOutputFile())); }
  // GoogleTest builds a new fixture for each test, so each one starts with an object that has no
  // flight open.
  CKPD kpd;
};

TEST_F(ReportTest, PageOfAThreeFileFlightIsWrittenByteForByte) {
  const std::string folder = FreshDir("report");
  const Written w = WriteReportFlight(folder);
  ASSERT_TRUE(kpd.Open(w.flight.c_str()));
  // A range set before does not restrict the report, and is replaced by the full range.
  kpd.SetDataRange(3, 0, 3, 0xFFFFFFFF);
  ASSERT_TRUE(kpd.report());
  EXPECT_EQ(kpd.GetOutputFile(), folder + "R7.rep.01.htm");
  EXPECT_EQ(Page(), ExpectedPage(w, Build()));

  PROCESSINGINFO info;
  kpd.GetProcessingInfo(&info);
  EXPECT_EQ(info.Format, "HTML");
  EXPECT_EQ(info.Description, "Extended information about data  and files.");
  EXPECT_EQ(info.NumWritten, -1);
  EXPECT_EQ(info.NumForced, -1);
  EXPECT_EQ(info.NumIncomplete, -1);
  // The range is the whole flight in spite of the earlier SetDataRange: it starts with the
  // acquisition at 14:32:01 and ends when file 3 closes at 14:42:00.
  EXPECT_EQ(info.RangeStart.wSecond, 1);
  EXPECT_EQ(info.RangeEnd.wMinute, 42);

  // A second report takes the next number.
  ASSERT_TRUE(kpd.report());
  EXPECT_EQ(kpd.GetOutputFile(), folder + "R7.rep.02.htm");
}

TEST_F(ReportTest, TextsFromTheFilesAreEscaped) {
  const std::string folder = FreshDir("report-escape");
  const Written w = WriteReportFlight(folder, "A<b>&\"x");
  ASSERT_TRUE(kpd.Open(w.flight.c_str()));
  ASSERT_TRUE(kpd.report());
  const std::string page = Page();
  EXPECT_NE(page.find("<title>Flight report (A&lt;b&gt;&amp;&quot;x)</title>"), std::string::npos);
  EXPECT_NE(page.find("<u>A&lt;b&gt;&amp;&quot;x</u>"), std::string::npos);
  // The raw characters from the middle of the name must not appear. The page's own bold tags do
  // not match, as none is followed by an ampersand and a quote.
  EXPECT_EQ(page.find("<b>&\""), std::string::npos);
}

TEST_F(ReportTest, NoFlightIsAnErrorAndWritesNothing) {
  try {
    kpd.report();
    FAIL() << "no error";
  } catch (CGenException& e) {
    EXPECT_EQ(e.GetMessage(), "Error processing data. A flight has not been opened");
    EXPECT_EQ(e.GetErrorNumber(), 0);
  }
  // The name of the output file is still empty, which shows that the error came before a report
  // file was chosen.
  EXPECT_EQ(kpd.GetOutputFile(), "");
}

// --- The page in a browser -------------------------------------------------------------------

const char* const kChromium = "/usr/bin/chromium";

// Runs the browser with the arguments and returns what it printed; the exit status in status.
std::string RunBrowser(const std::vector<std::string>& args, int* status) {
  // Standard output goes to a file rather than a pipe, so a large page cannot fill a buffer and
  // block the browser while the parent waits.
  const std::string out = FreshDir("browser-out") + "dom.html";
  int fds = ::open(out.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds, 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs a null pointer after the last argument. The other pointers refer to the strings
    // in args, which stay alive until the program is replaced.
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached just when execv fails. _exit ends the child without running the exit handlers or
    // flushing the buffers copied from the test process, and 127 makes the caller's status check
    // fail.
    _exit(127);
  }
  ::close(fds);
  int st = 0;
  // The output is complete once the child has ended, so the wait has to come before ReadFile. The
  // status is passed on raw, to be decoded with WIFEXITED and WEXITSTATUS.
  waitpid(pid, &st, 0);
  *status = st;
  return ReadFile(out);
}

TEST_F(ReportTest, PageOpensInABrowser) {
  if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "skipped: report render test needs chromium";
  const std::string folder = FreshDir("report-browser");
  const Written w = WriteReportFlight(folder);
  ASSERT_TRUE(kpd.Open(w.flight.c_str()));
  ASSERT_TRUE(kpd.report());
  // A fresh profile keeps the run independent of the settings and locks of a browser the user may
  // have open.
  const std::string profile = FreshDir("browser-profile");
  std::vector<std::string> args = {kChromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile};
  // Chromium refuses to start as root with its sandbox on, as happens in many containers.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  // Prints the document tree as HTML after parsing. The browser rewrites the markup as it builds
  // the tree, so the checks look for fragments instead of comparing the whole page.
  args.push_back("--dump-dom");
  args.push_back("file://" + platform::NativePath(kpd.GetOutputFile()));
  int status = 0;
  const std::string dom = RunBrowser(args, &status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  // The heading of the flight and both logs, as the browser built them.
  EXPECT_NE(dom.find("<title>Flight report (R7)</title>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<u>R7</u></font></h1>"), std::string::npos);
  EXPECT_NE(dom.find("EVENT DATA LOG"), std::string::npos);
  EXPECT_NE(dom.find("DATA-BLOCK LOG"), std::string::npos);
  EXPECT_NE(dom.find("Detector gain changed"), std::string::npos);
  // The word count of a block with two particles, which shows that the rows of the data-block
  // table survived parsing.
  EXPECT_NE(dom.find("<td align=\"center\">42</td>"), std::string::npos);
}

}  // namespace
}  // namespace kavtest
