#pragma once
// The lock that orders the host's exchanges through the mailboxes. The communications thread
// holds it from its poll to the end of its command step, and a GUI-thread exchange (the
// configuration request, the event-status request) for its whole length, so that neither reads
// a word meant for the other. The interrupt handler never takes it: its acknowledgement must go
// out while any exchange waits.
//
// Waiters are served in the order they came. The communications thread takes the lock again
// right after letting it go, every cycle; an unfair lock could keep a GUI-thread exchange
// waiting for ever.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CExchangeLock {
 public:
  CExchangeLock() = default;
  CExchangeLock(const CExchangeLock&) = delete;
  CExchangeLock& operator=(const CExchangeLock&) = delete;

  void lock() {
    std::unique_lock guard(m_Guard);
    const uint64_t ticket = m_nNextTicket++;
    m_Turn.wait(guard, [&] { return m_nServing == ticket; });
  }
  void unlock() {
    {
      std::lock_guard guard(m_Guard);
      ++m_nServing;
    }
    m_Turn.notify_all();
  }

 private:
  std::mutex m_Guard;
  std::condition_variable m_Turn;
  uint64_t m_nNextTicket = 0;
  uint64_t m_nServing = 0;
};
