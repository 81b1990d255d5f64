#pragma once
// The one simulated board: its four one-word mailboxes, the bus-master area with the board
// record, the host interrupt on a thread of its own and the DSP program on another. The host
// side serves the board library's operations (M62.cpp); the DSP side serves the simulated DSP
// program (DspProgram.cpp).
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/M62.h"
#include "board/Scenario.h"
#include "board/SimControl.h"

namespace m62sim {

class DspProgram;

enum class WaitResult { Done, TimedOut, Stopped };

class SimBoard {
 public:
  using Clock = std::chrono::steady_clock;

  static SimBoard& Instance();
  SimBoard();
  ~SimBoard();
  SimBoard(const SimBoard&) = delete;
  SimBoard& operator=(const SimBoard&) = delete;

  // Host side.
  int Open();
  int Close();
  int Reset();
  int ClearMailboxes();
  int Run();
  int StartTalker();
  int LoadProgram(const char* path);
  int StartApp();
  const BYTE* CardInfo();
  int WriteMailbox(int box, DWORD word);
  DWORD ReadMailbox(int box);
  int CheckOutbox(int box);
  int CheckInbox(int box);
  DWORD InterruptAck();
  int InstallInterrupt(M62_HOST_INTERRUPT callback, void* context);
  int EnableInterrupt();
  void* HostAddress(DWORD word);

  // DSP side. The waits end early with Stopped when the program is to end.
  WaitResult WaitHostWord(int box, Clock::time_point until);
  WaitResult WaitAnyHostWord(Clock::time_point until);
  bool HasHostWord(int box);
  bool TakeHostWord(int box, DWORD& word);
  WaitResult WaitDspBoxFree(int box, Clock::time_point until);
  // Puts a word into a DSP-to-host box that is free; a box-1 word raises the host interrupt.
  void PutDspWord(int box, DWORD word);
  WaitResult Sleep(Clock::time_point until);
  uint32_t* Area() { return area_.data(); }
  size_t AreaWords() const { return area_.size(); }
  void UpdateStats(const std::function<void(Stats&)>& change);

  // Control.
  void SetBoardPresent(bool present);
  void SetTalkerResponds(bool responds);
  void SetInterruptEnableWorks(bool works);
  void SetWaitLimit(std::chrono::milliseconds limit);
  void RestoreDefaults();
  Stats GetStats();
  std::vector<HostWord> HostWords();
  bool IsOpen();
  bool IsDspRunning();
  bool IsInterruptThreadRunning();
  uint64_t CloseCount();
  std::string LastLoadError();

 private:
  struct Box {
    bool full = false;
    DWORD word = 0;
  };

  void StopDsp();  // with control_ held
  void StopInterruptThread();
  void InterruptThread(uint64_t generation);
  Clock::time_point WaitDeadline();

  // Serialises open, close, reset, load and start; held while threads are joined, so the
  // DSP program and the interrupt callback never take it.
  std::mutex control_;

  std::mutex m_;  // the mailboxes and flags below
  std::condition_variable changed_;
  std::condition_variable irqChanged_;
  Box hostToDsp_[2];
  Box dspToHost_[2];
  bool open_ = false;
  bool inReset_ = true;
  bool talker_ = false;
  bool dspStop_ = false;
  uint64_t irqGeneration_ = 0;  // a change ends the interrupt thread of the old value
  bool irqEnabled_ = false;
  bool irqPending_ = false;
  M62_HOST_INTERRUPT callback_ = nullptr;
  void* context_ = nullptr;
  bool present_ = true;
  bool talkerResponds_ = true;
  bool enableWorks_ = true;
  std::chrono::milliseconds waitLimit_{10000};
  std::vector<HostWord> hostWords_;
  uint64_t closeCount_ = 0;
  std::string lastLoadError_;

  // Written under control_ while no program runs.
  std::optional<Scenario> program_;
  std::vector<uint32_t> area_;
  DWORD areaHandle_ = 0;
  uint32_t areaGeneration_ = 0;
  std::array<BYTE, M62_CARDINFO_SIZE> record_{};
  std::unique_ptr<DspProgram> dsp_;
  std::thread dspThread_;
  std::thread irqThread_;

  std::mutex statsLock_;
  Stats stats_;
};

}  // namespace m62sim
