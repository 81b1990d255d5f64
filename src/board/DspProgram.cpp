/*
 * Plays the DSP program's side of the link to the host on a simulated board: the start-up
 * exchange, then a cycle that answers polls and commands, fires timed events and lets the probe
 * run. Particle words go from the probe into fifo_, from there into buffer_ and, when the host
 * accepts a raw offer, into the board's shared area; bin counts and detector sums are gathered
 * beside them. Waits made in the cycle keep the probe and FIFO up to date, so the data members may
 * change during a send. A Halt exception ends the program from any depth.
 */
#include "board/DspProgram.h"

#include <algorithm>

#include "board/DspWords.h"

namespace m62sim {
namespace {

using namespace kavdsp;
constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000 * kMs;
constexpr int kMaxBins = 33;  // count triples kept for one processed transfer
constexpr int64_t kAckWaitMs = 2000;

DWORD Control(DWORD number, DWORD param = 0) { return Message(kTypeControl, number, param); }

// A value out of range gives the fallback, not the nearest limit: a FIFO interval of 5000 with
// limits 0 to 1000 becomes 2. A word with its top bit set counts as negative.
int Clamp(DWORD word, int lo, int hi, int fallback) {
  const int32_t v = static_cast<int32_t>(word);
  if (v < lo || v > hi) return fallback;
  return v;
}

}  // namespace

DspProgram::DspProgram(const Scenario& scenario, SimBoard& board)
    : scenario_(scenario),
      board_(board),
      probe_(scenario),
      faultUsed_(scenario.faults.size(), false) {
  // FireDueEvents stops at the first event that is not yet due, so the list must be in time order;
  // events of the same millisecond keep the scenario's order.
  std::stable_sort(scenario_.events.begin(), scenario_.events.end(),
                   [](const TimedEvent& a, const TimedEvent& b) { return a.atMs < b.atMs; });
}

int64_t DspProgram::NowNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SimBoard::Clock::now() - epoch_)
      .count();
}

SimBoard::Clock::time_point DspProgram::At(int64_t ns) const {
  return epoch_ + std::chrono::nanoseconds(ns);
}

void DspProgram::Run() {
  // Times in this class are nanoseconds since this moment, so it must be set before the first
  // wait.
  epoch_ = SimBoard::Clock::now();
  try {
    StartUp();
    MainLoop();
  } catch (const Halt&) {
  }
  // A frozen program stays alive without answering, and the host sees silence until the board is
  // stopped. A Halt caused by the stop itself leaves frozen_ false and returns at once.
  if (frozen_) {
    board_.UpdateStats([](Stats& s) { s.frozen = true; });
    while (board_.Sleep(SimBoard::Clock::now() + std::chrono::seconds(1)) != WaitResult::Stopped) {
    }
  }
}

// ---- start-up --------------------------------------------------------------------------

void DspProgram::StartUp() {
  // The exchange is strictly sequential, with each step blocking until the host has done its part.
  // running_ is still false, so these waits do not touch the probe or the FIFO.
  SendWord(0, FaultPoint::Handshake1, 0, kHandshakeTarget);
  TakeWord(FaultPoint::HostHandshake, 0);
  SendWord(0, FaultPoint::Handshake2, 0, kSendDspInfo);
  const DWORD busAddress = TakeWord(FaultPoint::BusAddress, 0);
  const DWORD busSize = TakeWord(FaultPoint::BusSize, 0);
  board_.UpdateStats([&](Stats& s) {
    s.busAddress = busAddress;
    s.busSize = busSize;
  });
  for (int i = 0; i < kEventStatusWords; ++i) {
    SendWord(0, FaultPoint::EventStatus, i + 1, scenario_.eventStatus[static_cast<size_t>(i)]);
  }
  SendWord(0, FaultPoint::InitRequest, 0, Control(kMsgInitRequest));
  // The host sends words 3, 0, 2, 1, 4, 5, 6, 9, 11, 10, 12, 13, then the gains and offsets.
  std::array<DWORD, kInitWords> w{};
  for (int i = 0; i < kInitWords; ++i)
    w[static_cast<size_t>(i)] = TakeWord(FaultPoint::Init, i + 1);
  // The gains and offsets are taken to keep the exchange in step, but their values are dropped.
  for (int i = 0; i < kInitFloats; ++i) TakeWord(FaultPoint::Init, kInitWords + 1 + i);
  // w is indexed by order of arrival, not by word number: w[1] holds word 0, w[3] word 1 and w[8]
  // word 11. A change of the sending order must be followed here.
  readFifoMs_ = Clamp(w[1], 0, 1000, 2);
  statusMs_ = Clamp(w[2], 1, 3600000, 1000);
  processedMs_ = Clamp(w[3], 1, 3600000, 1000);
  forceMs_ = Clamp(w[4], 0, 3600000, 1000);
  minBlockWords_ = Clamp(w[5], 1, 1 << 26, 15000);
  overrideMs_ = Clamp(w[6], 1, 3600000, 10000);
  pmtGain_ = w[7];
  largeVolHt_ = w[8];
  smallVolHt_ = w[9];
  binningMs_ = Clamp(w[10], 1, 3600000, 1000);
  board_.UpdateStats([](Stats& s) { s.initDone = true; });
  SendWord(0, FaultPoint::InitOk, 0, Control(kMsgInitOk));
}

// ---- the cycle -------------------------------------------------------------------------

void DspProgram::MainLoop() {
  int64_t now = NowNs();
  // From here on CatchUp does its work. mainStartNs_ is the zero point for event times, count bins
  // and the count history.
  running_ = true;
  mainStartNs_ = now;
  probe_.Start(now, forceMs_);
  nextFifoNs_ = now;
  // The intervals start now, so the first status or processed transfer falls due one full interval
  // later.
  lastStatusNs_ = lastProcessedNs_ = lastRawNs_ = now;
  board_.UpdateStats([](Stats& s) { s.mainLoop = true; });
  for (;;) {
    now = NowNs();
    CatchUp(now);
    FireDueEvents(now);
    DWORD word = 0;
    // Box 1 brings the messages that open an exchange and goes first; after each word the loop
    // starts over, so waiting words are handled before it sleeps.
    if (board_.TakeHostWord(1, word)) {
      HandleHostMessage(word);
      continue;
    }
    if (board_.HasHostWord(0)) {
      // A late acknowledgement, or a word the host sent outside any exchange.
      const DWORD stray = TakeWord(FaultPoint::Stray, 0);
      const bool ack = stray == Control(kHostAck);
      board_.UpdateStats([ack](Stats& s) { ack ? ++s.acks : ++s.strayWords; });
      continue;
    }
    // Sleeps until the nearest of one second, the next FIFO reading and the next event; a host
    // word ends the sleep early.
    int64_t wake = now + kSecond;
    if (readFifoMs_ > 0) wake = std::min(wake, nextFifoNs_);
    if (nextEvent_ < scenario_.events.size()) {
      wake = std::min(wake, mainStartNs_ + scenario_.events[nextEvent_].atMs * kMs);
    }
    if (board_.WaitAnyHostWord(At(std::max(wake, now))) == WaitResult::Stopped) throw Halt{};
  }
}

void DspProgram::HandleHostMessage(DWORD word) {
  const DWORD type = TypeOf(word);
  const DWORD number = NumberOf(word);
  const DWORD param = ParamOf(word);
  const bool reply = (FlagsOf(word) & kFlagReply) != 0;
  board_.UpdateStats([](Stats& s) { ++s.hostMessages; });
  // Commands leave before the general reply below because HandleCommand places its own reply.
  if (type == kTypeCommand) {
    board_.UpdateStats([](Stats& s) { ++s.commands; });
    HandleCommand(number, param, reply);
    return;
  }
  // The host waits for the reply before the rest of the exchange.
  if (reply) SendWord(0, FaultPoint::Reply, 0, Control(kMsgReply));
  if (type == kTypeControl) {
    switch (number) {
      case kHostReady:
        AnswerPoll(false);
        return;
      case kHostData:
        AnswerPoll(true);
        return;
      case kHostGetEventStatus:
        SendEventStatus();
        return;
      case kHostGetConfig:
        SendConfig();
        return;
      // An acknowledgement that arrives as a message needs no action and raises no error.
      case kHostAck:
        return;
      default:
        Notify(Message(kTypeError, kErrInvalidMessage, number));
        return;
    }
  }
  Notify(Message(kTypeError, kErrInvalidMessageType, type >> 28));
}

void DspProgram::AnswerPoll(bool hostHasData) {
  // The request stays pending until its offer has gone out, so a ready message that is lost leaves
  // it to be offered at the next poll.
  if (hostHasData) hostDataPending_ = true;
  // One poll gets one offer, by fixed priority: host data, status, processed data, raw data.
  // Whatever else is due waits for a later poll.
  const auto offer = [&](int64_t now) -> DWORD {
    if (hostDataPending_) return kOfferReceiveData;
    if (now - lastStatusNs_ >= statusMs_ * kMs) return kOfferStatus;
    if (now - lastProcessedNs_ >= processedMs_ * kMs) return kOfferProcessed;
    // buffer_ holds no more than the area, so a larger minimum block could not be reached; with a
    // minimum of 15000 words and an area of 8192, 8192 are enough. A smaller block goes out once
    // the override time has passed.
    const size_t enough = std::min<size_t>(static_cast<size_t>(minBlockWords_), board_.AreaWords());
    if (rawEnabled_ && !buffer_.empty() &&
        (buffer_.size() >= enough || now - lastRawNs_ >= overrideMs_ * kMs)) {
      return kOfferRaw;
    }
    return kOfferNone;
  };
  int64_t now = NowNs();
  DWORD what = offer(now);
  if (what == kOfferNone && readFifoMs_ > 0 && nextFifoNs_ > now) {
    // An idle cycle is answered at the next reading of the FIFO.
    Await(WaitFor::Nothing, nextFifoNs_);
    now = NowNs();
    CatchUp(now);
    what = offer(now);
  }
  board_.UpdateStats([](Stats& s) { ++s.polls; });
  // The transfer follows the word that really went out, since a fault may have changed the offer
  // and the host acts on what it received.
  const auto sent = SendWord(1, FaultPoint::Ready, 0, Control(kMsgReady, what));
  // A ready message left out or replaced by another word offers nothing.
  if (!sent || TypeOf(*sent) != kTypeControl || NumberOf(*sent) != kMsgReady) return;
  ++cycles_;
  now = NowNs();
  switch (ParamOf(*sent)) {
    case kOfferRaw:
      SendRaw(now);
      break;
    case kOfferStatus:
      // The interval restarts only when the offer has been sent, and before the transfer, so the
      // transfer's own duration does not lengthen it.
      lastStatusNs_ = now;
      SendStatus();
      break;
    case kOfferProcessed:
      lastProcessedNs_ = now;
      SendProcessed(now);
      break;
    case kOfferReceiveData:
      hostDataPending_ = false;
      ReceiveHostData();
      break;
    default:
      break;
  }
}

void DspProgram::HandleCommand(DWORD number, DWORD param, bool reply) {
  // A command is carried out before its reply, so that the host finds it done; only the
  // freeze answers first, since nothing answers after it.
  const auto answer = [&] {
    if (reply) SendWord(0, FaultPoint::Reply, 0, Control(kMsgReply));
  };
  switch (number) {
    case kCmdQuit:
    case kCmd8:
    case kCmd9:
      break;
    case kCmdSendRaw:
      // Switching raw data off stops the offers, not the recording: buffer_ goes on filling, then
      // the FIFO, and after that particles are lost.
      rawEnabled_ = param != 0;
      break;
    case kCmdGetClockStart: {
      // The clock is read once, so both halves belong to the same instant. They hold 20 bits each:
      // 0x123456789A gives low 0x6789A and high 0x12345. The next status transfer carries them in
      // words 26 and 27.
      const uint64_t clock = probe_.ClockAt(NowNs());
      latchLow_ = static_cast<DWORD>(clock & 0xFFFFFu);
      latchHigh_ = static_cast<DWORD>((clock >> 20) & 0xFFFFFu);
      board_.UpdateStats([clock](Stats& s) { s.latchedClock = clock; });
      break;
    }
    case kCmdPmtGain:
      pmtGain_ = param;
      break;
    case kCmdSmallVolHt:
      smallVolHt_ = param;
      break;
    case kCmdLargeVolHt:
      largeVolHt_ = param;
      break;
    case kCmdFreezeComms:
      answer();
      // frozen_ must be set before the throw, as Run uses it to tell a freeze from a stop.
      frozen_ = true;
      throw Halt{};
    default:
      // An unknown command still gets its reply first, so the host is not left waiting, and the
      // error follows as a separate message.
      answer();
      Notify(Message(kTypeError, kErrInvalidMessage, number));
      return;
  }
  answer();
}

void DspProgram::FireDueEvents(int64_t now) {
  while (nextEvent_ < scenario_.events.size()) {
    const TimedEvent e = scenario_.events[nextEvent_];
    if (mainStartNs_ + e.atMs * kMs > now) return;
    ++nextEvent_;
    // Particles that arrived up to now are taken in before the event changes the probe. An event
    // that fires late acts from now, not from its planned time.
    CatchUp(now);
    switch (e.action) {
      case EventAction::Message:
        Notify(e.word);
        break;
      case EventAction::NoProbe:
        probe_.SetResponding(false, now);
        Notify(Message(kTypeError, kErrNoProbeResponse, 0));
        break;
      case EventAction::ProbeStop:
        // The probe falls silent just as for NoProbe; the two events differ in the error code the
        // host is sent.
        probe_.SetResponding(false, now);
        Notify(Message(kTypeError, kErrNoResponse, 0));
        break;
      case EventAction::ProbeResume:
        probe_.SetResponding(true, now);
        Notify(Control(kMsgResponding));
        break;
      case EventAction::PowerLoss:
        probe_.RestartClock(now);
        Notify(Message(kTypeError, kErrPowerLoss, 0));
        break;
      case EventAction::Freeze:
        frozen_ = true;
        throw Halt{};
    }
  }
}

// ---- transfers -------------------------------------------------------------------------

void DspProgram::SendRaw(int64_t now) {
  // A block may end in the middle of a particle; the rest stays at the front of buffer_ and opens
  // the next block. A maxBlockWords of 0 sets no further limit.
  size_t n = std::min(buffer_.size(), board_.AreaWords());
  if (scenario_.maxBlockWords != 0) n = std::min<size_t>(n, scenario_.maxBlockWords);
  // The block is in the area before its size is announced; the host reads it after the size.
  std::copy(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n), board_.Area());
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
  lastRawNs_ = now;
  board_.UpdateStats([n](Stats& s) {
    ++s.rawBlocks;
    s.rawWords += n;
  });
  SendWord(0, FaultPoint::RawSize, 0, static_cast<DWORD>(n));
}

void DspProgram::SendStatus() {
  // Element 0 is unused, so that an index equals the word's number in the transfer.
  std::array<DWORD, kStatusWords + 1> w{};
  const size_t areaWords = board_.AreaWords();
  w[1] = static_cast<DWORD>(cycles_);
  // Fill levels are whole percentages: 5000 words waiting for an area of 20000 give 25. An area of
  // no words gives 0 instead of a division by zero.
  w[3] = areaWords ? static_cast<DWORD>(buffer_.size() * 100 / areaWords) : 0;
  w[4] = static_cast<DWORD>(fifoPeak_ * 100 / scenario_.fifoSize);
  w[5] = fifoFull_ ? 1 : 0;
  w[6] = static_cast<DWORD>(fifoPeak_);
  const bool probe = probe_.Responding();
  const DWORD none = 0x7FFFFFFFu;  // the probe does not answer: no readings
  w[11] = probe ? 22 : none;       // detector, degrees
  w[13] = probe ? 25 : none;       // laser
  w[15] = probe ? 30 : none;       // controller
  w[17] = probe ? 35 : none;       // FPGA
  w[19] = probe ? 40 : none;       // head heater
  w[21] = probe ? 15 : none;       // head ambient
  w[23] = probe ? 45 : none;       // laser power, mW
  w[26] = latchLow_;
  w[27] = latchHigh_;
  w[28] = partParticles_;
  w[29] = crcErrors_;
  w[32] = probe ? static_cast<DWORD>(scenario_.instrumentType) : 4095;
  w[33] = probe ? static_cast<DWORD>(scenario_.firmware) : 4095;
  // The scenario's own values come last and so replace any word computed above.
  for (int i = 1; i <= kStatusWords; ++i) {
    if (scenario_.status[static_cast<size_t>(i)])
      w[static_cast<size_t>(i)] = *scenario_.status[static_cast<size_t>(i)];
  }
  // Each status reports the peak since the one before, restarting from the present fill. The reset
  // precedes the sending because particles admitted during the sends belong to the next report.
  fifoFull_ = false;
  fifoPeak_ = fifo_.size();
  board_.UpdateStats([](Stats& s) { ++s.statusTransfers; });
  for (int i = 1; i <= kStatusWords; ++i)
    SendWord(0, FaultPoint::Status, i, w[static_cast<size_t>(i)]);
}

void DspProgram::SendProcessed(int64_t now) {
  // Closes the bins that have ended by now; the one still running stays for a later transfer.
  FinishBins(now);
  std::array<DWORD, kDetectorWords> det{};
  const DWORD offset = scenario_.instrumentType == 0 ? 2048 : 0;
  for (size_t i = 0; i < det.size(); ++i) {
    // The mean over the unforced particles since the last transfer, shifted by 2048 for instrument
    // type 0. Without particles the word is plain 0, with no shift, and nothing is divided.
    det[i] = detParticles_ ? static_cast<DWORD>(detSum_[i] / detParticles_ + offset) : 0;
  }
  detSum_.fill(0);
  detParticles_ = 0;
  // The bins are moved out before the first send, because the waits inside SendWord may append new
  // ones to bins_ while this list is being sent.
  const std::deque<Triple> bins = std::move(bins_);
  bins_.clear();
  const uint64_t recorded = recorded_;
  board_.UpdateStats([](Stats& s) { ++s.processedTransfers; });
  SendWord(0, FaultPoint::Detector, 0, Control(kMsgDetectorData));
  for (int i = 0; i < kDetectorWords; ++i)
    SendWord(0, FaultPoint::Detector, i + 1, det[static_cast<size_t>(i)]);
  // Without a finished bin the count message is left out. Otherwise its parameter is the number of
  // words that follow, three for each bin: 33 bins announce 99.
  if (!bins.empty()) {
    SendWord(0, FaultPoint::Count, 0,
             Control(kMsgParticleCount, static_cast<DWORD>(bins.size() * 3)));
    int k = 1;
    for (const Triple& t : bins) {
      SendWord(0, FaultPoint::Count, k++, static_cast<DWORD>(t.timeMs));
      SendWord(0, FaultPoint::Count, k++, static_cast<DWORD>(t.count));
      SendWord(0, FaultPoint::Count, k++, static_cast<DWORD>(t.third));
    }
  }
  if (scenario_.countHistory) {
    SendWord(0, FaultPoint::History, 0, Control(kMsgCountHistory, 3));
    SendWord(0, FaultPoint::History, 1, static_cast<DWORD>((now - mainStartNs_) / kMs));
    SendWord(0, FaultPoint::History, 2, static_cast<DWORD>(recorded));
    SendWord(0, FaultPoint::History, 3, 0);
  }
  // The parts before this vary in number and length; this word marks their end.
  SendWord(0, FaultPoint::EndOfData, 0, Control(kMsgEndOfData));
}

void DspProgram::ReceiveHostData() {
  // The first word tells how many follow. They are all taken, even though their values are not
  // used, because words left behind would be read as part of the next exchange.
  const DWORD n = TakeWord(FaultPoint::HostData, 0);
  for (DWORD i = 0; i < n; ++i) {
    // Fault indices stop at 65535, so all later words of a long transfer share that index.
    TakeWord(FaultPoint::HostData, static_cast<int>(std::min<DWORD>(i + 1, 0xFFFF)));
  }
  board_.UpdateStats([n](Stats& s) { s.hostFloats += n; });
}

void DspProgram::SendEventStatus() {
  for (int i = 0; i < kEventStatusWords; ++i) {
    SendWord(0, FaultPoint::EventStatus, i + 1, scenario_.eventStatus[static_cast<size_t>(i)]);
  }
}

void DspProgram::SendConfig() {
  std::array<DWORD, kConfigWords + 1> c{};
  c[1] = scenario_.target;
  // The build date travels one character a word: "Mmm dd yyyy" in words 2-12 and "hh:mm:ss"
  // in words 13-20.
  for (int i = 0; i < 11; ++i)
    c[static_cast<size_t>(2 + i)] = static_cast<BYTE>(scenario_.buildDate[static_cast<size_t>(i)]);
  // Character 11, between date and time, is skipped, so the time starts at character 12 and the
  // text is read up to character 19. Word 21 stays 0.
  for (int i = 0; i < 8; ++i)
    c[static_cast<size_t>(13 + i)] =
        static_cast<BYTE>(scenario_.buildDate[static_cast<size_t>(12 + i)]);
  c[22] = scenario_.eventFlags;
  c[23] = scenario_.programFirmware;
  SendWord(0, FaultPoint::Config, 0, Control(kMsgConfigData));
  for (int i = 1; i <= kConfigWords; ++i)
    SendWord(0, FaultPoint::Config, i, c[static_cast<size_t>(i)]);
}

// ---- words and faults ------------------------------------------------------------------

const Fault* DspProgram::Match(FaultPoint point, int index) {
  // The first fitting fault in the scenario's order wins. A used one-time fault is passed over,
  // which lets a later entry for the same point take its turn.
  for (size_t i = 0; i < scenario_.faults.size(); ++i) {
    const Fault& f = scenario_.faults[i];
    if (f.point != point || (!f.anyIndex && f.index != index)) continue;
    if (f.once && faultUsed_[i]) continue;
    faultUsed_[i] = true;
    return &f;
  }
  return nullptr;
}

// Returns the word that went into the box in place of the requested one, or nothing when a fault
// suppressed it. An inserted word goes ahead of the proper one, which still follows.
std::optional<DWORD> DspProgram::SendWord(int box, FaultPoint point, int index, DWORD word) {
  if (const Fault* f = Match(point, index)) {
    switch (f->kind) {
      case FaultKind::None:
        return std::nullopt;
      case FaultKind::Late:
        Pause(f->value);
        break;
      case FaultKind::Failed:
        word = kMailFailed;
        break;
      case FaultKind::Word:
        word = f->value;
        break;
      case FaultKind::Insert:
        Put(box, f->value);
        break;
      case FaultKind::Stall:
        frozen_ = true;
        throw Halt{};
    }
  }
  Put(box, word);
  return word;
}

// Unrequested messages go straight to box 1, past the fault table. One that carries the reply flag
// holds the program until the host acknowledges it or the wait runs out.
void DspProgram::Notify(DWORD word) {
  Put(1, word);
  board_.UpdateStats([](Stats& s) { ++s.spontaneous; });
  if ((FlagsOf(word) & kFlagReply) != 0) WaitAck();
}

void DspProgram::WaitAck() {
  // A missing acknowledgement costs two seconds and nothing more; if it comes later, the main loop
  // finds it in box 0 and counts it there.
  if (!Await(WaitFor::HostWord0, NowNs() + kAckWaitMs * kMs)) return;
  DWORD word = 0;
  if (!board_.TakeHostWord(0, word)) return;
  const bool ack = word == Control(kHostAck);
  board_.UpdateStats([ack](Stats& s) { ack ? ++s.acks : ++s.strayWords; });
}

DWORD DspProgram::TakeWord(FaultPoint point, int index) {
  // Only lateness and a stall have an effect on receiving; a fault of another kind is still marked
  // as used by Match.
  if (const Fault* f = Match(point, index)) {
    if (f->kind == FaultKind::Late) Pause(f->value);
    if (f->kind == FaultKind::Stall) {
      frozen_ = true;
      throw Halt{};
    }
  }
  DWORD word = 0;
  for (;;) {
    // A negative deadline waits without limit; a stop of the board still ends it through Halt.
    Await(WaitFor::HostWord0, -1);
    if (board_.TakeHostWord(0, word)) return word;
  }
}

void DspProgram::Put(int box, DWORD word) {
  // A box holds one word, so the host must have taken the last one before the next is put in.
  Await(box == 0 ? WaitFor::DspBox0Free : WaitFor::DspBox1Free, -1);
  board_.PutDspWord(box, word);
}

// True when the awaited state is reached, false at the deadline. Callers must expect fifo_,
// buffer_, the bins and the counters to have changed on return, since CatchUp runs between the
// slices of the wait.
bool DspProgram::Await(WaitFor what, int64_t deadline) {
  for (;;) {
    int64_t now = NowNs();
    int64_t wake = deadline >= 0 ? deadline : now + kSecond;
    // The wait is cut at each FIFO reading, so a host that is slow to take or send a word does not
    // hold up the readings.
    if (running_ && readFifoMs_ > 0) wake = std::min(wake, nextFifoNs_);
    const auto until = At(std::max(wake, now));
    WaitResult r = WaitResult::TimedOut;
    switch (what) {
      case WaitFor::HostWord0:
        r = board_.WaitHostWord(0, until);
        break;
      case WaitFor::DspBox0Free:
        r = board_.WaitDspBoxFree(0, until);
        break;
      case WaitFor::DspBox1Free:
        r = board_.WaitDspBoxFree(1, until);
        break;
      case WaitFor::Nothing:
        r = board_.Sleep(until);
        break;
    }
    if (r == WaitResult::Stopped) throw Halt{};
    if (r == WaitResult::Done) return true;
    now = NowNs();
    CatchUp(now);
    if (deadline >= 0 && now >= deadline) return false;
  }
}

// The probe keeps delivering during the pause, so a late word can also fill the FIFO.
void DspProgram::Pause(int64_t ms) { Await(WaitFor::Nothing, NowNs() + ms * kMs); }

// ---- the probe and its FIFO ------------------------------------------------------------

void DspProgram::CatchUp(int64_t now) {
  if (!running_) return;
  // Particles enter the FIFO as they arrive; the program empties it every ReadFIFO ms, on its
  // timer. However late the program comes here, each reading that fell due took the particles
  // that had arrived by then, and no more.
  ProbeArrival a;
  if (readFifoMs_ > 0) {
    // With a 2 ms interval, the next reading due at 10 ms and now at 15 ms, readings are made for
    // 10, 12 and 14 ms. Particles from after 14 ms are admitted below and stay in the FIFO for the
    // reading at 16 ms.
    while (nextFifoNs_ <= now) {
      while (probe_.Next(nextFifoNs_, a)) Admit(a);
      Drain();
      nextFifoNs_ += readFifoMs_ * kMs;
    }
  }
  while (probe_.Next(now, a)) Admit(a);
  // An interval of 0 means a reading at every catch-up, after all arrivals so far have been
  // admitted.
  if (readFifoMs_ == 0) Drain();
  FinishBins(now);
  // The counts are handed over in one update for each catch-up instead of one for each particle.
  // The others grow only along with arrived, so testing that one is enough.
  if (counts_.arrived != 0) {
    const Counts c = counts_;
    counts_ = Counts{};
    board_.UpdateStats([&c](Stats& s) {
      s.particlesArrived += c.arrived;
      s.particlesRecorded += c.recorded;
      s.particlesLost += c.lost;
      s.forcedParticles += c.forced;
      s.truncatedParticles += c.truncated;
      s.crcErrorParticles += c.crc;
      s.wordsRecorded += c.words;
    });
  }
}

void DspProgram::Admit(const ProbeArrival& a) {
  ++counts_.arrived;
  // Bins that ended before this arrival are closed first, so the particle counts in its own bin.
  // This relies on arrivals coming in time order.
  FinishBins(a.atNs);
  // A particle goes in whole or is lost whole: with 10 words free, one of 12 words is dropped.
  if (fifo_.size() + static_cast<size_t>(a.keptWords) > scenario_.fifoSize) {
    fifoFull_ = true;
    ++lostSinceRecorded_;
    ++counts_.lost;
    return;
  }
  // The particle is built with the number lost since the last recorded one, and the count then
  // starts again from 0.
  const ParticleWords p = probe_.Build(a, lostSinceRecorded_);
  lostSinceRecorded_ = 0;
  fifo_.insert(fifo_.end(), p.word.begin(), p.word.begin() + p.count);
  fifoPeak_ = std::max(fifoPeak_, fifo_.size());
  ++recorded_;
  ++counts_.recorded;
  counts_.words += static_cast<uint64_t>(p.count);
  if (a.keptWords < probe_.WordsPerParticle()) {
    ++partParticles_;
    ++counts_.truncated;
  }
  if (a.badCrc) {
    ++crcErrors_;
    ++counts_.crc;
  }
  // Forced particles are counted apart and kept out of the detector sums, so they do not shift the
  // averages.
  if (a.forced) {
    ++counts_.forced;
    ++binForced_;
  } else {
    ++binCount_;
    for (size_t i = 0; i < detSum_.size(); ++i) detSum_[i] += a.det[i];
    ++detParticles_;
  }
}

void DspProgram::FinishBins(int64_t t) {
  const int64_t binNs = binningMs_ * kMs;
  // With bins of 1000 ms, a time of 3400 ms lies in bin 3. If bin 0 was open, it is stored with
  // end time 1000, followed by empty bins ending at 2000 and 3000, and bin 3 becomes the open one.
  const int64_t bin = (t - mainStartNs_) / binNs;
  // A time in the open bin or before it changes nothing, so calls with a slightly older time do no
  // harm.
  if (bin <= currentBin_) return;
  const auto endMs = [&](int64_t b) { return static_cast<int32_t>((b + 1) * binningMs_); };
  bins_.push_back(Triple{endMs(currentBin_), binCount_, binForced_});
  // Bins without particles between the last one and now; only the newest are kept.
  const int64_t firstEmpty = std::max(currentBin_ + 1, bin - kMaxBins);
  for (int64_t b = firstEmpty; b < bin; ++b) bins_.push_back(Triple{endMs(b), 0, 0});
  while (bins_.size() > static_cast<size_t>(kMaxBins)) bins_.pop_front();
  currentBin_ = bin;
  binCount_ = 0;
  binForced_ = 0;
}

void DspProgram::Drain() {
  const size_t capacity = board_.AreaWords();
  // buffer_ is held to the size of the area. Words that do not fit stay in the FIFO in their
  // order, and once that is full too, Admit starts to lose particles.
  if (buffer_.size() >= capacity || fifo_.empty()) return;
  const size_t n = std::min(capacity - buffer_.size(), fifo_.size());
  buffer_.insert(buffer_.end(), fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(n));
  fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace m62sim
