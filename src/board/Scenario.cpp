/*
 * Turns the text of a scenario into a Scenario, line by line, and gives up at the first line it
 * cannot accept. ParseScenario cuts comments and blanks, splits at '=' and hands the pair to
 * ApplyKey, which checks the value and stores it; fault and event lines go on to ParseFault and
 * ParseEvent, which work on blank-separated tokens. Reasons for a refusal travel back through
 * `why` and get their line number at the top. Everything is gathered in a local Scenario that
 * starts from the defaults, so the caller's object changes only when the whole text is accepted.
 */
#include "board/Scenario.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "board/DspWords.h"
#include "platform/Paths.h"

namespace m62sim {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // '\r' is dropped at the end only, so lines ending in "\r\n" read the same as those ending in
  // '\n'.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Runs of blanks count as one separator, so no token is ever empty. The tokens are views into `s`
// and last only as long as its text.
std::vector<std::string_view> Split(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Decimal or 0x-hexadecimal, unsigned 32 bits.
bool ParseU32(std::string_view s, uint32_t& out) {
  int base = 10;
  // A bare "0x" is too short for the prefix and then fails as decimal at the 'x'. A leading 0
  // alone does not mean octal: "010" is 10, "0x10" is 16.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  if (s.empty()) return false;
  uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // The whole token must be used up, so "12ab" fails, as do "-1" and 4294967296, which does not
  // fit 32 bits. `out` keeps its old value on failure.
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = v;
  return true;
}

// Decimal only, and a minus sign is accepted; ParseEvent refuses negative times itself.
bool ParseI64(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = v;
  return true;
}

bool ParseDouble(std::string_view s, double& out) {
  if (s.empty()) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also reads "inf" and "nan". NaN has to be stopped here, because it would pass both
  // range comparisons made for RATE.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

struct PointName {
  std::string_view name;
  FaultPoint point;
  int maxIndex;  // highest index allowed; 0: the point takes no index
};

// Names are in upper case because ParseFault raises the token to upper case before comparing. The
// limits of fixed-length blocks come from the protocol constants, so they follow a change of the
// block sizes.
constexpr PointName kPoints[] = {
    {"HANDSHAKE1", FaultPoint::Handshake1, 0},
    {"HOSTHANDSHAKE", FaultPoint::HostHandshake, 0},
    {"HANDSHAKE2", FaultPoint::Handshake2, 0},
    {"BUSADDRESS", FaultPoint::BusAddress, 0},
    {"BUSSIZE", FaultPoint::BusSize, 0},
    {"EVENTSTATUS", FaultPoint::EventStatus, kavdsp::kEventStatusWords},
    {"INITREQUEST", FaultPoint::InitRequest, 0},
    {"INIT", FaultPoint::Init, kavdsp::kInitWords + kavdsp::kInitFloats},
    {"INITOK", FaultPoint::InitOk, 0},
    {"READY", FaultPoint::Ready, 0},
    {"RAWSIZE", FaultPoint::RawSize, 0},
    {"STATUS", FaultPoint::Status, kavdsp::kStatusWords},
    {"DETECTOR", FaultPoint::Detector, kavdsp::kDetectorWords},
    {"COUNT", FaultPoint::Count, 0xFFFF},
    {"HISTORY", FaultPoint::History, 0xFFFF},
    {"ENDOFDATA", FaultPoint::EndOfData, 0},
    {"REPLY", FaultPoint::Reply, 0},
    {"CONFIG", FaultPoint::Config, kavdsp::kConfigWords},
    {"HOSTDATA", FaultPoint::HostData, 0xFFFF},
    {"STRAY", FaultPoint::Stray, 0},
};

// Reads "point[.index] kind [number] [once]". "status.5 word 0x10 once" gives point Status, index
// 5, kind Word, value 16 and once set. On failure `f` may be partly filled, and the caller drops
// it.
bool ParseFault(std::string_view value, Fault& f, std::string& why) {
  const auto t = Split(value);
  if (t.size() < 2) {
    why = "a fault needs a point and a kind";
    return false;
  }
  std::string_view point = t[0];
  std::string_view index;
  if (const size_t dot = point.find('.'); dot != std::string_view::npos) {
    index = point.substr(dot + 1);
    point = point.substr(0, dot);
  }
  const std::string upper = platform::AsciiUpper(point);
  const PointName* found = nullptr;
  for (const auto& p : kPoints) {
    if (upper == p.name) found = &p;
  }
  if (!found) {
    why = "unknown fault point '" + std::string(t[0]) + "'";
    return false;
  }
  f.point = found->point;
  // Without an index f.index stays 0, so this flag is what tells "STATUS" from "STATUS.0".
  f.anyIndex = index.empty();
  if (!index.empty()) {
    uint32_t n = 0;
    // A point without indexes refuses even ".0"; the others take 0 up to and including their
    // maximum.
    if (!ParseU32(index, n) || found->maxIndex == 0 || n > static_cast<uint32_t>(found->maxIndex)) {
      why = "bad index in '" + std::string(t[0]) + "'";
      return false;
    }
    f.index = static_cast<int>(n);
  }
  const std::string kind = platform::AsciiUpper(t[1]);
  // `next` is the first token not yet used: 2 after a plain kind, 3 after a kind with a number.
  size_t next = 2;
  if (kind == "NONE") {
    f.kind = FaultKind::None;
  } else if (kind == "FAILED") {
    f.kind = FaultKind::Failed;
  } else if (kind == "STALL") {
    f.kind = FaultKind::Stall;
  } else if (kind == "LATE" || kind == "WORD" || kind == "INSERT") {
    f.kind = kind == "LATE"   ? FaultKind::Late
             : kind == "WORD" ? FaultKind::Word
                              : FaultKind::Insert;
    if (t.size() < 3 || !ParseU32(t[2], f.value)) {
      why = "the fault kind '" + std::string(t[1]) + "' needs a number";
      return false;
    }
    next = 3;
  } else {
    why = "unknown fault kind '" + std::string(t[1]) + "'";
    return false;
  }
  if (next < t.size() && platform::AsciiIEquals(t[next], "once")) {
    f.once = true;
    ++next;
  }
  // Leftover tokens are an error, so a misspelt "once" is reported instead of quietly giving a
  // fault that repeats.
  if (next != t.size()) {
    why = "unexpected '" + std::string(t[next]) + "' after the fault";
    return false;
  }
  return true;
}

bool ParseType(std::string_view s, DWORD& type) {
  const std::string u = platform::AsciiUpper(s);
  if (u == "CONTROL") {
    type = kavdsp::kTypeControl;
  } else if (u == "WARNING") {
    type = kavdsp::kTypeWarning;
  } else if (u == "ERROR") {
    type = kavdsp::kTypeError;
  } else if (u == "COMMAND") {
    type = kavdsp::kTypeCommand;
  } else {
    uint32_t v = 0;
    // A numeric type may set only the top four bits: 0x30000000 passes, 0x31000000 does not.
    if (!ParseU32(s, v) || (v & 0x0FFFFFFFu) != 0) return false;
    type = v;
  }
  return true;
}

// Reads "time action [arguments]". "1500 message error 12 0 reply" is a Message at 1500 ms with
// number 12, parameter 0 and the reply flag.
bool ParseEvent(std::string_view value, TimedEvent& e, std::string& why) {
  const auto t = Split(value);
  if (t.size() < 2 || !ParseI64(t[0], e.atMs) || e.atMs < 0) {
    why = "an event needs a time in ms and an action";
    return false;
  }
  const std::string action = platform::AsciiUpper(t[1]);
  // Each form sets the number of tokens it uses, and the check at the end compares it with the
  // number present. A sixth word of a message that is neither "reply" nor "flags" leaves 5 here
  // and is refused there.
  size_t expected = 2;
  if (action == "MESSAGE") {
    DWORD type = 0;
    uint32_t number = 0, param = 0;
    if (t.size() < 5 || !ParseType(t[2], type) || !ParseU32(t[3], number) || number > 0xFF ||
        !ParseU32(t[4], param) || param > 0xFFFF) {
      why = "a message event needs a type, a number (0-255) and a parameter (0-65535)";
      return false;
    }
    DWORD flags = 0;
    expected = 5;
    if (t.size() > 5 && platform::AsciiIEquals(t[5], "reply")) {
      flags = kavdsp::kFlagReply;
      expected = 6;
    } else if (t.size() > 5 && platform::AsciiIEquals(t[5], "flags")) {
      // Any flag bits, e.g. the reply flag together with another one.
      uint32_t v = 0;
      if (t.size() < 7 || !ParseU32(t[6], v) || (v & ~0x0F000000u) != 0) {
        why = "message flags are bits 24-27 of the word";
        return false;
      }
      flags = v;
      expected = 7;
    }
    e.action = EventAction::Message;
    e.word = kavdsp::Message(type, number, param, flags);
  } else if (action == "NOPROBE") {
    e.action = EventAction::NoProbe;
  } else if (action == "PROBESTOP") {
    e.action = EventAction::ProbeStop;
  } else if (action == "PROBERESUME") {
    e.action = EventAction::ProbeResume;
  } else if (action == "POWERLOSS") {
    e.action = EventAction::PowerLoss;
  } else if (action == "FREEZE") {
    e.action = EventAction::Freeze;
  } else {
    why = "unknown event action '" + std::string(t[1]) + "'";
    return false;
  }
  if (t.size() != expected) {
    why = "unexpected words after the event";
    return false;
  }
  return true;
}

// Only the numbers 0 and 1 are accepted; words such as "yes" are refused.
bool ParseBool(std::string_view s, bool& out) {
  uint32_t v = 0;
  if (!ParseU32(s, v) || v > 1) return false;
  out = v == 1;
  return true;
}

// `key` must already be in upper case. A repeated key replaces the earlier value, except FAULT and
// EVENT, which add to their lists in file order. On false `s` may be partly changed, so the caller
// must not use it.
bool ApplyKey(const std::string& key, std::string_view value, Scenario& s, std::string& why) {
  uint32_t u = 0;
  // Parses `value` into `u` and checks the inclusive range; on failure it also sets `why`, so
  // callers just return false.
  auto number = [&](uint32_t lo, uint32_t hi) {
    if (!ParseU32(value, u) || u < lo || u > hi) {
      why = "bad value for " + key;
      return false;
    }
    return true;
  };
  if (key == "RATE") {
    if (!ParseDouble(value, s.rate) || s.rate < 0 || s.rate > 5e6) {
      why = "bad value for RATE";
      return false;
    }
  } else if (key == "SEED") {
    if (!number(0, 0xFFFFFFFFu)) return false;
    s.seed = u;
  } else if (key == "INSTRUMENTTYPE") {
    if (!number(0, 1)) return false;
    s.instrumentType = static_cast<int>(u);
  } else if (key == "FIRMWARE") {
    if (!number(0, 2)) return false;
    s.firmware = static_cast<int>(u);
  } else if (key == "BUSMASTERSIZE") {
    // At least one particle, whole words, and no more than the board's 64 MB window.
    if (!number(84, 64u << 20) || u % 4 != 0) {
      why = "bad value for BUSMASTERSIZE (84 to 67108864 bytes, whole words)";
      return false;
    }
    // Stays in bytes. LoadProgram divides by 4 for the size of the area in words, which is exact
    // because only multiples of 4 get here.
    s.busMasterSize = u;
  } else if (key == "BUSADDRESS") {
    if (!number(0, 0xFFFFFFFFu)) return false;
    s.busAddress = u;
  } else if (key == "FIFOSIZE") {
    // 21 words is the longer particle format, so the FIFO can hold at least one whole particle.
    if (!number(21, 1u << 24)) return false;
    s.fifoSize = u;
  } else if (key == "MAXBLOCKWORDS") {
    if (!number(0, 1u << 24)) return false;
    s.maxBlockWords = u;
  } else if (key == "CRCERROREVERY") {
    // 0 turns these errors off: ProbeSimulator tests for it before taking the remainder. The same
    // goes for TRUNCATEEVERY.
    if (!number(0, 0xFFFFFFFFu)) return false;
    s.crcErrorEvery = u;
  } else if (key == "TRUNCATEEVERY") {
    if (!number(0, 0xFFFFFFFFu)) return false;
    s.truncateEvery = u;
  } else if (key == "COUNTHISTORY") {
    if (!ParseBool(value, s.countHistory)) {
      why = "bad value for COUNTHISTORY";
      return false;
    }
  } else if (key == "EVENTSTATUS") {
    const auto t = Split(value);
    if (t.size() != 3 || !ParseU32(t[0], s.eventStatus[0]) || !ParseU32(t[1], s.eventStatus[1]) ||
        !ParseU32(t[2], s.eventStatus[2])) {
      why = "EVENTSTATUS needs three numbers";
      return false;
    }
  } else if (key == "TARGET") {
    if (!number(0, 0xFFFFFFFFu)) return false;
    s.target = u;
  } else if (key == "BUILDDATE") {
    // Only the length and the blank between date and time are checked, not the month or the
    // digits. In "Mar 05 2007 09:30:00" that blank is at position 11.
    if (value.size() != 20 || value[11] != ' ') {
      why = "BUILDDATE is \"Mmm dd yyyy hh:mm:ss\"";
      return false;
    }
    s.buildDate = std::string(value);
  } else if (key == "EVENTFLAGS") {
    if (!number(0, 0xFFFFFFFFu)) return false;
    s.eventFlags = u;
  } else if (key == "PROGRAMFIRMWARE") {
    if (!number(0, 0xFFFFFFFFu)) return false;
    s.programFirmware = u;
  } else if (key.rfind("STATUS.", 0) == 0) {
    uint32_t n = 0;
    // The 7 characters of "STATUS." are skipped. The array has 34 entries so that words 1 to 33
    // can be used as indexes directly; entry 0 stays unset.
    if (!ParseU32(std::string_view(key).substr(7), n) || n < 1 || n > 33) {
      why = "status words are numbered 1 to 33";
      return false;
    }
    if (!number(0, 0xFFFFFFFFu)) return false;
    s.status[n] = u;
  } else if (key == "FAULT") {
    Fault f;
    if (!ParseFault(value, f, why)) return false;
    s.faults.push_back(f);
  } else if (key == "EVENT") {
    TimedEvent e;
    if (!ParseEvent(value, e, why)) return false;
    s.events.push_back(e);
  } else {
    why = "unknown key " + key;
    return false;
  }
  return true;
}

}  // namespace

// `out` is written only on success and `error` only on failure.
bool ParseScenario(std::string_view text, Scenario& out, std::string& error) {
  Scenario s;
  size_t pos = 0;
  int lineNo = 0;
  bool marked = false;
  // A last line without '\n' ends at text.size(); `pos` then becomes size + 1, which ends the
  // loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!marked) {
      // The mark is compared with its exact case and before comments are cut, so nothing but
      // blanks may stand beside it.
      if (Trim(line) != kScenarioMark) {
        error = "not a DSP scenario (first line)";
        return false;
      }
      marked = true;
      continue;
    }
    // Tested before the comment is cut, so a zero byte inside a comment is refused too.
    if (line.find('\0') != std::string_view::npos) {
      error = "line " + std::to_string(lineNo) + ": binary data";
      return false;
    }
    // There is no quoting: '#' or ';' ends the line even in the middle of a value.
    if (const size_t c = line.find_first_of("#;"); c != std::string_view::npos) {
      line = line.substr(0, c);
    }
    line = Trim(line);
    if (line.empty()) continue;
    // The first '=' separates; any later one belongs to the value.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      error = "line " + std::to_string(lineNo) + ": no '='";
      return false;
    }
    const std::string key = platform::AsciiUpper(Trim(line.substr(0, eq)));
    const std::string_view value = Trim(line.substr(eq + 1));
    std::string why;
    if (!ApplyKey(key, value, s, why)) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    }
  }
  if (!marked) {
    error = "not a DSP scenario (empty)";
    return false;
  }
  out = std::move(s);
  return true;
}

}  // namespace m62sim
