// The board wrapper against the simulated board: the load sequence and its handshakes, every
// error it raises with its message, the time-outs (-1, 0, positive) and the board left open or
// closed as each failure means.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "acquisition/M6x.h"
#include "board/DspWords.h"
#include "board/M62.h"
#include "board/SimControl.h"
#include "board/SimTestSupport.h"
#include "common/TestSupport.h"

namespace {

using namespace std::chrono_literals;

// The refusals share this text; only the error number tells which operation was called.
const char* const kNotLoaded = "TARGET has not been initialised with CM6x::M6xLoad().";

// Leaves the board closed and every wait limit as it was.
struct Fixture : ::testing::Test {
  // A member, so it is destroyed after the destructor body below has put the wrapper's wait limit
  // back.
  simtest::BoardGuard guard;
  // The limit is static and would carry over into the next test. The destructor also runs when a
  // failed ASSERT ends a test early.
  ~Fixture() override { CM6x::SetWaitLimitForTesting(10000ms); }
  // Shortens both the wrapper's limit and the simulation's, so that waits without an end of their
  // own fail after about 300 ms. Call it before the load or wait that should be cut short.
  void ShortWaits() {
    CM6x::SetWaitLimitForTesting(kavtest::Scaled(300ms));
    m62sim::SetWaitLimit(kavtest::Scaled(300ms));
  }
};

// Hands the exception back by value so the caller can check its fields. When nothing is thrown it
// records a failure and returns a default exception, so the test goes on; an exception of another
// type passes through.
CM6xException Catch(const std::function<void()>& f) {
  try {
    f();
  } catch (const CM6xException& e) {
    return e;
  }
  ADD_FAILURE() << "no board error";
  return CM6xException();
}

// The size test has to come first: with a tail longer than s the subtraction would wrap and
// compare would throw.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Only the end of the file name is compared, because a build may put a directory in front of it,
// and the line need only be positive, so edits that move code in M6x.cpp do not break these tests.
void ExpectError(const CM6xException& e, int number, const std::string& message) {
  EXPECT_EQ(e.GetErrorNumber(), number);
  EXPECT_EQ(e.GetMessage(), message);
  EXPECT_EQ(e.GetWin32Code(), 0u);
  EXPECT_TRUE(EndsWith(e.GetFile(), "M6x.cpp")) << e.GetFile();
  EXPECT_GT(e.GetLine(), 0);
}

// Rounds down to whole milliseconds, so 59.9 ms counts as 59 and a check for at least 60 needs the
// full time. The steady clock is not moved by changes of the system time.
int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
      .count();
}

using M6x = Fixture;

// The two sides declare these words separately. If they drifted apart, the load tests would fail
// with handshake errors instead of pointing here.
TEST_F(M6x, HandshakeWordsAgreeWithTheDspProgram) {
  EXPECT_EQ(HANDSHAKE_TARGET, kavdsp::kHandshakeTarget);
  EXPECT_EQ(HANDSHAKE_HOST, kavdsp::kHandshakeHost);
  EXPECT_EQ(HST_SEND_DSPINFO, kavdsp::kSendDspInfo);
  EXPECT_EQ(MAIL_FAILED, kavdsp::kMailFailed);
}

TEST_F(M6x, LoadsTheDefaultScenario) {
  const std::string path = simtest::CopyDefaultScenario();
  CM6x m6x;
  EXPECT_EQ(m6x.M6xIsLoaded(), 0);
  DWORD word = 9, param = 9;
  EXPECT_EQ(m6x.M6xGetEventStatus(&word, &param), 0u) << "0 until a load";
  BYTE record[304];
  // Known filler: a byte the load left unwritten would stay 0xCC and show up in the comparison
  // with the card info below.
  std::memset(record, 0xCC, sizeof record);
  ASSERT_EQ(m6x.M6xLoad(path.c_str(), record, 0), TRUE);
  EXPECT_EQ(m6x.M6xIsLoaded(), 1);
  // The default scenario's event status: flag 1, word 0, parameter 0.
  EXPECT_EQ(m6x.M6xGetEventStatus(&word, &param), 1u);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(param, 0u);
  // The bus-master area's size, 1 MiB, lies at offset 116 and its bus address at 112. The same two
  // values must reach the DSP program, which the statistics below confirm.
  EXPECT_EQ(simtest::Le32(record + 116), 1048576u);
  EXPECT_EQ(simtest::Le32(record + 112), 0xE0000000u);
  BYTE copy[304];
  ASSERT_EQ(m6x.M6xGetCardInfo(copy), 1);
  EXPECT_EQ(std::memcmp(copy, record, sizeof copy), 0);
  // The DSP program got the host's handshake and the area's address and size from the record.
  const auto stats = m62sim::GetStats();
  EXPECT_EQ(stats.busAddress, 0xE0000000u);
  EXPECT_EQ(stats.busSize, 1048576u);
  const auto words = m62sim::HostWords();
  ASSERT_GE(words.size(), 3u);
  EXPECT_EQ(words[0].word, HANDSHAKE_HOST);
  // The program's next word is its initialisation request.
  EXPECT_EQ(m6x.M6xGetMail(2000, 0, 0), 0x1000000Eu);
  EXPECT_EQ(m6x.M6xClose(0), TRUE);
  EXPECT_EQ(m6x.M6xIsLoaded(), 0);
  EXPECT_FALSE(m62sim::IsOpen());
}

TEST_F(M6x, KeepsTheEventStatusWordsAndLoadsFromAWindowsPath) {
  // Written below the directory that stands for drive C and then loaded by its Windows name, so
  // the load succeeds only if both names lead to the same file. The three status values differ, so
  // swapped fields would show.
  kavtest::WriteFile(kavtest::DriveC() + "KAV2T/KAV2TDSP.OUT",
                     simtest::DefaultScenarioText() + "\nEventStatus = 0x11 0x22 0x33\n");
  CM6x m6x;
  ASSERT_EQ(m6x.M6xLoad("C:\\KAV2T\\KAV2TDSP.OUT", nullptr, 0), TRUE);
  DWORD word = 0, param = 0;
  EXPECT_EQ(m6x.M6xGetEventStatus(&word, &param), 0x11u);
  EXPECT_EQ(word, 0x22u);
  EXPECT_EQ(param, 0x33u);
  // Both pointers may be null; the flag is still returned.
  EXPECT_EQ(m6x.M6xGetEventStatus(nullptr, nullptr), 0x11u);
}

// There is no close between the loads. The second status, 4 5 6, differs from the default
// scenario's 1 0 0, so values kept from the first load would be noticed.
TEST_F(M6x, SecondLoadOnAnOpenBoardLoadsAgain) {
  CM6x m6x;
  ASSERT_EQ(m6x.M6xLoad(simtest::CopyDefaultScenario().c_str(), nullptr, 0), TRUE);
  ASSERT_EQ(m6x.M6xLoad(simtest::WriteScenario("EventStatus = 4 5 6").c_str(), nullptr, 0), TRUE);
  DWORD word = 0, param = 0;
  EXPECT_EQ(m6x.M6xGetEventStatus(&word, &param), 4u);
  EXPECT_EQ(word, 5u);
  EXPECT_EQ(param, 6u);
}

// Every failure of the load sequence: its error, and whether the board is left open (for the
// caller to close) and loaded.
TEST_F(M6x, LoadFailures) {
  const std::string good = simtest::CopyDefaultScenario();
  kavtest::WriteFile(kavtest::AppDir() + "TEXT.OUT", "just a text file\n");
  // The scenario files are all written while this table is built, before the first case runs, so
  // each fault has a file name of its own. With a shared name, every case would load the last
  // fault written.
  const struct {
    const char* name;
    std::function<void()> setup;
    std::string path;
    int number;
    std::string message;
    // The simulated board's state after the failure. A board that cannot be opened or does not
    // answer ends closed, as does one that sends a wrong or failed handshake. A program file that
    // cannot be loaded, or a mailbox time-out later in the sequence, leaves it open.
    bool open;
    // What M6xIsLoaded returns after the failure. It differs from `open` for a bad program file:
    // the board is open, but nothing was loaded.
    int loaded;
  } cases[] = {
      {"no board", [] { m62sim::SetBoardPresent(false); }, good, 109, "Failed to open target.",
       false, 0},
      {"loader not answering", [] { m62sim::SetTalkerResponds(false); }, good, 100,
       "Target not responding: check installation and make sure target is not held by JTAG", false,
       0},
      {"missing program file", [] {}, kavtest::AppDir() + "NONE.OUT", 101,
       "COFF load failed. Check that the file to be loaded exists and is a COFF file", true, 0},
      {"not a scenario", [] {}, kavtest::AppDir() + "TEXT.OUT", 101,
       "COFF load failed. Check that the file to be loaded exists and is a COFF file", true, 0},
      {"first handshake MAIL_FAILED", [] {},
       simtest::WriteScenario("Fault = handshake1 failed", "F1.OUT"), 102,
       "Time Out. TARGET has not sent initial handshake. Make sure TARGET program calls "
       "Initialization function "
       "at startup.",
       false, 0},
      {"wrong first handshake", [] {},
       simtest::WriteScenario("Fault = handshake1 word 0x1234", "F2.OUT"), 103,
       "Invalid handshake from TARGET (0x1234). TARGET program must call Initialization function "
       "at startup.",
       false, 0},
      {"second handshake MAIL_FAILED", [] {},
       simtest::WriteScenario("Fault = handshake2 failed", "F3.OUT"), 105,
       "Timed Out waiting for target", false, 0},
      {"wrong second handshake", [] {},
       simtest::WriteScenario("Fault = handshake2 word 0x5A5A0001", "F4.OUT"), 106,
       "Expected message HST_SEND_DSPINFO from TARGET ", false, 0},
      {"host handshake never taken", [] {},
       simtest::WriteScenario("Fault = hosthandshake stall", "F5.OUT"), 114,
       "Error sending mail: Timed-out while mailbox full", true, 1},
      {"bus address never taken", [] {},
       simtest::WriteScenario("Fault = busaddress stall", "F6.OUT"), 114,
       "Error sending mail: Timed-out while mailbox full", true, 1},
      {"bus-master size never taken", [] {},
       simtest::WriteScenario("Fault = bussize stall", "F7.OUT"), 114,
       "Error sending mail: Timed-out while mailbox full", true, 1},
      {"event status stops after one word", [] {},
       simtest::WriteScenario("Fault = eventstatus.2 stall", "F8.OUT"), 120,
       "CM6x::M6xGetMail(): Error reading mail: Timed-out", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case switched off, such as the board's presence. It must come
    // before setup, or it would undo this case's own fault.
    m62sim::RestoreDefaults();
    ShortWaits();
    c.setup();
    CM6x m6x;
    // Each case gets a fresh wrapper, so no open or loaded state carries over from the one before.
    ExpectError(Catch([&] { m6x.M6xLoad(c.path.c_str(), nullptr, 0); }), c.number, c.message);
    EXPECT_EQ(m62sim::IsOpen(), c.open);
    EXPECT_EQ(m6x.M6xIsLoaded(), c.loaded);
    // Whatever the failure left open, closing closes it.
    m6x.M6xClose(0);
    EXPECT_FALSE(m62sim::IsOpen());
  }
}

// The first load succeeds, so the failure meets a board that is open and loaded. Both states must
// drop, or the wrapper would go on accepting operations for a program that is gone.
TEST_F(M6x, FailedLoadOfAnOpenBoardClosesIt) {
  CM6x m6x;
  ASSERT_EQ(m6x.M6xLoad(simtest::CopyDefaultScenario().c_str(), nullptr, 0), TRUE);
  m62sim::SetBoardPresent(false);
  ExpectError(Catch([&] { m6x.M6xLoad(simtest::CopyDefaultScenario().c_str(), nullptr, 0); }), 109,
              "Failed to open target.");
  EXPECT_FALSE(m62sim::IsOpen());
  EXPECT_EQ(m6x.M6xIsLoaded(), 0);
}

TEST_F(M6x, BoardOpenedByAFailedLoadIsClosedByCloseAndByTheDestructor) {
  {
    CM6x m6x;
    // A missing program file is the failure that leaves the board open but not loaded, so closing
    // has to go by the open state. Catch's result is dropped, but it still records a failure if
    // the load throws nothing.
    Catch([&] { m6x.M6xLoad((kavtest::AppDir() + "NONE.OUT").c_str(), nullptr, 0); });
    ASSERT_TRUE(m62sim::IsOpen());
    EXPECT_EQ(m6x.M6xClose(0), TRUE);
    EXPECT_FALSE(m62sim::IsOpen());
    EXPECT_EQ(m6x.M6xClose(0), FALSE) << "nothing left to close";
  }
  {
    // The inner scope ends this wrapper's life before the check that follows it.
    CM6x m6x;
    Catch([&] { m6x.M6xLoad((kavtest::AppDir() + "NONE.OUT").c_str(), nullptr, 0); });
    ASSERT_TRUE(m62sim::IsOpen());
  }
  EXPECT_FALSE(m62sim::IsOpen()) << "the destructor closed it";
}

TEST_F(M6x, CloseOfABoardNeverOpenedCallsNothing) {
  // Compared as a difference, so closes made by earlier tests do not matter. The check runs while
  // the wrapper is still alive and covers M6xClose only, not the destructor.
  const uint64_t closes = m62sim::CloseCount();
  CM6x m6x;
  EXPECT_EQ(m6x.M6xClose(0), FALSE);
  EXPECT_EQ(m62sim::CloseCount(), closes);
}

// Silence is treated differently from a wrong word: the mail time-out, 120, comes through instead
// of 102 or 103, and the board stays open and marked as loaded, so the caller still has to close
// it.
TEST_F(M6x, MissingFirstHandshakeTimesOutAndLeavesTheBoardOpen) {
  CM6x m6x;
  const auto start = std::chrono::steady_clock::now();
  ExpectError(Catch([&] {
                m6x.M6xLoad(simtest::WriteScenario("Fault = handshake1 none").c_str(), nullptr, 0);
              }),
              120, "CM6x::M6xGetMail(): Error reading mail: Timed-out");
  // The load waits about 5 seconds for the first handshake; 4990 allows 10 ms for timer rounding.
  // ShortWaits is not used here, so the wait limit stays out of the way.
  EXPECT_GE(MsSince(start), 4990);
  EXPECT_TRUE(m62sim::IsOpen());
  EXPECT_EQ(m6x.M6xIsLoaded(), 1);
}

// Every operation that needs a loaded board refuses before the load and after the close.
TEST_F(M6x, OperationsNeedALoadedBoard) {
  CM6x m6x;
  DWORD words[4];
  LONG longs[4];
  float floats[4];
  BYTE record[304];
  // The calls capture the one wrapper above by reference, so the same table serves both rounds.
  // The float forms of send and get have error numbers of their own, 115 and 121 against 112 and
  // 118.
  const struct {
    const char* name;
    std::function<void()> call;
    int number;
  } cases[] = {
      {"bus-master read", [&] { m6x.M6xBusMasterRead(words, 1); }, 110},
      {"bus-master read of LONG", [&] { m6x.M6xBusMasterRead(longs, 1); }, 110},
      {"bus-master read of float", [&] { m6x.M6xBusMasterRead(floats, 1); }, 110},
      {"send", [&] { m6x.M6xSendMail(DWORD{1}, 0, FALSE, 0, 0); }, 112},
      {"send float", [&] { m6x.M6xSendMail(1.0f, 0, FALSE, 0, 0); }, 115},
      {"get", [&] { m6x.M6xGetMail(0, 0, 0); }, 118},
      {"get float", [&] { m6x.M6xGetMail<float>(0, 0, 0); }, 121},
      {"mailbox interrupt", [&] { m6x.M6xMailboxInterrupt(1, 0); }, 125},
      {"card info", [&] { m6x.M6xGetCardInfo(record); }, 126},
  };
  // Round 0 runs on a wrapper that never loaded; the load and close at its end set up round 1,
  // which shows that closing takes the loaded state away again.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) ExpectError(Catch(c.call), c.number, kNotLoaded);
    if (round == 0) {
      ASSERT_EQ(m6x.M6xLoad(simtest::CopyDefaultScenario().c_str(), nullptr, 0), TRUE);
      ASSERT_EQ(m6x.M6xClose(0), TRUE);
    }
  }
}

// A loaded board whose program sent nothing after the event status and takes nothing more.
const char* const kSilentDsp = "Fault = initrequest none\nFault = init.1 stall\n";

TEST_F(M6x, GetMailTimeOuts) {
  // Without this, each wait of -1 below would last until the normal limit.
  ShortWaits();
  CM6x m6x;
  ASSERT_EQ(m6x.M6xLoad(simtest::WriteScenario(kSilentDsp).c_str(), nullptr, 0), TRUE);
  auto start = std::chrono::steady_clock::now();
  // An empty box with a time-out of 0 has its own error, 119, apart from 120 for a wait that ran
  // out; the float form uses 122 and 123. Only the DWORD form's messages carry the method name.
  ExpectError(Catch([&] { m6x.M6xGetMail(0, 0, 0); }), 119,
              "CM6x::M6xGetMail(): Error reading mail: No data in mailbox");
  ExpectError(Catch([&] { m6x.M6xGetMail<float>(0, 0, 0); }), 122,
              "Error reading mail: No data in mailbox");
  // Upper bounds are scaled for slow machines. Lower bounds such as the 60 ms below are not, since
  // a slow machine can only make a wait longer.
  EXPECT_LT(MsSince(start), kavtest::Scaled(1000ms).count()) << "a time-out of 0 tests once";
  start = std::chrono::steady_clock::now();
  ExpectError(Catch([&] { m6x.M6xGetMail(60, 0, 0); }), 120,
              "CM6x::M6xGetMail(): Error reading mail: Timed-out");
  EXPECT_GE(MsSince(start), 60);
  start = std::chrono::steady_clock::now();
  ExpectError(Catch([&] { m6x.M6xGetMail<float>(60, 0, 0); }), 123,
              "Error reading mail: Timed-out");
  EXPECT_GE(MsSince(start), 60);
  // "As long as it takes" ends at the wait limit.
  ExpectError(Catch([&] { m6x.M6xGetMail(-1, 0, 0); }), 120,
              "CM6x::M6xGetMail(): Error reading mail: Timed-out");
  ExpectError(Catch([&] { m6x.M6xGetMail<float>(-1, 0, 0); }), 123,
              "Error reading mail: Timed-out");
}

TEST_F(M6x, SendMailTimeOuts) {
  ShortWaits();
  CM6x m6x;
  ASSERT_EQ(m6x.M6xLoad(simtest::WriteScenario(kSilentDsp).c_str(), nullptr, 0), TRUE);
  // The box is free but the word is never taken: the wait until taken ends at the wait limit.
  ExpectError(Catch([&] { m6x.M6xSendMail(DWORD{7}, 5000, TRUE, 0, 0); }), 114,
              "Error sending mail: Timed-out while mailbox full");
  // The outbox check gives 0 while the box is full. The sends to box 0 below depend on this: word
  // 7 stays there, so each of them fails before its own word goes in.
  EXPECT_EQ(M62_check_outbox(0, 0), 0) << "the word waits in the box";
  auto start = std::chrono::steady_clock::now();
  // FALSE asks only for the word to be placed, so these errors come from the wait for a free box,
  // not from a wait for the program to take the word.
  ExpectError(Catch([&] { m6x.M6xSendMail(DWORD{8}, 0, FALSE, 0, 0); }), 113,
              "Error sending mail: Couldn't send value. Mailbox full");
  ExpectError(Catch([&] { m6x.M6xSendMail(8.0f, 0, FALSE, 0, 0); }), 116,
              "Error sending mail: Couldn't send value. Mailbox full");
  EXPECT_LT(MsSince(start), kavtest::Scaled(1000ms).count()) << "a time-out of 0 tests once";
  start = std::chrono::steady_clock::now();
  ExpectError(Catch([&] { m6x.M6xSendMail(DWORD{8}, 60, FALSE, 0, 0); }), 114,
              "Error sending mail: Timed-out while mailbox full");
  EXPECT_GE(MsSince(start), 60);
  ExpectError(Catch([&] { m6x.M6xSendMail(8.0f, 60, FALSE, 0, 0); }), 117,
              "Error sending mail: Timed-out while mailbox full");
  ExpectError(Catch([&] { m6x.M6xSendMail(DWORD{8}, -1, FALSE, 0, 0); }), 114,
              "Error sending mail: Timed-out while mailbox full");
  ExpectError(Catch([&] { m6x.M6xSendMail(8.0f, -1, FALSE, 0, 0); }), 117,
              "Error sending mail: Timed-out while mailbox full");
  // Box 1 likewise: the first word goes in, the second finds it full and the library gives up.
  EXPECT_EQ(m6x.M6xMailboxInterrupt(0x10000002u, 0), 1);
  ExpectError(Catch([&] { m6x.M6xMailboxInterrupt(0x10000002u, 0); }), 114,
              "Error sending mail: Timed-out while mailbox full");
}

TEST_F(M6x, SendWaitsUntilTheDspTookTheWord) {
  // ShortWaits is left out on purpose: its limit is about as long as the 300 ms delay and could
  // end the send with error 114.
  CM6x m6x;
  ASSERT_EQ(
      m6x.M6xLoad(
          simtest::WriteScenario("Fault = initrequest none\nFault = init.1 late 300\n").c_str(),
          nullptr, 0),
      TRUE);
  // The program takes the word 300 ms late; the send returns only once it has.
  EXPECT_EQ(m6x.M6xSendMail(DWORD{0x55}, -1, TRUE, 0, 0), 1);
  // Guards the back() call that follows, which is undefined on an empty list.
  ASSERT_FALSE(m62sim::HostWords().empty());
  EXPECT_EQ(m62sim::HostWords().back().word, 0x55u);
  EXPECT_EQ(M62_check_outbox(0, 0), 1);
  // The float form sends the single-precision bits.
  EXPECT_EQ(m6x.M6xSendMail(1.5f, 5000, TRUE, 0, 0), 1);
  // 1.5 has sign 0, biased exponent 127 and top fraction bit 1, so its bits are 0x3F800000 +
  // 0x00400000 = 0x3FC00000. A conversion to an integer would have sent 1.
  EXPECT_EQ(m62sim::HostWords().back().word, 0x3FC00000u);
}

// The scenario replaces the initialisation request with 0x40490FDB, the single-precision bits of
// pi. Converting the word's value instead of reinterpreting its bits would give about 1.08e9.
TEST_F(M6x, GetMailFloatTakesTheWordsBits) {
  CM6x m6x;
  ASSERT_EQ(m6x.M6xLoad(simtest::WriteScenario("Fault = initrequest word 0x40490FDB").c_str(),
                        nullptr, 0),
            TRUE);
  EXPECT_FLOAT_EQ(m6x.M6xGetMail<float>(2000, 0, 0), 3.14159274f);
}

TEST_F(M6x, BusMasterReads) {
  CM6x m6x;
  BYTE record[304];
  // 4096 bytes make 1024 words, the largest count a read may ask for.
  ASSERT_EQ(m6x.M6xLoad(simtest::WriteScenario("BusMasterSize = 4096").c_str(), record, 0), TRUE);
  // The record holds the area's address at offset 104. Turned into a host pointer, it lets the
  // test fill the area in the board's place.
  auto* area = static_cast<DWORD*>(M62_host_address(0, simtest::Le32(record + 104)));
  ASSERT_NE(area, nullptr);
  // Every word carries its own index, so a copy that is shifted or stops short shows: word 1023
  // must read 0x010003FF.
  for (DWORD i = 0; i < 1024; ++i) area[i] = 0x01000000u + i;
  // These two words check that the typed reads keep the bits: 0xFFFFFFFE is -2 as a LONG, and
  // 0x3F800000 is 1.0 as a float.
  area[3] = 0xFFFFFFFEu;
  area[4] = 0x3F800000u;

  std::vector<DWORD> words(1024);
  EXPECT_EQ(m6x.M6xBusMasterRead(words.data(), 1024), 1) << "exactly the area";
  EXPECT_EQ(words[0], 0x01000000u);
  EXPECT_EQ(words[1023], 0x010003FFu);
  LONG longs[5];
  EXPECT_EQ(m6x.M6xBusMasterRead(longs, 5), 1);
  EXPECT_EQ(longs[3], -2);
  float floats[5];
  EXPECT_EQ(m6x.M6xBusMasterRead(floats, 5), 1);
  EXPECT_EQ(floats[4], 1.0f);
  // A count of 0 is accepted and reported as success.
  EXPECT_EQ(m6x.M6xBusMasterRead(words.data(), 0), 1);

  const char* tooBig = "Block size specified is greater than the BusMaster memory.";
  // 1025 words are 4100 bytes, one word more than the area. The buffer holds only 1024 words too,
  // so the size check has to come before any copying.
  ExpectError(Catch([&] { m6x.M6xBusMasterRead(words.data(), 1025); }), 111, tooBig);
  // 0x40000001 words are 4 bytes in 32 bits; the count is compared without that wrap.
  ExpectError(Catch([&] { m6x.M6xBusMasterRead(words.data(), 0x40000001u); }), 111, tooBig);
  ExpectError(Catch([&] { m6x.M6xBusMasterRead(words.data(), 0xFFFFFFFFu); }), 111, tooBig);
}

TEST_F(M6x, HostInterruptInstall) {
  CM6x m6x;
  ASSERT_EQ(m6x.M6xLoad(simtest::CopyDefaultScenario().c_str(), nullptr, 0), TRUE);
  // Static, so the handler below can reach it without capturing anything.
  static std::atomic<void*> seen{nullptr};
  int context = 0;
  EXPECT_EQ(m6x.M6xInstallHostInterrupt(
                [](void* c) {
                  seen = c;
                  M62_mailbox_interrupt_ack(0);
                },
                &context, 0),
            1);
  // With enabling switched off in the simulation, the same call must throw instead of returning 1.
  m62sim::SetInterruptEnableWorks(false);
  ExpectError(Catch([&] { m6x.M6xInstallHostInterrupt([](void*) {}, &context, 0); }), 124,
              "Could not enable HOST interrupts from target 0");
}

TEST_F(M6x, CloseEndsAWaitOnAnotherThread) {
  // Far above the 5000 ms checked at the end, so a reader that returns in time was released by the
  // close and not by the wait limit.
  CM6x::SetWaitLimitForTesting(60s);
  CM6x m6x;
  ASSERT_EQ(m6x.M6xLoad(simtest::WriteScenario(kSilentDsp).c_str(), nullptr, 0), TRUE);
  std::atomic<int> number{0};
  // The exception is caught inside the thread, because one that escaped it would end the whole
  // test program. The number is passed out through the atomic.
  std::thread reader([&] {
    try {
      m6x.M6xGetMail(-1, 0, 0);
    } catch (const CM6xException& e) {
      number = e.GetErrorNumber();
    }
  });
  std::this_thread::sleep_for(20ms);  // the reader is waiting by now, or starts after the close
  const auto start = std::chrono::steady_clock::now();
  m6x.M6xClose(0);
  // Joined before the number is read and before the wrapper the thread uses is destroyed.
  reader.join();
  EXPECT_LT(MsSince(start), 5000);
  // 120 means the close ended a wait that was under way; 118 means the reader came only after the
  // close and found no loaded board. Timing decides which, so both are accepted.
  EXPECT_TRUE(number == 120 || number == 118) << number;
}

}  // namespace
