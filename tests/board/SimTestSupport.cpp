/*
 * Boots the simulated board with a scenario file and plays the host's half of the word exchange
 * with the DSP. Boot copies the card record, StartUp takes the bus address and size from it for
 * the handshake and then turns interrupts on, and after that Poll asks for an offer that a
 * transfer method must take. Read and Write poll box 0 on the caller's thread, while OnInterrupt
 * queues the interrupt words for MessageBy under lock_.
 */
#include "board/SimTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "board/DspWords.h"
#include "board/SimControl.h"
#include "common/TestSupport.h"

namespace simtest {

// The casts to DWORD come before the shifts, so a top byte of 0x80 or more does not land in the
// sign bit of an int. The bytes 01 02 00 00 give 0x0201, which is 513.
DWORD Le32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

std::string DefaultScenarioText() {
  const char* bin = std::getenv("KAV_BIN_DIR");
  return kavtest::ReadFile(std::string(bin ? bin : ".") + "/KAV2TDSP.OUT");
}

std::string CopyDefaultScenario() {
  const std::string path = kavtest::AppDir() + "KAV2TDSP.OUT";
  kavtest::WriteFile(path, DefaultScenarioText());
  return path;
}

std::string WriteScenario(const std::string& extraLines, const std::string& name) {
  const std::string path = kavtest::AppDir() + name;
  kavtest::WriteFile(path, DefaultScenarioText() + "\n" + extraLines + "\n");
  return path;
}

BoardGuard::BoardGuard() {
  M62_close(0);
  m62sim::RestoreDefaults();
}

BoardGuard::~BoardGuard() {
  M62_close(0);
  m62sim::RestoreDefaults();
}

InitWords DefaultInitWords() {
  return {2, 1000, 1000, 5, 1000, 15000, 10000, 0, 0, 150, 128, 128, 1000, 10};
}

RawHost::~RawHost() {
  // The interrupt thread calls back into this object: it must end first.
  if (booted_) M62_close(0);
}

bool RawHost::Boot(const std::string& path, std::string* why) {
  auto fail = [&](const char* step) {
    if (why) *why = step;
    return false;
  };
  if (M62_open(0) != 1) return fail("open");
  // Set as soon as the board is open, so the destructor closes it even when a later step here
  // fails.
  booted_ = true;
  M62_reset(0);
  M62_clear_mailboxes(0);
  M62_run(0);
  if (M62_start_talker(0) == 0) return fail("talker");
  if (M62_iicoffld(path.c_str(), 0, 0) != 0) return fail("load");
  if (M62_start_app(0) != 1) return fail("start");
  const BYTE* record = M62_cardinfo(0);
  if (!record) return fail("cardinfo");
  std::memcpy(record_.data(), record, record_.size());
  return true;
}

bool RawHost::StartUp(const InitWords& init, std::string* why) {
  auto fail = [&](const char* step) {
    if (why) *why = step;
    return false;
  };
  DWORD w = 0;
  if (!Read(w, 6000ms) || w != kavdsp::kHandshakeTarget) return fail("first handshake");
  if (!Write(kavdsp::kHandshakeHost)) return fail("host handshake");
  if (!Read(w) || w != kavdsp::kSendDspInfo) return fail("second handshake");
  if (!Write(Le32(&record_[M62_CARDINFO_BUS_ADDRESS]))) return fail("bus address");
  if (!Write(Le32(&record_[M62_CARDINFO_BUS_SIZE]))) return fail("bus size");
  for (int i = 0; i < 3; ++i) {
    if (!Read(w)) return fail("event status");
  }
  EnableInterrupts();
  if (!Read(w) || w != Msg(kControl, 14)) return fail("initialisation request");
  // Words 7 and 8 are not sent, and the others do not all go in index order. With the default
  // block the DSP gets 5, 2, 1000, 1000, 1000, 15000, 10000, 150, 128, 128, 1000 and 10.
  static constexpr int kOrder[] = {3, 0, 2, 1, 4, 5, 6, 9, 11, 10, 12, 13};
  for (int i : kOrder) {
    if (!Write(static_cast<DWORD>(init[static_cast<size_t>(i)])))
      return fail("initialisation word");
  }
  for (int i = 0; i < 56; ++i) {
    if (!Write(0)) return fail("initialisation float");
  }
  if (!Read(w)) return fail("initialisation done");
  return true;
}

bool RawHost::Read(DWORD& word, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + kavtest::Scaled(timeout);
  while (M62_check_inbox(0, 0) == 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50us);
  }
  word = M62_read_mailbox(0, 0);
  return true;
}

bool RawHost::Write(DWORD word, std::chrono::milliseconds timeout) {
  // One deadline covers both waits, for a free box and for the DSP to take the word. After a false
  // result the word may already be in the box.
  const auto end = std::chrono::steady_clock::now() + kavtest::Scaled(timeout);
  while (M62_check_outbox(0, 0) == 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50us);
  }
  if (M62_write_mailbox(0, 0, word) != 1) return false;
  while (M62_check_outbox(0, 0) == 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50us);
  }
  return true;
}

void RawHost::EnableInterrupts() {
  M62_host_interrupt_install(0, &RawHost::OnInterrupt, this);
  M62_host_interrupt_enable(0);
}

void RawHost::OnInterrupt(void* self) {
  auto* host = static_cast<RawHost*>(self);
  const DWORD word = M62_mailbox_interrupt_ack(0);
  if (word == M62_NO_WORD) return;
  // The mask compares the whole flag digit, so 0x11000002 is answered with kAck and 0x10000002 is
  // not. The answer goes out before the word is queued, without the waits of Write.
  if ((word & 0x0F000000u) == kReply) M62_write_mailbox(0, 0, kAck);
  std::lock_guard lock(host->lock_);
  host->messages_.push_back(word);
  host->arrived_.notify_all();
}

bool RawHost::NextMessage(DWORD& word, std::chrono::milliseconds timeout) {
  return MessageBy(word, std::chrono::steady_clock::now() + kavtest::Scaled(timeout));
}

bool RawHost::MessageBy(DWORD& word, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(lock_);
  if (!arrived_.wait_until(lock, deadline, [&] { return !messages_.empty(); })) return false;
  word = messages_.front();
  messages_.pop_front();
  return true;
}

std::vector<DWORD> RawHost::TakeOthers() {
  std::vector<DWORD> out;
  out.swap(others_);
  return out;
}

bool RawHost::Poll(DWORD& offer, bool hostData, std::chrono::milliseconds timeout) {
  if (M62_mailbox_interrupt(0, Msg(kControl, hostData ? 3 : 2)) != 1) return false;
  const auto end = std::chrono::steady_clock::now() + kavtest::Scaled(timeout);
  for (;;) {
    DWORD w = 0;
    if (!MessageBy(w, end)) return false;
    // Only type and number are compared, because the parameter carries the offer: 0x1000040C is
    // control message 12 with offer 4. The end time is shared, so other messages cannot stretch
    // the poll.
    if ((w & 0xF00000FFu) == Msg(kControl, 12)) {
      offer = (w >> 8) & 0xFFFFu;
      return true;
    }
    others_.push_back(w);
  }
}

bool RawHost::PollFor(DWORD wanted, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + kavtest::Scaled(timeout);
  while (std::chrono::steady_clock::now() < end) {
    DWORD offer = 0;
    if (!Poll(offer)) return false;
    if (offer == wanted) return true;
    // The words of an unwanted offer must be read before the next poll. The wanted offer is
    // returned with its words still unread, for the caller to transfer.
    if (!Serve(offer)) return false;
  }
  return false;
}

bool RawHost::ReadRawBlock(std::vector<uint32_t>& words) {
  DWORD n = 0;
  if (!Read(n, 1000ms)) return false;
  // The product is made in 64 bits, since a count of 0x40000001 would wrap to 4 bytes in 32 bits
  // and pass the check.
  if (uint64_t{n} * 4 > Le32(&record_[M62_CARDINFO_BUS_SIZE])) return false;
  const void* area = M62_host_address(0, Le32(&record_[M62_CARDINFO_HOST_ADDRESS]));
  if (!area) return false;
  words.resize(n);
  if (n) std::memcpy(words.data(), area, n * 4u);
  return true;
}

bool RawHost::ReadStatus(std::array<DWORD, 34>& words) {
  for (int i = 1; i <= 33; ++i) {
    if (!Read(words[static_cast<size_t>(i)])) return false;
  }
  return true;
}

bool RawHost::ReadProcessed(Processed& p) {
  for (;;) {
    DWORD m = 0;
    if (!Read(m)) return false;
    // The low byte decides how many words follow: 28 after 15, param after 17 or 21, none after
    // the rest. A message ending in 0x000311 is number 17 with param 3, so three words go to
    // counts. Only number 20 ends the loop with success.
    const DWORD number = m & 0xFFu;
    const DWORD param = (m >> 8) & 0xFFFFu;
    if (number == 15) {
      for (auto& d : p.detector) {
        if (!Read(d)) return false;
      }
    } else if (number == 17 || number == 21) {
      for (DWORD i = 0; i < param; ++i) {
        DWORD w = 0;
        if (!Read(w)) return false;
        (number == 17 ? p.counts : p.history).push_back(w);
      }
    } else if (number == 20) {
      return true;
    } else {
      p.unknown.push_back(m);
    }
  }
}

bool RawHost::Serve(DWORD offer) {
  switch (offer) {
    case 2: {
      std::vector<uint32_t> w;
      return ReadRawBlock(w);
    }
    case 3: {
      std::array<DWORD, 34> s{};
      return ReadStatus(s);
    }
    case 4: {
      Processed p;
      return ReadProcessed(p);
    }
    case 6:
      return Write(0);
    default:
      return true;
  }
}

bool RawHost::Send(DWORD word) {
  if (M62_mailbox_interrupt(0, word) != 1) return false;
  // With the reply flag set, the next word in box 0 must be 0x1000000B. Another word is used up
  // and gives false.
  if ((word & kReply) == 0) return true;
  DWORD r = 0;
  return Read(r) && r == Msg(kControl, 11);
}

}  // namespace simtest
