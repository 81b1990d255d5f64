// The communications thread and the interrupt handler against the simulated board: a sustained
// run with every block and message accounted for, the command queue, each transfer with the
// faults the program can inject, the locks that the transfers must not hold while the DSP
// program is slow, the operator's exchanges beside the running cycle, and every error of the
// thread and of the handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "acquisition/EngineTestSupport.h"
#include "board/M62.h"
#include "platform/Error.h"
#include "platform/Time.h"

namespace {

using namespace enginetest;
using namespace std::chrono_literals;

using EngineComms = EngineFixture;

// The search needs a complete match, so type, flag, parameter and number bits of a message word
// must agree with the word asked for.
bool Contains(const std::vector<DWORD>& words, DWORD word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The two halves of a FILETIME become one 64-bit number, which lets the tests order two times with
// plain comparisons.
uint64_t Ticks(const FILETIME& ft) { return platform::FileTimeToU64(ft); }

// ---- a sustained run ------------------------------------------------------------------------

TEST_F(EngineComms, SustainedRunAccountsForEveryBlockAndMessage) {
  TestEngine e;
  // The times rise from 300 to 1200 so that the order of the four messages is fixed. The two probe
  // events carry no message numbers here; the table further down shows which messages they lead
  // to.
  const std::string path = simtest::WriteScenario(
      "Event = 300 message warning 1 0 reply\n"
      "Event = 600 probestop\n"
      "Event = 900 proberesume\n"
      "Event = 1200 message error 255 42\n");
  ASSERT_EQ(e.Run(path.c_str(), TRUE, nullptr), 1);  // the engine's default block

  // The start time is taken inside RequestClockStart, so readings before and after it must enclose
  // it. The bounds are inclusive because the system time can stand still between two readings.
  FILETIME before{}, after{}, started{};
  GetSystemTimeAsFileTime(&before);
  e.RequestClockStart();
  GetSystemTimeAsFileTime(&after);
  EXPECT_EQ(e.IsAcquiring(), 1);
  e.GetAcqStartTime(&started);
  EXPECT_GE(Ticks(started), Ticks(before));
  EXPECT_LE(Ticks(started), Ticks(after));

  // Filled by the wait itself: the last, successful look at the condition leaves the latched clock
  // here, and the checks after the stop use that copy.
  DWORD clock[4] = {};
  ASSERT_TRUE(kavtest::WaitFor(
      [&] {
        // One snapshot serves the counter comparisons. The second clock word is tested for
        // non-zero because it holds the bits from 20 upwards, which shows that a latched value has
        // arrived.
        const auto s = m62sim::GetStats();
        return s.statusTransfers >= 3 && s.processedTransfers >= 3 && s.rawBlocks >= 2 &&
               e.GetClockStart(clock)[1] != 0 && e.Others().size() == 4;
      },
      20000ms))
      << "status " << m62sim::GetStats().statusTransfers << ", processed "
      << m62sim::GetStats().processedTransfers << ", raw " << m62sim::GetStats().rawBlocks;
  DWORD detector[28];
  EXPECT_EQ(e.GetDetectorData(detector), 1);
  PROBESTATUS probe{};
  e.GetProbeStatus(&probe);
  EXPECT_EQ(probe.ProbeState, PROBE_RESPONDING);
  EXPECT_EQ(probe.InstrumentType, 1);
  EXPECT_EQ(probe.Firmware, 0);
  DSPSTATUS dsp{};
  EXPECT_EQ(e.GetDspStatus(&dsp)->RunState, M6X_RUNNING);
  EXPECT_NE(dsp.ReceivedTick, 0u);

  // The stop comes before the totals are read. While the loop runs, the program's counters and the
  // test's own records move separately and could differ by the block or message under way.
  ASSERT_EQ(e.Stop(), 1);
  EXPECT_EQ(e.IsAcquiring(), 0);
  EXPECT_EQ(e.m_bCommsError.Get(), 0);
  EXPECT_EQ(e.m_bInterruptError.Get(), 0);
  const auto stats = m62sim::GetStats();

  // Every raw block the program announced reached the sink whole: a run of 21-word particles.
  const std::vector<int> blocks = e.BlockSizes();
  // The number of blocks and the sum of their words are compared separately: a block lost whole
  // shows in the first, a block cut by exactly one particle of 21 words shows in the second,
  // although it passes the remainder check.
  EXPECT_EQ(blocks.size(), stats.rawBlocks);
  uint64_t words = 0;
  for (int n : blocks) {
    EXPECT_GT(n, 0);
    EXPECT_EQ(n % 21, 0) << n;
    words += static_cast<uint64_t>(n);
  }
  EXPECT_EQ(words, stats.rawWords);
  EXPECT_EQ(stats.particlesLost, 0u);

  // Every poll was answered and every answer dispatched; the program's own messages too.
  const std::vector<DWORD> box1 = HostWordsOfBox(1);
  EXPECT_EQ(static_cast<uint64_t>(std::count(box1.begin(), box1.end(), 0x10000002u)), stats.polls);
  EXPECT_EQ(static_cast<uint64_t>(e.ReadyCount()), stats.polls);
  const std::vector<M6XMSG> others = e.Others();
  // An assertion rather than an expectation, because the loop below indexes four entries.
  ASSERT_EQ(others.size(), stats.spontaneous);
  // The columns are type, number, parameter and flags. Rows two and three are what the probestop
  // and proberesume events produce: error 12 and control message 23. The other two rows repeat the
  // scenario's message lines.
  const DWORD expected[4][4] = {
      {M_TYPE_WARNING, 1, 0, M_FLAG_REPLY},
      {M_TYPE_ERROR, 12, 0, 0},
      {M_TYPE_CONTROL, 23, 0, 0},
      {M_TYPE_ERROR, 255, 42, 0},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(others[i].Type, expected[i][0]) << i;
    EXPECT_EQ(others[i].Number, expected[i][1]) << i;
    EXPECT_EQ(others[i].Param, expected[i][2]) << i;
    EXPECT_EQ(others[i].Flags, expected[i][3]) << i;
  }
  // One of the four messages asks for a reply, so exactly one acknowledgement is due; one too many
  // would lie in the box and be taken for an answer to something else.
  EXPECT_EQ(stats.acks, 1u);
  EXPECT_EQ(stats.strayWords, 0u);
  // The clock start and the quit, each with the reply flag.
  EXPECT_EQ(stats.commands, 2u);
  // 0x41000007 reads from the top: 4 for a command, 1 for the reply flag, no parameter, and number
  // 7 in the low byte. The quit is built the same way with number 1 and must be the last word in
  // box 1.
  EXPECT_TRUE(Contains(box1, 0x41000007u));
  EXPECT_EQ(box1.back(), 0x41000001u);

  // The latched clock came back as status words 26 and 27.
  EXPECT_EQ(clock[0], static_cast<DWORD>(stats.latchedClock & 0xFFFFFu));
  EXPECT_EQ(clock[1], static_cast<DWORD>((stats.latchedClock >> 20) & 0xFFFFFu));
  EXPECT_EQ(clock[2], 0u);
  EXPECT_EQ(clock[3], 0u);

  // One count triple or more per processed transfer, kept in the rings.
  const auto counts = e.CountRings();
  // Three is the floor because the wait above asked for at least three processed transfers.
  EXPECT_GE(counts.writeIndex, 3);
  EXPECT_GT(counts.time0, 0.0);

  // Two of the four messages give an error text. Error 255 is a debug point and control 23 reports
  // the probe's return, so both appear among the status texts instead.
  EXPECT_EQ(ErrorTexts(e), (std::vector<std::string>{
                               "M6x warning (MT_BUFFER_FULL_T): Buffer is FULL, waiting to "
                               "transfer.",
                               "M6x error (MT_NO_RESPONSE): KAV is not responding. The "
                               "instrument may be powered-down or faulty",
                           }));
  // Run was called with TRUE as its second argument, so its start-up texts are absent, and the
  // list begins with the first message from the program that gives a status text.
  EXPECT_EQ(StatusTexts(e), (std::vector<std::string>{
                                "KAV is now responding.",
                                "M6x DEBUG POINT:  Parameter Value: 42",
                                "Quit command sent to M6x",
                                "Waiting for comms thread to terminate ...",
                                "Comms thread has terminated.",
                            }));
}

// ---- the command queue ----------------------------------------------------------------------

TEST_F(EngineComms, CommandQueueHoldsAHundredWaiting) {
  TestEngine e;
  // SendCommand refuses while the running flag is 0. RequestClockStart depends on it, so the
  // engine must not enter the acquiring state or record a start time either.
  EXPECT_EQ(e.SendCommand(MH_COMMAND_8, 0), 0) << "the loop is not running";
  e.RequestClockStart();
  EXPECT_EQ(e.IsAcquiring(), 0);
  // Preset to a value other than zero, so that the zero read back must have been written by
  // GetAcqStartTime.
  FILETIME t{1, 1};
  EXPECT_EQ(Ticks(*e.GetAcqStartTime(&t)), 0u);

  // The flag alone opens the queue. With no thread to empty it, the test decides through
  // TakeCommand when an entry leaves.
  e.m_bCommsRunning.Set(1);  // a loop that sends nothing
  // The parameters 0 to 99 are distinct, which lets the reading loop below prove the order.
  for (DWORD i = 0; i < 100; ++i) ASSERT_EQ(e.SendCommand(MH_PMT_GAIN, i), 1) << i;
  EXPECT_EQ(e.QueuedCommands(), 100);
  EXPECT_EQ(e.SendCommand(MH_PMT_GAIN, 100), 0);
  // An accepted quit makes SendCommand wait for the thread to end. There is no thread here, so a
  // refused quit that waited all the same would hold the test up.
  EXPECT_EQ(e.SendCommand(MH_QUIT, 0), 0) << "refused at once, without waiting";
  e.RequestClockStart();
  EXPECT_EQ(e.IsAcquiring(), 0) << "a clock start that was not queued starts nothing";
  // One text for each refusal: the gain with parameter 100, the quit, and the command behind
  // RequestClockStart.
  EXPECT_EQ(ErrorTexts(e), std::vector<std::string>(3, "Command queue is full"));
  EXPECT_EQ(e.QueueFullLatch(), 1);

  // One sent makes room for one more: full is a count, not a latch.
  M6XMSG m{};
  ASSERT_TRUE(e.TakeCommand(m));
  EXPECT_EQ(m.Type, M_TYPE_COMMAND);
  EXPECT_EQ(m.Number, static_cast<DWORD>(MH_PMT_GAIN));
  EXPECT_EQ(m.Param, 0u);
  // The entry is queued without flags. The reply flag seen in words such as 0x41000001 is
  // therefore added when the command is sent, not when it is queued.
  EXPECT_EQ(m.Flags, 0u);
  // 99 entries are left after the one taken, so this command is the hundredth and the next is
  // refused again.
  EXPECT_EQ(e.SendCommand(MH_LARGE_VOL_HT, 7), 1);
  EXPECT_EQ(e.SendCommand(MH_LARGE_VOL_HT, 8), 0);
  // First in, first out across the ring's end.
  for (DWORD i = 1; i < 100; ++i) {
    // Parameters 1 to 99 come out before the command that was added last, although that one was
    // written into the place freed at the front.
    ASSERT_TRUE(e.TakeCommand(m));
    ASSERT_EQ(m.Param, i);
  }
  ASSERT_TRUE(e.TakeCommand(m));
  EXPECT_EQ(m.Number, static_cast<DWORD>(MH_LARGE_VOL_HT));
  EXPECT_EQ(m.Param, 7u);
  EXPECT_FALSE(e.TakeCommand(m));

  {
    // While the test holds the queue's lock, SendCommand must give up and return 0. A caller that
    // ignored the result would believe that its command was on the way.
    LockHolder hold(e.CommandLock());
    EXPECT_EQ(e.SendCommand(MH_COMMAND_8, 0), 0) << "a missed lock is no command sent";
  }
  EXPECT_EQ(e.QueuedCommands(), 0);

  // The commands built on the queue.
  const struct {
    // The gain calls pass their values in the order PMT, small volume, large volume. A value of
    // 300 is limited to 255, and -1 leaves that setting alone, so three times -1 queues nothing.
    std::function<void()> call;
    // Number and parameter of the commands expected, in queue order. SendCommand9 turns its
    // argument round: TRUE is queued as 0 and FALSE as 1.
    std::vector<std::pair<DWORD, DWORD>> queued;
  } cases[] = {
      {[&] { e.SetGains(300, -1, 128); }, {{MH_PMT_GAIN, 255}, {MH_LARGE_VOL_HT, 128}}},
      {[&] { e.SetGains(-1, 5, -1); }, {{MH_SMALL_VOL_HT, 5}}},
      {[&] { e.SetGains(-1, -1, -1); }, {}},
      {[&] { EXPECT_EQ(e.SendCommand8(), 1); }, {{MH_COMMAND_8, 0}}},
      {[&] { EXPECT_EQ(e.SendCommand9(TRUE), 1); }, {{MH_COMMAND_9, 0}}},
      {[&] { EXPECT_EQ(e.SendCommand9(FALSE), 1); }, {{MH_COMMAND_9, 1}}},
      {[&] {
         // The option is inverted on its way to the program: the value 1 is queued as MH_SENDRAW
         // with parameter 0.
         int one = 1;
         e.SetOption(OPTION_SENDRAW, &one);
       },
       {{MH_SENDRAW, 0}}},
      {[&] { e.SetOption(OPTION_FREEZE_COMMS, nullptr); }, {{MH_TEST_FREEZE_COMMS, 0}}},
  };
  for (const auto& c : cases) {
    c.call();
    // The queue is emptied after each call, so a case starts without leftovers and a surplus
    // command fails the case that queued it.
    std::vector<std::pair<DWORD, DWORD>> got;
    while (e.TakeCommand(m)) got.emplace_back(m.Number, m.Param);
    EXPECT_EQ(got, c.queued);
  }
  // The flag was set by hand with no loop behind it, so it is put back before the engine is
  // destroyed.
  e.m_bCommsRunning.Set(0);
}

// SetGains says whether every command it had to queue was queued: a caller records a gain
// only once it is on its way to the probe.
TEST_F(EngineComms, SetGainsReportsACommandNotQueued) {
  TestEngine e;
  EXPECT_EQ(e.SetGains(100, -1, -1), 0) << "the loop is not running";
  EXPECT_EQ(e.SetGains(-1, -1, -1), 1) << "nothing to queue";

  e.m_bCommsRunning.Set(1);  // a loop that sends nothing
  EXPECT_EQ(e.SetGains(100, 7, -1), 1);
  EXPECT_EQ(e.QueuedCommands(), 2);
  for (int i = 2; i < 99; ++i) ASSERT_EQ(e.SendCommand(MH_COMMAND_8, 0), 1) << i;
  // Room for one of two: the gain goes, the voltage does not.
  EXPECT_EQ(e.SetGains(200, -1, 9), 0);
  EXPECT_EQ(e.QueuedCommands(), 100);
  EXPECT_EQ(e.SetGains(-1, -1, -1), 1) << "nothing to queue, also with a full queue";
  EXPECT_EQ(e.SetGains(50, -1, -1), 0);
  M6XMSG m{};
  ASSERT_TRUE(e.TakeCommand(m));
  {
    LockHolder hold(e.CommandLock());
    EXPECT_EQ(e.SetGains(60, -1, -1), 0) << "a missed lock is no command sent";
  }
  EXPECT_EQ(e.SetGains(70, -1, -1), 1);
  e.m_bCommsRunning.Set(0);
  e.ResetData();
}

// The thread takes a command off the queue, sends it and then waits for the reply. If it kept the
// queue's lock during that wait, the operator's next command would be refused whenever the program
// was slow. The reply held back by 1500 ms makes the time in which to show this.
TEST_F(EngineComms, CommandsQueueWhileAReplyIsAwaited) {
  TestEngine e;
  // The configuration's reply comes at once, the first command's late.
  ASSERT_EQ(e.Run(simtest::WriteScenario(
                      "Rate = 0\nFault = reply late 0 once\nFault = reply late 1500 once")
                      .c_str(),
                  TRUE, nullptr),
            1);
  // Run's own configuration exchange has used up the first of the two one-time reply settings, so
  // this command meets the late one.
  ASSERT_EQ(e.SendCommand8(), 1);
  // The word appears in box 1 as soon as it is sent, long before its reply, and so marks the
  // beginning of the thread's wait.
  ASSERT_TRUE(kavtest::WaitFor([] { return Contains(HostWordsOfBox(1), 0x41000008u); }, 5000ms));
  // The thread now waits for the command's reply, without the queue lock.
  EXPECT_EQ(e.SendCommand(MH_PMT_GAIN, 77), 1);
  // Exactly one: command 8 has already left the queue, and the gain command stays there until the
  // late reply releases the thread.
  EXPECT_EQ(e.QueuedCommands(), 1);
  // The parameter sits above the number byte: 77 is 0x4D and the gain command is number 0x0A,
  // which gives 0x41004D0A with the command type and reply flag on top.
  ASSERT_TRUE(kavtest::WaitFor([] { return Contains(HostWordsOfBox(1), 0x41004D0Au); }, 10000ms));
  EXPECT_EQ(e.Stop(), 1);
  EXPECT_EQ(e.m_bCommsError.Get(), 0);
}

// Replies that come 300 ms late let the three commands pile up, so the quit has to wait its turn.
// It must not overtake the two before it, and the thread must end after it without starting
// another cycle.
TEST_F(EngineComms, QuitBehindTwoCommandsEndsAfterTheThird) {
  TestEngine e;
  ASSERT_EQ(
      e.Run(simtest::WriteScenario("Rate = 0\nFault = reply late 300").c_str(), TRUE, nullptr), 1);
  // Reading the texts also empties their queue, so the comparison below sees just what the quit
  // adds.
  StatusTexts(e);
  ASSERT_EQ(e.SendCommand8(), 1);
  ASSERT_EQ(e.SendCommand9(TRUE), 1);
  ASSERT_EQ(e.SendCommand(MH_QUIT, 0), 1);  // returns once the thread has ended
  EXPECT_EQ(e.IsCommsRunning(), 0);
  EXPECT_EQ(e.m_bCommsError.Get(), 0);
  EXPECT_EQ(StatusTexts(e), (std::vector<std::string>{
                                "Quit command sent to M6x",
                                "Waiting for comms thread to terminate ...",
                                "Comms thread has terminated.",
                            }));
  // One command per cycle, each after its poll, and nothing after the quit.
  const std::vector<DWORD> box1 = HostWordsOfBox(1);
  const auto first = std::find(box1.begin(), box1.end(), 0x41000008u);
  ASSERT_NE(first, box1.end());
  // The words are compared from command 8 to the end: command, poll, command, poll, quit. Two
  // commands in one cycle would lack the poll between them, and a poll after the quit would make
  // the list longer.
  EXPECT_EQ(std::vector<DWORD>(first, box1.end()),
            (std::vector<DWORD>{0x41000008u, 0x10000002u, 0x41000009u, 0x10000002u, 0x41000001u}));
  // Stop returns 0 when it finds no loop to end, yet it still has to close the board, which the
  // next line checks.
  EXPECT_EQ(e.Stop(), 0) << "the loop had already ended";
  EXPECT_FALSE(m62sim::IsOpen());
}

// Stop normally ends the thread by queueing a quit. With the queue's lock held that way is closed,
// and Stop must still end the thread before it closes the board beneath it.
TEST_F(EngineComms, StopEndsTheThreadWhenTheQuitCannotBeQueued) {
  // Counted before the engine exists, so the comparison at the end shows any thread that outlives
  // the stop.
  const int threadsBefore = ThreadCount();
  TestEngine e;
  ASSERT_EQ(e.Run(simtest::CopyDefaultScenario().c_str(), TRUE, nullptr), 1);
  // Two polls show that the loop is cycling, so the stop meets a working thread and not one that
  // is still starting.
  ASSERT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().polls >= 2; }, 5000ms));
  {
    LockHolder hold(e.CommandLock());
    EXPECT_EQ(e.Stop(), 1);
    // The thread was gone before the board was closed.
    EXPECT_FALSE(e.ThreadExists());
    EXPECT_EQ(e.IsCommsRunning(), 0);
    EXPECT_FALSE(m62sim::IsOpen());
  }
  EXPECT_FALSE(Contains(HostWordsOfBox(1), 0x41000001u)) << "the quit was never queued";
  EXPECT_EQ(e.m_bCommsError.Get(), 0);
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

// ---- the cycle's errors ---------------------------------------------------------------------

TEST_F(EngineComms, LoopEndsWhenNoReadyMessageComes) {
  // The time-out for the ready message follows the status interval, so 200 ms keeps the wait
  // short. A later test raises the interval to 3000 ms for the opposite reason.
  const INITBLOCK fast = Block([](INITBLOCK& b) { b.StatusData = 200; });
  const struct {
    const char* name;
    std::string extra;
    // True when the freeze option is set after the start, which sends the freeze command to the
    // program instead of changing the scenario.
    bool freeze;
  } cases[] = {
      {"ready message left out", "Fault = ready none", false},
      {"program frozen by the system test", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine e;
    ASSERT_EQ(e.Run(simtest::WriteScenario(c.extra).c_str(), TRUE, &fast), 1);
    // The program itself is told to stop answering, so this case reaches the same time-out through
    // the command queue.
    if (c.freeze) {
      EXPECT_EQ(e.SetOption(OPTION_FREEZE_COMMS, nullptr), 1);
      EXPECT_EQ(e.GetOption(OPTION_FREEZE_COMMS), 1);
    }
    ASSERT_TRUE(WaitForCommsError(e));
    const CKAV2Exception x = e.GetException();
    EXPECT_EQ(x.GetErrorNumber(), 6);
    EXPECT_EQ(x.GetMessage(), "Time-out has occured waiting for MT_M6XREADY message from M6x");
    EXPECT_EQ(x.GetAction(), ACTION_WARNING);
    int event = -1, param = -1;
    // An orderly stop reports event 4 as well, so the event says that the loop has ended and not
    // why. The reason has to be read from the error flag and the exception.
    e.GetCommsEvent(&event, &param);
    EXPECT_EQ(event, 4);
    // The board stays open after a communications error, until the operator stops.
    EXPECT_TRUE(m62sim::IsOpen());
    // The result is 0 because the loop had already ended by itself. The call is still needed to
    // clear the finished thread away.
    EXPECT_EQ(e.Stop(), 0);
    EXPECT_FALSE(e.ThreadExists());
  }
}

// A size announced by the program is checked against two limits, the bus-master area and the raw
// buffer, before a word is copied. The cases lie on each limit and one word beyond it.
TEST_F(EngineComms, RawBlockSizes) {
  // With a small minimum block the program announces its first block soon, so the altered size
  // word is met early.
  const INITBLOCK small = Block([](INITBLOCK& b) { b.MinBlockSize = 100; });
  const std::string raw = "ERROR receiving raw-data block-size from M6x. ";
  const std::string big = "Block size specified is greater than the BusMaster memory.";
  const struct {
    // An area of 4194304 bytes holds 0x100000 words and the raw buffer 0x80000, so 0x80001 fits
    // the first but not the second and gives error 4, while 0x100001 exceeds both and gives error
    // 111. A 1 MB area holds 0x40000 words.
    const char* name;
    // The size 0x40000001 times 4 is 0x100000004, which cut to 32 bits is 4. A check made on the
    // byte count would let it pass, so the words themselves must be compared.
    std::string extra;
    int number;  // 0: accepted
    std::string message;
    int action;
  } cases[] = {
      {"size word failed", "Fault = rawsize failed", 4, raw, ACTION_TERMINATE_TARGET},
      {"within a 4 MB area, above the raw buffer",
       "BusMasterSize = 4194304\nFault = rawsize word 0x80001", 4, raw, ACTION_TERMINATE_TARGET},
      {"above a 1 MB area", "Fault = rawsize word 0x40001", 111, big, ACTION_NONE},
      {"above a 4 MB area", "BusMasterSize = 4194304\nFault = rawsize word 0x100001", 111, big,
       ACTION_NONE},
      {"a size whose byte count wraps", "Fault = rawsize word 0x40000001", 111, big, ACTION_NONE},
      {"the whole raw buffer", "BusMasterSize = 4194304\nFault = rawsize word 0x80000 once", 0, "",
       0},
      {"the whole of a 1 MB area", "Fault = rawsize word 0x40000 once", 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine e;
    ASSERT_EQ(e.Run(simtest::WriteScenario("Rate = 2000\n" + c.extra).c_str(), TRUE, &small), 1);
    if (c.number == 0) {
      // The second block matters as much as the first: it shows that the exchange was still in
      // step after a block of the largest size.
      ASSERT_TRUE(kavtest::WaitFor([&] { return e.BlockSizes().size() >= 2; }, 10000ms));
      // The size is taken from the case's own scenario text, so a new accepted case with another
      // size needs this line changed as well.
      const DWORD expected = c.extra.find("0x80000") != std::string::npos ? 0x80000 : 0x40000;
      EXPECT_EQ(static_cast<DWORD>(e.BlockSizes()[0]), expected);
      EXPECT_EQ(e.Stop(), 1);
      EXPECT_EQ(e.m_bCommsError.Get(), 0);
      continue;
    }
    ASSERT_TRUE(WaitForCommsError(e));
    const CKAV2Exception x = e.GetException();
    EXPECT_EQ(x.GetErrorNumber(), c.number);
    EXPECT_EQ(x.GetMessage(), c.message);
    EXPECT_EQ(x.GetAction(), c.action);
    EXPECT_TRUE(e.BlockSizes().empty()) << "no block was copied or handed on";
    // The published block size must stay 0 too, or a reader of that value would expect data that
    // was not copied.
    EXPECT_EQ(e.m_nRawBlockWords.Get(), 0);
    e.Stop();
  }
}

// The raw-block hook and the dispatch run the system's code: whatever they throw ends up in
// the error object.
TEST_F(EngineComms, ForeignExceptionsOnTheThread) {
  // Small blocks bring the raw-block hook into play soon after the start.
  const INITBLOCK small = Block([](INITBLOCK& b) { b.MinBlockSize = 100; });
  const struct {
    const char* name;
    std::function<void(int)> hook;
    // The last system error decides the number: 7 with its code when one is set, 8 with code 0
    // when there is none.
    int number;
    std::string message;
    DWORD win32;
  } cases[] = {
      {"no system error", [](int) { throw std::runtime_error("sink"); }, 8,
       "Unrecognized exception occured in comms-loop thread", 0},
      {"with a system error",
       [](int) {
         // Set directly before the throw, because any system call in between could replace the
         // value that the thread's handler reads.
         SetLastError(ERROR_ACCESS_DENIED);
         throw 42;
       },
       7, "System exception occured in comms-loop thread", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine e;
    // The hook is in place before Run because the thread may call it as soon as the first block
    // arrives.
    e.m_RawHook = c.hook;
    ASSERT_EQ(e.Run(simtest::WriteScenario("Rate = 2000").c_str(), TRUE, &small), 1);
    ASSERT_TRUE(WaitForCommsError(e));
    CKAV2Exception x = e.GetException();
    EXPECT_EQ(x.GetErrorNumber(), c.number);
    EXPECT_EQ(x.GetMessage(), c.message);
    EXPECT_EQ(x.GetAction(), ACTION_REPORT);
    EXPECT_EQ(x.GetWin32Code(), c.win32);
    if (c.win32 != 0) {
      // The text is compared with the platform's own wording for the code, since that wording is
      // not fixed by the engine.
      EXPECT_EQ(x.GetWin32Text(), platform::ErrorText(c.win32));
    }
    e.Stop();
  }
}

// ---- processed data -------------------------------------------------------------------------

// Processed transfers every 700 ms with bins of 700 ms: each transfer carries one bin.
INITBLOCK OneBinPerTransfer() {
  return Block([](INITBLOCK& b) {
    b.ProcessedData = 700;
    b.DataBinning = 700;
  });
}

TEST_F(EngineComms, ProcessedTransferReadsDetectorsCountsAndSkipsTheRest) {
  TestEngine e;
  const INITBLOCK block = OneBinPerTransfer();
  ASSERT_EQ(e.Run(simtest::WriteScenario("Rate = 0\n"
                                         "Fault = detector.1 word 1234\n"
                                         "Fault = detector.28 word 4321\n"
                                         "Fault = count.1 word 111\n"
                                         "Fault = count.2 word 0xFFFFFF22\n"
                                         "Fault = count.3 word 333\n"
                                         "Fault = endofdata insert 0x10000063\n")
                      .c_str(),
                  TRUE, &block),
            1);
  // The wait below looks for exactly one new triple, so it has to catch the state between the
  // first transfer and the second. The interval of 700 ms leaves room for that; with a much
  // shorter one the count could pass 1 between two looks.
  DWORD detector[28] = {};
  ASSERT_TRUE(kavtest::WaitFor(
      [&] { return e.GetDetectorData(detector) == 1 && e.CountRings().newTriples == 1; }, 10000ms));
  EXPECT_EQ(detector[0], 1234u);
  // The scenario counts the detector words from 1 and the array from 0, so word 28 is element 27.
  // Checking both ends shows that the whole row is in place.
  EXPECT_EQ(detector[27], 4321u);
  const auto counts = e.CountRings();
  // Each word of a triple is a signed 32-bit integer.
  EXPECT_EQ(counts.time0, 111.0);
  // 0xFFFFFF22 is 0xDE below 2 to the power 32, so as a signed word it is -222. Read as unsigned
  // it would be a count of over four thousand million.
  EXPECT_EQ(counts.count0, -222.0);
  EXPECT_EQ(counts.third0, 333.0);
  // The latest count is the second word of the triple, not the first or the third.
  EXPECT_EQ(counts.latest, -222.0);
  // The message of number 99 carried nothing: the next transfers stay in step.
  const uint64_t done = m62sim::GetStats().processedTransfers;
  ASSERT_TRUE(
      kavtest::WaitFor([&] { return m62sim::GetStats().processedTransfers >= done + 2; }, 10000ms));
  EXPECT_EQ(e.m_bCommsError.Get(), 0);
  // After this call with TRUE, the rings start again: the number of new triples and the write
  // index are both back at 0.
  EXPECT_EQ(e.ProcessParticleCounts(TRUE), 1);
  EXPECT_EQ(e.CountRings().newTriples, 0);
  EXPECT_EQ(e.CountRings().writeIndex, 0);
  EXPECT_EQ(e.ProcessCountHistory(), 1);
  EXPECT_EQ(e.Stop(), 1);
}

// The count message carries the number of words to follow above its number byte: 0x10000711
// announces 7 and 0x10000911 announces 9. Seven leaves a remainder of 1 when divided by 3 and is
// refused.
TEST_F(EngineComms, ParticleCountErrors) {
  const INITBLOCK block = OneBinPerTransfer();
  const struct {
    const char* name;
    // In the time-out case nine words are announced while the program has a single triple to send.
    // The end-of-data message is left out too, or it would arrive in the place of the missing
    // fourth word.
    std::string extra;
    int number;
    std::string message;
    bool queued;  // the text also went to the error-text queue
  } cases[] = {
      {"not a multiple of 3", "Fault = count.0 word 0x10000711", 225,
       "Receiving 7 particle count data for history display. Num. data should be a multiple of "
       "3.",
       true},
      {"time-out in the second triple",
       "Fault = count.0 word 0x10000911\nFault = endofdata none once", 224,
       "PrReadParticleCount(): An Exception has occured while trying to retrieve particle count "
       "data from M6x\n\nTime-out occured waiting for datum no. 1 of 9 to be sent from the "
       "M6x\n(CM6x exception 120)",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine e;
    ASSERT_EQ(e.Run(simtest::WriteScenario("Rate = 0\n" + c.extra).c_str(), TRUE, &block), 1);
    ASSERT_TRUE(WaitForCommsError(e));
    const CKAV2Exception x = e.GetException();
    EXPECT_EQ(x.GetErrorNumber(), c.number);
    EXPECT_EQ(x.GetMessage(), c.message);
    EXPECT_EQ(x.GetAction(), ACTION_REPORT);
    EXPECT_EQ(ErrorTexts(e),
              c.queued ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    // In the second case the first triple did arrive complete. It must not be stored either, so
    // the rings hold whole transfers or nothing of them.
    EXPECT_EQ(e.CountRings().newTriples, 0) << "nothing stored";
    e.Stop();
  }
}

// A transfer whose lock the operator's side holds: the words are read all the same, so the
// exchange stays in step. Detector words and particle counts then end the thread; a count
// history or a status block is simply not stored, and the cycle goes on.
TEST_F(EngineComms, TransfersWhoseLockIsHeld) {
  // Shorter intervals than the one-bin block's 700 ms give the test several transfers of both
  // kinds within its waits.
  INITBLOCK block = OneBinPerTransfer();
  block.ProcessedData = 300;
  block.StatusData = 300;
  const struct {
    const char* name;
    // Returns the engine's own lock by reference, because holding a copy would not keep the
    // transfer out.
    std::function<CTimedMutex&(TestEngine&)> lock;
    int number;  // 0: the cycle goes on
    std::string message;
    int action;
  } cases[] = {
      {"detector", [](TestEngine& e) -> CTimedMutex& { return e.DetectorLock(); }, 3,
       "Error reading detector data from M6x.\nA Synchronization time-out has occured.",
       ACTION_WARNING},
      {"particle count", [](TestEngine& e) -> CTimedMutex& { return e.ParticleCountLock(); }, 224,
       "PrReadParticleCount(): Mutex synchronization time-out", ACTION_REPORT},
      {"count history", [](TestEngine& e) -> CTimedMutex& { return e.CountHistoryLock(); }, 0, "",
       0},
      {"status", [](TestEngine& e) -> CTimedMutex& { return e.StatusLock(); }, 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine e;
    ASSERT_EQ(
        e.Run(simtest::WriteScenario("CountHistory = 1\nStatus.11 = 21").c_str(), TRUE, &block), 1);
    // Both kinds of transfer are added up, so progress in either shows that the cycle goes on.
    const auto transfers = [] {
      const auto s = m62sim::GetStats();
      return s.processedTransfers + s.statusTransfers;
    };
    {
      LockHolder hold(c.lock(e));
      if (c.number != 0) {
        ASSERT_TRUE(WaitForCommsError(e));
        const CKAV2Exception x = e.GetException();
        EXPECT_EQ(x.GetErrorNumber(), c.number);
        EXPECT_EQ(x.GetMessage(), c.message);
        EXPECT_EQ(x.GetAction(), c.action);
        // Released before the stop, so that the shutdown does not run against a lock the test
        // still holds.
        hold.Release();
        e.Stop();
        continue;
      }
      const uint64_t held = transfers();
      // Four further transfers while the lock is held show that the skipped store neither ended
      // the thread nor left unread words behind.
      ASSERT_TRUE(kavtest::WaitFor([&] { return transfers() >= held + 4; }, 10000ms));
    }
    // Stored again once the lock is free.
    PROBESTATUS p{};
    const uint64_t released = transfers();
    ASSERT_TRUE(kavtest::WaitFor([&] { return transfers() >= released + 4; }, 10000ms));
    EXPECT_EQ(e.m_bCommsError.Get(), 0);
    // The values 21 and 1 come from the scenario's Status.11 and CountHistory lines, so they show
    // real storage after the release.
    EXPECT_EQ(e.GetProbeStatus(&p)->DetectorTemp, 21);
    EXPECT_EQ(e.CountRings().historyTriples, 1);
    EXPECT_EQ(e.Stop(), 1);
  }
}

// ---- status ---------------------------------------------------------------------------------

TEST_F(EngineComms, StatusWordsReachBothBlocks) {
  // The scenario gives each tested status word a value of its own, so a word stored in the wrong
  // field shows up. Words 1, 6 and 29 go to the DSP block, words 11, 23, 32 and 33 to the probe
  // block, and words 26 and 27 to the clock.
  TestEngine e;
  const INITBLOCK block = Block([](INITBLOCK& b) { b.StatusData = 200; });
  ASSERT_EQ(e.Run(simtest::WriteScenario("Status.1 = 77\nStatus.6 = 300\nStatus.11 = 21\n"
                                         "Status.23 = 44\nStatus.26 = 0x12345\n"
                                         "Status.27 = 0xABCDE\nStatus.29 = 5\nStatus.32 = 4095\n"
                                         "Status.33 = 4095\n")
                      .c_str(),
                  TRUE, &block),
            1);
  // At least two transfers must follow the first. The error count goes from 0 to 5 once and then
  // stays, which is what the check of the error flag below relies on.
  ASSERT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().statusTransfers >= 3; }, 5000ms));
  DSPSTATUS d{};
  PROBESTATUS p{};
  DWORD clock[4] = {};
  e.GetDspStatus(&d);
  e.GetProbeStatus(&p);
  e.GetClockStart(clock);
  EXPECT_EQ(d.Word4, 77);
  EXPECT_EQ(d.FifoWords, 300);
  EXPECT_EQ(d.CrcErrors, 5);
  EXPECT_EQ(d.CrcErrorFlag, 0) << "the count has not risen since the last transfer";
  EXPECT_EQ(p.DetectorTemp, 21);
  EXPECT_EQ(p.LaserPower, 44);
  // The word is a signed number of 12 bits: 4095 is 0xFFF and stands for -1.
  EXPECT_EQ(p.InstrumentType, -1);
  EXPECT_EQ(p.Firmware, -1);
  EXPECT_EQ(clock[0], 0x12345u);
  EXPECT_EQ(clock[1], 0xABCDEu);
  EXPECT_EQ(e.Stop(), 1);
}

// Status words are stored as they are read. When word 12 fails, words 1 to 11 are already in place
// and the rest must keep their earlier values, so a reader can meet a block of mixed age.
TEST_F(EngineComms, StatusCutShortKeepsTheWordsNotRead) {
  TestEngine e;
  ASSERT_EQ(e.Run(simtest::WriteScenario("Fault = status.12 failed\nStatus.1 = 77\n"
                                         "Status.11 = 21\nStatus.13 = 26\nStatus.32 = 4095\n")
                      .c_str(),
                  TRUE, nullptr),
            1);
  ASSERT_TRUE(WaitForCommsError(e));
  const CKAV2Exception x = e.GetException();
  EXPECT_EQ(x.GetErrorNumber(), 203);
  EXPECT_EQ(x.GetMessage(), "Error receiving STATUS data from M6x");
  EXPECT_EQ(x.GetAction(), ACTION_WARNING);
  DSPSTATUS d{};
  PROBESTATUS p{};
  e.GetDspStatus(&d);
  e.GetProbeStatus(&p);
  // The receive time is set although the transfer failed, so a recent time alone does not prove a
  // complete block.
  EXPECT_NE(d.ReceivedTick, 0u);
  EXPECT_EQ(d.Word4, 77);
  EXPECT_EQ(p.DetectorTemp, 21);
  // Words 12 to 33 keep what they held since the start.
  EXPECT_EQ(p.LaserTemp, 0);
  // Word 32 would have given -1 had it been read, as the scenario sets it to 4095. The 0 is the
  // value from the start.
  EXPECT_EQ(p.InstrumentType, 0);
  e.Stop();
}

// ---- the interrupt handler ------------------------------------------------------------------

TEST_F(EngineComms, OnlyTheReplyFlagAloneIsAcknowledged) {
  TestEngine e;
  // Starts at -1 to tell a hook that did not run from one that found no acknowledgement. It is
  // atomic because the hook runs outside the test's thread.
  std::atomic<int> ackedFirst{-1};
  e.m_MsgHook = [&](const M6XMSG& m) {
    // The acknowledgement is in box 0, or already taken, before the dispatch.
    if (m.Type == M_TYPE_WARNING && m.Number == 1)
      ackedFirst = M62_check_outbox(0, 0) == 0 || m62sim::GetStats().acks > 0 ? 1 : 0;
  };
  // The program waits 2 s for an acknowledgement that does not come; the ready time-out is
  // longer.
  const INITBLOCK patient = Block([](INITBLOCK& b) { b.StatusData = 3000; });
  ASSERT_EQ(e.Run(simtest::WriteScenario("Rate = 0\n"
                                         "Event = 300 message warning 1 0 reply\n"
                                         "Event = 300 message warning 2 0 flags 0x03000000\n")
                      .c_str(),
                  TRUE, &patient),
            1);
  // Both messages must be dispatched, including the one that is not acknowledged: the flags decide
  // about the reply, not about the handling.
  ASSERT_TRUE(kavtest::WaitFor([&] { return e.Others().size() == 2; }, 5000ms));
  // The program goes on once its wait has passed.
  const uint64_t polls = m62sim::GetStats().polls;
  ASSERT_TRUE(kavtest::WaitFor([&] { return m62sim::GetStats().polls >= polls + 2; }, 10000ms));
  EXPECT_EQ(ackedFirst.load(), 1);
  const auto stats = m62sim::GetStats();
  EXPECT_EQ(stats.acks, 1u);
  EXPECT_EQ(stats.strayWords, 0u);
  const std::vector<DWORD> box0 = HostWordsOfBox(0);
  // The acknowledgement is the word 0x10000001 in box 0. A second one would mean that the flags
  // 0x03000000 were taken for a request because the reply bit is among them.
  EXPECT_EQ(std::count(box0.begin(), box0.end(), 0x10000001u), 1);
  // The dispatch receives the flags as they were sent, with the extra bit still set.
  EXPECT_EQ(e.Others()[1].Flags, 0x03000000u);
  EXPECT_EQ(ErrorTexts(e), (std::vector<std::string>{
                               "M6x warning (MT_BUFFER_FULL_T): Buffer is FULL, waiting to "
                               "transfer.",
                               "M6x warning (MT_BUFFER_FULL_A): Buffer is FULL, waiting to "
                               "analyse data.",
                           }));
  EXPECT_EQ(e.m_bCommsError.Get(), 0);
  EXPECT_EQ(e.Stop(), 1);
}

// An error in the handler ends only the handling of that message.
TEST_F(EngineComms, HandlerErrorsLeaveTheLoopRunning) {
  // In the first case the dispatch itself raises the error, with the 9 of the message as the
  // location in the text. The other three are thrown by the hook below, chosen by the warning's
  // number.
  const struct {
    const char* name;
    std::string event;
    int number;
    std::string message;
    int action;
    DWORD win32;
  } cases[] = {
      {"an engine error", "Event = 50 message error 6 9", 201,
       "M6x error (MT_SEND_ERROR): TARGET message to HOST failed (location 9)", ACTION_WARNING, 0},
      {"a board error", "Event = 50 message warning 9 0", 111,
       "Block size specified is greater than the BusMaster memory.", ACTION_NONE, 0},
      {"a foreign exception", "Event = 50 message warning 7 0", 8,
       "Unrecognized exception occured while processing interrupt-message from M6x", ACTION_REPORT,
       0},
      {"a foreign exception with a system error", "Event = 50 message warning 8 0", 7,
       "System exception occured while processing interrupt-message from M6x", ACTION_REPORT,
       ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine e;
    e.m_MsgHook = [&e](const M6XMSG& m) {
      if (m.Type != M_TYPE_WARNING) return;
      // The size is larger than any bus-master area, so the read must be refused with error 111
      // before the null destination is used.
      if (m.Number == 9) e.M6xBusMasterRead(static_cast<DWORD*>(nullptr), 0xFFFFFFFFu);
      if (m.Number == 7) throw std::runtime_error("dispatch");
      if (m.Number == 8) {
        SetLastError(ERROR_ACCESS_DENIED);
        throw 42;
      }
    };
    ASSERT_EQ(e.Run(simtest::WriteScenario("Rate = 0\n" + c.event).c_str(), TRUE, nullptr), 1);
    ASSERT_TRUE(kavtest::WaitFor([&] { return e.m_bInterruptError.Get() == 1; }, 5000ms));
    const CKAV2Exception x = e.GetException();
    EXPECT_EQ(x.GetErrorNumber(), c.number);
    EXPECT_EQ(x.GetMessage(), c.message);
    EXPECT_EQ(x.GetAction(), c.action);
    EXPECT_EQ(x.GetWin32Code(), c.win32);
    // Three more polls after the error show that the loop kept cycling. The same foreign
    // exceptions thrown on the communications thread, as in the test above, end that loop.
    const uint64_t polls = m62sim::GetStats().polls;
    ASSERT_TRUE(kavtest::WaitFor([&] { return m62sim::GetStats().polls >= polls + 3; }, 5000ms));
    EXPECT_EQ(e.m_bCommsError.Get(), 0);
    EXPECT_EQ(e.Stop(), 1);
  }
}

// ---- the operator's exchanges beside the cycle ------------------------------------------------

TEST_F(EngineComms, OperatorExchangesKeepInStepWithTheCycle) {
  TestEngine e;
  // Transfers in nearly every cycle.
  const INITBLOCK busy = Block([](INITBLOCK& b) {
    // Status, processed and raw transfers all fall due at short intervals, so an exchange started
    // by the operator has to find its place between them.
    b.StatusData = 100;
    b.ProcessedData = 100;
    b.DataBinning = 100;
    b.MinBlockSize = 500;
  });
  ASSERT_EQ(e.Run(simtest::WriteScenario("Rate = 5000\nTarget = 61\nCountHistory = 1\n"
                                         "EventStatus = 3 0x40 0x1234\n"
                                         "Event = 200 message warning 1 0 reply\n"
                                         "Event = 400 message warning 1 0 reply\n")
                      .c_str(),
                  TRUE, &busy),
            1);
  // Twenty rounds give the exchanges many chances to fall between a transfer's words. A reply
  // taken by the wrong side would show as a wrong value here or as a communications error.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    CONFIGINFO c{};
    // TRUE asks for a fresh exchange with the program, not for the copy that Run fetched, so the
    // call does compete with the cycle.
    ASSERT_EQ(e.GetConfigInfo(&c, TRUE), 1);
    EXPECT_EQ(c.Target, 61u);
    EXPECT_STREQ(c.BuildDate, "Mar 05 2007 09:30:00");
    DWORD word = 0, param = 0;
    ASSERT_EQ(e.GetEventStatus(&word, &param), 3u);
    EXPECT_EQ(word, 0x40u);
    EXPECT_EQ(param, 0x1234u);
    // Checked inside the loop so that the trace names the round in which the two sides fell out of
    // step.
    ASSERT_EQ(e.m_bCommsError.Get(), 0);
  }
  const auto s = m62sim::GetStats();
  // Without at least one transfer the rounds would have had the program to themselves and proved
  // nothing.
  EXPECT_GT(s.rawBlocks + s.statusTransfers + s.processedTransfers, 0u);
  EXPECT_EQ(e.Stop(), 1);
  EXPECT_EQ(e.m_bCommsError.Get(), 0);
  EXPECT_EQ(e.m_bInterruptError.Get(), 0);
  EXPECT_EQ(m62sim::GetStats().strayWords, 0u);
}

}  // namespace
