#pragma once
// Starting an outside program with one argument, no shell, not waited for.
#include <functional>
#include <string>

namespace platform {

using ProgramStarter = std::function<bool(const std::string& program, const std::string& arg)>;
// Starts `program` (searched on PATH) with `arg` as its one argument; the child is reaped.
// FALSE sets the last error.
bool StartProgram(const std::string& program, const std::string& arg);
void SetProgramStarterForTesting(ProgramStarter starter);

// Opens a file or folder with the desktop's handler (xdg-open).
bool OpenWithDesktop(const std::string& nativePath);

}  // namespace platform
