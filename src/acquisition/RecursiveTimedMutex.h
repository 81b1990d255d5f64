#pragma once
// The recorder's file lock: a recursive mutex with a time-out. The thread that holds it may take
// it again (a rotation writes its events through the same lock); any other thread waits for it
// at most as long as it asks. Built from a mutex and a condition variable, like CTimedMutex, so
// that every checking tool of the build follows it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class CRecursiveTimedMutex {
 public:
  CRecursiveTimedMutex() = default;
  CRecursiveTimedMutex(const CRecursiveTimedMutex&) = delete;
  CRecursiveTimedMutex& operator=(const CRecursiveTimedMutex&) = delete;

  void lock() {
    std::unique_lock guard(m_Guard);
    const auto me = std::this_thread::get_id();
    if (m_nDepth > 0 && m_Owner == me) {
      ++m_nDepth;
      return;
    }
    ++m_nWaiting;
    m_Free.wait(guard, [this] { return m_nDepth == 0; });
    --m_nWaiting;
    m_Owner = me;
    m_nDepth = 1;
  }
  bool try_lock() { return try_lock_until(std::chrono::steady_clock::now()); }
  template <typename Rep, typename Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
    return try_lock_until(std::chrono::steady_clock::now() + wait);
  }
  template <typename Clock, typename Duration>
  bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
    std::unique_lock guard(m_Guard);
    const auto me = std::this_thread::get_id();
    if (m_nDepth > 0 && m_Owner == me) {
      ++m_nDepth;
      return true;
    }
    ++m_nWaiting;
    const bool got = m_Free.wait_until(guard, deadline, [this] { return m_nDepth == 0; });
    --m_nWaiting;
    if (!got) return false;
    m_Owner = me;
    m_nDepth = 1;
    return true;
  }
  void unlock() {
    {
      std::lock_guard guard(m_Guard);
      if (--m_nDepth > 0) return;
      m_Owner = std::thread::id{};
    }
    m_Free.notify_one();
  }

  // Threads waiting for the lock at this moment (tests use it to know that a writer is queued).
  int WaitingThreads() const {
    std::lock_guard guard(m_Guard);
    return m_nWaiting;
  }

 private:
  mutable std::mutex m_Guard;
  std::condition_variable m_Free;
  std::thread::id m_Owner;
  int m_nDepth = 0;
  int m_nWaiting = 0;
};
