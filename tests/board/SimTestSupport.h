#pragma once
// Helpers for tests that start the simulated board: scenario files in the test's program folder,
// a guard that leaves the board closed and as it was, and a host written straight over the
// board library, so that the DSP program is checked against its words alone.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "board/M62.h"

namespace simtest {

using namespace std::chrono_literals;

// The default scenario as the build installed it beside the programs.
std::string DefaultScenarioText();
// The default scenario copied into the test's program folder; its native path.
std::string CopyDefaultScenario();
// The default scenario followed by `extraLines` (keys given again replace the default's),
// written into the program folder under `name`; its native path.
std::string WriteScenario(const std::string& extraLines, const std::string& name = "KAV2TDSP.OUT");

// Closes the board and restores the board's own behaviour when it goes.
struct BoardGuard {
  BoardGuard();
  ~BoardGuard();
};

// Message words and numbers of the protocol, written out here from the protocol's tables.
constexpr DWORD Msg(DWORD type, DWORD number, DWORD param = 0, DWORD flags = 0) {
  return type | number | ((param & 0xFFFFu) << 8) | flags;
}
inline constexpr DWORD kControl = 0x10000000u;
inline constexpr DWORD kWarning = 0x20000000u;
inline constexpr DWORD kError = 0x30000000u;
inline constexpr DWORD kCommand = 0x40000000u;
inline constexpr DWORD kReply = 0x01000000u;
inline constexpr DWORD kMailFailed = 0x80000000u;
inline constexpr DWORD kAck = 0x10000001u;

// The initialisation block's 14 words (index as in the block) with the defaults.
using InitWords = std::array<int32_t, 14>;
InitWords DefaultInitWords();

class RawHost {
 public:
  RawHost() = default;
  ~RawHost();
  RawHost(const RawHost&) = delete;
  RawHost& operator=(const RawHost&) = delete;

  // Open, reset, loader, load and start: false with the failing step in `why`.
  bool Boot(const std::string& path, std::string* why = nullptr);
  // The whole start-up up to the program's cycle, with interrupts on.
  bool StartUp(const InitWords& init = DefaultInitWords(), std::string* why = nullptr);

  // Box 0 both ways, with deadlines (scaled).
  bool Read(DWORD& word, std::chrono::milliseconds timeout = 2000ms);
  // Writes once the box is free and waits until the DSP took the word.
  bool Write(DWORD word, std::chrono::milliseconds timeout = 2000ms);

  // Interrupts: each box-1 word is acknowledged (MH_ACK into box 0 when it asks for a reply)
  // and queued.
  void EnableInterrupts();
  bool NextMessage(DWORD& word, std::chrono::milliseconds timeout = 2000ms);
  // Messages that arrived while waiting for a ready message.
  std::vector<DWORD> TakeOthers();

  // One poll; the offer of the ready message that answers it.
  bool Poll(DWORD& offer, bool hostData = false, std::chrono::milliseconds timeout = 3000ms);
  // Polls until the DSP offers `wanted` (other offers are served and thrown away).
  bool PollFor(DWORD wanted, std::chrono::milliseconds timeout = 10000ms);
  // The transfers, after their offer.
  bool ReadRawBlock(std::vector<uint32_t>& words);
  bool ReadStatus(std::array<DWORD, 34>& words);  // [1..33]
  struct Processed {
    std::array<DWORD, 28> detector{};
    std::vector<DWORD> counts;   // the particle-count words
    std::vector<DWORD> history;  // the count-history words
    std::vector<DWORD> unknown;  // data messages of other numbers
  };
  bool ReadProcessed(Processed& p);
  // Serves one offer of any kind, throwing its words away.
  bool Serve(DWORD offer);
  // A host message through box 1, waiting for MT_REPLY in box 0 when it wants one.
  bool Send(DWORD word);

  const BYTE* Record() const { return record_.data(); }

 private:
  static void OnInterrupt(void* self);
  bool MessageBy(DWORD& word, std::chrono::steady_clock::time_point deadline);

  std::array<BYTE, M62_CARDINFO_SIZE> record_{};
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<DWORD> messages_;
  std::vector<DWORD> others_;
  bool booted_ = false;
};

DWORD Le32(const BYTE* p);

}  // namespace simtest
