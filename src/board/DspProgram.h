#pragma once
// The simulated DSP program, on the board's DSP thread: the start-up handshakes, the
// initialisation block, then the cycle the host drives (poll, ready message, one transfer,
// host commands), the probe read through its FIFO every `ReadFIFO` ms, and the messages the
// scenario schedules. Faults of the scenario act at the points of the exchanges.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "board/ProbeSimulator.h"
#include "board/Scenario.h"
#include "board/SimBoard.h"

namespace m62sim {

class DspProgram {
 public:
  DspProgram(const Scenario& scenario, SimBoard& board);
  // The thread's body; returns when the board stops the program.
  void Run();

 private:
  struct Halt {};  // the program ends here: stopped by the board, or stalled by a fault
  struct Triple {
    int32_t timeMs;
    int32_t count;
    int32_t third;
  };
  enum class WaitFor { HostWord0, DspBox0Free, DspBox1Free, Nothing };

  // Start-up and cycle.
  void StartUp();
  void MainLoop();
  void HandleHostMessage(DWORD word);
  void AnswerPoll(bool hostHasData);
  void HandleCommand(DWORD number, DWORD param, bool reply);
  void FireDueEvents(int64_t now);

  // Transfers.
  void SendRaw(int64_t now);
  void SendStatus();
  void SendProcessed(int64_t now);
  void ReceiveHostData();
  void SendEventStatus();
  void SendConfig();

  // Words, with the scenario's faults.
  const Fault* Match(FaultPoint point, int index);
  std::optional<DWORD> SendWord(int box, FaultPoint point, int index, DWORD word);
  // A message of the program's own through box 1; one that wants a reply waits for it.
  void Notify(DWORD word);
  DWORD TakeWord(FaultPoint point, int index);
  void Put(int box, DWORD word);
  void WaitAck();
  // Waits for `what` until `deadline` (ns; negative: no deadline), reading the FIFO on time
  // meanwhile. False when the deadline passed; Halt when the board stops the program.
  bool Await(WaitFor what, int64_t deadline);
  void Pause(int64_t ms);

  // The probe and its FIFO.
  void CatchUp(int64_t now);
  void Admit(const ProbeArrival& a);
  void FinishBins(int64_t t);
  void Drain();

  int64_t NowNs() const;
  SimBoard::Clock::time_point At(int64_t ns) const;

  Scenario scenario_;
  SimBoard& board_;
  ProbeSimulator probe_;
  std::vector<bool> faultUsed_;
  SimBoard::Clock::time_point epoch_;
  bool frozen_ = false;
  bool running_ = false;  // the main loop runs and the probe is read

  // The initialisation block.
  int readFifoMs_ = 2;
  int processedMs_ = 1000;
  int statusMs_ = 1000;
  int forceMs_ = 1000;
  int minBlockWords_ = 15000;
  int overrideMs_ = 10000;
  int binningMs_ = 1000;
  DWORD pmtGain_ = 150, smallVolHt_ = 128, largeVolHt_ = 128;

  // Cycle state.
  bool rawEnabled_ = true;
  bool hostDataPending_ = false;
  int64_t mainStartNs_ = 0;
  int64_t nextFifoNs_ = 0;
  int64_t lastStatusNs_ = 0;
  int64_t lastProcessedNs_ = 0;
  int64_t lastRawNs_ = 0;
  size_t nextEvent_ = 0;
  DWORD latchLow_ = 0, latchHigh_ = 0;
  uint64_t cycles_ = 0;

  // Probe data.
  std::deque<uint32_t> fifo_;
  size_t fifoPeak_ = 0;
  bool fifoFull_ = false;
  uint32_t lostSinceRecorded_ = 0;
  std::vector<uint32_t> buffer_;  // the program's own memory, at most the bus-master area
  DWORD partParticles_ = 0;
  DWORD crcErrors_ = 0;
  uint64_t recorded_ = 0;
  int64_t currentBin_ = 0;
  int32_t binCount_ = 0;
  int32_t binForced_ = 0;
  std::deque<Triple> bins_;
  std::array<int64_t, 28> detSum_{};
  int64_t detParticles_ = 0;
  struct Counts {
    uint64_t arrived = 0, recorded = 0, lost = 0, forced = 0, truncated = 0, crc = 0, words = 0;
  };
  Counts counts_;  // not yet in the board's figures
};

}  // namespace m62sim
