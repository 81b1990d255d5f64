/*
 * Joins compile date and time into one length-limited text; null counts as empty.
 */
#include "console/ConsoleIo.h"

std::string MakeBuildText(const char* date, const char* time) {
  std::string text = std::string(date ? date : "") + "  " + (time ? time : "");
  if (text.size() > 255) text.resize(255);
  return text;
}
