#pragma once
// The console program's help: the syntax, and with detailed 1 the option descriptions, which
// pause for one key press half-way.
#include "console/ConsoleIo.h"

void ShowHelp(int detailed, const CONSOLEIO& io);
