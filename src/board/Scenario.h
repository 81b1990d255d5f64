#pragma once
// The scenario of the simulated DSP program: the text file that stands where the board expects
// its DSP program file. Its first line marks it; then one "Key = value" per line, '#' or ';'
// starting a comment. Keys ignore case. See KAV2TDSP.OUT for every key with its meaning.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace m62sim {

inline constexpr std::string_view kScenarioMark = "KAV2 DSP SCENARIO";

// The points of the exchanges where a fault can be injected. Words the DSP sends: the fault
// acts on the word; words the DSP takes from the host: "late" and "stall" act on the taking.
enum class FaultPoint {
  Handshake1,     // first handshake word
  HostHandshake,  // taking the host's answer
  Handshake2,     // the request for the bus-master address and size
  BusAddress,     // taking the bus address
  BusSize,        // taking the bus-master size
  EventStatus,    // the three event-status words (index 1-3), at start-up and on request
  InitRequest,    // the initialisation request
  Init,           // taking the initialisation words (index 1-68, in the order sent)
  InitOk,         // the message after the initialisation block
  Ready,          // the ready message (box 1)
  RawSize,        // the raw block size
  Status,         // the status words (index 1-33)
  Detector,       // the detector message (index 0) and its words (1-28)
  Count,          // the particle-count message (0) and its words (1-...)
  History,        // the count-history message (0) and its words
  EndOfData,      // the end-of-data message
  Reply,          // the reply to a host message that wants one
  Config,         // the configuration message (0) and its words (1-23)
  HostData,       // taking the host's data (index 0 the count, 1-... the floats)
  Stray,          // taking a word the host put into box 0 outside any exchange
};

enum class FaultKind {
  None,    // the word is left out; the program goes on
  Late,    // sent (or taken) `value` ms late
  Failed,  // MAIL_FAILED in place of the word
  Word,    // `value` in place of the word
  Insert,  // `value` sent before the word
  Stall,   // the program stops here: it sends and takes nothing more
};

struct Fault {
  FaultPoint point = FaultPoint::Handshake1;
  int index = 0;  // 0: the message itself, or every word when the point has words only
  bool anyIndex = false;
  FaultKind kind = FaultKind::None;
  DWORD value = 0;
  bool once = false;
};

enum class EventAction {
  Message,      // a message through box 1: `word`
  NoProbe,      // the probe does not answer at all (error 11)
  ProbeStop,    // the probe stops answering (error 12)
  ProbeResume,  // the probe answers again (control 23)
  PowerLoss,    // power loss of the probe, its clock restarts (error 13)
  Freeze,       // the program stops: it sends and takes nothing more
};

struct TimedEvent {
  int64_t atMs = 0;  // from the start of the program's main loop
  EventAction action = EventAction::Message;
  DWORD word = 0;
};

struct Scenario {
  double rate = 500.0;  // particles per second
  uint32_t seed = 1;
  int instrumentType = 1;
  int firmware = 0;
  uint32_t busMasterSize = 1048576;  // bytes
  DWORD busAddress = 0xE0000000u;
  uint32_t fifoSize = 8192;    // words of the probe FIFO
  uint32_t maxBlockWords = 0;  // 0: a raw block is as large as the area allows
  uint32_t crcErrorEvery = 0;  // every n-th particle has a bad CRC word
  uint32_t truncateEvery = 0;  // every n-th particle is cut short
  bool countHistory = false;   // processed data carry a count-history triple
  std::array<DWORD, 3> eventStatus{1, 0, 0};
  DWORD target = 62;
  std::string buildDate = "Mar 05 2007 09:30:00";  // "Mmm dd yyyy hh:mm:ss"
  DWORD eventFlags = 1;
  DWORD programFirmware = 3;
  std::array<std::optional<DWORD>, 34> status{};  // fixed status words, 1-33
  std::vector<Fault> faults;
  std::vector<TimedEvent> events;
};

// Parses a scenario. False, with a line-numbered reason, for a text that is not a scenario or
// has a key or value it does not know.
bool ParseScenario(std::string_view text, Scenario& out, std::string& error);

}  // namespace m62sim
