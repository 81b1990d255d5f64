#pragma once
// Starting and ending the desktop program inside a test: boxes and dialogs answered through
// their seams and recorded, the program's folder and drive C: the test's own, the clock fixed.
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/app/Boxes.h"

class CMainFrame;
class CORB4View;
class CProcessingView;

namespace guitest {

// 2007-12-31 23:59:59.999 UTC as a FILETIME count.
inline constexpr uint64_t kProgramClock = 128436191999990000ULL;

class ProgramRun {
 public:
  ProgramRun();
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // The answer to each box; unset: the box's default (its first button).
  std::function<int(const BoxRequest&)> answer;

  // Start-up over the arguments; the frame stays until End or the destructor.
  bool Start(const QStringList& arguments = {});
  // The shutdown, as closing the frame does it.
  void End();

  CMainFrame& Frame() const;
  CORB4View& AcqView() const;
  CProcessingView& ProcView() const;

  std::vector<BoxRequest> boxes;

 private:
  bool m_bStarted = false;
};

// The settings file of the test's program folder: a default one, optionally edited by
// replacing one text with another.
void WriteSettings(const std::string& replace = {}, const std::string& with = {});
std::string SettingsPath();
std::string LogPath();

// The log-file header that a new session writes at kProgramClock.
std::string LogHeader();

}  // namespace guitest
