/*
 * Puts the engine's and board's static test settings in place around a test, and gives tests ways
 * to drain texts, count threads and keep a lock taken elsewhere. The lock helper runs a handshake:
 * its constructor returns once the other thread owns the lock, and releasing sets a flag, wakes
 * that thread and joins it.
 */
#include "acquisition/EngineTestSupport.h"

#include <filesystem>

namespace enginetest {

EngineFixture::EngineFixture() {
  CKAV2::SetStopPauseForTesting(10ms);
  ResetCrcErrorsSeenForTesting();
}

EngineFixture::~EngineFixture() {
  CKAV2::SetStopPauseForTesting(500ms);
  CKAV2::SetThreadStartForTesting(false, 0ms);
  CKAV2::SetRawBufferAllocFailsForTesting(false);
  CM6x::SetWaitLimitForTesting(10000ms);
}

INITBLOCK Block(const std::function<void(INITBLOCK&)>& change) {
  INITBLOCK b = DefaultInitBlock();
  change(b);
  return b;
}

int ThreadCount() {
  int n = 0;
  // Linux lists one entry here per thread, the calling one included.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

std::vector<std::string> ErrorTexts(CKAV2& e) {
  std::vector<std::string> out;
  std::string line;
  while (e.GetErrorText(line)) out.push_back(line);
  return out;
}

std::vector<std::string> StatusTexts(CKAV2& e) {
  std::vector<std::string> out;
  std::string line;
  while (e.GetStatusText(line)) out.push_back(line);
  return out;
}

std::vector<DWORD> HostWordsOfBox(int box) {
  std::vector<DWORD> out;
  for (const auto& w : m62sim::HostWords()) {
    if (w.box == box) out.push_back(w.word);
  }
  return out;
}

bool WaitForCommsError(CKAV2& e, std::chrono::milliseconds deadline) {
  return kavtest::WaitFor([&] { return e.m_bCommsError.Get() == 1 && e.IsCommsRunning() == 0; },
                          deadline);
}

LockHolder::LockHolder(CTimedMutex& lock) : m_Lock(lock) {
  m_Thread = std::thread([this] {
    std::unique_lock held(m_Lock);
    std::unique_lock guard(m_Guard);
    m_bHeld = true;
    m_Changed.notify_all();
    // The wait gives up m_Guard but not m_Lock, which stays taken until m_bRelease is set.
    m_Changed.wait(guard, [this] { return m_bRelease; });
  });
  std::unique_lock guard(m_Guard);
  m_Changed.wait(guard, [this] { return m_bHeld; });
}

LockHolder::~LockHolder() { Release(); }

void LockHolder::Release() {
  {
    // m_Guard must be free again before the join, as the waking thread needs it to leave its wait.
    std::lock_guard guard(m_Guard);
    m_bRelease = true;
  }
  m_Changed.notify_all();
  if (m_Thread.joinable()) m_Thread.join();
}

}  // namespace enginetest
