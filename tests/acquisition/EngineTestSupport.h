#pragma once
// Helpers for the engine's tests against the simulated board: an engine whose raw-block hook is
// a counting sink and whose dispatch counts what it was given, with the members the tests look
// at laid open; a fixture that leaves the board closed and the test seams as they were; and
// small tools (init blocks, thread counts, a lock held on another thread).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/KAV2.h"
#include "board/SimControl.h"
#include "board/SimTestSupport.h"
#include "common/TestSupport.h"

namespace enginetest {

using namespace std::chrono_literals;

class TestEngine : public CKAV2 {
 public:
  // The hooks are this class's: the thread and the interrupt handler end before it goes.
  ~TestEngine() override {
    EndCommsThread();
    M6xClose(0);
  }

  // The counting sink.
  int OnRawBlock() override {
    const int words = m_nRawBlockWords.Get();
    std::lock_guard lock(m_Lock);
    m_BlockSizes.push_back(words);
    if (m_RawHook) m_RawHook(words);
    return 1;
  }
  void MsgProcess(M6XMSG msg) override {
    {
      std::lock_guard lock(m_Lock);
      if (msg.Type == M_TYPE_CONTROL && msg.Number == MT_M6XREADY) {
        ++m_nReady;
      } else {
        m_Others.push_back(msg);
      }
    }
    if (m_MsgHook) m_MsgHook(msg);
    CKAV2::MsgProcess(msg);
  }

  // Set before Run; called on the communications thread and the interrupt thread.
  std::function<void(int words)> m_RawHook;
  std::function<void(const M6XMSG&)> m_MsgHook;

  std::vector<int> BlockSizes() {
    std::lock_guard lock(m_Lock);
    return m_BlockSizes;
  }
  int ReadyCount() {
    std::lock_guard lock(m_Lock);
    return m_nReady;
  }
  std::vector<M6XMSG> Others() {
    std::lock_guard lock(m_Lock);
    return m_Others;
  }

  // Laid open for the tests.
  CTimedMutex& CommandLock() { return m_CommandLock; }
  CTimedMutex& StatusLock() { return m_StatusLock; }
  CTimedMutex& DetectorLock() { return m_DetectorLock; }
  CTimedMutex& ParticleCountLock() { return m_ParticleCountLock; }
  CTimedMutex& CountHistoryLock() { return m_CountHistoryLock; }
  int QueuedCommands() const { return m_nQueuedCommands.load(); }
  int QueueFullLatch() const { return m_bQueueFullLatch.load(); }
  bool TakeCommand(M6XMSG& entry) {
    bool drained = false;
    return TakeQueuedCommand(entry, drained);
  }
  bool ThreadExists() const { return m_CommsThread.joinable(); }
  int RawBufferAllocated() const { return m_bRawBufferAllocated; }

  struct Counts {
    int newTriples, writeIndex;
    double time0, count0, third0, latest;
    int historyTriples;
  };
  Counts CountRings() {
    Counts c{};
    {
      std::lock_guard lock(m_ParticleCountLock);
      c.newTriples = m_nNewTriples;
      c.writeIndex = m_nCountWriteIndex;
      c.time0 = m_CountTimes[0];
      c.count0 = m_Counts[0];
      c.third0 = m_CountThirds[0];
      c.latest = m_dLatestCount;
    }
    std::lock_guard lock(m_CountHistoryLock);
    c.historyTriples = m_nHistoryTriples;
    return c;
  }

 private:
  std::mutex m_Lock;
  std::vector<int> m_BlockSizes;
  int m_nReady = 0;
  std::vector<M6XMSG> m_Others;
};

// Closes the board and puts the seams back; the engine's stop pause is short in these tests.
struct EngineFixture : ::testing::Test {
  simtest::BoardGuard guard;
  EngineFixture();
  ~EngineFixture() override;
};

// The default block with changes.
INITBLOCK Block(const std::function<void(INITBLOCK&)>& change);
// Threads of this process.
int ThreadCount();
// Every error text, then every status text, drained.
std::vector<std::string> ErrorTexts(CKAV2& e);
std::vector<std::string> StatusTexts(CKAV2& e);
// Words of a box the DSP program took, in order.
std::vector<DWORD> HostWordsOfBox(int box);
// Waits until the communications thread has ended on an error; its error object.
bool WaitForCommsError(CKAV2& e, std::chrono::milliseconds deadline = 10000ms);

// Holds a lock on a thread of its own from construction (once taken) until Release or the end.
class LockHolder {
 public:
  explicit LockHolder(CTimedMutex& lock);
  ~LockHolder();
  void Release();

 private:
  CTimedMutex& m_Lock;
  std::mutex m_Guard;
  std::condition_variable m_Changed;
  bool m_bHeld = false;
  bool m_bRelease = false;
  std::thread m_Thread;
};

template <typename E>
E Catch(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "nothing thrown";
  return E();
}

}  // namespace enginetest
