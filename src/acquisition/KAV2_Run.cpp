// The engine's start-up and stop, on the operator's thread: Run with the initialisation block,
// the raw buffer and the configuration request, ResetData, the options, the clock-start
// request, Stop and SendData.
#include <cstring>
#include <new>
#include <system_error>

#include "acquisition/KAV2.h"
#include "platform/Time.h"

#define KAV2_THROW(number, message) ThrowError((number), (message), __FILE__, __LINE__)

namespace {

using namespace std::chrono_literals;

constexpr int kBoard = 0;
constexpr int kInitTimeoutMs = 5000;
constexpr int kInitOkTimeoutMs = 2000;
constexpr int kConfigTimeoutMs = 2000;
constexpr DWORD kRunningTimeoutMs = 3000;
// The longest path the board library takes, its terminating NUL aside.
constexpr size_t kMaxPath = 259;

std::atomic<int64_t> g_stopPauseMs{500};
std::atomic<bool> g_threadStartFails{false};
std::atomic<int64_t> g_threadLateMs{0};
std::atomic<bool> g_rawAllocFails{false};

DWORD Le32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

}  // namespace

void CKAV2::SetStopPauseForTesting(std::chrono::milliseconds pause) {
  g_stopPauseMs = pause.count();
}

void CKAV2::SetThreadStartForTesting(bool fails, std::chrono::milliseconds late) {
  g_threadStartFails = fails;
  g_threadLateMs = late.count();
}

void CKAV2::SetRawBufferAllocFailsForTesting(bool fails) { g_rawAllocFails = fails; }

// ---- Run ----------------------------------------------------------------------------------

int CKAV2::Run(const char* path, BOOL quiet, const INITBLOCK* block) {
  // A thread left from an earlier run (ended on an error, or still running when Run is called
  // again) must be gone before the board is loaded afresh.
  EndCommsThread();
  // A longer path than the board library takes names no program it can load.
  m_strPath = path && std::strlen(path) <= kMaxPath ? path : "";

  // The system-test loop delay is set while the loop is stopped, for the next run: it survives
  // the reset.
  const int loopDelay = m_nLoopDelay.Get();
  const int loopDelaySet = m_bLoopDelaySet;
  ResetData();
  m_nLoopDelay.Set(loopDelay);
  m_bLoopDelaySet = loopDelaySet;
  SetCommsEvent(0, 0);

  Status(quiet, "Loading and initialising DSP Code ... ");
  M6xLoad(m_strPath.c_str(), nullptr, kBoard);
  BYTE record[M6X_CARDINFO_SIZE];
  M6xGetCardInfo(record);
  m_dwBusMasterBytes = Le32(&record[116]);

  Status(quiet, "Initiating TARGET -> HOST interrupts.");
  M6xInstallHostInterrupt(&CKAV2::HostInterruptHandler, this, kBoard);

  Status(quiet, "Allocating Buffer for raw data.");
  InitRawBuffer();

  Status(quiet, "Sending Initialisation (INI) data.");
  SendInitData(block);

  Status(quiet, "Waiting for initialization OK messagefrom M6x...");
  M6XMSG msg{};
  MsgGet(&msg, kInitOkTimeoutMs);
  if (msg.Type == M_TYPE_ERROR && msg.Number == MT_MEM_ALLOC) {
    AddStatusText("M6x Memory Allocation failure. M6x Shutting down !");
    MsgProcess(msg);
    // The dispatch raises the error; a derived dispatch that does not still starts no thread.
    KAV2_THROW(ERR_MEM_ALLOC, engine_errors::Text(ERR_MEM_ALLOC, static_cast<int>(msg.Param)));
  }

  Status(quiet, "Initializing COMMS thread. ");
  const INITBLOCK& sent = block ? *block : m_InitBlock;
  m_dwReadyTimeoutMs = 2u * static_cast<DWORD>(sent.StatusData);
  m_bStopComms = false;
  m_ThreadLate = std::chrono::milliseconds(g_threadLateMs.load());
  try {
    if (g_threadStartFails.load())
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    m_CommsThread = std::thread(&CKAV2::CommsThreadProc, this);
  } catch (const std::system_error&) {
    const CKAV2Exception error =
        RecordError(ERR_THREAD_START, engine_errors::Text(ERR_THREAD_START), __FILE__, __LINE__);
    AddErrorText(error.GetMessage());
    Stop();
    throw error;
  }

  Status(quiet, "COMMS thread initialized");
  SetRunState(M6X_RUNNING);

  const DWORD start = GetTickCount();
  while (m_bCommsRunning.Get() == 0) {
    if (GetTickCount() - start > kRunningTimeoutMs)
      KAV2_THROW(ERR_RUN_TIMEOUT, engine_errors::Text(ERR_RUN_TIMEOUT));
    std::this_thread::yield();
  }
  ConfigExchange();
  return 1;
}

// The thread is told to stop and joined. Each wait of its cycle is bounded and the cycle tests
// the stop flag, so the join ends within the longest mail wait.
void CKAV2::EndCommsThread() {
  if (!m_CommsThread.joinable()) return;
  m_bStopComms = true;
  m_CommsThread.join();
}

// ---- the initialisation block and the raw buffer -----------------------------------------

int CKAV2::SendInitData(const INITBLOCK* block) {
  const INITBLOCK& b = block ? *block : m_InitBlock;
  M6XMSG msg{};
  MsgGet(&msg, kInitTimeoutMs);
  if (!MsgIs(msg, M_TYPE_CONTROL, MT_INIT_REQUEST))
    KAV2_THROW(ERR_INIT_BAD_HANDSHAKE, engine_errors::Text(ERR_INIT_BAD_HANDSHAKE));
  for (int index : kInitSendOrder)
    M6xSendMail(static_cast<DWORD>(InitBlockWord(b, index)), kInitTimeoutMs, FALSE, 0, kBoard);
  // The gains and offsets are always the engine's own.
  for (float gain : m_InitBlock.ChGain) M6xSendMail(gain, kInitTimeoutMs, FALSE, 0, kBoard);
  for (float offset : m_InitBlock.ChOffset) M6xSendMail(offset, kInitTimeoutMs, FALSE, 0, kBoard);
  return 1;
}

int CKAV2::InitRawBuffer() {
  // The buffer keeps its first size for the engine's lifetime.
  if (m_bRawBufferAllocated) return 0;
  if (M6xIsLoaded() != 1)
    KAV2_THROW(ERR_RAWBUF_NOT_LOADED, engine_errors::Text(ERR_RAWBUF_NOT_LOADED));
  BYTE record[M6X_CARDINFO_SIZE];
  M6xGetCardInfo(record);
  DWORD words = Le32(&record[116]) / 4;
  if (words > kMaxRawBufferWords) words = kMaxRawBufferWords;
  m_nMaxRawWords.Set(static_cast<int>(words));
  try {
    if (g_rawAllocFails.load()) throw std::bad_alloc();
    m_pRawBuffer = std::make_unique<DWORD[]>(words);
  } catch (const std::bad_alloc&) {
    KAV2_THROW(ERR_RAWBUF_ALLOC, engine_errors::Text(ERR_RAWBUF_ALLOC, static_cast<int>(words)));
  }
  m_bRawBufferAllocated = 1;
  return 1;
}

// ---- the configuration --------------------------------------------------------------------

void CKAV2::ConfigExchange() {
  std::lock_guard exchange(m_ExchangeLock);
  MsgINTSend(M_TYPE_CONTROL, MH_GET_CONFIG, 0, 1);
  M6XMSG msg{};
  MsgGet(&msg, kConfigTimeoutMs);
  if (msg.Number != MT_CONFIG_DATA) {
    // This error carries no source file and no line.
    throw RecordError(ERR_CONFIG_REPLY, engine_errors::Text(ERR_CONFIG_REPLY), nullptr, 0);
  }
  // Sent straight after the message; each read is bounded by the board wrapper's wait limit.
  DWORD words[kConfigWordCount];
  for (DWORD& word : words) word = M6xGetMail(-1, 0, kBoard);
  DecodeConfigWords(words, m_ConfigInfo);
  m_ConfigInfo.Valid = 1;
}

int CKAV2::GetConfigInfo(CONFIGINFO* out, BOOL refresh) {
  if (refresh && !m_bCommsRunning.Get()) return 0;
  if (!refresh && !m_ConfigInfo.Valid) return 0;
  if (refresh) ConfigExchange();
  if (out) *out = m_ConfigInfo;
  return 1;
}

// ---- ResetData ----------------------------------------------------------------------------

int CKAV2::ResetData() {
  if (m_bCommsRunning.Get()) return 0;
  {
    std::lock_guard lock(m_ParticleCountLock);
    m_nNewTriples = 0;
    m_nCountWriteIndex = 0;
    std::memset(m_CountTimes, 0, sizeof m_CountTimes);
    std::memset(m_Counts, 0, sizeof m_Counts);
    std::memset(m_CountThirds, 0, sizeof m_CountThirds);
    m_dLatestCount = 0.0;
  }
  {
    std::lock_guard lock(m_CountHistoryLock);
    m_nHistoryTriples = 0;
    m_nHistoryWriteIndex = 0;
  }
  {
    std::lock_guard lock(m_StatusLock);
    std::memset(m_ClockWords, 0, sizeof m_ClockWords);
  }
  stAcqStart = FILETIME{0, 0};
  {
    std::lock_guard lock(m_DetectorLock);
    std::memset(m_DetectorWords, 0, sizeof m_DetectorWords);
  }
  m_nRawBlockWords.Set(0);
  m_bHostData.Set(0);
  m_nLoopDelay.Set(0);
  m_bRawDisabled = 0;
  m_bFreezeSent = 0;
  m_bLoopDelaySet = 0;

  // After a power loss the queue, the flags and the status blocks are kept.
  if (m_bPowerLoss.Get()) {
    m_bPowerLoss.Set(0);
    return 1;
  }

  m_bCommsRunning.Set(0);
  m_bCommsError.Set(0);
  m_bInterruptError.Set(0);
  {
    std::lock_guard lock(m_CommandLock);
    m_nQueueHead = 0;
    m_nQueueTail = 0;
    m_nQueuedCommands = 0;
    m_bQueueFullLatch = 0;
  }
  m_nHostDataCount.Set(0);
  m_pHostData = nullptr;
  m_bAcquiring = 0;
  m_bRawFlag = 0;
  m_bProcessedFlag = 0;
  m_bStatusFlag = 0;
  m_bDataWantedFlag = 0;
  m_bReadyFlag = 0;
  {
    std::lock_guard lock(m_StatusLock);
    std::memset(&m_ProbeStatus, 0, sizeof m_ProbeStatus);
    m_ProbeStatus.ProbeState = PROBE_OK;
    std::memset(&m_DspStatus, 0, sizeof m_DspStatus);
    m_DspStatus.RunState = M6X_HALTED;
  }
  SetProbeState(PROBE_OK);
  SetRunState(M6X_HALTED);
  return 1;
}

// ---- options ------------------------------------------------------------------------------

int CKAV2::SetOption(int code, int* value) {
  const int v = value ? *value : 0;
  switch (code) {
    case OPTION_SENDRAW:
      SendCommand(MH_SENDRAW, v == 0 ? 1u : 0u);
      m_bRawDisabled = v;
      return 1;
    case OPTION_LOOP_DELAY:
      m_bLoopDelaySet = v != 0 ? 1 : 0;
      m_nLoopDelay.Set(v);
      return 1;
    case OPTION_FREEZE_COMMS:
      m_bFreezeSent = 1;
      SendCommand(MH_TEST_FREEZE_COMMS, 0);
      return 1;
    default:
      return 0;
  }
}

int CKAV2::GetOption(int code) {
  switch (code) {
    case OPTION_SENDRAW:
      return m_bRawDisabled;
    case OPTION_LOOP_DELAY:
      return m_bLoopDelaySet;
    case OPTION_FREEZE_COMMS:
      return m_bFreezeSent;
    default:
      return 0;
  }
}

// ---- clock start, stop, host data -----------------------------------------------------------

void CKAV2::RequestClockStart() {
  // A command that was not queued latches nothing: the acquisition has not started.
  if (SendCommand(MH_GET_CLOCK_START, 0) == 0) return;
  GetSystemTimeAsFileTime(&stAcqStart);
  m_bAcquiring = 1;
}

int CKAV2::Stop() {
  const auto pause = std::chrono::milliseconds(g_stopPauseMs.load());
  if (m_bCommsRunning.Get()) {
    SendCommand(MH_QUIT, 0);
    // Also when the quit could not be queued, or the thread did not end in time: the board is
    // closed only once the thread is gone.
    EndCommsThread();
    SetRunState(M6X_ABORTING);
    std::this_thread::sleep_for(pause);
    M6xClose(kBoard);
    SetRunState(M6X_HALTED);
    m_bAcquiring = 0;
    return 1;
  }
  EndCommsThread();
  std::this_thread::sleep_for(pause);
  M6xClose(kBoard);
  return 0;
}

int CKAV2::SendData(const float* data, int count) {
  if (!m_bCommsRunning.Get())
    KAV2_THROW(ERR_COMMS_NOT_RUNNING, engine_errors::Text(ERR_COMMS_NOT_RUNNING));
  m_nHostDataCount.Set(count);
  m_pHostData = data;
  m_bHostData.Set(1);
  return 1;
}
