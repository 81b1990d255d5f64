#pragma once
// Message boxes and modal dialogs. Every box of the program goes through MessageBox (or
// MessageBoxLater from a timer) and every modal dialog through DoModal, so that the program's
// hooks can log and answer them and tests can read and answer them.
#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

// Button sets, icons and answers, with the desktop's numbers.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The application's name, the caption of its boxes.
inline constexpr const char* kAppName = "ORB3";

struct BoxRequest {
  std::string text;
  std::string caption;
  unsigned type = MB_OK;
};

// "none", "warning" (the exclamation), "stop", "question" or "information".
const char* BoxIconName(unsigned type);
// The answer of the first button of a box of that type: the default.
int BoxDefaultAnswer(unsigned type);
// The answer a box takes when it is closed without a choice: Cancel, else No, else OK.
int BoxCloseAnswer(unsigned type);

// Shows a box and waits for its answer (a nested event loop runs meanwhile).
int MessageBox(const std::string& text, unsigned type = MB_OK,
               const std::string& caption = kAppName);
// Shows a box without waiting: application-modal, so the frame takes no input while the timers
// go on; `then` runs with the answer once it is closed (at once when a test or the hooks answer).
void MessageBoxLater(const std::string& text, unsigned type, std::function<void(int)> then,
                     const std::string& caption = kAppName);

// Runs a dialog modally and returns its end code: IDOK for OK, IDCANCEL for Cancel, Esc, a
// closed window or a pending exit (a plain reject ends with 0, which counts as Cancel).
int DoModal(QDialog& dialog);

// The window boxes and dialogs are parented to and centred over (the frame).
void SetBoxParent(QWidget* parent);
QWidget* BoxParent();
// Puts a window over the frame's centre, raises and activates it, so that keys reach it
// without a window manager.
void CentreAndActivate(QWidget* window);

// Seams for tests: an answerer gets every box before it is shown; a result of 0 or less lets
// the box show. A dialog answerer may drive the dialog's controls and returns its end code.
using BoxAnswerer = std::function<int(const BoxRequest&)>;
void SetBoxAnswererForTesting(BoxAnswerer answerer);
using DialogAnswerer = std::function<int(QDialog&)>;
void SetDialogAnswererForTesting(DialogAnswerer answerer);

// Hooks: an observer sees every box before it shows (the box log); with auto answers every box
// takes its default answer without showing.
using BoxObserver = std::function<void(const BoxRequest&)>;
void SetBoxObserver(BoxObserver observer);
void SetBoxAutoAnswer(bool on);

// The boxes now open, oldest first.
std::vector<BoxRequest> OpenBoxes();

// A pending exit closes every open box and modal dialog as with Cancel (or No, or OK where it
// has only that); boxes and dialogs asked for afterwards answer so at once.
void CloseAllForExit();
bool IsExitPending();
// Back to no pending exit (tests).
void ResetExitForTesting();
