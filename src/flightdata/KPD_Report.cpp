// The HTML flight report: the flight-wide times, an event log of every event record of every
// file and a data-block log of every data block, file by file, as one page.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "flightdata/KPD.h"
#include "platform/Time.h"

namespace {

// Builds the flight report by walking the open flight twice through the inherited reader, first
// for event records and then for data blocks, and appending HTML pieces to the buffered output
// file as it goes. Both walks depend on the reader's position and on m_pCurrentFile, which tells
// them when a new file's section must start. The flight must be open and the output file created
// before anything is written. FinishOutput ends a complete page, while an exception closes the
// file and goes on to the caller.
constexpr const char* kNoFlightForReport = "Error processing data. A flight has not been opened";

// Texts from the files (the flight name, paths) go into the page as text, never as markup.
std::string Escaped(const std::string& text) {
  // The reserve is only a starting size, since each replaced character grows the text: "A<B&C"
  // becomes "A&lt;B&amp;C". Going through the input once means that the ampersands added here are
  // not escaped again.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

// Converts a KRDTIME for display. The structure starts zeroed, so its fields are defined before
// the conversion fills them.
SYSTEMTIME Calendar(KRDTIME t) {
  SYSTEMTIME st{};
  CKRDRead::KrdTimeToSystemTime(t, &st);
  return st;
}

// Splits a 64-bit clock value for display as two words: 0x0000000123456789 gives 0x1 and
// 0x23456789, printed as "0x00000001 | 0x23456789".
unsigned High32(uint64_t v) { return static_cast<unsigned>(v >> 32); }
unsigned Low32(uint64_t v) { return static_cast<unsigned>(v & 0xFFFFFFFFu); }

constexpr const char* kRowStart = "<tr align=\"right\" valign=\"middle\">\r\n";
constexpr const char* kLabelCell = "<td align=\"right\" valign=\"middle\"> ";
constexpr const char* kCellEnd = "</td>\r\n";
constexpr const char* kValueCell = "<td align=\"left\" valign=\"middle\"> ";
constexpr const char* kTightValueCell = "<td align=\"left\" valign=\"middle\">";
constexpr const char* kRowEnd = "</tr>\r\n";

}  // namespace

// Formats in two steps, first measuring the text with a null buffer and then writing it into a
// string of that size, so no fixed limit cuts off a long path or name. An empty result or a
// formatting error writes nothing.
void CKPD::ReportText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring call uses up the argument list it is given, so it gets a copy and the original
  // stays valid for the second call.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    // One extra byte takes the terminator that vsnprintf writes; only the n characters before it
    // go to the output.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    OutputText(text.data(), static_cast<size_t>(n));
  }
  va_end(args);
}

void CKPD::WriteFlightTables() {
  // Fixed markup goes through "%s" because some pieces contain a percent sign, such as
  // width="30%", which would be read as a conversion if the piece itself were the format.
  const auto text = [this](const char* t) { ReportText("%s", t); };
  const auto timeRow = [&](const char* label, const SYSTEMTIME& st) {
    text(kRowStart);
    text(kLabelCell);
    text(label);
    text(kCellEnd);
    text(kValueCell);
    ReportText("<b>%02d:%02d:%02d.%d</b>\r\n", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    text(kCellEnd);
    text(kRowEnd);
  };
  FLIGHTINFO info;
  GetFlightInfo(&info);
  text("\r\n<!-- FLIGHT INFORMATION DATA TABLE -->\r\n\r\n");
  text("<table border=\"0\" cellspacing=\"1\" cellpadding=\"1\" width=\"30%\">\r\n");
  text(kRowStart);
  text(kLabelCell);
  text("Number of files:");
  text(kCellEnd);
  text(kValueCell);
  ReportText("<b>%d</b>", m_Series.NumFiles);
  text(kCellEnd);
  text(kRowEnd);
  text(kRowStart);
  text(kLabelCell);
  text("Date:");
  text(kCellEnd);
  text(kValueCell);
  ReportText("<b>%d/%d/%d</b>\r\n", info.SeriesStart.wDay, info.SeriesStart.wMonth,
             info.SeriesStart.wYear);
  text(kCellEnd);
  text(kRowEnd);
  timeRow("Series Start:", info.SeriesStart);
  timeRow("Series End:", info.SeriesEnd);
  text("</table>");
  text("\r\n");
  text("<br /><br />");

  text("\r\n<!-- GLOBAL TIME DATA TABLE -->\r\n\r\n");
  text("<table border=\"0\" cellspacing=\"2\" cellpadding=\"1\" width=\"100%\">\r\n");
  // Writes one row of a 64-bit value in hexadecimal words. A null st marks a value that is not
  // shown as a time of day, such as the raw clock start; the value cell is then closed without the
  // bracketed time, so each row still has three cells.
  const auto clockRow = [&](const char* label, uint64_t value, const SYSTEMTIME* st,
                            const char* name) {
    text(kRowStart);
    text(kLabelCell);
    text(label);
    text(kCellEnd);
    text(kValueCell);
    ReportText("<b>0x%08X | 0x%08X</b>\r\n", High32(value), Low32(value));
    if (st) {
      ReportText("&nbsp;&nbsp;(<i>%02d:%02d:%02d.%03d</i>)</td>\r\n", st->wHour, st->wMinute,
                 st->wSecond, st->wMilliseconds);
    } else {
      text(kCellEnd);
    }
    ReportText("<td align=\"left\">(%s)</td>\r\n", name);
    text(kRowEnd);
  };
  const SYSTEMTIME acqStart = Calendar(m_Series.stAcqStart);
  clockRow("<i>KAV Clock Start value</i>:", m_Series.kav2Start, nullptr, "KRDSERIES::kav2Start");
  clockRow("<i>Acquisition Start time</i>:", m_Series.stAcqStart, &acqStart,
           "KRDSERIES::stAcqStart");
  clockRow("<i>Time conversion factor</i>:", static_cast<uint64_t>(m_Series.TmConvert), nullptr,
           "KRDSERIES::TmConvert");
  text("</table>\r\n");
}

// Describes the file the reader stands in, so it must be called while m_pCurrentFile is the file
// being reported. With no current file the interval and the times are taken as zero and the rows
// are still written.
void CKPD::WriteFileTable() {
  const KRDFILE* f = m_pCurrentFile;
  const auto text = [this](const char* t) { ReportText("%s", t); };
  text("\r\n<!-- FILE INFORMATION INFORMATION TABLE -->\r\n\r\n");
  text("<table border=\"0\" cellspacing=\"0\" cellpadding=\"2\" width=\"80%\">\r\n");
  text(kRowStart);
  text(kLabelCell);
  text("<i>Forced Particle Interval</i>:");
  text(kCellEnd);
  text(kTightValueCell);
  ReportText("<b>%d</b></td>\r\n", f ? static_cast<int>(f->FPInterval) : 0);
  text(kValueCell);
  text("(KRDFILE::FPInterval)</td>\r\n");
  text(kRowEnd);
  // The name argument brings its own closing cell tag, so the row can end right after it; a caller
  // that leaves the tag out would leave the cell open.
  const auto timeRow = [&](const char* label, KRDTIME t, const char* valueCell, const char* name) {
    const SYSTEMTIME st = Calendar(t);
    text(kRowStart);
    text(kLabelCell);
    text(label);
    text(kCellEnd);
    text(valueCell);
    ReportText("<b>%02d:%02d:%02d.%d</b></td>\r\n", st.wHour, st.wMinute, st.wSecond,
               st.wMilliseconds);
    text(kValueCell);
    text(name);
    text(kRowEnd);
  };
  timeRow("<i>File Opened</i>:", f ? f->stFileStartTime : 0, kTightValueCell,
          "(KRDFILE::stFileStartTime)</td>\r\n");
  timeRow("<i>Data Start</i>:", f ? f->stDataStart : 0, kValueCell,
          "(KRDFILE::stDataStart)</td>\r\n");
  timeRow("<i>Data End</i>:", f ? f->stDataEnd : 0, kValueCell, "(KRDFILE::stDataEnd)</td>\r\n");
  timeRow("<i>File Closed</i>:", f ? f->stFileCloseTime : 0, kValueCell,
          "(KRDFILE::stFileCloseTime)</td>\r\n");
  text("</table>");
}

void CKPD::WriteBlockTableHeader() {
  // The first three headings span both header rows and the two particle headings each span two
  // columns, giving 3 + 2 + 2 = 7 columns. The data-block rows in report() write seven cells in
  // this order, so the two must change together.
  static constexpr const char* kHead[] = {
      "\r\n<!-- DATA-BLOCK INFORMATION TABLE -->\r\n\r\n",
      "<table summary=\"Data Block Info\" cellpadding=\"0\" border=\"1\" cellspacing=\"1\" "
      "width=\"100%\">\r\n",
      "<tr>\r\n",
      "<th align=\"center\" valign=\"bottom\" rowspan=\"2\">Block</th>\r\n",
      "<th align=\"center\" valign=\"bottom\" rowspan=\"2\"># Words</th>\r\n",
      "<th align=\"center\" valign=\"bottom\" rowspan=\"2\">Time Saved</th>\r\n",
      "<th align=\"center\" colspan=\"2\">First Particle</th>\r\n",
      "<th align=\"center\" colspan=\"2\">Last Particle</th>\r\n",
      "</tr>\r\n",
      "<tr>\r\n",
      "<th align=\"center\">Position</th>\r\n",
      "<th align=\"center\">Time (<i>high word</i> | <i>low word</i>)</th>\r\n",
      "<th align=\"center\">Position</th>\r\n",
      "<th align=\"center\">Time (<i>high word</i> | <i>low word</i>)</th>\r\n",
      "</tr>\r\n",
  };
  for (const char* t : kHead) ReportText("%s", t);
}

// logText is used as a format and must contain exactly one %d, which receives the file number. The
// path is escaped because it is shown as page text.
void CKPD::WriteFileHeading(const char* logText) {
  const KRDFILE* f = m_pCurrentFile;
  const int number = f ? static_cast<int>(f->FileNumber) : 0;
  ReportText("%s", "\r\n\r\n<!-- ************************** ");
  ReportText(logText, number);
  ReportText("%s", " ************************** -->\r\n\r\n");
  ReportText("<h3><font color=\"#FF0000\"><u>File %d  (%s)</u></font></h3>\r\n", number,
             Escaped(f ? f->Path : std::string()).c_str());
  WriteFileTable();
}

BOOL CKPD::report() {
  // Without a flight there is nothing to report; the caller must not take it for a report.
  if (!m_bFlightOpen) Throw(kNoFlightForReport, 0, FALSE, nullptr, 0);
  m_nOutputKind = KPD_KIND_REPORT;
  m_nOutputFormat = KPD_FORMAT_HTML;
  NewFile("rep");
  try {
    // Replaces whatever range the caller had selected with the whole flight; nothing here restores
    // the earlier range.
    SetFullRange();
    const auto text = [this](const char* t) { ReportText("%s", t); };

    // Page head.
    text("<!DOCTYPE HTML PUBLIC \"\"-//W3C//DTD HTML 4.0 Transitional//EN\"\">\r\n");
    text("\r\n\r\n<!-- File generated by CPKD::report() -->");
    text("\r\n<!-- Derived from CKRDRead class which reads and processes KAV2 raw data files.-->");
    text("\r\n\r\n<html>\r\n<head>\r\n");
    ReportText("<title>Flight report (%s)</title>", Escaped(m_Series.FlightName).c_str());
    text("</head>\r\n<body>\r\n");
    FLIGHTINFO info;
    GetFlightInfo(&info);
    ReportText("<h1 align=\"center\"><font color=\"#FF0000\"><u>%s</u></font></h1>\r\n",
               Escaped(info.FlightName).c_str());
    WriteFlightTables();

    // Event log.
    text("\r\n\r\n<!-- ********************************************* ");
    text("EVENT DATA FOR FLIGHT");
    text(" ********************************************* -->\r\n\r\n");
    text("<br /><hr />\r\n");
    text("<h3 align=\"center\"><font color=\"#0000FF\"><u>EVENT DATA LOG</u></font></h2>\r\n");
    // Starts the event walk at the beginning, wherever earlier reading left the position.
    GoTo(GOTO_FIRST);
    int lastFile = 0;
    bool section = false;
    EVENTINFO ev;
    for (;;) {
      // Steps through the entries one by one without asking for a particular kind; a code of zero
      // ends the walk.
      const DWORD code = FindEntry(1, 0);
      if (code == 0) break;
      const KRDFILE* f = m_pCurrentFile;
      const int number = f ? static_cast<int>(f->FileNumber) : 0;
      // This test comes before the event filter, so a file gets its heading and table even when
      // none of its entries is an event. The previous file's table is closed first, which section
      // allows only once one has been opened.
      if (number != lastFile) {
        if (section) text("</table>\r\n");
        WriteFileHeading("OUTPUT FOR EVENT DATA FROM FILE %d");
        text(
            "<table summary=\"Event Info table\" cellpadding=\"0\" border=\"1\" "
            "cellspacing=\"1\" width=\"100%\">\r\n");
        text("<tr>\r\n");
        text("<th align=\"center\" valign=\"bottom\" >Event</th>\r\n");
        text("<th align=\"center\" valign=\"bottom\" >System time</th>\r\n");
        text("<th align=\"center\" valign=\"bottom\" >Data</th>\r\n");
        text("</tr>\r\n");
        lastFile = number;
        section = true;
      }
      // Lets through codes from 0xFF000010 up to but not including 0xFFFFFFFF, the footer's code.
      if (!IsEventCode(code)) continue;
      ReadEvent(&ev);
      const SYSTEMTIME st = Calendar(ev.Time);
      text("\r\n<tr>\r\n");
      ReportText("<td align=\"center\">%s</td>\r\n", Escaped(ev.Text).c_str());
      ReportText("<td align=\"center\">%02d:%02d:%02d.%03d</td>\r\n", st.wHour, st.wMinute,
                 st.wSecond, st.wMilliseconds);
      // Kind selects what the data cell shows: nothing for 1, a number for 2, and an exception
      // number with its time for 3. A value of 255 of kind 2 is shown as "255 (0xFF)".
      switch (ev.Kind) {
        case 1:
          text("<td align=\"center\"><i>none</i></td>\r\n");
          break;
        case 2:
          ReportText("<td align=\"center\">%d (0x%X)</td>\r\n", ev.Value,
                     static_cast<unsigned>(ev.Value));
          break;
        case 3: {
          SYSTEMTIME at{};
          // The exception time is a FILETIME rather than a KRDTIME, so it cannot go through
          // Calendar.
          FileTimeToSystemTime(&ev.ExceptionTime, &at);
          char when[64];
          std::snprintf(when, sizeof when, "[occured at %02d:%02d:%02d.%03d]", at.wHour, at.wMinute,
                        at.wSecond, at.wMilliseconds);
          ReportText("<td align=\"center\">Exception #%d</br>%s</td>\r\n", ev.Value, when);
          break;
        }
        default:
          break;
      }
      text("</tr>\r\n");
    }
    text("</table>\r\n\r\n\r\n");
    text("<br /><hr />\r\n");

    // Data-block log. A block whose summary fails still gets its row, with what the summary
    // found, so that a damaged flight opened regardless gets its report.
    text("<h3 align=\"center\"><font color=\"#0000FF\"><u>DATA-BLOCK LOG</u></font></h2>\r\n");
    text("<br /><br /><i><font color=\"#0000FF\">");
    text("IF A FILE IS NOT LISTED BELOW THEN THERE IS NO DATA IN IT");
    text("</font></i><br />\r\n");
    // The event walk ran to the end of the flight, so the reader must go back before the blocks
    // can be found.
    GoTo(GOTO_FIRST);
    lastFile = 0;
    section = false;
    int n = 0;
    DATABLOCKINFO block;
    while (FindEntry(1, FLAG_DATABLOCK) != 0) {
      // Only CGenException is absorbed for a block; any other exception reaches the outer handler
      // and ends the report.
      try {
        GetDataBlockInfo(&block);
      } catch (const CGenException&) {
        // The row shows what the summary found before it failed.
      }
      const KRDFILE* f = m_pCurrentFile;
      const int number = f ? static_cast<int>(f->FileNumber) : 0;
      if (number != lastFile) {
        // Block numbers restart with each file; the increment below then makes the first block
        // number 1.
        n = 0;
        if (section) text("</table>\r\n");
        WriteFileHeading("OUTPUT FOR DATA FROM FILE %d");
        lastFile = number;
        WriteBlockTableHeader();
        section = true;
      }
      ++n;
      const SYSTEMTIME saved = Calendar(block.TimeSaved);
      const SYSTEMTIME first = Calendar(block.FirstTime);
      const SYSTEMTIME last = Calendar(block.LastTime);
      text("\r\n<tr>\r\n");
      ReportText("<td align=\"center\">%d</td>\r\n", n);
      ReportText("<td align=\"center\">%u</td>\r\n", static_cast<unsigned>(block.NumWords));
      ReportText("<td align=\"center\">%02d:%02d:%02d.%03d</td>\r\n", saved.wHour, saved.wMinute,
                 saved.wSecond, saved.wMilliseconds);
      // Writes the position and time cells of one particle, matching the two columns under each
      // particle heading. It is called for the first and then the last particle, in heading order.
      const auto particle = [&](DWORD address, KRDTIME t, const SYSTEMTIME& st) {
        ReportText("<td align=\"center\">0x%X</td>\r\n", static_cast<unsigned>(address));
        ReportText("<td align=\"left\">0x%08X | 0x%08X", High32(t), Low32(t));
        ReportText("&nbsp;&nbsp;(<i>%02d:%02d:%02d.%03d</i>)</td>\r\n", st.wHour, st.wMinute,
                   st.wSecond, st.wMilliseconds);
      };
      particle(block.DataAddress, block.FirstTime, first);
      particle(block.LastAddress, block.LastTime, last);
      text("</tr>\r\n");
    }
    // Without any data block no table was opened, so there is none to close.
    if (section) text("</table>\r\n");
    text("\r\n<hr />\r\n");

    // Footer.
    std::string stamp;
    std::string source;
    GetBuildInfo(stamp, source);
    SYSTEMTIME now{};
    GetSystemTime(&now);
    text("<small>\r\n");
    text("<i>Generated by KAV2 data processing class</i>  <b>CKPD</b>");
    ReportText("   [Build: %s]<br />\r\n", Escaped(stamp).c_str());
    text("<i>Flight-data processing of the airborne particle probe</i><br />\r\n");
    text("<i>Host software of the probe's data system</i><br />\r\n");
    ReportText("<i>%d/%d/%d,   %02d:%02d</i>\r\n", now.wDay, now.wMonth, now.wYear, now.wHour,
               now.wMinute);
    text("</body>\r\n</html>\r\n");
    // The report has no particle count to patch, hence the negative offset. The call stays inside
    // the try so that a failed final write also closes the file and reaches the caller.
    FinishOutput(-1);
  } catch (...) {
    // What was written so far stays in the file, closed.
    CloseOutput();
    // Passes the original exception on, so the caller does not take a partial page for a finished
    // report.
    throw;
  }
  return TRUE;
}
