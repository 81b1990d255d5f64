// The help, byte for byte, and its pause for one key press: from a pipe (one byte, or the end
// of the input) and from a terminal (no echo, the terminal left as it was).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/TestSupport.h"
#include "console/ConsoleCapture.h"
#include "console/Help.h"
#include "console/KeyPress.h"

namespace {

using namespace std::chrono_literals;

// Puts a newline between two lines but none after the last, so {"", "a"} gives "\na". An empty
// first entry therefore starts the text on a new line, an empty last entry ends it with a newline,
// and an empty list gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

// The screen as the help leaves it, line by line.
const std::vector<std::string> kShortScreen = {
    "",
    "KAV2PR [V2.0.0.5, Build: Feb 21 2007  11:24:05]",
    "Syntax: ",
    "   kav2pr <flight>",
    "   kav2pr <flight> /p<processing> [/s<time>] [/e<time>]",
    "   kav2pr <flight> /p<processing> [/sf<file #>[:<addr>]] [/ef<file #>[:<addr>]]",
    "   kav2pr ... [/f[o]] [/oc]",
    "   kav2pr ... [/i]",
    "   kav2pr <flight> /l<file number>",
    "   kav2pr [?|/?|/h] - Detailed help",
};

// The prompt has to stay the last entry. Lines() adds nothing after it, so the expected text stops
// right behind the dots, which is where the pause test expects the output to stand still.
const std::vector<std::string> kBeforePause = {
    "",
    "   Specifying only the flight will display general information but not",
    "   carry out any processing.",
    "",
    "   /p   Specify type of processing",
    "        'det'    - Detector values and time-stamps for each particle.",
    "        'csv'    - Full particle data in CSV format.",
    "        'rep'    - Generate an html file with detailed flight information.",
    "        'dia'    - Particle data with diagnostic information.",
    "",
    "Press any key ...",
};

// The empty entries at both ends matter. The first one, with the newline DetailedHelp() puts
// before it, leaves one blank line under the prompt; the last one ends the .BAK line. Spaces at
// the end of a line are compared too, so an editor must not strip them.
const std::vector<std::string> kAfterPause = {
    "",
    "   Specifying a data range :",
    "      /s  Start of data time period for extracting data",
    "          <h>:<m>:<s>[.<ms>] - Specific time.",
    "          [<m>:]<s>[.<ms>]   - Interval since start of acquisition.",
    "          DEFAULT: Start of file",
    "",
    "      /e  Specify end of time period.",
    "          <h>:<m>:<s>[.<ms>] - Specific time.",
    "          [<m>:]<s>[.<ms>]   - time interval from start of period specified.",
    "                               by /s option.",
    "          DEFAULT: End of file",
    "",
    "      /sf The start of the data-range specified by file number and address.",
    "          <file #>[:<addr>]",
    "          The file number should correspond to the file-name suffix unless the",
    "          files have been renamed. The file numbers are stored internally so",
    "          even after renaming a file can be identified by its number.",
    "          The optional address is a HEX value specifying the byte offset into",
    "          the file. This should be on a 32-bit boundary. If not the value will",
    "          be forced. If NOT specified, the offset wil be ZERO.",
    "      /ef The end of the data-range specified by file number and address.",
    "          <file #>[:<addr>]",
    "          If the address is omitted here the END of the file will be the",
    "          default setting   .",
    "      /f[o]",
    "           Include forced particles in output. The option /fo outputs ONLY",
    "           forced particles. By default, only genuine particle data is saved.",
    "      /oc",
    "           Do not apply correction factors to detector values.",
    "           This is a diagnostic option and should not be used in normal ",
    "           circumstances. NOTE: The output file will NOT indicate that the ",
    "           detector values have not been corrected. Ensure that this data is",
    "           not confused with data that has been corrected.",
    "      /i",
    "           Ignore errors and open the flight.",
    "           If data-errors are reported you can force the flight to be opened",
    "           by specifying this switch. The errors are ignored and processing",
    "           continues as normal. Be prepared for a program crash.",
    "      /l<file number>",
    "           Designate a specific file as the last file in the data set.",
    "           If the last file in the set is missing or corrupted the flight",
    "           cannot be read. This option will modify the specified file so that",
    "           it is identified as the last file thus enabling the flight to be",
    "           opened. Any file can be selected BUT subsequent files will be",
    "           excluded from the flight data.",
    "           A copy is made of the original file (with the extension .BAK)",
    "",
};

// The first newline ends the last syntax line and the second leaves a blank line below it.
std::string ShortHelp() { return Lines(kShortScreen) + "\n\n"; }

// Nothing stands between the prompt and the text that follows except newlines, so a key echoed
// into the output would make the comparison fail. The empty first entry of each part turns the
// single joining newline into a blank line.
std::string DetailedHelp() {
  return Lines(kShortScreen) + "\n" + Lines(kBeforePause) + "\n" + Lines(kAfterPause);
}

TEST(Help, ShortSyntaxByteForByte) {
  kavtest::OutputCapture out;
  // The descriptor is -1 because the short help is expected to come out whole without waiting for
  // a key.
  ShowHelp(0, CONSOLEIO{out.file(), -1, kavtest::kBuild});
  EXPECT_EQ(ShortHelp(), out.Text());
}

TEST(Help, DetailedHelpByteForByteTakesOneByteFromAPipe) {
  kavtest::OutputCapture out;
  // Two bytes are supplied so that reading too much shows up: after one key "y" must still be in
  // the pipe. A buffered read would take both.
  kavtest::KeyPipe keys("xy");
  ShowHelp(1, CONSOLEIO{out.file(), keys.fd(), kavtest::kBuild});
  EXPECT_EQ(DetailedHelp(), out.Text());
  EXPECT_EQ("y", keys.Rest());  // one key, one byte
}

TEST(Help, DetailedHelpGoesOnAtTheEndOfInput) {
  kavtest::OutputCapture out;
  // KeyPipe closes its write end in the constructor, so a read here returns 0 at once instead of
  // blocking. The rest of the help must still follow.
  kavtest::KeyPipe keys("");
  ShowHelp(1, CONSOLEIO{out.file(), keys.fd(), kavtest::kBuild});
  EXPECT_EQ(DetailedHelp(), out.Text());
}

TEST(Help, DetailedHelpGoesOnWhenTheInputIsClosed) {
  kavtest::OutputCapture out;
  // No key can ever come from descriptor -1. The help is expected to print to its end all the
  // same, neither stopping at the prompt nor hanging.
  ShowHelp(1, CONSOLEIO{out.file(), -1, kavtest::kBuild});
  EXPECT_EQ(DetailedHelp(), out.Text());
}

TEST(Help, HeadingIsCutAtItsBuffer) {
  kavtest::OutputCapture out;
  // A build text of 100 characters is longer than the heading can hold, which forces the cut.
  ShowHelp(0, CONSOLEIO{out.file(), -1, std::string(100, 'b')});
  const std::string text = out.Text();
  // 79 characters of "\nKAV2PR [V2.0.0.5, Build: bbb...", then the syntax.
  const std::string heading = "\nKAV2PR [V2.0.0.5, Build: ";
  // The fixed part is 26 characters long with its leading newline, so 79 - 26 = 53 letters of the
  // build text remain. The closing bracket falls behind the cut and is not expected.
  const std::string want = heading + std::string(79 - heading.size(), 'b') + "\nSyntax: ";
  EXPECT_EQ(0u, text.find(want));
}

// The prompt is on the screen before the wait, and the rest waits for the key.
TEST(Help, PausesAfterThePromptUntilAKeyArrives) {
  // The first pipe carries the help's output to the test, the second carries the key from the test
  // to the help.
  int outFds[2], keyFds[2];
  ASSERT_EQ(0, pipe(outFds));
  ASSERT_EQ(0, pipe(keyFds));
  // The write end stays open while the help waits, so a blocking read of the empty pipe would hang
  // the test. Without blocking, read returns -1 and drain() ends.
  ASSERT_EQ(0, fcntl(outFds[0], F_SETFL, O_NONBLOCK));
  // A stream on a pipe is fully buffered, so the prompt arrives here before the key only if the
  // help flushes the stream before it waits. The in-memory capture, which flushes when asked for
  // its text, could not show this.
  std::FILE* out = fdopen(outFds[1], "w");
  ASSERT_NE(nullptr, out);
  std::atomic<bool> done{false};
  std::thread help([&] {
    ShowHelp(1, CONSOLEIO{out, keyFds[0], kavtest::kBuild});
    // The flush comes before the flag is set, so once done is true the whole text has left the
    // stream and the last drain() can collect it.
    std::fflush(out);
    done = true;
  });
  std::string seen;
  auto drain = [&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(outFds[0], buf, sizeof buf)) > 0) seen.append(buf, static_cast<size_t>(n));
  };
  const std::string upToPrompt = Lines(kShortScreen) + "\n" + Lines(kBeforePause);
  EXPECT_TRUE(kavtest::WaitFor(
      [&] {
        drain();
        // Compares with >= rather than ==, so that surplus text also ends the polling and is then
        // reported by the exact comparison below, instead of as a timeout.
        return seen.size() >= upToPrompt.size();
      },
      5000ms));
  EXPECT_EQ(upToPrompt, seen);
  // Together with the exact text above this shows that the help is held at the prompt: nothing
  // more was printed and the call has not returned.
  EXPECT_FALSE(done.load());
  EXPECT_EQ(1, write(keyFds[1], "k", 1));
  EXPECT_TRUE(kavtest::WaitFor([&] { return done.load(); }, 5000ms));
  if (!done) close(keyFds[1]);  // never leave the thread waiting
  // The thread uses the stream, the descriptors and the flag by reference, so it has to be
  // finished before they are closed or go out of scope.
  help.join();
  drain();
  EXPECT_EQ(DetailedHelp(), seen);
  // Closes outFds[1] as well, since fdopen handed that descriptor to the stream. That is why only
  // the read end is closed by hand.
  std::fclose(out);
  close(outFds[0]);
  close(keyFds[0]);
  close(keyFds[1]);
}

// A pseudo-terminal pair. The code under test gets the slave side as its terminal, while the test
// types on the master side and reads there what would appear on the screen. If no pair can be
// opened ok() is false and the descriptors are not closed.
class Terminal {
 public:
  Terminal() { m_ok = openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) == 0; }
  ~Terminal() {
    if (m_ok) {
      close(m_master);
      close(m_slave);
    }
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  bool ok() const { return m_ok; }
  int master() const { return m_master; }
  int slave() const { return m_slave; }
  // The flags belong to the terminal, not to one descriptor or process, so changes made by another
  // thread or by a forked child are seen here. If the query fails the zeroed structure gives 0,
  // which Echoing() takes as not echoing.
  tcflag_t LocalFlags() const {
    termios t{};
    tcgetattr(m_slave, &t);
    return t.c_lflag;
  }
  // True only with both flags set, so clearing either echo or line mode is enough to make it
  // false.
  bool Echoing() const { return (LocalFlags() & (ECHO | ICANON)) == (ECHO | ICANON); }

 private:
  bool m_ok = false;
  int m_master = -1, m_slave = -1;
};

TEST(KeyPress, TerminalKeyIsReadWithoutEcho) {
  Terminal tty;
  if (!tty.ok()) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  ASSERT_TRUE(tty.Echoing());
  std::atomic<bool> done{false};
  std::thread wait([&] {
    WaitForKeyPress(tty.slave());
    done = true;
  });
  // The key is typed once the terminal is in key mode, as a user would type it.
  EXPECT_TRUE(kavtest::WaitFor([&] { return !tty.Echoing(); }, 5000ms));
  EXPECT_EQ(1, write(tty.master(), "k", 1));
  // Kept in a variable because the newline sent below on a timeout may let the thread finish after
  // all, and done would then hide the failure.
  const bool returned = kavtest::WaitFor([&] { return done.load(); }, 5000ms);
  if (!returned) {
    // Unblock the waiting thread before failing: a line end ends even a line-mode read.
    EXPECT_EQ(1, write(tty.master(), "\n", 1));
  }
  wait.join();
  EXPECT_TRUE(returned) << "a single key without Enter ends the wait";
  EXPECT_TRUE(tty.Echoing()) << "the terminal is left as it was";
  // Nothing came back to the screen.
  ASSERT_EQ(0, fcntl(tty.master(), F_SETFL, O_NONBLOCK));
  char echoed[16];
  // With nothing to read, the non-blocking read returns -1. An echoed "k" would return 1 and fail
  // the check.
  EXPECT_GT(0, read(tty.master(), echoed, sizeof echoed));
}

TEST(KeyPress, SignalDuringTheWaitRestoresTheTerminal) {
  Terminal tty;
  if (!tty.ok()) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  ASSERT_TRUE(tty.Echoing());
  // The signal has to end a whole process, so the wait runs in a child and the test itself
  // survives.
  const pid_t child = fork();
  ASSERT_LE(0, child);
  if (child == 0) {
    WaitForKeyPress(tty.slave());
    // Reached only if the wait returns. The child then ends with a normal exit, which the signal
    // check below rejects, and _exit keeps it from running the rest of the test program.
    _exit(0);
  }
  // The signal must not be sent before the child has switched the terminal. Sent earlier, it could
  // end the child with the flags untouched and the test would pass without showing any restoring.
  EXPECT_TRUE(kavtest::WaitFor([&] { return !tty.Echoing(); }, 5000ms));
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the signal still ends it";
  // Read after waitpid, when the child can change nothing more. The parent still holds both sides
  // open, so the terminal and its flags outlive the child.
  EXPECT_TRUE(tty.Echoing());
}

}  // namespace
