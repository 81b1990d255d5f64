#include "platform/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/Error.h"

extern char** environ;

namespace platform {
namespace {
std::mutex g_starterLock;
ProgramStarter g_starter;
}  // namespace

bool StartProgram(const std::string& program, const std::string& arg) {
  {
    std::lock_guard lock(g_starterLock);
    if (g_starter) return g_starter(program, arg);
  }
  // No shell: the argument reaches the program as one word, whatever it holds.
  std::string prog = program, a = arg;
  char* argv[] = {prog.data(), a.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    SetLastErrorFromErrno(rc);
    return false;
  }
  // Not waited for by the caller; a detached reaper collects the child when it ends.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

void SetProgramStarterForTesting(ProgramStarter starter) {
  std::lock_guard lock(g_starterLock);
  g_starter = std::move(starter);
}

bool OpenWithDesktop(const std::string& nativePath) { return StartProgram("xdg-open", nativePath); }

}  // namespace platform
