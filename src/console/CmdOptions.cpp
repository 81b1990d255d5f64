#include "console/CmdOptions.h"

#include <string_view>

#include "console/Help.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A 32-bit number as the C library's conversions read it: leading blanks, an optional sign,
// then digits as far as they go; no digits gives 0, and a value beyond the 32-bit range gives
// the nearest limit.
int32_t ReadNumber(std::string_view s, int base) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // "0x" introduces the digits of a hexadecimal number only when a digit follows it.
  if (base == 16 && i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
      HexDigit(s[i + 2]) >= 0) {
    i += 2;
  }
  constexpr uint64_t kLimit = 0x80000000ULL;  // magnitude of the lowest 32-bit value
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const int d = HexDigit(s[i]);
    if (d < 0 || d >= base) break;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (value > kLimit) value = kLimit + 1;  // saturated; only the side of the limit matters
  }
  if (negative) return value >= kLimit ? INT32_MIN : -static_cast<int32_t>(value);
  return value >= kLimit ? INT32_MAX : static_cast<int32_t>(value);
}

// The value of /sf or /ef: "file[:offset]", the file decimal, the offset hexadecimal.
void ReadFilePosition(std::string_view value, int32_t& file, int32_t& addr, int32_t addrIfNone) {
  const size_t colon = value.find(':');
  file = ReadNumber(value.substr(0, colon), 10);
  addr = colon == std::string_view::npos ? addrIfNone : ReadNumber(value.substr(colon + 1), 16);
}

}  // namespace

void CMDOPTIONS::Reset() {
  csFlight.clear();
  csStartTime.clear();
  csEndTime.clear();
  nMode = PROC_NONE;
  bSetLastFile = 0;
  bIgnoreErrors = 0;
  bNoCorrection = 0;
  bStartFileGiven = 0;
  bEndFileGiven = 0;
}

int ParseCommandLine(int argc, const char* const* argv, CMDOPTIONS& options, int& forcedMode,
                     const CONSOLEIO& io) {
  if (argc <= 1) {
    ShowHelp(0, io);
    return 1;
  }
  int good = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? std::string_view(argv[i]) : std::string_view();
    if (arg.size() > kMaxArgumentLength) {
      good = 0;
      continue;
    }
    if (arg.empty() || arg.front() != '/' || platform::IsPathArgument(arg)) {
      if (!arg.empty() && arg.front() == '?') {
        options.nMode = PROC_HELP;
      } else {
        options.csFlight.assign(arg);
      }
      continue;
    }
    // Switches are not case-sensitive: the whole argument, value included, goes to upper case.
    const std::string sw = platform::AsciiUpper(arg);
    const char key = sw.size() > 1 ? sw[1] : '\0';
    const std::string_view value = sw.size() > 2 ? std::string_view(sw).substr(2) : "";
    switch (key) {
      case '?':
      case 'H':
        options.nMode = PROC_HELP;
        break;
      case 'P':
        if (value == "DET") {
          options.nMode = PROC_DET;
        } else if (value == "REP") {
          options.nMode = PROC_REP;
        } else if (value == "CSV") {
          options.nMode = PROC_CSV;
        } else if (value == "DIA") {
          options.nMode = PROC_DIA;
        } else {
          good = 0;
        }
        break;
      case 'S':
        if (!value.empty() && value.front() == 'F') {
          ReadFilePosition(value.substr(1), options.nStartFile, options.nStartAddr, 0);
          options.csStartTime.clear();
          options.bFileRange = 1;
          options.bStartFileGiven = 1;
        } else {
          options.csStartTime.assign(value);
          options.bFileRange = 0;
        }
        break;
      case 'E':
        if (!value.empty() && value.front() == 'F') {
          ReadFilePosition(value.substr(1), options.nEndFile, options.nEndAddr, -1);
          options.csEndTime.clear();
          options.bFileRange = 1;
          options.bEndFileGiven = 1;
        } else {
          options.csEndTime.assign(value);
          options.bFileRange = 0;
        }
        break;
      case 'F':
        if (value.empty()) {
          forcedMode = 0;
        } else if (value.front() == 'O') {
          forcedMode = 2;
        }
        break;
      case 'I':
        options.bIgnoreErrors = 1;
        break;
      case 'L':
        if (value.empty()) {
          good = 0;
        } else {
          options.nLastFile = ReadNumber(value, 10);
          options.nMode = PROC_LASTFILE;
          options.bSetLastFile = 1;
        }
        break;
      case 'O':
        if (!value.empty() && value.front() == 'C') options.bNoCorrection = 1;
        break;
      case 'T':
        break;
      default:
        good = 0;
        break;
    }
  }
  return good;
}
