#pragma once
// Telling a flight path from a switch on a command line. Switches begin with '/', and so do
// absolute paths on Linux.
#include <string_view>

namespace platform {

// An argument that begins with '/' and has a second '/' is a path when the text before its
// second '/' names an existing folder (links followed, the argument as typed, case kept). Any
// other argument that begins with '/' is a switch. So "/data/flights/F012" is a path where
// "/data" exists, "/s19/02/2007 10:00:00" stays a switch, and a flight in the root folder is
// written "/./F012". Arguments that do not begin with '/' are never switches and give false.
bool IsPathArgument(std::string_view arg);

}  // namespace platform
