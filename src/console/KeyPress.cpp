#include "console/KeyPress.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// The terminal's own settings while a key is awaited, so that a signal that ends the program
// there does not leave the user's terminal without echo.
volatile sig_atomic_t g_restoreFd = -1;
termios g_savedTerminal{};

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr size_t kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

extern "C" void RestoreTerminalAndEnd(int sig) {
  const int fd = g_restoreFd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_savedTerminal);
  signal(sig, SIG_DFL);
  raise(sig);
}

void ReadOneByte(int fd) {
  unsigned char c = 0;
  while (read(fd, &c, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void WaitForKeyPress(int fd) {
  termios saved{};
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
    ReadOneByte(fd);
    return;
  }
  termios keyMode = saved;
  keyMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keyMode.c_cc[VMIN] = 1;
  keyMode.c_cc[VTIME] = 0;

  g_savedTerminal = saved;
  g_restoreFd = fd;
  // Only signals that would end the program are caught; one the caller ignores stays ignored.
  struct sigaction previous[kSignalCount] = {};
  bool caught[kSignalCount] = {};
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (sigaction(kEndingSignals[i], nullptr, &previous[i]) != 0) continue;
    if (previous[i].sa_handler != SIG_DFL || (previous[i].sa_flags & SA_SIGINFO)) continue;
    struct sigaction restore = {};
    restore.sa_handler = RestoreTerminalAndEnd;
    sigemptyset(&restore.sa_mask);
    caught[i] = sigaction(kEndingSignals[i], &restore, nullptr) == 0;
  }

  if (tcsetattr(fd, TCSANOW, &keyMode) == 0) {
    ReadOneByte(fd);
    // A key that sends several bytes (an arrow, a function key) is one press: the rest of it
    // must not reach whatever reads the terminal next.
    tcflush(fd, TCIFLUSH);
    tcsetattr(fd, TCSANOW, &saved);
  } else {
    ReadOneByte(fd);
  }

  for (size_t i = 0; i < kSignalCount; ++i) {
    if (caught[i]) sigaction(kEndingSignals[i], &previous[i], nullptr);
  }
  g_restoreFd = -1;
}
