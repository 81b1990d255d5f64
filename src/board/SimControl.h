#pragma once
// What tests and benchmarks see of the simulated board beyond the board library's operations:
// the board's own faults (absent, loader not answering, interrupts that cannot be enabled),
// the library's wait limit, and counts of what the DSP program did.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace m62sim {

struct Stats {
  uint64_t particlesArrived = 0;    // digitised by the probe
  uint64_t particlesRecorded = 0;   // entered the FIFO
  uint64_t particlesLost = 0;       // found the FIFO full
  uint64_t forcedParticles = 0;     // recorded forced digitisations
  uint64_t truncatedParticles = 0;  // recorded cut-short particles
  uint64_t crcErrorParticles = 0;   // recorded particles with a bad CRC word
  uint64_t wordsRecorded = 0;       // words of the recorded particles
  uint64_t rawBlocks = 0;
  uint64_t rawWords = 0;  // words of all raw blocks announced
  uint64_t statusTransfers = 0;
  uint64_t processedTransfers = 0;
  uint64_t polls = 0;         // ready messages sent
  uint64_t hostMessages = 0;  // box-1 words taken from the host
  uint64_t commands = 0;
  uint64_t acks = 0;          // acknowledgements of messages that wanted one
  uint64_t strayWords = 0;    // box-0 words outside any exchange, acknowledgements aside
  uint64_t spontaneous = 0;   // messages sent on the program's own account
  uint64_t hostFloats = 0;    // floats received as host data
  uint64_t latchedClock = 0;  // the clock latched for the last clock-start request
  DWORD busAddress = 0;       // as the host sent it at start-up
  DWORD busSize = 0;
  bool initDone = false;  // the initialisation block was received
  bool mainLoop = false;  // the program runs its cycle
  bool frozen = false;    // the program has stopped on a stall or freeze
};

struct HostWord {
  int box = 0;
  DWORD word = 0;
};

// The board's own behaviour; RestoreDefaults brings back a present, working board.
void SetBoardPresent(bool present);
void SetTalkerResponds(bool responds);
void SetInterruptEnableWorks(bool works);
// The limit of the library's own waits (10 s unless set).
void SetWaitLimit(std::chrono::milliseconds limit);
void RestoreDefaults();

Stats GetStats();
// Every word the DSP program took from the host since it was started (the first 100000).
std::vector<HostWord> HostWords();
bool IsOpen();
bool IsDspRunning();
bool IsInterruptThreadRunning();
uint64_t CloseCount();
// Why the last M62_iicoffld refused the file; empty after a good load.
std::string LastLoadError();

}  // namespace m62sim
