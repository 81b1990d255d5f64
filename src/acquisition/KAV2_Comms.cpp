// The communications thread with its ready-message cycle, the command queue it drains, the
// communications event, and the interrupt handler on the board library's interrupt thread.
#include <algorithm>

#include "acquisition/KAV2.h"
#include "board/M62.h"
#include "platform/Error.h"
#include "platform/Time.h"

#define KAV2_THROW(number, message) ThrowError((number), (message), __FILE__, __LINE__)

namespace {

using namespace std::chrono_literals;

constexpr int kBoard = 0;
constexpr auto kCommandLockWait = 200ms;
constexpr auto kCommsEventLockWait = 100ms;
constexpr auto kQuitSettle = 50ms;
// How long MH_QUIT waits for the thread at most: one wait for the ready message (counted up to
// 10 s) and the command's reply. Stop then ends the thread by its stop flag.
constexpr DWORD kLongestReadyCountedMs = 10000;
constexpr DWORD kQuitReplyAllowanceMs = 5000;

}  // namespace

// ---- the communications event -----------------------------------------------------------------

int CKAV2::SetCommsEvent(int number, int param) {
  std::unique_lock lock(m_CommsEventLock, kCommsEventLockWait);
  if (!lock.owns_lock()) return 0;
  m_nCommsEvent = number;
  m_nCommsEventParam = param;
  return 1;
}

int CKAV2::GetCommsEvent(int* number, int* param) {
  std::unique_lock lock(m_CommsEventLock, kCommsEventLockWait);
  if (!lock.owns_lock()) return 0;
  if (number) *number = m_nCommsEvent;
  if (param) *param = m_nCommsEventParam;
  return 1;
}

// ---- the command queue ------------------------------------------------------------------------

int CKAV2::SendCommand(DWORD number, DWORD param) {
  if (!m_bCommsRunning.Get()) return 0;
  bool full = false;
  {
    std::unique_lock lock(m_CommandLock, kCommandLockWait);
    if (!lock.owns_lock()) return 0;  // dropped, and said so
    // Full means 100 commands waiting, tested afresh for each command: only this one is
    // dropped, the next finds room once the thread has sent one.
    if (m_nQueuedCommands.load() >= kCommandQueueLength) {
      full = true;
      m_bQueueFullLatch = 1;
    } else {
      m_CommandQueue[m_nQueueHead] = M6XMSG{M_TYPE_COMMAND, number, param, 0};
      m_nQueueHead = (m_nQueueHead + 1) % kCommandQueueLength;
      ++m_nQueuedCommands;
    }
  }
  if (full) {
    AddErrorText("Command queue is full");
    return 0;
  }
  if (number == MH_QUIT) {
    AddStatusText("Quit command sent to M6x");
    AddStatusText("Waiting for comms thread to terminate ...");
    const DWORD limit =
        std::min(m_dwReadyTimeoutMs, kLongestReadyCountedMs) + kQuitReplyAllowanceMs;
    const DWORD start = GetTickCount();
    while (m_bCommsRunning.Get()) {
      if (GetTickCount() - start > limit) return 1;  // Stop ends the thread by its flag
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(kQuitSettle);
    AddStatusText("Comms thread has terminated.");
  }
  return 1;
}

bool CKAV2::TakeQueuedCommand(M6XMSG& entry, bool& drained) {
  std::unique_lock lock(m_CommandLock, kCommandLockWait);
  if (!lock.owns_lock()) return false;  // no command in this cycle
  SetCommsEvent(51, 0);
  if (m_nQueuedCommands.load() <= 0) return false;
  entry = m_CommandQueue[m_nQueueTail];
  m_nQueueTail = (m_nQueueTail + 1) % kCommandQueueLength;
  drained = --m_nQueuedCommands == 0;
  return true;
}

// ---- the communications thread ----------------------------------------------------------------

DWORD CKAV2::CommsThreadProc(void* engine) {
  static_cast<CKAV2*>(engine)->CommsLoop();
  return 0;
}

void CKAV2::CommsLoop() {
  // A start made late on purpose (tests of the start-up's time-out) still ends on the stop flag.
  const auto until = std::chrono::steady_clock::now() + m_ThreadLate;
  while (std::chrono::steady_clock::now() < until && !m_bStopComms)
    std::this_thread::sleep_for(1ms);
  m_bCommsRunning.Set(1);
  try {
    bool quitSent = false;
    bool leave = false;
    const int loopDelay = m_nLoopDelay.Get();
    while (!leave && !m_bStopComms) {
      if (loopDelay > 0) {
        // In short steps, so that a long delay does not hold up the stop.
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(loopDelay);
        while (!m_bStopComms) {
          const auto left = due - std::chrono::steady_clock::now();
          if (left <= std::chrono::steady_clock::duration::zero()) break;
          std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, 10ms));
        }
      } else {
        std::this_thread::yield();
      }
      CommsCycle(quitSent, leave);
    }
  } catch (const CKAV2Exception&) {
    // Already in the error object.
    m_bCommsError.Set(1);
  } catch (const CM6xException& error) {
    RecordError(error, ACTION_NONE);
    m_bCommsError.Set(1);
  } catch (...) {
    const EngineErrorSite site = EngineErrorSite::CommsThread;
    if (GetLastError() != 0) {
      RecordError(ERR_SYSTEM_EXCEPTION, engine_errors::SystemExceptionText(site), __FILE__,
                  __LINE__, TRUE);
    } else {
      RecordError(ERR_UNKNOWN_EXCEPTION, engine_errors::UnknownExceptionText(site), __FILE__,
                  __LINE__);
    }
    m_bCommsError.Set(1);
  }
  m_bCommsRunning.Set(0);
  SetCommsEvent(4, 0);
}

void CKAV2::CommsCycle(bool& quitSent, bool& leave) {
  // Nobody else uses the mailboxes from the poll to the end of the command step.
  std::lock_guard exchange(m_ExchangeLock);
  if (m_bStopComms) return;

  if (m_bHostData.Get()) {
    M6xMailboxInterrupt(MsgEncode(M_TYPE_CONTROL, MH_HOST_DATA, 0, 0), kBoard);
    m_bHostData.Set(0);
  } else {
    SetCommsEvent(1, 0);
    M6xMailboxInterrupt(MsgEncode(M_TYPE_CONTROL, MH_HOST_READY, 0, 0), kBoard);
  }
  const DWORD pollTick = GetTickCount();
  SetCommsEvent(2, 0);
  WaitForReady(pollTick);
  if (m_bStopComms) return;
  SetCommsEvent(3, 0);
  m_bReadyFlag = 0;

  if (m_bRawFlag.load() == 1) {
    RawTransfer();
  } else if (m_bProcessedFlag.load() == 1) {
    ProcessedTransfer();
  } else if (m_bStatusFlag.load() == 1) {
    SetCommsEvent(30, 0);
    m_bStatusFlag = 0;
    ReceiveStatus();
    SetCommsEvent(32, 0);
  } else if (m_bDataWantedFlag.load() != 0) {
    HostDataTransfer();
  }

  // One queued command per cycle, sent after the queue lock has been let go, so that
  // SendCommand finds the lock free while the reply is awaited.
  bool drained = false;
  const int queued = m_nQueuedCommands.load();
  if (queued > 0) {
    SetCommsEvent(50, queued);
    M6XMSG entry{};
    if (TakeQueuedCommand(entry, drained)) {
      MsgINTSend(entry.Type, entry.Number, entry.Param, 1);
      if (entry.Number == MH_QUIT) {
        SetCommsEvent(52, 0);
        quitSent = true;
      }
      SetCommsEvent(53, 0);
    }
  }
  if (drained && quitSent) leave = true;
}

void CKAV2::WaitForReady(DWORD pollTick) {
  // Busy on purpose: the ready message is taken the moment it is dispatched. Each spin gives
  // the processor up, so the board and the other threads run meanwhile.
  while (m_bReadyFlag.load() == 0) {
    if (GetTickCount() - pollTick > m_dwReadyTimeoutMs)
      KAV2_THROW(ERR_READY_TIMEOUT, engine_errors::Text(ERR_READY_TIMEOUT));
    if (m_bStopComms) return;
    std::this_thread::yield();
  }
}

void CKAV2::RawTransfer() {
  SetCommsEvent(10, 0);
  m_bRawFlag = 0;
  const DWORD words = M6xGetMail(1000, 0, kBoard);
  if (words == MAIL_FAILED) KAV2_THROW(ERR_RAW_BLOCK_SIZE, engine_errors::Text(ERR_RAW_BLOCK_SIZE));
  SetCommsEvent(11, static_cast<int>(words));
  // A block beyond the bus-master area is the board wrapper's to refuse (111), before it copies
  // a word; one within the area but beyond the raw buffer is refused here, before the copy.
  const DWORD bufferWords = static_cast<DWORD>(m_nMaxRawWords.Get());
  if (words > bufferWords && uint64_t{words} * 4 <= m_dwBusMasterBytes)
    KAV2_THROW(ERR_RAW_BLOCK_SIZE, engine_errors::Text(ERR_RAW_BLOCK_SIZE));
  M6xBusMasterRead(m_pRawBuffer.get(), words);
  m_nRawBlockWords.Set(static_cast<int>(words));
  SetCommsEvent(12, 0);
  OnRawBlock();
  SetCommsEvent(13, 0);
}

void CKAV2::ProcessedTransfer() {
  SetCommsEvent(20, 0);
  m_bProcessedFlag = 0;
  for (;;) {
    M6XMSG msg{};
    MsgGet(&msg, 2000);
    SetCommsEvent(21, static_cast<int>(msg.Number));
    if (msg.Number == MT_END_OF_DATA) break;
    switch (msg.Number) {
      case MT_DETECTOR_DATA:
        if (!ReadDetectorData())
          KAV2_THROW(ERR_PROCESSED_DATA, engine_errors::Text(ERR_PROCESSED_DATA));
        break;
      case MT_PARTICLE_COUNT:
        PrReadParticleCount(static_cast<int>(msg.Param));
        break;
      case MT_COUNT_HISTORY:
        ReadCountHistory(static_cast<int>(msg.Param));
        break;
      default:
        break;  // carries nothing
    }
  }
  SetCommsEvent(22, 0);
}

void CKAV2::HostDataTransfer() {
  m_bDataWantedFlag = 0;
  int count = m_nHostDataCount.Get();
  const float* data = m_pHostData.load();
  if (!data || count < 0) count = 0;  // nothing to send but the count
  SetCommsEvent(40, count);
  M6xSendMail(static_cast<DWORD>(count), 1000, FALSE, 0, kBoard);
  for (int i = 0; i < count; ++i) M6xSendMail(data[i], -1, FALSE, 0, kBoard);
  SetCommsEvent(41, 0);
  m_nHostDataCount.Set(0);
  m_pHostData = nullptr;
}

// ---- the interrupt handler --------------------------------------------------------------------

void CKAV2::HostInterruptHandler(void* engine) {
  auto* self = static_cast<CKAV2*>(engine);
  try {
    M6XMSG msg{};
    MsgDecode(M62_mailbox_interrupt_ack(kBoard), &msg);
    // Only a message whose flags are the reply flag alone asks for the acknowledgement.
    if (msg.Flags == M_FLAG_REPLY)
      self->M6xSendMail(MsgEncode(M_TYPE_CONTROL, MH_ACK, 0, 0), -1, FALSE, 0, kBoard);
    self->MsgProcess(msg);
  } catch (const CKAV2Exception&) {
    self->m_bInterruptError.Set(1);
  } catch (const CM6xException& error) {
    self->RecordError(error, ACTION_NONE);
    self->m_bInterruptError.Set(1);
  } catch (...) {
    const EngineErrorSite site = EngineErrorSite::InterruptHandler;
    if (GetLastError() != 0) {
      self->RecordError(ERR_SYSTEM_EXCEPTION, engine_errors::SystemExceptionText(site), __FILE__,
                        __LINE__, TRUE);
    } else {
      self->RecordError(ERR_UNKNOWN_EXCEPTION, engine_errors::UnknownExceptionText(site), __FILE__,
                        __LINE__);
    }
    self->m_bInterruptError.Set(1);
  }
}
