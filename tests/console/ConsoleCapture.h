#pragma once
// What the console code prints, caught in memory, and a key input fed through a pipe.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/ConsoleIo.h"

namespace kavtest {

inline constexpr const char* kBuild = "Feb 21 2007  11:24:05";

class OutputCapture {
 public:
  OutputCapture() : m_file(open_memstream(&m_buffer, &m_size)) {}
  ~OutputCapture() {
    if (m_file) std::fclose(m_file);
    std::free(m_buffer);
  }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  std::FILE* file() const { return m_file; }
  std::string Text() {
    std::fflush(m_file);
    return std::string(m_buffer, m_size);
  }

 private:
  char* m_buffer = nullptr;
  size_t m_size = 0;
  std::FILE* m_file;
};

// A pipe whose read end stands in for standard input; what is written is all there is.
class KeyPipe {
 public:
  explicit KeyPipe(std::string_view keys) {
    if (pipe(m_fds) != 0) m_fds[0] = m_fds[1] = -1;
    if (!keys.empty() && write(m_fds[1], keys.data(), keys.size()) < 0) CloseWriteEnd();
    CloseWriteEnd();
  }
  ~KeyPipe() {
    if (m_fds[0] >= 0) close(m_fds[0]);
    CloseWriteEnd();
  }
  KeyPipe(const KeyPipe&) = delete;
  KeyPipe& operator=(const KeyPipe&) = delete;

  int fd() const { return m_fds[0]; }
  // What is left unread.
  std::string Rest() {
    std::string rest;
    char buf[256];
    ssize_t n;
    while ((n = read(m_fds[0], buf, sizeof buf)) > 0) rest.append(buf, static_cast<size_t>(n));
    return rest;
  }

 private:
  void CloseWriteEnd() {
    if (m_fds[1] >= 0) close(m_fds[1]);
    m_fds[1] = -1;
  }
  int m_fds[2] = {-1, -1};
};

// argv as main gets it, program name first.
class Argv {
 public:
  explicit Argv(std::vector<std::string> args) : m_args(std::move(args)) {
    m_args.insert(m_args.begin(), "kavpr");
    for (auto& a : m_args) m_ptrs.push_back(a.c_str());
    m_ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(m_args.size()); }
  const char* const* argv() const { return m_ptrs.data(); }

 private:
  std::vector<std::string> m_args;
  std::vector<const char*> m_ptrs;
};

}  // namespace kavtest
