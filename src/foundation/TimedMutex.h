#pragma once
// A lock with a time-out: an unnamed mutex that a thread waits for at most so long.
// Built from a mutex and a condition variable (it meets the standard's TimedLockable, so
// std::unique_lock takes it with a duration), which every checking tool of the build follows.
#include <chrono>
#include <condition_variable>
#include <mutex>

class CTimedMutex {
 public:
  CTimedMutex() = default;
  CTimedMutex(const CTimedMutex&) = delete;
  CTimedMutex& operator=(const CTimedMutex&) = delete;

  void lock() {
    std::unique_lock guard(m_Guard);
    m_Free.wait(guard, [this] { return !m_bLocked; });
    m_bLocked = true;
  }
  bool try_lock() {
    std::lock_guard guard(m_Guard);
    if (m_bLocked) return false;
    m_bLocked = true;
    return true;
  }
  template <typename Rep, typename Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
    return try_lock_until(std::chrono::steady_clock::now() + wait);
  }
  template <typename Clock, typename Duration>
  bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
    std::unique_lock guard(m_Guard);
    if (!m_Free.wait_until(guard, deadline, [this] { return !m_bLocked; })) return false;
    m_bLocked = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard guard(m_Guard);
      m_bLocked = false;
    }
    m_Free.notify_one();
  }

 private:
  std::mutex m_Guard;
  std::condition_variable m_Free;
  bool m_bLocked = false;
};
