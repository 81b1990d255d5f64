/*
 * Plays the board between host and DSP program: two one-word mailboxes in each direction, a shared
 * memory area and an interrupt callback. The DSP program and the callback each run on a thread of
 * their own, and both sides wait on `changed_` for a box to fill or empty. `m_` guards the
 * mailboxes and flags, while `control_` serialises the calls that start or stop threads. A session
 * goes Open, Run, StartTalker, LoadProgram, StartApp; after Reset it starts again at Run. Close
 * ends the waits and both threads and puts the board back in reset.
 */
#include "board/SimBoard.h"

#include <cstring>
#include <new>

#include "board/DspProgram.h"
#include "platform/File.h"

namespace m62sim {
namespace {

// Once the log is full, words are still delivered but no longer recorded.
constexpr size_t kMaxHostWords = 100000;
constexpr int64_t kMaxProgramFile = 1 << 20;

// Lowest byte first, whatever the machine's own order: 0xE0000000 is stored as 00 00 00 E0.
void PutLe32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

// Host calls check the box number with this. The DSP side indexes the boxes directly, so its
// callers must pass 0 or 1.
bool ValidBox(int box) { return box == 0 || box == 1; }

}  // namespace

SimBoard& SimBoard::Instance() {
  // The board outlives every object that may still close it while the program ends (the
  // engine is a global), so it is never destroyed.
  alignas(SimBoard) static unsigned char storage[sizeof(SimBoard)];
  // The static is only a pointer, so nothing runs for it at exit, and its initialisation happens
  // once even if two threads make the first call together.
  static SimBoard* board = ::new (storage) SimBoard();
  return *board;
}

SimBoard::SimBoard() = default;

SimBoard::~SimBoard() { Close(); }

// Call with `m_` held, as it reads waitLimit_. A wait already under way keeps the deadline it
// began with.
SimBoard::Clock::time_point SimBoard::WaitDeadline() { return Clock::now() + waitLimit_; }

// ---- host side -------------------------------------------------------------------------

int SimBoard::Open() {
  // Where both locks are needed, `control_` is taken first; the opposite order in one place could
  // deadlock.
  std::lock_guard control(control_);
  std::lock_guard lock(m_);
  if (!present_) return 0;
  open_ = true;
  return 1;
}

// Works in three steps: end the host waits, stop the threads, then clear the state they used. It
// returns 1 and counts the call even if the board was already closed.
int SimBoard::Close() {
  std::lock_guard control(control_);
  {
    std::lock_guard lock(m_);
    open_ = false;  // every wait of the host side ends now
    changed_.notify_all();
  }
  // `m_` must be free here, because both threads need it to notice that they should end.
  StopDsp();
  StopInterruptThread();
  std::lock_guard lock(m_);
  // Cleared only after the DSP thread has ended, so it cannot put another word into a box for the
  // next session to find.
  for (auto& b : hostToDsp_) b = Box{};
  for (auto& b : dspToHost_) b = Box{};
  inReset_ = true;
  talker_ = false;
  irqEnabled_ = false;
  irqPending_ = false;
  callback_ = nullptr;
  context_ = nullptr;
  program_.reset();
  ++closeCount_;
  return 1;
}

// Call with `control_` held and `m_` free, and not from the DSP thread, which would wait for
// itself. Does no harm when no program runs.
void SimBoard::StopDsp() {
  {
    std::lock_guard lock(m_);
    dspStop_ = true;
    changed_.notify_all();
  }
  if (dspThread_.joinable()) dspThread_.join();
  // The thread works through a plain pointer to this object, so it may go only after the join.
  dsp_.reset();
  std::lock_guard lock(m_);
  // Lowered again so that the next program's waits do not end at once.
  dspStop_ = false;
}

// A generation number is used instead of a stop flag because a detached thread may still be
// finishing when a new one starts. If the old thread holds 4 and the counter is now 5, it ends,
// while the new one runs with 5; a flag lowered for the new thread could revive the old one.
void SimBoard::StopInterruptThread() {
  {
    std::lock_guard lock(m_);
    ++irqGeneration_;  // the running thread ends; a new one may start at once
    irqChanged_.notify_all();
  }
  if (irqThread_.joinable()) {
    // Closing from inside the callback cannot wait for the callback to return.
    if (std::this_thread::get_id() == irqThread_.get_id()) {
      irqThread_.detach();
    } else {
      // Waits for a callback in progress. Close has already cleared open_, so a callback waiting
      // in ReadMailbox or WriteMailbox returns and the join can finish.
      irqThread_.join();
    }
  }
}

// The board stays open and keeps its callback and mailbox contents, but the interrupt must be
// enabled again and the program loaded again.
int SimBoard::Reset() {
  std::lock_guard control(control_);
  StopDsp();
  std::lock_guard lock(m_);
  inReset_ = true;
  talker_ = false;
  irqEnabled_ = false;
  irqPending_ = false;
  program_.reset();
  return 1;
}

int SimBoard::ClearMailboxes() {
  std::lock_guard lock(m_);
  for (auto& b : hostToDsp_) b = Box{};
  for (auto& b : dspToHost_) b = Box{};
  irqPending_ = false;
  // Wakes a writer on either side that was waiting for a full box to empty.
  changed_.notify_all();
  return 1;
}

int SimBoard::Run() {
  std::lock_guard lock(m_);
  if (open_) inReset_ = false;
  return 1;
}

// LoadProgram refuses to work until this has succeeded. It needs an open board that Run has taken
// out of reset.
int SimBoard::StartTalker() {
  std::lock_guard lock(m_);
  if (!open_ || inReset_ || !talkerResponds_) return 0;
  talker_ = true;
  return 1;
}

// Returns 0 when loaded, 1 when the file cannot be opened or read, 2 when its content is refused
// and 3 when the loader is not running. LastLoadError has the reason.
int SimBoard::LoadProgram(const char* path) {
  std::lock_guard control(control_);
  {
    std::lock_guard lock(m_);
    if (!open_ || !talker_) {
      lastLoadError_ = "the board's loader is not running";
      return 3;
    }
  }
  // The old program must be gone before the area it works with is resized below.
  StopDsp();
  std::string text;
  {
    platform::File file;
    if (!path || !file.Open(path, platform::OpenMode::Read)) {
      std::lock_guard lock(m_);
      lastLoadError_ = "cannot open the DSP program file";
      return 1;
    }
    const int64_t size = file.Size();
    if (size < 0 || size > kMaxProgramFile) {
      std::lock_guard lock(m_);
      lastLoadError_ = "not a DSP scenario (size)";
      return 2;
    }
    text.resize(static_cast<size_t>(size));
    size_t got = 0;
    if (!file.Read(text.data(), text.size(), got)) {
      std::lock_guard lock(m_);
      lastLoadError_ = "cannot read the DSP program file";
      return 1;
    }
    // The read may deliver fewer bytes than the size reported, and the rest would reach the parser
    // as zero bytes.
    text.resize(got);
  }
  Scenario scenario;
  std::string error;
  if (!ParseScenario(text, scenario, error)) {
    std::lock_guard lock(m_);
    lastLoadError_ = error;
    // A refused scenario also drops the one loaded before, so StartApp fails until a good one is
    // loaded.
    program_.reset();
    return 2;
  }
  std::lock_guard lock(m_);
  const size_t words = scenario.busMasterSize / 4;
  // An area of the same size is kept with its address and contents. Another size starts zeroed,
  // and pointers from HostAddress must then be fetched again.
  if (area_.size() != words) area_.assign(words, 0);
  ++areaGeneration_;
  // The host gets a handle, not an address, since the record has only 32 bits for it. Generation 3
  // gives 0x40000003; the next load changes the number, so HostAddress refuses the old handle.
  areaHandle_ = 0x40000000u | (areaGeneration_ & 0xFFFFu);
  record_.fill(0);
  PutLe32(&record_[M62_CARDINFO_HOST_ADDRESS], areaHandle_);
  PutLe32(&record_[M62_CARDINFO_BUS_ADDRESS], scenario.busAddress);
  PutLe32(&record_[M62_CARDINFO_BUS_SIZE], scenario.busMasterSize);
  program_ = std::move(scenario);
  lastLoadError_.clear();
  return 0;
}

// Runs a copy of the loaded scenario, so the program can be started again without another load.
// The word log and statistics begin afresh with each start.
int SimBoard::StartApp() {
  std::lock_guard control(control_);
  StopDsp();
  Scenario scenario;
  {
    std::lock_guard lock(m_);
    if (!open_ || inReset_ || !program_) return 0;
    scenario = *program_;
    hostWords_.clear();
  }
  {
    std::lock_guard lock(statsLock_);
    stats_ = Stats{};
  }
  dsp_ = std::make_unique<DspProgram>(scenario, *this);
  DspProgram* program = dsp_.get();
  dspThread_ = std::thread([program] { program->Run(); });
  return 1;
}

// The pointer leads into the board's own record, whose contents change with the next successful
// LoadProgram.
const BYTE* SimBoard::CardInfo() {
  std::lock_guard lock(m_);
  return open_ ? record_.data() : nullptr;
}

int SimBoard::WriteMailbox(int box, DWORD word) {
  if (!ValidBox(box)) return 0;
  std::unique_lock lock(m_);
  const bool free =
      changed_.wait_until(lock, WaitDeadline(), [&] { return !open_ || !hostToDsp_[box].full; });
  // The wait also ends when the board closes, so open_ has to be tested again before the box is
  // used.
  if (!free || !open_) return 0;
  hostToDsp_[box] = Box{true, word};
  // Readers and writers of all boxes share this condition variable; waking just one could pick a
  // thread that waits for something else.
  changed_.notify_all();
  return 1;
}

// Takes the word out of the box. A bad box number, a timeout and a closed board all give
// M62_NO_WORD.
DWORD SimBoard::ReadMailbox(int box) {
  if (!ValidBox(box)) return M62_NO_WORD;
  std::unique_lock lock(m_);
  const bool arrived =
      changed_.wait_until(lock, WaitDeadline(), [&] { return !open_ || dspToHost_[box].full; });
  if (!arrived || !open_) return M62_NO_WORD;
  const DWORD word = dspToHost_[box].word;
  dspToHost_[box] = Box{};
  changed_.notify_all();
  return word;
}

// 1 means the box is free for writing. It does not wait, and the answer holds only for the moment
// of the call.
int SimBoard::CheckOutbox(int box) {
  if (!ValidBox(box)) return 0;
  std::lock_guard lock(m_);
  return open_ && !hostToDsp_[box].full ? 1 : 0;
}

int SimBoard::CheckInbox(int box) {
  if (!ValidBox(box)) return 0;
  std::lock_guard lock(m_);
  return open_ && dspToHost_[box].full ? 1 : 0;
}

// Like ReadMailbox(1) but without waiting, so a callback is not held up if the word has already
// been taken.
DWORD SimBoard::InterruptAck() {
  std::lock_guard lock(m_);
  if (!open_ || !dspToHost_[1].full) return M62_NO_WORD;
  const DWORD word = dspToHost_[1].word;
  dspToHost_[1] = Box{};
  changed_.notify_all();
  return word;
}

int SimBoard::InstallInterrupt(M62_HOST_INTERRUPT callback, void* context) {
  std::lock_guard control(control_);
  std::lock_guard lock(m_);
  if (!open_) return 0;
  callback_ = callback;
  context_ = context;
  // A second call only exchanges the callback. After Close the thread is no longer joinable, so a
  // new one starts with the current generation.
  if (!irqThread_.joinable()) {
    const uint64_t generation = irqGeneration_;
    irqThread_ = std::thread([this, generation] { InterruptThread(generation); });
  }
  irqChanged_.notify_all();
  return 1;
}

int SimBoard::EnableInterrupt() {
  std::lock_guard lock(m_);
  if (!open_ || !callback_ || !enableWorks_) return 0;
  // An interrupt that became pending before this is delivered now.
  irqEnabled_ = true;
  irqChanged_.notify_all();
  return 1;
}

void SimBoard::InterruptThread(uint64_t generation) {
  for (;;) {
    M62_HOST_INTERRUPT callback = nullptr;
    void* context = nullptr;
    {
      std::unique_lock lock(m_);
      const auto stopped = [&] { return irqGeneration_ != generation; };
      irqChanged_.wait(lock,
                       [&] { return stopped() || (irqEnabled_ && irqPending_ && callback_); });
      if (stopped()) return;
      // Cleared before the call, so a word put into box 1 while the callback runs leads to another
      // call. Callback and context are copied to be used without `m_`, which the callback needs
      // for its own mailbox calls.
      irqPending_ = false;
      callback = callback_;
      context = context_;
    }
    callback(context);  // one call at a time: the next waits for this one to return
  }
}

// Accepts only the handle of the latest load. The lock ends with the return, so it does not cover
// use of the memory.
void* SimBoard::HostAddress(DWORD word) {
  std::lock_guard lock(m_);
  if (!open_ || word != areaHandle_ || area_.empty()) return nullptr;
  return area_.data();
}

// ---- DSP side --------------------------------------------------------------------------

WaitResult SimBoard::WaitHostWord(int box, Clock::time_point until) {
  std::unique_lock lock(m_);
  const bool ok =
      changed_.wait_until(lock, until, [&] { return dspStop_ || hostToDsp_[box].full; });
  // Stopping wins even if a word is there too, so the program ends without another exchange.
  if (dspStop_) return WaitResult::Stopped;
  return ok ? WaitResult::Done : WaitResult::TimedOut;
}

// Neither takes the word nor says which box has it; HasHostWord and TakeHostWord do that.
WaitResult SimBoard::WaitAnyHostWord(Clock::time_point until) {
  std::unique_lock lock(m_);
  const bool ok = changed_.wait_until(
      lock, until, [&] { return dspStop_ || hostToDsp_[0].full || hostToDsp_[1].full; });
  if (dspStop_) return WaitResult::Stopped;
  return ok ? WaitResult::Done : WaitResult::TimedOut;
}

bool SimBoard::HasHostWord(int box) {
  std::lock_guard lock(m_);
  return hostToDsp_[box].full;
}

// Does not wait, and leaves `word` alone when the box is empty. Emptying the box lets a waiting
// WriteMailbox go on.
bool SimBoard::TakeHostWord(int box, DWORD& word) {
  std::lock_guard lock(m_);
  if (!hostToDsp_[box].full) return false;
  word = hostToDsp_[box].word;
  hostToDsp_[box] = Box{};
  if (hostWords_.size() < kMaxHostWords) hostWords_.push_back(HostWord{box, word});
  changed_.notify_all();
  return true;
}

WaitResult SimBoard::WaitDspBoxFree(int box, Clock::time_point until) {
  std::unique_lock lock(m_);
  const bool ok =
      changed_.wait_until(lock, until, [&] { return dspStop_ || !dspToHost_[box].full; });
  if (dspStop_) return WaitResult::Stopped;
  return ok ? WaitResult::Done : WaitResult::TimedOut;
}

// Overwrites whatever is in the box, so wait with WaitDspBoxFree first. Only box 1 raises the
// interrupt, which stays pending while it is disabled.
void SimBoard::PutDspWord(int box, DWORD word) {
  std::lock_guard lock(m_);
  dspToHost_[box] = Box{true, word};
  if (box == 1) {
    irqPending_ = true;
    irqChanged_.notify_all();
  }
  changed_.notify_all();
}

// Mailbox traffic wakes this wait too, but only a stop ends it early; TimedOut is the normal
// result.
WaitResult SimBoard::Sleep(Clock::time_point until) {
  std::unique_lock lock(m_);
  changed_.wait_until(lock, until, [&] { return dspStop_; });
  return dspStop_ ? WaitResult::Stopped : WaitResult::TimedOut;
}

// `change` runs under statsLock_, so GetStats sees all of its changes or none. It must not call
// GetStats itself.
void SimBoard::UpdateStats(const std::function<void(Stats&)>& change) {
  std::lock_guard lock(statsLock_);
  change(stats_);
}

// ---- control ---------------------------------------------------------------------------

void SimBoard::SetBoardPresent(bool present) {
  // Only Open looks at this; a board already open stays open.
  std::lock_guard lock(m_);
  present_ = present;
}

void SimBoard::SetTalkerResponds(bool responds) {
  std::lock_guard lock(m_);
  talkerResponds_ = responds;
}

void SimBoard::SetInterruptEnableWorks(bool works) {
  std::lock_guard lock(m_);
  enableWorks_ = works;
}

void SimBoard::SetWaitLimit(std::chrono::milliseconds limit) {
  std::lock_guard lock(m_);
  waitLimit_ = limit;
}

void SimBoard::RestoreDefaults() {
  std::lock_guard lock(m_);
  present_ = true;
  talkerResponds_ = true;
  enableWorks_ = true;
  waitLimit_ = std::chrono::milliseconds(10000);
}

Stats SimBoard::GetStats() {
  std::lock_guard lock(statsLock_);
  return stats_;
}

// Returns a copy of the words taken since the last StartApp; Close does not clear them.
std::vector<HostWord> SimBoard::HostWords() {
  std::lock_guard lock(m_);
  return hostWords_;
}

bool SimBoard::IsOpen() {
  std::lock_guard lock(m_);
  return open_;
}

// True from StartApp until StopDsp joins the thread, even if the program's Run has already
// returned.
bool SimBoard::IsDspRunning() {
  std::lock_guard control(control_);
  return dspThread_.joinable();
}

bool SimBoard::IsInterruptThreadRunning() {
  std::lock_guard control(control_);
  return irqThread_.joinable();
}

uint64_t SimBoard::CloseCount() {
  std::lock_guard lock(m_);
  return closeCount_;
}

// Empty after a successful load.
std::string SimBoard::LastLoadError() {
  std::lock_guard lock(m_);
  return lastLoadError_;
}

// ---- the control functions -------------------------------------------------------------

void SetBoardPresent(bool present) { SimBoard::Instance().SetBoardPresent(present); }
void SetTalkerResponds(bool responds) { SimBoard::Instance().SetTalkerResponds(responds); }
void SetInterruptEnableWorks(bool works) { SimBoard::Instance().SetInterruptEnableWorks(works); }
void SetWaitLimit(std::chrono::milliseconds limit) { SimBoard::Instance().SetWaitLimit(limit); }
void RestoreDefaults() { SimBoard::Instance().RestoreDefaults(); }
Stats GetStats() { return SimBoard::Instance().GetStats(); }
std::vector<HostWord> HostWords() { return SimBoard::Instance().HostWords(); }
bool IsOpen() { return SimBoard::Instance().IsOpen(); }
bool IsDspRunning() { return SimBoard::Instance().IsDspRunning(); }
bool IsInterruptThreadRunning() { return SimBoard::Instance().IsInterruptThreadRunning(); }
uint64_t CloseCount() { return SimBoard::Instance().CloseCount(); }
std::string LastLoadError() { return SimBoard::Instance().LastLoadError(); }

}  // namespace m62sim
