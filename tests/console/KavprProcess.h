#pragma once
// The console program run as a user runs it: its standard output collected, its standard input
// at its end; and the fixed texts that frame its output.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace kavtest {

struct RunResult {
  int exitCode = -1;
  std::string out;
};

// Runs the program with the arguments, standard input at its end, and collects its standard
// output.
inline RunResult RunKavprProgram(const std::vector<std::string>& args) {
  const char* bin = std::getenv("KAV_BIN_DIR");
  const std::string program = std::string(bin ? bin : "bin") + "/kavpr";
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  RunResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return result;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline const std::string kDashes73(73, '-');
inline const std::string kClosing = "\n\n\n\n\n" + std::string(32, '-') + "\n";

// The banner with the program's build text, which is the compiler's date and time of its main:
// taken from the output after checking its form ("Feb 21 2007  11:24:05").
inline std::string Banner(const std::string& out) {
  const std::string lead = "\nKAV2PR (KAV Mk2 raw data processing) [V2.0.0.5, Build: ";
  if (out.compare(0, lead.size(), lead) != 0) return "(no banner)";
  const std::string build = out.substr(lead.size(), 21);
  const bool shaped = build.size() == 21 && build[3] == ' ' && build[6] == ' ' &&
                      build[11] == ' ' && build[12] == ' ' && build[15] == ':' && build[18] == ':';
  if (!shaped) return "(build text of another form)";
  return lead + build + "]\n" + kDashes73 + "\n";
}

}  // namespace kavtest
