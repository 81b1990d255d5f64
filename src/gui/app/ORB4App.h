#pragma once
// The application: start-up in its fixed order (log, settings, timers, the first start path)
// and the objects it makes for the program's life (the frame, the document, the views).
#include <QSettings>
#include <QStringList>
#include <memory>
#include <string>

class CMainFrame;
class CORB4Doc;
class CORB4View;
class CAcceleratorFilter;

class CORB4App {
 public:
  CORB4App();
  CORB4App(const CORB4App&) = delete;
  CORB4App& operator=(const CORB4App&) = delete;
  ~CORB4App();

  // The start-up sequence over the program's arguments (without the program's own name).
  // false ends the program before its message loop runs.
  bool InitInstance(const QStringList& arguments);
  // Destroys the frame (the shutdown runs when it has not yet) and the windows made for the
  // program's life; called before the application object goes.
  void ExitInstance();
  void OnAppAbout();

  CMainFrame* Frame() const { return m_pFrame.get(); }
  CORB4Doc* Document() const { return m_pDoc.get(); }

  // The flight named on the command line, set aside at start-up; empty when none.
  std::string m_strCommandLineFlight;

 private:
  // Start path 2: processing mode with the flight named on the command line open at its first
  // particle and its history loaded; false when the reader threw (its box has been shown).
  bool OpenCommandLineFlight(CORB4View& view);
  void ActOnSettingsResult(int result, CORB4View& view, const std::string& folder);

  std::unique_ptr<QSettings> m_pProfile;
  std::unique_ptr<CMainFrame> m_pFrame;
  std::unique_ptr<CORB4Doc> m_pDoc;
  std::unique_ptr<CAcceleratorFilter> m_pKeys;
};

extern CORB4App theApp;

// The command-line flight of a program's arguments: the first that begins with neither '/' nor
// '-', or that begins with '/' and names a path; empty when none does.
std::string CommandLineFlight(const QStringList& arguments);
