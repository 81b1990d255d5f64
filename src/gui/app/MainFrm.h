#pragma once
// The program's one frame window: its size rule, its menu (built from the command table), the
// routing of commands to the active view, the frame and the application, the three outside
// programs it starts, and the shutdown when it is destroyed.
#include <QMainWindow>
#include <QSize>
#include <map>
#include <string>

#include "foundation/GenBase.h"

class CView;
class CORB4View;
class CProcessingView;
struct CommandDef;
class QAction;
class QMenu;

// How the frame is shown on a screen of a size.
enum class FrameStyle {
  MaximisedFixed,  // exactly 1024 x 768: maximised, no sizing border
  Fixed,           // larger: a 1024 x 768 window that cannot be resized
  Platform,        // smaller: the platform's resizable window, after a warning
};
FrameStyle FrameStyleFor(QSize screen);

class CMainFrame : public QMainWindow, public CGenBase {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // The size and style rule for the primary screen's size; the first frame on a small screen
  // shows the warning box once in the process.
  void PreCreateWindow(QSize screen);

  // Puts menu 145 or 142 on the frame.
  void SetMenuResource(int menuId);
  int CurrentMenu() const { return m_nMenu; }
  // Item `item` of top-level popup `popup` of the current menu (separators count), or null.
  QAction* MenuItem(int popup, int item) const;

  CView* GetActiveView() const { return m_pActiveView; }
  void SetActiveView(CView* view, bool notify);
  // Lays the visible view over the client area.
  void RecalcLayout();
  // The parent of both views.
  QWidget* ViewArea() const { return m_pViewArea; }

  // Carries out a command through its route when its update rule leaves it enabled. false when
  // no handler takes it (the command is then swallowed) or its rule refuses it.
  bool RouteCommand(int id);
  // Whether the command's update rule enables it (true without a rule).
  bool IsCommandEnabled(int id);
  // Runs the update rule of every item of the current menu.
  void RunMenuRules();

  void OnOpenLog();
  void OnOpenDataDirectory();
  void OnHelp();
  void OnAppExit();
  // Shutdown: the engine stopped, the timers killed, the message loop told to end with 0.
  void OnDestroy();

  // The small-screen warning shows again (tests).
  static void ResetScreenWarningForTesting();

  CORB4View* m_pAcquisitionView = nullptr;
  CProcessingView* m_pProcessingView = nullptr;
  std::string m_strAppDir;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const CommandDef* FindHandler(int id) const;
  const CommandDef* FindRule(int id) const;
  void ApplyRule(QAction* action);
  QMenu* BuildPopup(const std::string& path, const QString& title);

  QWidget* m_pViewArea = nullptr;
  CView* m_pActiveView = nullptr;
  int m_nMenu = 0;
  bool m_bDestroyed = false;
};
