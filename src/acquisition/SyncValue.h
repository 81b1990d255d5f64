#pragma once
// A 32-bit value guarded by its own lock, written and read under a 200 ms wait for the lock.
// When the wait expires the operation goes on without the lock, so the word itself is atomic.
#include <atomic>
#include <chrono>
#include <mutex>
#include <type_traits>

#include "acquisition/TimedMutex.h"

template <typename T>
class CSyncValue {
  static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>,
                "a CSyncValue holds one 32-bit word");

 public:
  static constexpr std::chrono::milliseconds kLockWait{200};

  CSyncValue() = default;
  CSyncValue(const CSyncValue&) = delete;
  CSyncValue& operator=(const CSyncValue&) = delete;

  void Set(T value) {
    std::unique_lock lock(m_Lock, kLockWait);
    m_Value.store(value);
  }
  T Get() const {
    std::unique_lock lock(m_Lock, kLockWait);
    return m_Value.load();
  }

 private:
  mutable CTimedMutex m_Lock;
  std::atomic<T> m_Value{T{}};
};
