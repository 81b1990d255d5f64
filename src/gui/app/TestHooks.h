#pragma once
// The hooks by which a script drives and reads the running program: the box log, automatic
// answers, the UI dump on SIGUSR1, the chart dump, the disk-space file, and the pending Exit
// that SIGTERM and SIGINT set. Each hook is off unless its environment variable is set; the
// pending Exit is always on, since it is how scripts end the program.
#include <functional>
#include <string>
#include <string_view>

class QWidget;

struct HookHost {
  std::function<QWidget*()> frame;     // the frame window
  std::function<void()> runMenuRules;  // runs every update rule of the current menu
  std::function<void()> exit;          // File -> Exit, run from the top-level loop
};

// The environment variables of the hooks.
inline constexpr const char* kBoxLogVariable = "KAV2_BOX_LOG";
inline constexpr const char* kBoxAutoVariable = "KAV2_BOX_AUTO";
inline constexpr const char* kUiDumpVariable = "KAV2_UI_DUMP";
inline constexpr const char* kChartDumpVariable = "KAV2_CHART_DUMP";
inline constexpr const char* kDiskFileVariable = "KAV2_DISK_FILE";

// Reads the environment and installs every hook that is set; call after QApplication exists
// and before the frame is shown. A second call replaces what the first installed: hooks whose
// variable is no longer set are removed again.
// SIGTERM and SIGINT: every open box and modal dialog closes as with its Cancel (No, OK), then
// host.exit runs once, the next time the top-level event loop waits for events, which is
// outside every handler; later signals change nothing. SIGUSR1 (KAV2_UI_DUMP set) writes the
// dump, also while a box's own loop runs. The handlers only wake the GUI thread through a pipe.
void InstallTestHooks(HookHost host);

// The texts of the box log and the UI dump: '\' -> "\\", LF -> "\n", CR -> "\r", tab -> "\t",
// '|' -> "\|".
std::string EscapeHookText(std::string_view text);

// One box-log line: caption|icon|text and LF.
std::string BoxLogLine(const std::string& caption, unsigned type, const std::string& text);

// The UI dump as it is now, of the installed host's frame (the host of the last
// InstallTestHooks); every record ends in LF, the last one is "end". It reads what the program
// puts on its widgets: "kavWindow" on each top-level window (its dump name; a visible QMenu is
// "menu" without it), "kavForm" on each form, dialog or page widget (a control's form is its
// nearest ancestor that has it, else its window's name), "kavKind" on a control whose class
// does not give its kind ("picture" on a picture label), "kavCommandId" (int) on each menu
// action. Controls are those with an id (GetControlId), in the order of the widget tree; a list
// shows its lines one after another (LF, escaped). Hidden menu actions are not in the menu.
std::string BuildUiDump();
std::string BuildUiDump(const HookHost& host);
// Writes the dump to `path` + ".tmp" and renames it over `path`; false when that fails.
bool WriteUiDump(const std::string& path);

// Tests: whether the pending Exit was set by a signal, and whether File -> Exit has run.
bool IsSignalExitPending();
bool HasSignalExitRun();
// Tests: removes every hook, forgets the host and the pending Exit (also that of the boxes).
// SIGTERM and SIGINT stay caught; SIGUSR1 is back to its default.
void ResetTestHooksForTesting();
