// The engine's start-up and stop against the simulated board: Run with its status texts, the
// initialisation block on the wire and the configuration it fetches; every way the start-up
// fails; the raw buffer; ResetData, the options, the host data and Stop; and a loop of starts
// and stops that leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "acquisition/EngineTestSupport.h"
#include "platform/Error.h"
#include "platform/Time.h"

namespace {

using namespace enginetest;
using namespace std::chrono_literals;

using EngineRun = EngineFixture;

// Brings the engine's and the board library's exceptions into one form, so that a single table can
// describe both kinds of failure.
struct Failure {
  int number = 0;
  std::string message;
  int action = -1;  // -1: a board error, which carries none
  std::string file;
  int line = -1;
};

// Returns what Run threw. If Run succeeds, the test is marked as failed and the defaults come
// back, with number 0. An exception of another type is not caught here and fails the test by
// itself.
Failure RunFails(CKAV2& e, const std::string& path, const INITBLOCK* block = nullptr) {
  Failure f;
  try {
    e.Run(path.c_str(), TRUE, block);
    ADD_FAILURE() << "Run did not fail";
  } catch (const CKAV2Exception& x) {
    f = {x.GetErrorNumber(), x.GetMessage(), x.GetAction(), x.GetFile(), x.GetLine()};
  } catch (const CM6xException& x) {
    f = {x.GetErrorNumber(), x.GetMessage(), -1, x.GetFile(), x.GetLine()};
  }
  return f;
}

TEST_F(EngineRun, StartsTheLoopAndStopsIt) {
  TestEngine e;
  // Values chosen to be recognised again in the configuration that Run fetches from the program.
  const std::string path = simtest::WriteScenario(
      "Target = 61\nBuildDate = Apr 01 2009 12:34:56\nEventFlags = 0\n"
      "ProgramFirmware = 9\n");
  // Gains and offsets are sent from the engine's own block. The 9.0 in the block passed to Run
  // must therefore not turn up on the wire, where the first gain is expected to be 1.5.
  e.m_InitBlock.ChGain[0] = 1.5f;
  e.m_InitBlock.ChOffset[27] = -2.0f;
  // Distinct words, so that their order on the wire shows; the block's own gains are not sent.
  INITBLOCK block = Block([](INITBLOCK& b) {
    b.ProcessedData = 1001;
    b.StatusData = 1002;
    b.Force = 1003;
    b.MinBlockSize = 15001;
    b.OverrideTimer = 10001;
    b.PMTGain = 151;
    b.PMTSmallVolHT = 129;
    b.PMTLargeVolHT = 130;
    b.DataBinning = 1004;
    b.ChGain[0] = 9.0f;
  });
  // FALSE makes Run queue its status texts. The next test passes TRUE and expects none.
  ASSERT_EQ(e.Run(path.c_str(), FALSE, &block), 1);
  EXPECT_EQ(e.IsCommsRunning(), 1);
  EXPECT_EQ(e.GetRunState(), M6X_RUNNING);
  EXPECT_EQ(StatusTexts(e), (std::vector<std::string>{
                                "Loading and initialising DSP Code ... ",
                                "Initiating TARGET -> HOST interrupts.",
                                "Allocating Buffer for raw data.",
                                "Sending Initialisation (INI) data.",
                                "Waiting for initialization OK messagefrom M6x...",
                                "Initializing COMMS thread. ",
                                "COMMS thread initialized",
                            }));
  CONFIGINFO c{};
  // FALSE reads the copy that Run has already fetched, so these checks prove that the exchange
  // took place during the start.
  ASSERT_EQ(e.GetConfigInfo(&c, FALSE), 1);
  EXPECT_EQ(c.Valid, 1);
  EXPECT_EQ(c.Target, 61u);
  EXPECT_STREQ(c.BuildDate, "Apr 01 2009 12:34:56");
  EXPECT_EQ(c.EventFlags, 0u);
  EXPECT_EQ(c.Firmware, 9u);

  // Box 0 after the handshake and the bus-master words: words 3, 0, 2, 1, 4, 5, 6, 9, 11, 10,
  // 12, 13, then the engine's 28 gains and 28 offsets as float bits.
  const std::vector<DWORD> box0 = HostWordsOfBox(0);
  // 3 words before the block, 12 of the block and 56 floats make 71. The assertion protects the
  // indexing below, which goes up to element 70.
  ASSERT_GE(box0.size(), 3u + 12u + 56u);
  const std::vector<DWORD> words(box0.begin() + 3, box0.begin() + 15);
  // Two pairs are easily swapped: the status interval 1002 goes before the processed one 1001, and
  // the large-volume voltage 130 before the small-volume 129.
  EXPECT_EQ(words,
            (std::vector<DWORD>{5, 2, 1002, 1001, 1003, 15001, 10001, 151, 130, 129, 1004, 10}));
  // Element 15 follows the 3 leading and 12 block words. The 28 gains take elements 15 to 42, so
  // the last offset is element 15 + 55 = 70.
  EXPECT_EQ(box0[15], 0x3FC00000u);       // gain 1: 1.5
  EXPECT_EQ(box0[16], 0u);                // gain 2: 0.0
  EXPECT_EQ(box0[15 + 55], 0xC0000000u);  // offset 28: -2.0
  // Two cycles later the loop is polling.
  ASSERT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().polls >= 2; }, 5000ms));

  EXPECT_EQ(e.Stop(), 1);
  EXPECT_EQ(e.IsCommsRunning(), 0);
  EXPECT_FALSE(e.ThreadExists());
  EXPECT_EQ(e.GetRunState(), M6X_HALTED);
  EXPECT_FALSE(m62sim::IsOpen());
  EXPECT_EQ(e.M6xIsLoaded(), 0);
  // The first reading emptied the text queue, so this list holds just what the stop added.
  EXPECT_EQ(StatusTexts(e), (std::vector<std::string>{
                                "Quit command sent to M6x",
                                "Waiting for comms thread to terminate ...",
                                "Comms thread has terminated.",
                            }));
  // The quit went to the program, with the reply flag.
  EXPECT_EQ(HostWordsOfBox(1).back(), 0x41000001u);
  int event = -1, param = -1;
  // The loop's end is reported as event 4 with parameter 0. The same event number comes after an
  // error, so the empty error list below is part of the proof of an orderly end.
  ASSERT_EQ(e.GetCommsEvent(&event, &param), 1);
  EXPECT_EQ(event, 4);
  EXPECT_EQ(param, 0);
  EXPECT_TRUE(ErrorTexts(e).empty());
}

TEST_F(EngineRun, QuietStartQueuesNoStatusText) {
  TestEngine e;
  ASSERT_EQ(e.Run(simtest::CopyDefaultScenario().c_str(), TRUE, nullptr), 1);
  EXPECT_TRUE(StatusTexts(e).empty());
  EXPECT_EQ(e.Stop(), 1);
}

TEST_F(EngineRun, StartUpFailures) {
  // Three directory names of 100 characters bring the path above 300 characters. It is used after
  // the table.
  const std::string longPath = kavtest::AppDir() + std::string(100, 'A') + "/" +
                               std::string(100, 'B') + "/" + std::string(100, 'C') +
                               "/KAV2TDSP.OUT";
  const struct {
    const char* name;
    std::function<void()> setup;
    std::string extra;  // scenario lines; "-" for a path that names no program
    int number;
    std::string message;
    // -1 marks the failures raised by the board library, whose exceptions carry no action.
    int action;
    // Tells whether Run failed after starting the thread. In that case Run leaves the thread to
    // the caller's Stop.
    bool threadStarted;
  } cases[] = {
      {"no program file", [] {}, "-", 101,
       "COFF load failed. Check that the file to be loaded exists and is a COFF file", -1, false},
      {"interrupts cannot be enabled", [] { m62sim::SetInterruptEnableWorks(false); }, "", 124,
       "Could not enable HOST interrupts from target 0", -1, false},
      {"no initialisation request", [] {}, "Fault = initrequest word 0x10000001", 207,
       "Error attempting to send initialization data to M6x (SendInitData()):\nExpected "
       "handshake message is incorrect",
       ACTION_REPORT, false},
      {"memory allocation failed", [] {}, "Fault = initok word 0x30000302", 200,
       "M6x error (MT_MEM_ALLOC): Memory Allocation failed on M6x (parameter: 3)", ACTION_REPORT,
       false},
      {"configuration reply", [] {}, "Fault = reply word 0x30000005 once", 216,
       "Unexpected reply received by MsgINTSend() [Type = 30000000h, Number = 5h]", ACTION_WARNING,
       true},
      {"configuration message", [] {}, "Fault = config.0 word 0x10000017", 221,
       "Error in CKAV2::GetConfigInfo() (attempting to retrieve configuration data from M6x).\n"
       "Invalid reply to config data request received from M6x.",
       ACTION_NONE, true},
      {"configuration message failed", [] {}, "Fault = config.0 failed", 202, "MsgGet() failed.",
       ACTION_TERMINATE_TARGET, true},
      {"thread cannot start", [] { CKAV2::SetThreadStartForTesting(true, 0ms); }, "", 222,
       "Communications loop not running due to thread execution failure!", ACTION_NONE, false},
      {"thread does not report running", [] { CKAV2::SetThreadStartForTesting(false, 4000ms); }, "",
       223,
       "CKAV2::Run(). Time-out occured after comms-thread initialised.\n\nSystem indicating no "
       "connection.",
       ACTION_NONE, true},
  };
  const int threadsBefore = ThreadCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings made by a case's setup belong to the simulator and the engine class, not to one
    // engine. Both are put back before the next setup, or interrupts that cannot be enabled would
    // spoil the cases that follow.
    m62sim::RestoreDefaults();
    CKAV2::SetThreadStartForTesting(false, 0ms);
    c.setup();
    TestEngine e;
    const std::string path =
        c.extra == "-" ? kavtest::AppDir() + "MISSING.OUT" : simtest::WriteScenario(c.extra);
    const Failure f = RunFails(e, path);
    EXPECT_EQ(f.number, c.number);
    EXPECT_EQ(f.message, c.message);
    EXPECT_EQ(f.action, c.action);
    // Looked at before the Stop below, because it is the state that Run itself leaves behind.
    EXPECT_EQ(e.ThreadExists(), c.threadStarted);
    if (c.number == 221) {
      EXPECT_EQ(f.file, "");
      EXPECT_EQ(f.line, 0);
    }
    // In the word 0x30000302 the low byte is error number 2 and the next part the parameter 3,
    // which appears in the message. The poll count of 0 shows that the loop was not begun.
    if (c.number == 200) {
      EXPECT_EQ(StatusTexts(e),
                std::vector<std::string>{"M6x Memory Allocation failure. M6x Shutting down !"});
      EXPECT_EQ(m62sim::GetStats().polls, 0u);
    }
    // The 3 words are the handshake and the bus-master words. The bad request must be noticed
    // before the first word of the block goes out.
    if (c.number == 207) {
      EXPECT_EQ(HostWordsOfBox(0).size(), 3u) << "no initialisation word was sent";
    }
    // Here the board is closed before the caller's Stop, which then has to cope with an engine
    // that is already stopped.
    if (c.number == 222) {
      EXPECT_EQ(ErrorTexts(e), std::vector<std::string>{c.message});
      EXPECT_FALSE(m62sim::IsOpen()) << "Run stops the engine itself";
    }
    // The operator's start command stops the engine after a failed start.
    e.Stop();
    EXPECT_FALSE(e.ThreadExists());
    EXPECT_EQ(e.IsCommsRunning(), 0);
    EXPECT_FALSE(m62sim::IsOpen());
  }
  EXPECT_EQ(ThreadCount(), threadsBefore);

  // A path longer than the board library takes is no program it can load.
  TestEngine e;
  // The file exists and holds a valid scenario, so its length is what makes the path fail, with
  // the same number as a missing file.
  kavtest::WriteFile(longPath, simtest::DefaultScenarioText());
  EXPECT_EQ(RunFails(e, longPath).number, 101);
}

TEST_F(EngineRun, AnyOtherMessageAfterTheBlockCountsAsInitialisationOk) {
  TestEngine e;
  // 0x20000001 is a warning with number 1. The start goes on, whereas the memory error 0x30000302
  // in the table above ends it.
  ASSERT_EQ(e.Run(simtest::WriteScenario("Fault = initok word 0x20000001").c_str(), TRUE, nullptr),
            1);
  EXPECT_EQ(e.IsCommsRunning(), 1);
  EXPECT_EQ(e.Stop(), 1);
}

TEST_F(EngineRun, RawBufferFollowsTheBusMasterArea) {
  const struct {
    // The expected size is the area divided by 4, limited to 0x80000 words: 4194304 bytes would
    // give 0x100000 and are cut, 2097152 bytes give exactly the limit, and 1000 bytes give 250.
    uint32_t bytes;
    int words;
  } cases[] = {
      {4194304, 0x80000},
      {2097152, 0x80000},
      {1048576, 0x40000},
      {1000, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    TestEngine e;
    // Loading the board without Run is enough for InitRawBuffer, which needs the size of the area
    // but no running loop.
    ASSERT_EQ(
        e.M6xLoad(simtest::WriteScenario("BusMasterSize = " + std::to_string(c.bytes)).c_str(),
                  nullptr, 0),
        TRUE);
    EXPECT_EQ(e.InitRawBuffer(), 1);
    EXPECT_EQ(e.m_nMaxRawWords.Get(), c.words);
    EXPECT_NE(e.GetRawBuffer(), nullptr);
  }
  // The buffer keeps its first size for the engine's lifetime.
  TestEngine e;
  ASSERT_EQ(e.M6xLoad(simtest::WriteScenario("BusMasterSize = 1048576").c_str(), nullptr, 0), TRUE);
  ASSERT_EQ(e.InitRawBuffer(), 1);
  const DWORD* buffer = e.GetRawBuffer();
  // The second board would allow 0x80000 words. InitRawBuffer returns 0 and keeps both the address
  // and the smaller limit, so code that holds the pointer stays valid and sizes are still checked
  // against the real buffer.
  ASSERT_EQ(e.M6xLoad(simtest::WriteScenario("BusMasterSize = 4194304").c_str(), nullptr, 0), TRUE);
  EXPECT_EQ(e.InitRawBuffer(), 0);
  EXPECT_EQ(e.m_nMaxRawWords.Get(), 0x40000);
  EXPECT_EQ(e.GetRawBuffer(), buffer);
}

TEST_F(EngineRun, RawBufferErrors) {
  {
    TestEngine e;
    // No board has been loaded, so there is no area from which to take a size. This is checked
    // before any allocation.
    const auto x = Catch<CKAV2Exception>([&] { e.InitRawBuffer(); });
    EXPECT_EQ(x.GetErrorNumber(), 209);
    EXPECT_EQ(x.GetMessage(),
              "InitRawBuffer() could not allocate BusMaster transfer memory\nbecause the target "
              "M6x board has not been initialised.");
    EXPECT_EQ(x.GetAction(), ACTION_REPORT);
  }
  TestEngine e;
  ASSERT_EQ(e.M6xLoad(simtest::CopyDefaultScenario().c_str(), nullptr, 0), TRUE);
  CKAV2::SetRawBufferAllocFailsForTesting(true);
  const auto x = Catch<CKAV2Exception>([&] { e.InitRawBuffer(); });
  EXPECT_EQ(x.GetErrorNumber(), 210);
  // The default scenario's area of 1 MB divided by 4 gives the 262144 words in the text.
  EXPECT_EQ(x.GetMessage(), "Request to allocate 262144 WORDS for BusMaster buffer failed!");
  EXPECT_EQ(x.GetAction(), ACTION_REPORT);
  // The failed request must leave neither the allocated mark nor a pointer, or a later transfer
  // would copy into memory that does not exist.
  EXPECT_EQ(e.RawBufferAllocated(), 0);
  EXPECT_EQ(e.GetRawBuffer(), nullptr);
}

TEST_F(EngineRun, ConfigurationWithoutAnExchange) {
  TestEngine e;
  CONFIGINFO c;
  // A pattern instead of zeros shows that the call writes nothing: a cleared record would look
  // like an untouched one.
  std::memset(&c, 0xAB, sizeof c);
  EXPECT_EQ(e.GetConfigInfo(&c, FALSE), 0);
  EXPECT_EQ(c.Valid, 0xAB) << "the out-record is left untouched";
  EXPECT_EQ(c.Target, 0xABABABABu);
  // A refresh is an exchange with the running program. Without the loop it is refused, not waited
  // for.
  EXPECT_EQ(e.GetConfigInfo(&c, TRUE), 0) << "no refresh while the loop is stopped";
  // With no configuration held, a null record gives the same result of 0.
  EXPECT_EQ(e.GetConfigInfo(nullptr, FALSE), 0);
}

TEST_F(EngineRun, StopWhileStopped) {
  // The pause applies to an engine that has no loop as well, which the first block measures with a
  // clock that cannot jump.
  CKAV2::SetStopPauseForTesting(500ms);
  {
    TestEngine e;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(e.Stop(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
  }
  TestEngine e;
  // The board is open although no loop was started. Stop returns 0 for the missing loop but must
  // still close and unload the board.
  ASSERT_EQ(e.M6xLoad(simtest::CopyDefaultScenario().c_str(), nullptr, 0), TRUE);
  EXPECT_EQ(e.Stop(), 0);
  EXPECT_FALSE(m62sim::IsOpen());
  EXPECT_EQ(e.M6xIsLoaded(), 0);
}

TEST_F(EngineRun, OptionsWhileStopped) {
  TestEngine e;
  int one = 1, zero = 0, delay = 40;
  // 7 is no option the engine knows: setting it returns 0, and reading it gives 0 as well.
  EXPECT_EQ(e.SetOption(7, &one), 0);
  EXPECT_EQ(e.GetOption(7), 0);
  EXPECT_EQ(e.GetOption(OPTION_SENDRAW), 0);
  EXPECT_EQ(e.SetOption(OPTION_SENDRAW, &one), 1);
  EXPECT_EQ(e.GetOption(OPTION_SENDRAW), 1);
  EXPECT_EQ(e.SetOption(OPTION_LOOP_DELAY, &zero), 1);
  EXPECT_EQ(e.GetOption(OPTION_LOOP_DELAY), 0);
  EXPECT_EQ(e.SetOption(OPTION_LOOP_DELAY, &delay), 1);
  // GetOption reports the loop delay as on or off, so 40 ms reads as 1. The length itself is in
  // m_nLoopDelay.
  EXPECT_EQ(e.GetOption(OPTION_LOOP_DELAY), 1);
  EXPECT_EQ(e.m_nLoopDelay.Get(), 40);
  EXPECT_EQ(e.GetOption(OPTION_FREEZE_COMMS), 0);
  // Setting the option succeeds and can be read back although its command could not be queued, so
  // the option's value does not prove that the program was told.
  EXPECT_EQ(e.SetOption(OPTION_FREEZE_COMMS, nullptr), 1);
  EXPECT_EQ(e.GetOption(OPTION_FREEZE_COMMS), 1);
  // Nothing was queued: the loop is not running.
  EXPECT_EQ(e.QueuedCommands(), 0);
}

TEST_F(EngineRun, RawTransferSwitchedOffAndOn) {
  TestEngine e;
  ASSERT_EQ(e.Run(simtest::CopyDefaultScenario().c_str(), TRUE, nullptr), 1);
  int one = 1, zero = 0;
  ASSERT_EQ(e.SetOption(OPTION_SENDRAW, &one), 1);
  EXPECT_EQ(e.GetOption(OPTION_SENDRAW), 1);
  // MH_SENDRAW with Param 0 (off), then with Param 1 (on), each with the reply flag.
  ASSERT_TRUE(kavtest::WaitFor(
      [] {
        // Waiting for the first command on the wire before setting the option again keeps the two
        // apart, so each wait proves its own command.
        const auto box1 = HostWordsOfBox(1);
        return std::find(box1.begin(), box1.end(), 0x41000004u) != box1.end();
      },
      5000ms));
  ASSERT_EQ(e.SetOption(OPTION_SENDRAW, &zero), 1);
  EXPECT_EQ(e.GetOption(OPTION_SENDRAW), 0);
  ASSERT_TRUE(kavtest::WaitFor(
      [] {
        // The parameter 1 sits above the number byte, so 4 for MH_SENDRAW becomes 0x104 below the
        // command type and the reply flag.
        const auto box1 = HostWordsOfBox(1);
        return std::find(box1.begin(), box1.end(), 0x41000104u) != box1.end();
      },
      5000ms));
  EXPECT_EQ(e.Stop(), 1);
  EXPECT_EQ(e.m_bCommsError.Get(), 0);
}

TEST_F(EngineRun, LoopDelaySetBeforeRunActs) {
  TestEngine e;
  int delay = 100;
  // Set before Run, and checked again after it, because the start must not put the delay back to
  // 0.
  ASSERT_EQ(e.SetOption(OPTION_LOOP_DELAY, &delay), 1);
  ASSERT_EQ(e.Run(simtest::WriteScenario("Rate = 0").c_str(), TRUE, nullptr), 1);
  EXPECT_EQ(e.GetOption(OPTION_LOOP_DELAY), 1);
  EXPECT_EQ(e.m_nLoopDelay.Get(), 100);
  // Each cycle begins with the pause: however slow the machine, no more than one poll per
  // 100 ms (and one besides, for the cycle under way).
  const uint64_t polls0 = m62sim::GetStats().polls;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(kavtest::WaitFor([&] { return m62sim::GetStats().polls >= polls0 + 5; }, 10000ms));
  // The polls are read before the clock, so the time covers at least the polls counted. After 450
  // ms the division gives 4, and 6 polls are allowed.
  const uint64_t polls = m62sim::GetStats().polls - polls0;
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LE(polls, static_cast<uint64_t>(elapsed / 100ms) + 2);
  EXPECT_EQ(e.Stop(), 1);
}

TEST_F(EngineRun, ResetDataKeepsTheRunAfterAPowerLoss) {
  TestEngine e;
  // The scenario reports a power loss at once, and the temperature of 21 serves as a mark for data
  // that must survive the first reset.
  ASSERT_EQ(
      e.Run(simtest::WriteScenario("Status.11 = 21\nEvent = 0 powerloss").c_str(), TRUE, nullptr),
      1);
  PROBESTATUS p{};
  ASSERT_TRUE(kavtest::WaitFor(
      [&] { return e.IsPowerLoss() && e.GetProbeStatus(&p)->DetectorTemp == 21; }, 5000ms));
  // While the loop runs, the thread and the handler still write this data, so the reset is refused
  // and the power loss with its error 215 stays readable.
  EXPECT_EQ(e.ResetData(), 0) << "nothing changes while the loop runs";
  EXPECT_EQ(e.IsPowerLoss(), TRUE);
  EXPECT_EQ(e.m_bInterruptError.Get(), 1);
  EXPECT_EQ(e.GetException().GetErrorNumber(), 215);
  EXPECT_EQ(e.GetException().GetAction(), ACTION_STOP_ACQUISITION);
  ASSERT_EQ(e.Stop(), 1);
  int delay = 30;
  // Set after the stop so that the reset has a delay to clear; otherwise the 0 below would prove
  // nothing.
  e.SetOption(OPTION_LOOP_DELAY, &delay);

  // The first reset after a power loss clears the loss mark, the loop delay and the clock, but
  // keeps the status blocks and the error flags, so the operator can still see the state at the
  // loss.
  EXPECT_EQ(e.ResetData(), 1);
  EXPECT_EQ(e.IsPowerLoss(), FALSE);
  EXPECT_EQ(e.GetOption(OPTION_LOOP_DELAY), 0);
  EXPECT_EQ(e.m_nLoopDelay.Get(), 0);
  // Filled with 9 so that the zeros must come from the engine. The four words joined by OR are 0
  // only if each of them is.
  DWORD clock[4] = {9, 9, 9, 9};
  e.GetClockStart(clock);
  EXPECT_EQ(clock[0] | clock[1] | clock[2] | clock[3], 0u);
  EXPECT_EQ(e.GetProbeStatus(&p)->DetectorTemp, 21) << "the status blocks are kept";
  EXPECT_EQ(e.m_bInterruptError.Get(), 1) << "and so are the flags";

  // The loss mark is gone by now, so this second call is an ordinary reset and clears the flags
  // and status blocks as well.
  EXPECT_EQ(e.ResetData(), 1);
  EXPECT_EQ(e.m_bInterruptError.Get(), 0);
  EXPECT_EQ(e.GetProbeStatus(&p)->DetectorTemp, 0);
  EXPECT_EQ(p.ProbeState, PROBE_OK);
  DSPSTATUS d{};
  EXPECT_EQ(e.GetDspStatus(&d)->RunState, M6X_HALTED);
  EXPECT_EQ(d.ReceivedTick, 0u);
}

TEST_F(EngineRun, HostDataReachesTheProgram) {
  TestEngine e;
  const float data[3] = {1.0f, -0.5f, 3.25f};
  // The exception is thrown to the caller and also kept in the engine, where the next lines read
  // it again.
  EXPECT_EQ(Catch<CKAV2Exception>([&] { e.SendData(data, 3); }).GetErrorNumber(), 204);
  EXPECT_EQ(e.GetException().GetMessage(),
            "Cannot send data to M6x, The comms loop is not running");
  EXPECT_EQ(e.GetException().GetAction(), ACTION_WARNING);

  ASSERT_EQ(e.Run(simtest::WriteScenario("Rate = 0").c_str(), TRUE, nullptr), 1);
  ASSERT_EQ(e.SendData(data, 3), 1);
  // SendData hands the floats to the loop, which sends them in a later cycle. The test therefore
  // waits until the program has counted three.
  ASSERT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().hostFloats == 3; }, 5000ms));
  // The poll that offered the data, then the count and the float bits in box 0.
  const auto box1 = HostWordsOfBox(1);
  EXPECT_NE(std::find(box1.begin(), box1.end(), 0x10000003u), box1.end());
  const auto box0 = HostWordsOfBox(0);
  ASSERT_GE(box0.size(), 4u);
  // With a rate of 0 and no events nothing follows in box 0, so the last four words are this
  // transfer: the count 3, then 1.0, -0.5 and 3.25 as float bits.
  EXPECT_EQ(std::vector<DWORD>(box0.end() - 4, box0.end()),
            (std::vector<DWORD>{3, 0x3F800000u, 0xBF000000u, 0x40500000u}));
  EXPECT_EQ(e.Stop(), 1);
  EXPECT_EQ(e.m_bCommsError.Get(), 0);
}

TEST_F(EngineRun, RunAgainAfterTheLoopEndedOnAnError) {
  TestEngine e;
  // A status interval of 200 ms shortens the wait for the missing ready message, so the loop ends
  // soon.
  const INITBLOCK fast = Block([](INITBLOCK& b) { b.StatusData = 200; });
  ASSERT_EQ(e.Run(simtest::WriteScenario("Fault = ready none").c_str(), TRUE, &fast), 1);
  ASSERT_TRUE(WaitForCommsError(e));
  EXPECT_EQ(e.GetException().GetErrorNumber(), 6);
  // The operator resets the data and starts again, without a stop between.
  EXPECT_EQ(e.ResetData(), 1);
  // Run has to deal with what the failed loop left, a finished thread and an open board, and must
  // clear the old error flag, or the new loop would appear to have failed.
  ASSERT_EQ(e.Run(simtest::CopyDefaultScenario().c_str(), TRUE, nullptr), 1);
  EXPECT_EQ(e.m_bCommsError.Get(), 0);
  ASSERT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().polls >= 2; }, 5000ms));
  EXPECT_EQ(e.Stop(), 1);
}

TEST_F(EngineRun, DestroyedWhileRunningLeavesNothingBehind) {
  const int threadsBefore = ThreadCount();
  {
    TestEngine e;
    // Leaving this block destroys the engine with its loop still running. The destructor must end
    // the thread and close the board, since nobody calls Stop.
    ASSERT_EQ(e.Run(simtest::CopyDefaultScenario().c_str(), TRUE, nullptr), 1);
  }
  EXPECT_FALSE(m62sim::IsOpen());
  EXPECT_FALSE(m62sim::IsDspRunning());
  EXPECT_FALSE(m62sim::IsInterruptThreadRunning());
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(EngineRun, FiftyStartsAndStopsLeaveNothingBehind) {
  const std::string path = simtest::CopyDefaultScenario();
  const int threadsBefore = ThreadCount();
  const uint64_t closes = m62sim::CloseCount();
  // One engine serves the fifty runs, so anything a stop failed to give back would add up, and
  // state kept from one run meets the next.
  TestEngine e;
  for (int run = 0; run < 50; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(e.Run(path.c_str(), TRUE, nullptr), 1);
    // At least one poll is awaited so that the stop meets a loop that has begun to work.
    ASSERT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().polls >= 1; }, 5000ms));
    ASSERT_EQ(e.Stop(), 1);
    // Assertions end the test at the first bad run, and the trace gives its number.
    ASSERT_FALSE(e.ThreadExists());
    ASSERT_FALSE(m62sim::IsOpen());
    ASSERT_EQ(e.m_bCommsError.Get(), 0);
    ASSERT_EQ(e.m_bInterruptError.Get(), 0);
  }
  // At least fifty, because a start may close the board as well; fewer would mean that a stop had
  // left it open.
  EXPECT_GE(m62sim::CloseCount(), closes + 50);
  EXPECT_FALSE(m62sim::IsDspRunning());
  EXPECT_FALSE(m62sim::IsInterruptThreadRunning());
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

}  // namespace
