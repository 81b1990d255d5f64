#pragma once
// The one command table: every menu item and key command with its stored text, the class that
// handles it, its handler and its update rule. Menus 145 and 142 are built from it, keys are
// mapped onto it, and a command is carried out only when its rule leaves it enabled.
#include <Qt>
#include <string>
#include <vector>

class CMainFrame;

// What an update rule sets on its item: enabled, checked (when it says) and text (when it
// says). A rule that does not speak of a state leaves it as it was.
struct CCmdUI {
  int id = 0;
  bool enabled = true;
  bool checkSet = false;
  int checked = 0;
  bool textSet = false;
  std::string text;

  void Enable(bool on) { enabled = on; }
  void SetCheck(int check) {
    checkSet = true;
    checked = check;
  }
  void SetText(std::string t) {
    textSet = true;
    text = std::move(t);
  }
};

// Commands go to the active view first, then the frame, then the application.
enum class CmdTarget { AcquisitionView, ProcessingView, Frame, App };

using CmdHandler = void (*)(CMainFrame&);
using CmdRule = void (*)(CMainFrame&, CCmdUI&);

// One row: where the item stands (menu 0 for a command without an item; id 0 for a separator),
// its stored text, and who handles it how.
struct CommandDef {
  int menu;
  const char* popup;  // the popup path, '/'-joined
  int id;
  const char* text;
  CmdTarget target;
  CmdHandler handler;
  CmdRule rule;
};

const std::vector<CommandDef>& CommandTable();

// The popup paths of a menu in their order, top-level popups before their own sub-popups.
std::vector<std::string> MenuPopups(int menu);

// Accelerator table 145: a key with exactly these Shift, Ctrl and Alt modifiers sends the
// command.
struct AccelDef {
  int key;
  Qt::KeyboardModifiers modifiers;
  int id;
};
const std::vector<AccelDef>& AcceleratorTable();
// The command of a key, or 0.
int AcceleratorCommand(int key, Qt::KeyboardModifiers modifiers);
