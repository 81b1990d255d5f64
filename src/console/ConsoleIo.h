#pragma once
// Where the console program writes and reads, and the texts its banner and help print.
#include <cstdio>
#include <string>

// The program's version text, printed by the banner and the help.
inline constexpr const char* kKavprVersion = "2.0.0.5";
// The configuration word of the console program's build stamps; main passes it to
// SetBuildConfiguration before anything else.
inline constexpr const char* kKavprBuildConfiguration = "Debug";

struct CONSOLEIO {
  std::FILE* out = stdout;  // all output goes here, plain LF line ends
  int keyInput = 0;         // descriptor the help's key press is read from (standard input)
  std::string build;        // the build text: date, two blanks, time ("Feb 21 2007  11:24:05")
};

// The build text from the compiler's date and time of main's source (__DATE__, __TIME__), kept
// within the 255 characters the program holds it in.
std::string MakeBuildText(const char* date, const char* time);
