// The simulated DSP program, driven by a host written straight over the board library: its
// start-up, its cycle and transfers, the particles it makes (checked against a CRC-24 computed
// here bit by bit) and the faults and messages a scenario injects.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "board/Crc24.h"
#include "board/DspWords.h"
#include "board/SimControl.h"
#include "board/SimTestSupport.h"
#include "common/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using simtest::BoardGuard;
using simtest::InitWords;
using simtest::kCommand;
using simtest::kControl;
using simtest::kError;
using simtest::kReply;
using simtest::kWarning;
using simtest::Msg;
using simtest::RawHost;

// ---- an independent CRC-24 and particle reader -------------------------------------------

// Bit by bit, most significant first: the register takes each data bit at its low end and,
// when a one falls out of bit 23, the polynomial 0x864CFB is added.
uint32_t BitwiseCrc(uint32_t reg, uint8_t byte) {
  // Bits enter from bit 7 down to bit 0, so 0x61 is fed as 0, 1, 1, 0, 0, 0, 0, 1.
  for (int bit = 7; bit >= 0; --bit) {
    // The outgoing bit has to be read before the shift, because the 24-bit mask on the next line
    // discards it.
    const bool out = (reg & 0x800000u) != 0;
    reg = ((reg << 1) | ((byte >> bit) & 1u)) & 0xFFFFFFu;
    if (out) reg ^= 0x864CFBu;
  }
  return reg;
}

// Feeds the low 24 bits of each word, high byte first; the index in bits 24 to 29 does not count.
// The last 24 bits fed only slide into the register, so the result is the CRC of everything before
// them, extended by 24 zero bits, XORed with the last word. A run that ends in its own CRC word
// therefore gives 0. An empty list gives 0xFFFFFF.
uint32_t CrcOfWords(const std::vector<uint32_t>& words) {
  uint32_t reg = 0xFFFFFFu;
  for (uint32_t w : words) {
    reg = BitwiseCrc(reg, static_cast<uint8_t>(w >> 16));
    reg = BitwiseCrc(reg, static_cast<uint8_t>(w >> 8));
    reg = BitwiseCrc(reg, static_cast<uint8_t>(w));
  }
  return reg;
}

// Ties the reader's CRC to the program's and both to one fixed value, so that a mistake shared by
// the two would still show. The particle tests below rely on the bitwise version alone.
TEST(Crc24, ThreeLettersFromAllOnes) {
  uint32_t bitwise = 0xFFFFFFu;
  uint32_t program = kavdsp::kCrc24Init;
  for (uint8_t c : {0x61, 0x62, 0x63}) {
    bitwise = BitwiseCrc(bitwise, c);
    program = kavdsp::Crc24Byte(program, c);
  }
  EXPECT_EQ(bitwise, 0x8C9AADu);
  EXPECT_EQ(program, 0x8C9AADu);
}

// Six bits, 0 to 63, give a word's place in its particle: 0x05000123 is word 5. Bits 30 and 31 are
// masked off here and are tested separately.
int Index(uint32_t w) { return static_cast<int>((w >> 24) & 0x3Fu); }
// Bits 12 to 23 as a two's complement number: 0x7FF gives 2047, 0x800 gives -2048 and 0xFFF gives
// -1.
int High12(uint32_t w) {
  int v = static_cast<int>((w >> 12) & 0xFFFu);
  return v >= 2048 ? v - 4096 : v;
}
// The same reading of bits 0 to 11, the second value packed into the word.
int Low12(uint32_t w) {
  int v = static_cast<int>(w & 0xFFFu);
  return v >= 2048 ? v - 4096 : v;
}

// A particle as the words give it: a run from an index-0 word.
struct Particle {
  // Split adds a word only when its index equals the current size, so words[n] is the word with
  // index n. The readers below do not check the size; call them only on a particle known to be
  // long enough, normally a complete one.
  std::vector<uint32_t> words;
  // Worked out again by Split after each word, against the particle length its caller gave.
  bool complete = false;
  // A 40-bit count: word 9 holds the upper 20 bits and word 4 the lower 20. With 1 in word 9 and 5
  // in word 4 it is 1048576 + 5 = 1048581. The widening to 64 bits must come before the shift, or
  // the upper bits would be lost.
  uint64_t Clock() const { return (uint64_t{words[9] & 0xFFFFFu} << 20) | (words[4] & 0xFFFFFu); }
  int Mux() const { return static_cast<int>(words[19] & 0xF); }
  bool Forced() const { return (words[19] >> 4) & 1; }
  int FirmwareByte() const { return static_cast<int>((words[19] >> 12) & 0xFF); }
  // Bits 20 to 23, left in the upper half of a byte, so the result is 0 or a multiple of 0x10. The
  // tests only ask whether any of them is set.
  int CrcFlags() const { return static_cast<int>((words[19] >> 16) & 0xF0); }
  // Bits 10 to 18 of the word whose low ten bits are the count of missing particles.
  int Tof() const { return static_cast<int>((words[14] >> 10) & 0x1FF); }
  int Missing() const { return static_cast<int>(words[14] & 0x3FF); }
};

// Cuts the stream into particles without trusting their length. Words ahead of the first index-0
// word are dropped, since their particle began before the stream did.
std::vector<Particle> Split(const std::vector<uint32_t>& stream, int wordsPerParticle) {
  std::vector<Particle> out;
  for (uint32_t w : stream) {
    if (Index(w) == 0) {
      // An index-0 word opens a new particle even if the previous one is unfinished; that one
      // stays in the list with complete false, which is how cut-short particles are counted.
      out.emplace_back();
    } else if (out.empty()) {
      continue;
    }
    auto& p = out.back();
    // A word out of sequence is skipped, not stored: indices 0, 1, 3 leave two words, and the
    // particle can only go on if index 2 still comes.
    if (Index(w) == static_cast<int>(p.words.size())) p.words.push_back(w);
    // Equality, not "at least": if 21-word particles are split as 20-word ones, the word with
    // index 20 turns complete back to false, so a wrong format is noticed.
    p.complete = static_cast<int>(p.words.size()) == wordsPerParticle;
  }
  return out;
}

// A host at the program's cycle: fast raw blocks, status and processed data far apart unless
// asked for.
InitWords RawInit() {
  InitWords w = simtest::DefaultInitWords();
  w[1] = 60000;  // ProcessedData
  w[2] = 60000;  // StatusData
  // With this at 0 the particles come from the simulated rate alone, which the tests that expect
  // Forced() to be false need.
  w[4] = 0;      // no forced digitisations
  w[5] = 200;    // MinBlockSize
  w[6] = 50;     // OverrideTimer
  return w;
}

// Raw blocks until `particles` particles (or the deadline).
std::vector<uint32_t> CollectRaw(RawHost& host, size_t words,
                                 std::chrono::milliseconds deadline = 10000ms) {
  std::vector<uint32_t> stream;
  // The deadline is looked at between blocks only, so a poll already under way can run past it.
  const auto end = std::chrono::steady_clock::now() + kavtest::Scaled(deadline);
  // The limit counts words, so callers pass 21 * n for n particles. Whole blocks are appended: the
  // stream may be longer than asked and may end inside a particle. After a timeout or a failed
  // read it is shorter, which is why callers assert on the number of particles they got.
  while (stream.size() < words && std::chrono::steady_clock::now() < end) {
    // Offer 2 is a raw block; 3 is status, 4 processed data and 6 the request for host data.
    if (!host.PollFor(2)) break;
    std::vector<uint32_t> block;
    if (!host.ReadRawBlock(block)) break;
    stream.insert(stream.end(), block.begin(), block.end());
  }
  return stream;
}

// Members are destroyed in reverse order, so the host goes first, while the guard still exists.
// Tests with several cases open a scope for each, to begin with a new pair.
struct Started {
  BoardGuard guard;
  RawHost host;
};

// Boots with the scenario, then runs the start-up exchange with the given words. It returns void
// because ASSERT_TRUE needs that; a failed assertion leaves this function only, and the calling
// test carries on, marked as failed.
void Start(Started& s, const std::string& scenario, const InitWords& init) {
  std::string why;
  ASSERT_TRUE(s.host.Boot(simtest::WriteScenario(scenario), &why)) << why;
  ASSERT_TRUE(s.host.StartUp(init, &why)) << why;
}

// ---- start-up ----------------------------------------------------------------------------

TEST(DspProgram, StartUpTakesTheInitialisationBlockInOrder) {
  Started s;
  InitWords init{};
  // Each word gets 100 plus its own position, so the value seen on the other side tells which
  // entry it came from and two swapped words cannot pass unnoticed.
  for (int i = 0; i < 14; ++i) init[static_cast<size_t>(i)] = 100 + i;
  init[0] = 2;  // keep the FIFO read quick
  Start(s, "EventStatus = 0x11 0x22 0x33\nBusAddress = 0xD0000000\nBusMasterSize = 65536\n", init);
  const auto stats = m62sim::GetStats();
  EXPECT_EQ(stats.busAddress, 0xD0000000u);
  EXPECT_EQ(stats.busSize, 65536u);
  EXPECT_TRUE(stats.initDone);
  // StartUp can return before the program has entered its main loop, so this state is waited for.
  ASSERT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().mainLoop; }, 2000ms));
  const auto words = m62sim::HostWords();
  // The handshake, the two bus-master words, 12 words and 56 floats.
  ASSERT_GE(words.size(), 71u);
  EXPECT_EQ(words[0].word, kavdsp::kHandshakeHost);
  // Less 100, these are the positions in init in the order they are sent; the 2 is init[0]. The
  // handshake, address and size occupy words 0 to 2, so the comparison starts at word 3. Entries 7
  // and 8 are not among these twelve.
  const DWORD order[] = {103, 2, 102, 101, 104, 105, 106, 109, 111, 110, 112, 113};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(words[3 + i].word, order[i]) << i;
}

TEST(DspProgram, StartUpFaultsActOnTheirWord) {
  const struct {
    const char* fault;
    DWORD expected;
  } cases[] = {
      {"handshake1 failed", 0x80000000u},
      {"handshake1 word 0x1234", 0x1234u},
      {"handshake1 insert 0x77", 0x77u},
  };
  // Each case boots afresh and skips StartUp, since the first word read is the one the fault acts
  // on. "insert" puts its word ahead of the handshake, so it too is read first.
  for (const auto& c : cases) {
    Started s;
    ASSERT_TRUE(s.host.Boot(simtest::WriteScenario(std::string("Fault = ") + c.fault)));
    DWORD w = 0;
    ASSERT_TRUE(s.host.Read(w, 2000ms)) << c.fault;
    EXPECT_EQ(w, c.expected) << c.fault;
  }
}

TEST(DspProgram, LateAndMissingHandshake) {
  {
    Started s;
    ASSERT_TRUE(s.host.Boot(simtest::WriteScenario("Fault = handshake1 late 400")));
    DWORD w = 0;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.host.Read(w, 3000ms));
    // Timing starts only after Boot has returned, when part of the 400 ms may already be over;
    // hence 350.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 350ms);
    EXPECT_EQ(w, kavdsp::kHandshakeTarget);
  }
  {
    Started s;
    ASSERT_TRUE(s.host.Boot(simtest::WriteScenario("Fault = handshake1 none")));
    DWORD w = 0;
    // A handshake that never comes shows up as a read that times out, not as a special word.
    EXPECT_FALSE(s.host.Read(w, 300ms));
  }
}

TEST(DspProgram, StallStopsTakingWords) {
  Started s;
  ASSERT_TRUE(s.host.Boot(simtest::WriteScenario("Fault = bussize stall")));
  DWORD w = 0;
  // The exchange is walked through by hand, because the stall lies in the middle of what StartUp
  // does in one call.
  ASSERT_TRUE(s.host.Read(w));
  ASSERT_TRUE(s.host.Write(kavdsp::kHandshakeHost));
  ASSERT_TRUE(s.host.Read(w));
  EXPECT_TRUE(s.host.Write(0xE0000000u)) << "the address is taken";
  // The write fails after its 300 ms because nobody takes the word; the frozen flag below confirms
  // that the program has stopped at this point.
  EXPECT_FALSE(s.host.Write(1048576u, 300ms)) << "the size is not";
  EXPECT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().frozen; }, 2000ms));
}

// ---- particles ---------------------------------------------------------------------------

TEST(DspProgram, RawParticlesCarryTheirCrc) {
  Started s;
  // A FIFO of a million words keeps particles from being lost, which the check of successive
  // channels depends on.
  Start(s, "Rate = 3000\nFifoSize = 1000000\n", RawInit());
  // Asks for 400 particles while 300 are enough below.
  const auto stream = CollectRaw(s.host, 21 * 400);
  const auto particles = Split(stream, 21);
  ASSERT_GE(particles.size(), 300u);
  uint64_t lastClock = 0;
  int checked = 0;
  for (size_t i = 0; i + 1 < particles.size(); ++i) {  // the last may continue in the next block
    const auto& p = particles[i];
    ASSERT_TRUE(p.complete) << i;
    EXPECT_NE(p.CrcFlags(), 0) << "every particle asks for its CRC to be checked";
    // Zero means the particle's last word matches the CRC of the 20 words before it.
    EXPECT_EQ(CrcOfWords(p.words), 0u) << i;
    EXPECT_GE(p.Clock(), lastClock) << i;
    lastClock = p.Clock();
    EXPECT_GT(p.Tof(), 0);
    EXPECT_FALSE(p.Forced());
    for (uint32_t w : p.words) EXPECT_EQ(w >> 30, 0u) << "bits 30 and 31 carry nothing";
    if (i > 0) {
      // After channel 15 comes 0. A single lost or doubled particle would break the sequence too.
      EXPECT_EQ(p.Mux(), (particles[i - 1].Mux() + 1) % 16)
          << "the sensor steps through its channels";
    }
    // Detector values of a type-1 probe lie between 0 and full scale.
    for (int k : {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13}) {
      EXPECT_GE(High12(p.words[static_cast<size_t>(k)]), 0);
      EXPECT_GE(Low12(p.words[static_cast<size_t>(k)]), 0);
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(DspProgram, ParticleFormatsFollowTypeAndFirmware) {
  const struct {
    int type, firmware, words, firmwareByte;
    bool crcFlags;
  } cases[] = {
      {0, 0, 20, 0, false},
      {0, 1, 21, 1, true},
      {0, 2, 21, 2, true},
      {1, 0, 21, 0, true},
  };
  // Type 0 with firmware 0 is the one format without a CRC word: it ends at word 19, has 20 words
  // and sets no CRC flags. Splitting by c.words makes a particle of another length fail as
  // incomplete.
  for (const auto& c : cases) {
    Started s;
    Start(s,
          "Rate = 3000\nFifoSize = 1000000\nInstrumentType = " + std::to_string(c.type) +
              "\nFirmware = " + std::to_string(c.firmware) + "\n",
          RawInit());
    const auto particles = Split(CollectRaw(s.host, 21 * 50), c.words);
    ASSERT_GE(particles.size(), 10u) << c.type << "/" << c.firmware;
    for (size_t i = 0; i + 1 < particles.size(); ++i) {
      const auto& p = particles[i];
      ASSERT_TRUE(p.complete);
      ASSERT_EQ(static_cast<int>(p.words.size()), c.words);
      EXPECT_EQ(p.FirmwareByte(), c.firmwareByte);
      EXPECT_EQ(p.CrcFlags() != 0, c.crcFlags);
      // Word 19 ends the 20-word format and is no CRC, so the remainder means nothing there.
      if (c.words == 21) {
        EXPECT_EQ(CrcOfWords(p.words), 0u);
      }
    }
  }
}

TEST(DspProgram, ForcedDigitisationsComeEveryForceMs) {
  Started s;
  InitWords init = RawInit();
  // With Rate = 0 this timer is the only source of particles, so all of them must be marked as
  // forced.
  init[4] = 40;  // Force
  init[6] = 100;
  Start(s, "Rate = 0\n", init);
  const auto particles = Split(CollectRaw(s.host, 21 * 6), 21);
  ASSERT_GE(particles.size(), 6u);
  for (size_t i = 0; i < particles.size(); ++i) {
    EXPECT_TRUE(particles[i].Forced()) << i;
    EXPECT_EQ(CrcOfWords(particles[i].words), 0u) << i;
    // 40 ms of a 20 MHz clock.
    if (i > 0) {
      // 0.040 s * 20,000,000 per second = 800,000. The difference must be exact, so the particle's
      // clock has to follow the schedule and not the moment at which the host happens to read.
      EXPECT_EQ(particles[i].Clock() - particles[i - 1].Clock(), 800000u) << i;
    }
  }
}

TEST(DspProgram, ClockFollowsRealTime) {
  Started s;
  InitWords init = RawInit();
  init[2] = 50;  // StatusData
  Start(s, "Rate = 0\n", init);
  // The clock is latched between the command's sending and its reply.
  struct Latch {
    uint64_t clock = 0;
    std::chrono::steady_clock::time_point sent, answered;
  };
  // Command 7 latches the clock and the next status carries it, low 20 bits in word 26 and high 20
  // bits in word 27. The times are taken around the command alone, so the wait for the status adds
  // nothing to the uncertainty.
  auto latch = [&](Latch& l) {
    l.sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.host.Send(Msg(kCommand, 7, 0, kReply)));
    l.answered = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.host.PollFor(3));
    std::array<DWORD, 34> st{};
    ASSERT_TRUE(s.host.ReadStatus(st));
    EXPECT_LE(st[26], 0xFFFFFu);
    EXPECT_LE(st[27], 0xFFFFFu);
    l.clock = (uint64_t{st[27]} << 20) | st[26];
  };
  Latch a, b;
  latch(a);
  std::this_thread::sleep_for(300ms);  // an interval to measure, not a wait for anything
  latch(b);
  EXPECT_NE(a.clock >> 20, 0u) << "the high half is set at the acquisition start";
  // 20 MHz is 20,000 ticks per millisecond: 300 ms make 6,000,000 ticks.
  const double clockMs = static_cast<double>(b.clock - a.clock) / 20000.0;
  // The two latches are at least as far apart as from the first reply to the second sending, and
  // at most as far as from the first sending to the second reply. The clock has to fall between
  // these bounds, with 1 ms of tolerance on either side, however slow the machine is.
  const double shortest = std::chrono::duration<double, std::milli>(b.sent - a.answered).count();
  const double longest = std::chrono::duration<double, std::milli>(b.answered - a.sent).count();
  EXPECT_GE(clockMs, shortest - 1.0);
  EXPECT_LE(clockMs, longest + 1.0);
  EXPECT_GT(clockMs, 290.0);
}

TEST(DspProgram, SameSeedSameParticles) {
  auto contents = [](const std::string& seed) {
    Started s;
    Start(s, "Rate = 3000\nFifoSize = 1000000\nSeed = " + seed + "\n", RawInit());
    const auto particles = Split(CollectRaw(s.host, 21 * 40), 21);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < 30 && i < particles.size(); ++i) {
      // Words 4 and 9 are the clock, 19 holds the channel and flags, and 20 is a CRC that covers
      // the clock. They are left out so that two runs are compared by their particle contents, not
      // by when they ran.
      for (int k : {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18}) {
        out.push_back(particles[i].words[static_cast<size_t>(k)]);
      }
    }
    return out;
  };
  const auto a = contents("7");
  const auto b = contents("7");
  const auto c = contents("8");
  // 30 particles of 17 words, 510 in all. Without this check two runs that delivered nothing would
  // compare as equal.
  ASSERT_EQ(a.size(), 30u * 17u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(DspProgram, InjectedCrcErrorsAndCutShortParticles) {
  Started s;
  InitWords init = RawInit();
  init[2] = 100;
  // Every 5th particle has a bad CRC word, every 7th is cut short; the probe stops after a
  // while so that the counts can be compared whole.
  Start(s,
        "Rate = 4000\nFifoSize = 1000000\nCrcErrorEvery = 5\nTruncateEvery = 7\nEvent = 150 "
        "probestop\n",
        init);
  std::vector<uint32_t> stream;
  const auto end = std::chrono::steady_clock::now() + kavtest::Scaled(10000ms);
  std::array<DWORD, 34> status{};
  bool stoppedAndEmpty = false;
  // Answers the offers itself, because it needs raw blocks and status from the same run and must
  // not stop at a given number of words.
  while (!stoppedAndEmpty && std::chrono::steady_clock::now() < end) {
    DWORD offer = 0;
    ASSERT_TRUE(s.host.Poll(offer));
    if (offer == 2) {
      std::vector<uint32_t> block;
      ASSERT_TRUE(s.host.ReadRawBlock(block));
      stream.insert(stream.end(), block.begin(), block.end());
    } else if (offer == 3) {
      ASSERT_TRUE(s.host.ReadStatus(status));
      const auto st = m62sim::GetStats();
      // Done when the status shows 0x7FFFFFFF in word 11, as it does once the probe is stopped,
      // and the words recorded, sent and received here are all equal. Nothing is then left in the
      // FIFO, so this last status counts the same particles as the stream.
      stoppedAndEmpty = status[11] == 0x7FFFFFFFu && st.rawWords == stream.size() &&
                        st.wordsRecorded == st.rawWords && st.particlesRecorded > 0;
    } else {
      ASSERT_TRUE(s.host.Serve(offer));
    }
  }
  ASSERT_TRUE(stoppedAndEmpty);
  const auto particles = Split(stream, 21);
  ASSERT_GE(particles.size(), 30u);
  int bad = 0, cut = 0;
  // Here the last particle is checked as well, since the stream is known to be whole.
  for (size_t i = 0; i < particles.size(); ++i) {
    // The scenario counts from 1, so particles 7, 14, 21 are cut and 5, 10, 15 have a bad CRC.
    // Number 35 is due for both; being cut it has no full run to check and counts as cut only.
    const size_t serial = i + 1;
    const auto& p = particles[i];
    EXPECT_EQ(!p.complete, serial % 7 == 0) << serial;
    if (p.complete) {
      const bool wrong = CrcOfWords(p.words) != 0;
      EXPECT_EQ(wrong, serial % 5 == 0) << serial;
      bad += wrong;
    } else {
      ++cut;
    }
  }
  // The program's own tallies must agree with what was found in the stream.
  EXPECT_EQ(status[28], static_cast<DWORD>(cut));
  EXPECT_EQ(status[29], static_cast<DWORD>(bad));
  EXPECT_EQ(status[32], 4095u) << "no instrument type from a probe that does not answer";
}

TEST(DspProgram, FullFifoLosesParticlesAndSaysSo) {
  Started s;
  InitWords init = RawInit();
  init[0] = 5;    // ReadFIFO
  init[2] = 300;  // StatusData
  // 42 words hold just two particles of 21, so at this rate the FIFO overflows between reads.
  Start(s, "Rate = 50000\nFifoSize = 42\n", init);
  std::vector<uint32_t> stream;
  std::array<DWORD, 34> status{};
  bool statusSeen = false;
  const auto end = std::chrono::steady_clock::now() + kavtest::Scaled(10000ms);
  // Goes on until a status has been seen and 420 words, or 20 particles, have arrived; either may
  // come first.
  while ((!statusSeen || stream.size() < 21 * 20) && std::chrono::steady_clock::now() < end) {
    DWORD offer = 0;
    ASSERT_TRUE(s.host.Poll(offer));
    if (offer == 2) {
      std::vector<uint32_t> block;
      ASSERT_TRUE(s.host.ReadRawBlock(block));
      stream.insert(stream.end(), block.begin(), block.end());
    } else if (offer == 3) {
      ASSERT_TRUE(s.host.ReadStatus(status));
      statusSeen = true;
    } else {
      ASSERT_TRUE(s.host.Serve(offer));
    }
  }
  ASSERT_TRUE(statusSeen);
  EXPECT_EQ(status[5], 1u) << "FIFO full";
  EXPECT_LE(status[6], 42u);
  EXPECT_GT(m62sim::GetStats().particlesLost, 0u);
  const auto particles = Split(stream, 21);
  int withMissing = 0;
  for (const auto& p : particles) {
    // The complete test must stay first: a cut-short particle may have no word 14 to read.
    if (p.complete && p.Missing() > 0) ++withMissing;
  }
  EXPECT_GT(withMissing, 0) << "particles count those lost before them";
}

// ---- the cycle and its transfers -----------------------------------------------------------

TEST(DspProgram, StatusWordsAndTheirOverrides) {
  Started s;
  InitWords init = RawInit();
  init[2] = 50;
  Start(s, "Rate = 0\nStatus.32 = 4095\nStatus.9 = 0x12345678\n", init);
  ASSERT_TRUE(s.host.PollFor(3));
  // Status words are numbered from 1 to 33, so 34 elements let the index equal the number; element
  // 0 is not compared.
  std::array<DWORD, 34> st{};
  ASSERT_TRUE(s.host.ReadStatus(st));
  EXPECT_EQ(st[11], 22u);
  EXPECT_EQ(st[13], 25u);
  EXPECT_EQ(st[15], 30u);
  EXPECT_EQ(st[17], 35u);
  EXPECT_EQ(st[19], 40u);
  EXPECT_EQ(st[21], 15u);
  EXPECT_EQ(st[23], 45u);
  EXPECT_EQ(st[32], 4095u);
  EXPECT_EQ(st[33], 0u);
  EXPECT_EQ(st[9], 0x12345678u);
  EXPECT_EQ(st[5], 0u);
  EXPECT_LE(st[3], 100u);
  EXPECT_LE(st[4], 100u);
}

TEST(DspProgram, ProcessedDataCarryDetectorsAndCountBins) {
  Started s;
  InitWords init = RawInit();
  init[1] = 350;   // ProcessedData
  // 350 against a bin length of 100 leaves room for whole bins before the first processed block.
  init[12] = 100;  // DataBinning
  Start(s, "Rate = 2000\nCountHistory = 1\nFault = endofdata insert 0x10000063\n", init);
  // Offer 4 is processed data.
  ASSERT_TRUE(s.host.PollFor(4));
  RawHost::Processed p;
  ASSERT_TRUE(s.host.ReadProcessed(p));
  ASSERT_FALSE(p.counts.empty());
  // The bins come in groups of three: end time, count and a third word that is not compared here.
  ASSERT_EQ(p.counts.size() % 3, 0u);
  for (size_t i = 0; i < p.counts.size(); i += 3) {
    EXPECT_EQ(p.counts[i] % 100, 0u) << "bins end on whole bin lengths";
    if (i > 0) {
      // Neighbouring bins are one length apart, so an end of 200 is followed by 300, with no bin
      // skipped or repeated.
      EXPECT_EQ(p.counts[i], p.counts[i - 3] + 100);
    }
  }
  int total = 0;
  for (size_t i = 1; i < p.counts.size(); i += 3) total += static_cast<int>(p.counts[i]);
  EXPECT_GT(total, 0);
  EXPECT_EQ(p.history.size(), 3u);
  // The word injected ahead of the end-of-data message belongs to no known block, and the reader
  // has to keep it instead of losing its place.
  ASSERT_EQ(p.unknown.size(), 1u);
  EXPECT_EQ(p.unknown[0], 0x10000063u);
  int lit = 0;
  for (DWORD d : p.detector) lit += d > 0;
  EXPECT_GT(lit, 0);
}

TEST(DspProgram, ConfigurationAndEventStatusOnRequest) {
  Started s;
  Start(s,
        "EventStatus = 5 6 7\nTarget = 61\nBuildDate = Apr 01 2009 12:34:56\nEventFlags = "
        "0\nProgramFirmware = 9\n",
        RawInit());
  // Send takes the reply itself, so the next word read is already the header of the configuration
  // block.
  ASSERT_TRUE(s.host.Send(Msg(kControl, 11, 0, kReply)));
  DWORD w = 0;
  ASSERT_TRUE(s.host.Read(w));
  EXPECT_EQ(w, Msg(kControl, 22));
  std::array<DWORD, 24> c{};
  // Filled from 1 so that c[n] is configuration word n, as in the scenario's config.n.
  for (int i = 1; i <= 23; ++i) ASSERT_TRUE(s.host.Read(c[static_cast<size_t>(i)]));
  EXPECT_EQ(c[1], 61u);
  std::string date;
  // One character per word: 11 for the date in words 2 to 12, 8 for the time in words 13 to 20.
  // The space between them is not transmitted and is added here.
  for (int i = 2; i <= 12; ++i) date += static_cast<char>(c[static_cast<size_t>(i)] & 0xFF);
  date += ' ';
  for (int i = 13; i <= 20; ++i) date += static_cast<char>(c[static_cast<size_t>(i)] & 0xFF);
  EXPECT_EQ(date, "Apr 01 2009 12:34:56");
  EXPECT_EQ(c[22], 0u);
  EXPECT_EQ(c[23], 9u);

  ASSERT_TRUE(s.host.Send(Msg(kControl, 10, 0, kReply)));
  // Unlike the configuration, these three words follow the reply without a header.
  for (DWORD expected : {5u, 6u, 7u}) {
    ASSERT_TRUE(s.host.Read(w));
    EXPECT_EQ(w, expected);
  }
}

TEST(DspProgram, HostDataIsTakenWhenOffered) {
  Started s;
  Start(s, "Rate = 0\n", RawInit());
  DWORD offer = 0;
  // The second argument tells the program that the host has data, which it answers with offer 6.
  ASSERT_TRUE(s.host.Poll(offer, true));
  ASSERT_EQ(offer, 6u);
  // The count goes first, then exactly that many floats; 0x3F800000 is 1.0 in IEEE 754.
  ASSERT_TRUE(s.host.Write(3));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.host.Write(0x3F800000u));
  EXPECT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().hostFloats == 3; }, 2000ms));
}

TEST(DspProgram, CommandsAreAnsweredAndActedOn) {
  Started s;
  Start(s, "Rate = 3000\n", RawInit());
  for (DWORD n : {4u, 8u, 9u, 10u, 11u, 12u, 7u, 1u}) {
    // Command 4 switches the raw transfer, so its 0 turns it off; the other seven get 1.
    ASSERT_TRUE(s.host.Send(Msg(kCommand, n, n == 4 ? 0 : 1, kReply))) << n;
  }
  EXPECT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().commands == 8; }, 2000ms));
  // Raw transfer off: a cycle that would have offered raw data offers none.
  const auto blocks = m62sim::GetStats().rawBlocks;
  // Twenty cycles, at a rate that does produce particles, show that raw data stays off and not
  // merely late.
  for (int i = 0; i < 20; ++i) {
    DWORD offer = 0;
    ASSERT_TRUE(s.host.Poll(offer));
    EXPECT_NE(offer, 2u);
    ASSERT_TRUE(s.host.Serve(offer));
  }
  EXPECT_EQ(m62sim::GetStats().rawBlocks, blocks);
  // Switching it on again proves that the silence came from the command.
  ASSERT_TRUE(s.host.Send(Msg(kCommand, 4, 1, kReply)));
  EXPECT_TRUE(s.host.PollFor(2));
}

TEST(DspProgram, UnknownMessagesAreReportedBack) {
  Started s;
  Start(s, "Rate = 0\n", RawInit());
  // An unknown number comes back as the value of error 4. For an unknown type it is error 5 with
  // the type, the 7 at the top of 0x70000005.
  ASSERT_TRUE(s.host.Send(Msg(kCommand, 99, 0, kReply)));
  DWORD w = 0;
  ASSERT_TRUE(s.host.NextMessage(w));
  EXPECT_EQ(w, Msg(kError, 4, 99));
  ASSERT_TRUE(s.host.Send(0x70000005u));
  ASSERT_TRUE(s.host.NextMessage(w));
  EXPECT_EQ(w, Msg(kError, 5, 7));
  // Sent without the reply flag, and still reported.
  ASSERT_TRUE(s.host.Send(Msg(kControl, 77)));
  ASSERT_TRUE(s.host.NextMessage(w));
  EXPECT_EQ(w, Msg(kError, 4, 77));
}

TEST(DspProgram, FreezeStopsTheCycle) {
  Started s;
  Start(s, "Rate = 0\n", RawInit());
  // The command itself is still answered; the program freezes after that, so only the poll that
  // follows times out.
  ASSERT_TRUE(s.host.Send(Msg(kCommand, 201, 0, kReply)));
  DWORD offer = 0;
  EXPECT_FALSE(s.host.Poll(offer, false, 300ms));
  EXPECT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().frozen; }, 2000ms));
}

TEST(DspProgram, ScheduledMessagesAndTheirAcknowledgement) {
  Started s;
  Start(s,
        "Rate = 0\n"
        "Event = 0 message warning 2 0\n"
        "Event = 0 message error 9 3 reply\n"
        "Event = 0 noprobe\n"
        "Event = 0 proberesume\n"
        "Event = 0 powerloss\n",
        RawInit());
  // Five events share time 0 and have to arrive in the order of their lines. Loss of the probe
  // becomes error 11, its return control 23 and the power loss error 13.
  std::vector<DWORD> got;
  DWORD w = 0;
  while (got.size() < 5 && s.host.NextMessage(w)) got.push_back(w);
  const std::vector<DWORD> expected{Msg(kWarning, 2), Msg(kError, 9, 3, kReply), Msg(kError, 11),
                                    Msg(kControl, 23), Msg(kError, 13)};
  EXPECT_EQ(got, expected);
  // Exactly one, because only the second message carries the reply flag.
  EXPECT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().acks == 1; }, 2000ms))
      << "the reply was awaited";
}

TEST(DspProgram, CycleFaults) {
  {
    Started s;
    Start(s, "Rate = 0\nFault = ready none once\n", RawInit());
    DWORD offer = 0;
    EXPECT_FALSE(s.host.Poll(offer, false, 300ms)) << "no ready message";
    // "once" uses the fault up, so the host can recover by polling again.
    EXPECT_TRUE(s.host.Poll(offer)) << "the next poll is answered";
  }
  {
    Started s;
    InitWords init = RawInit();
    init[2] = 50;
    Start(s, "Rate = 0\nFault = status.12 failed\n", init);
    ASSERT_TRUE(s.host.PollFor(3));
    std::array<DWORD, 34> st{};
    ASSERT_TRUE(s.host.ReadStatus(st));
    EXPECT_EQ(st[12], 0x80000000u);
    // The failure takes the place of word 12 only; the words after it keep their positions.
    EXPECT_EQ(st[13], 25u);
  }
  {
    Started s;
    Start(s, "Rate = 3000\nFault = rawsize word 0x40000001\n", RawInit());
    ASSERT_TRUE(s.host.PollFor(2));
    DWORD size = 0;
    // Read directly, because ReadRawBlock would take the faulty word for a block size.
    ASSERT_TRUE(s.host.Read(size));
    EXPECT_EQ(size, 0x40000001u);
  }
  {
    Started s;
    InitWords init = RawInit();
    init[1] = 50;
    init[12] = 20;  // DataBinning
    Start(s, "Rate = 2000\nFault = count.0 word 0x10000711\n", init);
    ASSERT_TRUE(s.host.PollFor(4));
    DWORD w = 0;
    ASSERT_TRUE(s.host.Read(w));
    EXPECT_EQ(w, Msg(kControl, 15));
    // These 28 words lie between the header and the first count word, the one that count.0 names.
    for (int i = 0; i < 28; ++i) ASSERT_TRUE(s.host.Read(w));
    ASSERT_TRUE(s.host.Read(w));
    EXPECT_EQ(w, 0x10000711u);
  }
  {
    Started s;
    Start(s, "Rate = 0\nFault = reply word 0x30000005\n", RawInit());
    // Posts the message directly instead of through Send, which would take the reply that is to be
    // examined here.
    ASSERT_EQ(M62_mailbox_interrupt(0, Msg(kControl, 11, 0, kReply)), 1);
    DWORD w = 0;
    ASSERT_TRUE(s.host.Read(w));
    EXPECT_EQ(w, 0x30000005u);
  }
}

}  // namespace
