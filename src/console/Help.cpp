/*
 * Prints the program's help in a short form (heading and syntax) or a detailed one that goes on to
 * the processing types, data ranges and switches. The text lives in tables of string pieces,
 * written out unchanged in table order, so reordering entries reorders the page. Nearly every
 * piece starts with its own line feed instead of ending with one. The detailed form stops once for
 * a key press, between the processing types and the ranges. ParseCommandLine asks for the short
 * form when there are no arguments.
 */
#include "console/Help.h"

#include <cstdio>

#include "console/KeyPress.h"

namespace {

void Put(const CONSOLEIO& io, const char* text) { std::fputs(text, io.out); }

// Printed in both forms. The switches are spelled out by hand here and matched separately in
// ParseCommandLine, so a change to one needs the same change in the other.
constexpr const char* kSyntax[] = {
    "\nSyntax: ",
    "\n   kav2pr <flight>",
    "\n   kav2pr <flight> /p<processing> [/s<time>] [/e<time>]",
    "\n   kav2pr <flight> /p<processing> [/sf<file #>[:<addr>]] [/ef<file #>[:<addr>]]",
    "\n   kav2pr ... [/f[o]] [/oc]",
    "\n   kav2pr ... [/i]",
    "\n   kav2pr <flight> /l<file number>",
    "\n   kav2pr [?|/?|/h] - Detailed help\n",
};

// The four names are the only values the parser takes after /p. It compares them in upper case, so
// either case may be typed.
constexpr const char* kProcessing[] = {
    "\n   Specifying only the flight will display general information but not",
    "\n   carry out any processing.\n",
    "\n   /p   Specify type of processing",
    "\n        'det'    - Detector values and time-stamps for each particle.",
    "\n        'csv'    - Full particle data in CSV format.",
    "\n        'rep'    - Generate an html file with detailed flight information.",
    "\n        'dia'    - Particle data with diagnostic information.",
};

// These two pieces are shared by the start and end entries of the tables below, which keeps both
// descriptions the same.
constexpr const char* kSpecificTime = "\n          <h>:<m>:<s>[.<ms>] - Specific time.";
constexpr const char* kFilePosition = "\n          <file #>[:<addr>]";

// The first piece opens with two line feeds: one ends the key prompt's line, the other leaves a
// blank line.
constexpr const char* kTimeRange[] = {
    "\n\n   Specifying a data range :",
    "\n      /s  Start of data time period for extracting data",
    kSpecificTime,
    "\n          [<m>:]<s>[.<ms>]   - Interval since start of acquisition.",
    "\n          DEFAULT: Start of file\n",
    "\n      /e  Specify end of time period.",
    kSpecificTime,
    "\n          [<m>:]<s>[.<ms>]   - time interval from start of period specified.",
    "\n                               by /s option.",
    "\n          DEFAULT: End of file\n",
};

// The file number is read as decimal and the address as hexadecimal: /sf3:1A0 means file 3, byte
// 416. Without an address the parser stores 0 for /sf and -1 for /ef, the latter standing for the
// end of the file.
constexpr const char* kFileRange[] = {
    "\n      /sf The start of the data-range specified by file number and address.",
    kFilePosition,
    "\n          The file number should correspond to the file-name suffix unless the",
    "\n          files have been renamed. The file numbers are stored internally so",
    "\n          even after renaming a file can be identified by its number.",
    "\n          The optional address is a HEX value specifying the byte offset into",
    "\n          the file. This should be on a 32-bit boundary. If not the value will",
    "\n          be forced. If NOT specified, the offset wil be ZERO.",
    "\n      /ef The end of the data-range specified by file number and address.",
    kFilePosition,
    "\n          If the address is omitted here the END of the file will be the",
    "\n          default setting   .",
};

// In the parser /f sets the forced mode to 0 and /fo sets it to 2. With neither, the caller's
// value stands, so the default described here is decided by the caller.
constexpr const char* kSwitches[] = {
    "\n      /f[o]",
    "\n           Include forced particles in output. The option /fo outputs ONLY",
    "\n           forced particles. By default, only genuine particle data is saved.",
    "\n      /oc",
    "\n           Do not apply correction factors to detector values.",
    "\n           This is a diagnostic option and should not be used in normal ",
    "\n           circumstances. NOTE: The output file will NOT indicate that the ",
    "\n           detector values have not been corrected. Ensure that this data is",
    "\n           not confused with data that has been corrected.",
    "\n      /i",
    "\n           Ignore errors and open the flight.",
    "\n           If data-errors are reported you can force the flight to be opened",
    "\n           by specifying this switch. The errors are ignored and processing",
    "\n           continues as normal. Be prepared for a program crash.",
    "\n      /l<file number>",
    "\n           Designate a specific file as the last file in the data set.",
    "\n           If the last file in the set is missing or corrupted the flight",
    "\n           cannot be read. This option will modify the specified file so that",
    "\n           it is identified as the last file thus enabling the flight to be",
    "\n           opened. Any file can be selected BUT subsequent files will be",
    "\n           excluded from the flight data.",
    "\n           A copy is made of the original file (with the extension .BAK)",
};

// The array length is deduced, so lines can be added to a table without keeping a count.
template <size_t N>
void PutAll(const CONSOLEIO& io, const char* const (&lines)[N]) {
  for (const char* line : lines) Put(io, line);
}

}  // namespace

// Only the value 1 gives the detailed form; any other value prints the short one.
void ShowHelp(int detailed, const CONSOLEIO& io) {
  // The heading is formatted into 80 characters; a longer build text is cut there.
  char heading[80];
  // At most 79 characters and the terminating null are stored. The seven-character version and the
  // fixed text take 27, so a build text of up to 52 characters fits with its closing bracket.
  std::snprintf(heading, sizeof heading, "\nKAV2PR [V%s, Build: %s]", kKavprVersion,
                io.build.c_str());
  Put(io, heading);
  PutAll(io, kSyntax);
  if (detailed == 1) {
    PutAll(io, kProcessing);
    Put(io, "\n\nPress any key ...");
    // The prompt has no line feed and could stay in the buffer, so it is flushed before the wait;
    // otherwise the program might seem to hang.
    std::fflush(io.out);
    WaitForKeyPress(io.keyInput);
    PutAll(io, kTimeRange);
    PutAll(io, kFileRange);
    PutAll(io, kSwitches);
  }
  // Ends the last switch line in the detailed form; after the short form, whose syntax already
  // ends its line, it leaves a blank line.
  Put(io, "\n");
}
