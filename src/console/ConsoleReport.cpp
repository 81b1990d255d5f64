/*
 * Writes the console program's messages to io.out, from the banner to the closing line. The texts
 * are not self-contained lines: many begin with the line feeds that end the text before them, and
 * some stay open for the next function to finish. Changing a leading or trailing line feed
 * therefore alters the output on both sides. Finished text goes through Put, and only values that
 * need layout go through fprintf. Nothing is kept between calls, so the layout rests on the
 * caller's order.
 */
#include "console/ConsoleReport.h"

#include <cstdio>

#include "foundation/GenException.h"

namespace {

void Put(const CONSOLEIO& io, const char* text) { std::fputs(text, io.out); }
// The length comes from the string, and the text is never used as a format, so a percent sign in
// an error list or file name prints as it stands.
void Put(const CONSOLEIO& io, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), io.out);
}

unsigned U(WORD v) { return v; }

// Day comes before month: 21 February 2007 prints as 21/02/2007. The label carries the padding,
// and milliseconds are left out.
void PutDate(const CONSOLEIO& io, const char* label, const SYSTEMTIME& t) {
  std::fprintf(io.out, "%s%02u/%02u/%u, %02u:%02u:%02u\n", label, U(t.wDay), U(t.wMonth),
               U(t.wYear), U(t.wHour), U(t.wMinute), U(t.wSecond));
}

// The millisecond has no leading zeros (5 ms prints as .5), which the time-string grammar
// reads back as 5 ms.
void PutTime(const CONSOLEIO& io, const char* label, const SYSTEMTIME& t) {
  // The fraction is a count of milliseconds, not a decimal: 5, 50 and 500 ms print as .5, .50 and
  // .500. No line feed follows, so the next text must bring its own.
  std::fprintf(io.out, "%s%02d:%02d:%02d.%d", label, static_cast<int>(t.wHour),
               static_cast<int>(t.wMinute), static_cast<int>(t.wSecond),
               static_cast<int>(t.wMilliseconds));
}

}  // namespace

void PrintFrameworkFailure(const CONSOLEIO& io) {
  Put(io, "Fatal Error: MFC initialization failed\n");
}

void PrintCommandLineError(const CONSOLEIO& io) { Put(io, "\n\nCOMMAND LINE ERROR.\n"); }

void PrintBanner(const CONSOLEIO& io) {
  std::fprintf(io.out, "\nKAV2PR (KAV Mk2 raw data processing) [V%s, Build: %s]", kKavprVersion,
               io.build.c_str());
  // The leading line feed ends the heading, which is printed without one.
  Put(io, "\n-------------------------------------------------------------------------\n");
}

void PrintDataErrors(const CONSOLEIO& io, const std::string& errorList) {
  std::string text = "The following errors have been detected in the flight data\n\n";
  text += errorList;
  text += "\n\n";
  text += "You can ignore the errors and force the flight to be opened by\n";
  text += "specifying /i switch but the result may cause the program to crash\n";
  text += "or generate misleading data. ON YOUR HEAD BE IT !!\n\n";
  text += "\n";
  Put(io, text);
}

void PrintFlightInfo(const CONSOLEIO& io, const CONSOLEFLIGHTINFO& info) {
  // Any nonzero value brings the warning; the number itself is not printed.
  if (info.FilesMissing != 0) {
    Put(io, "\nThere are one or more missing data files. The flight data can be opened but");
    Put(io, "\nthere is likely to be missing particle data.\n\n");
  }
  // The labels are padded so that all five colons stand in the same column; a new label needs the
  // same width.
  std::fprintf(io.out, "          Flight: %s\n", info.FlightName.c_str());
  std::fprintf(io.out, " Number of files: %d\n", static_cast<int>(info.NumFiles));
  std::fprintf(io.out, "  Data Series ID: %d\n", static_cast<int>(info.SeriesId));
  PutDate(io, "           Start: ", info.SeriesStart);
  PutDate(io, "             End: ", info.SeriesEnd);
}

void PrintGenerating(const CONSOLEIO& io) {
  Put(io, "\n\nGenerating data. Please wait ...");
  // An export can take a while: the line is shown before it starts.
  std::fflush(io.out);
}

// The line is left open so that PrintModified can complete it with " Done"; the flush makes it
// visible while the work is still under way.
void PrintModifying(const CONSOLEIO& io, const std::string& flight, int fileNumber) {
  std::fprintf(io.out, "\n\nModifying %s, file %d ...", flight.c_str(), fileNumber);
  std::fflush(io.out);
}

void PrintModified(const CONSOLEIO& io) { Put(io, " Done\n"); }

void PrintErrorBlock(const CONSOLEIO& io, CGenException& error) {
  Put(io, "\nKAV2PR Error:\n\n");
  Put(io, error.GetReport());
  Put(io, "\n");
}

void PrintSummary(const CONSOLEIO& io, const CONSOLEPROCESSINGINFO& info,
                  const CONSOLEDATARANGE* range, int forcedMode) {
  Put(io, "\n\n------------- OUTPUT ---------------");
  Put(io, "\n         Description: ");
  Put(io, info.Description);
  Put(io, "\n                File: ");
  Put(io, info.FileName);
  Put(io, "\n              Format: ");
  Put(io, info.Format);
  // A range given by file shows numbers of at least two digits and eight-digit hexadecimal
  // offsets: file 3 at offset 416 prints as "File 03, Offset 0x000001A0". Without a range, the
  // times in info are used instead.
  if (range) {
    std::fprintf(io.out, "\n               Start: File %02d, Offset 0x%08X",
                 static_cast<int>(range->StartFile), static_cast<unsigned>(range->StartAddr));
    std::fprintf(io.out, "\n                 End: File %02d, Offset 0x%08X",
                 static_cast<int>(range->EndFile), static_cast<unsigned>(range->EndAddr));
  } else {
    PutTime(io, "\n               Start: ", info.RangeStart);
    PutTime(io, "\n                 End: ", info.RangeEnd);
  }
  // With 120 written and 7 forced, mode 0 prints "120  (forced: 7 - Included)". Mode 2 drops the
  // 7, as its text says that only forced particles were saved.
  const int written = info.NumWritten, forced = info.NumForced;
  switch (forcedMode) {
    case 0:
      std::fprintf(io.out, "\n         # particles: %d  (forced: %d - Included)", written, forced);
      break;
    case 2:
      std::fprintf(io.out, "\n         # particles: %d  (forced particles only saved)", written);
      break;
    default:
      // The export pass treats every mode but 0 and 2 as 1, and so does its summary.
      std::fprintf(io.out, "\n         # particles: %d  (forced: %d - Not Saved)", written, forced);
      break;
  }
  std::fprintf(io.out, "\nIncomplete particles: %d", static_cast<int>(info.NumIncomplete));
}

// The first line feed ends the summary's last line, which has none of its own; the other four
// leave blank lines.
void PrintClosingLine(const CONSOLEIO& io) {
  Put(io, "\n\n\n\n\n--------------------------------\n");
}
