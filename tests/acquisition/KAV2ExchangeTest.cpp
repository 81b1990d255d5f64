// The protocol's exchanges against the simulated board: MsgGet, MsgINTSend with its reply, the
// event-status request, the configuration words, and the DSP program's messages reaching the
// dispatch through the host interrupt.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "acquisition/KAV2.h"
#include "board/M62.h"
#include "board/SimControl.h"
#include "board/SimTestSupport.h"
#include "common/TestSupport.h"

namespace {

using namespace std::chrono_literals;

// An engine with a small interrupt handler of its own: acknowledge when asked, dispatch, and
// keep what the dispatch raised.
class Engine : public CKAV2 {
 public:
  ~Engine() override { M6xClose(0); }  // the interrupt thread ends before the object

  int Ready() const { return m_bReadyFlag; }

  void InstallHandler() { M6xInstallHostInterrupt(&Engine::Handler, this, 0); }

  // The initialisation block after the request, then the program's "done".
  void SendInit() {
    M6XMSG m{};
    MsgGet(&m, 5000);
    // A failed assertion here leaves only SendInit; the calling test runs on.
    ASSERT_TRUE(MsgIs(m, M_TYPE_CONTROL, MT_INIT_REQUEST));
    // The values travel as bare words with no index, so their order alone tells them apart:
    // kInitSendOrder first, then the gains, then the offsets.
    for (int i : kInitSendOrder)
      M6xSendMail(static_cast<DWORD>(InitBlockWord(m_InitBlock, i)), 5000, FALSE, 0, 0);
    for (float g : m_InitBlock.ChGain) M6xSendMail(g, 5000, FALSE, 0, 0);
    for (float o : m_InitBlock.ChOffset) M6xSendMail(o, 5000, FALSE, 0, 0);
    MsgGet(&m, 2000);
  }

  std::vector<int> Raised() {
    std::lock_guard l(lock_);
    return raised_;
  }

 private:
  // Runs as the host interrupt's callback, with the engine passed as context. Reading the mailbox
  // yields the message word, which is decoded and handed to MsgProcess. Errors the dispatch throws
  // are kept as numbers, in order of arrival, so that a test can compare them later through
  // Raised().
  static void Handler(void* context) {
    auto* self = static_cast<Engine*>(context);
    M6XMSG m{};
    MsgDecode(M62_mailbox_interrupt_ack(0), &m);
    try {
      // The acknowledgement goes out before the dispatch, because MsgProcess may throw and the
      // reply would then be skipped.
      if (m.Flags == M_FLAG_REPLY)
        self->M6xSendMail(MsgEncode(M_TYPE_CONTROL, MH_ACK, 0, 0), -1, FALSE, 0, 0);
      self->MsgProcess(m);
    } catch (const CGenException& e) {
      std::lock_guard l(self->lock_);
      self->raised_.push_back(e.GetErrorNumber());
    }
  }

  std::mutex lock_;
  std::vector<int> raised_;
};

// Each test's engine is a local of the test body, so it closes the board before this fixture's
// destructor resets the wait limit and the guard goes.
struct Exchange : ::testing::Test {
  simtest::BoardGuard guard;
  ~Exchange() override { CM6x::SetWaitLimitForTesting(10000ms); }
  void Load(Engine& e, const std::string& extra) {
    ASSERT_EQ(e.M6xLoad(simtest::WriteScenario(extra).c_str(), nullptr, 0), TRUE);
  }
  // The handler is installed before SendInit, so it is already in place when the program reports
  // that its initialisation is done.
  void Start(Engine& e, const std::string& extra) {
    Load(e, extra);
    e.InstallHandler();
    e.SendInit();
  }
};

// Exceptions of another type pass through and fail the test. If nothing is thrown, the failure is
// recorded and a default E returned, so the caller's comparisons still run.
template <typename E>
E Catch(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "nothing thrown";
  return E();
}

TEST_F(Exchange, MsgGetDecodesTheNextBoxZeroWord) {
  Engine e;
  Load(e, "");
  M6XMSG m{};
  EXPECT_EQ(e.MsgGet(&m, 2000), TRUE);
  EXPECT_EQ(m.Type, M_TYPE_CONTROL);
  EXPECT_EQ(m.Number, static_cast<DWORD>(MT_INIT_REQUEST));
  EXPECT_EQ(m.Param, 0u);
  EXPECT_EQ(m.Flags, 0u);
}

// Mail that arrives as failed becomes the engine's own error 202, while mail that never arrives
// surfaces as the board's error 120 once the 50 ms have passed. The scopes close the first engine
// before the second loads.
TEST_F(Exchange, MsgGetOfMailFailedAndOfNothing) {
  {
    Engine e;
    Load(e, "Fault = initrequest failed");
    M6XMSG m{};
    const auto x = Catch<CKAV2Exception>([&] { e.MsgGet(&m, 2000); });
    EXPECT_EQ(x.GetErrorNumber(), 202);
    EXPECT_EQ(x.GetMessage(), "MsgGet() failed.");
    EXPECT_EQ(x.GetAction(), ACTION_TERMINATE_TARGET);
    // The engine keeps a copy of the error it threw.
    EXPECT_EQ(e.GetException().GetErrorNumber(), 202);
  }
  {
    Engine e;
    Load(e, "Fault = initrequest none");
    M6XMSG m{};
    EXPECT_EQ(Catch<CM6xException>([&] { e.MsgGet(&m, 50); }).GetErrorNumber(), 120);
  }
}

TEST_F(Exchange, ConfigurationRequest) {
  Engine e;
  Start(e, "Target = 61\nBuildDate = Apr 01 2009 12:34:56\nEventFlags = 0\nProgramFirmware = 9");
  // The final 1 asks for a reply, which MsgINTSend takes itself; the next message in box zero is
  // then the configuration header, followed by its words.
  e.MsgINTSend(M_TYPE_CONTROL, MH_GET_CONFIG, 0, 1);
  M6XMSG m{};
  e.MsgGet(&m, 2000);
  EXPECT_EQ(m.Number, static_cast<DWORD>(MT_CONFIG_DATA));
  DWORD words[kConfigWordCount];
  for (DWORD& w : words) w = e.M6xGetMail(-1, 0, 0);
  CONFIGINFO c{};
  DecodeConfigWords(words, c);
  EXPECT_EQ(c.Target, 61u);
  EXPECT_STREQ(c.BuildDate, "Apr 01 2009 12:34:56");
  EXPECT_EQ(c.EventFlags, 0u);
  EXPECT_EQ(c.Firmware, 9u);
  // The request went with the reply flag.
  bool sent = false;
  // 0x1100000B is the control type 0x10000000, the reply flag 0x01000000 and the number 0x0B.
  for (const auto& w : m62sim::HostWords()) sent |= w.box == 1 && w.word == 0x1100000Bu;
  EXPECT_TRUE(sent);
}

// The second word has the control type and is still refused, so a matching type alone does not
// make a valid reply. A failed reply keeps MsgGet's own error 202 instead of turning into 216.
TEST_F(Exchange, UnexpectedReplies) {
  const struct {
    const char* fault;
    int number;
    std::string message;
    int action;
  } cases[] = {
      {"Fault = reply word 0x30000005 once", 216,
       "Unexpected reply received by MsgINTSend() [Type = 30000000h, Number = 5h]", ACTION_WARNING},
      {"Fault = reply word 0x1000000C once", 216,
       "Unexpected reply received by MsgINTSend() [Type = 10000000h, Number = Ch]", ACTION_WARNING},
      {"Fault = reply failed once", 202, "MsgGet() failed.", ACTION_TERMINATE_TARGET},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // The simulator's state outlives an engine, so each case starts from the defaults.
    m62sim::RestoreDefaults();
    Engine e;
    Start(e, c.fault);
    const auto x =
        Catch<CKAV2Exception>([&] { e.MsgINTSend(M_TYPE_CONTROL, MH_GET_EVENT_STATUS, 0, 1); });
    EXPECT_EQ(x.GetErrorNumber(), c.number);
    EXPECT_EQ(x.GetMessage(), c.message);
    EXPECT_EQ(x.GetAction(), c.action);
  }
  // No reply at all: the board's time-out after 2000 ms.
  Engine e;
  Start(e, "Fault = reply none once");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Catch<CM6xException>([&] {
              e.MsgINTSend(M_TYPE_COMMAND, MH_COMMAND_8, 0, 1);
            }).GetErrorNumber(),
            120);
  // The bound sits 10 ms below the time-out to allow for timer granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1990ms);
}

TEST_F(Exchange, EventStatusOnRequest) {
  Engine e;
  Start(e, "EventStatus = 3 0x40 0x1234");
  DWORD word = 0, param = 0;
  // The scenario's three values come back in order: 3 as the result, 0x40 and 0x1234 through the
  // pointers.
  EXPECT_EQ(e.GetEventStatus(&word, &param), 3u);
  EXPECT_EQ(word, 0x40u);
  EXPECT_EQ(param, 0x1234u);
}

TEST_F(Exchange, PollWithoutReplyBringsTheReadyMessage) {
  Engine e;
  Start(e, "Rate = 0");
  e.MsgINTSend(M_TYPE_CONTROL, MH_HOST_READY, 0, 0);
  // With a final 0 MsgINTSend awaits no reply. The answer comes in on the interrupt side through
  // Handler, so the flag has to be polled.
  EXPECT_TRUE(kavtest::WaitFor([&] { return e.Ready() == 1; }, 3000ms));
  bool sent = false;
  for (const auto& w : m62sim::HostWords()) sent |= w.box == 1 && w.word == 0x10000002u;
  EXPECT_TRUE(sent) << "a poll carries no flags";
}

TEST_F(Exchange, MsgSendPutsAPlainWordIntoBoxZero) {
  Engine e;
  Start(e, "Rate = 0");
  EXPECT_EQ(e.MsgSend(M_TYPE_CONTROL, 99, 0x22, 1000, TRUE), 1);
  EXPECT_EQ(m62sim::HostWords().back().box, 0);
  // The number 99 is 0x63 in the low byte, the parameter 0x22 is shifted up by eight bits to
  // 0x2200, and the control type adds 0x10000000.
  EXPECT_EQ(m62sim::HostWords().back().word, 0x10002263u);
}

// The program's own messages travel through the host interrupt into the dispatch.
TEST_F(Exchange, DspMessagesReachTheDispatch) {
  Engine e;
  Start(e,
        "Rate = 0\n"
        "Event = 0 message warning 1 0 reply\n"
        "Event = 0 message error 2 9\n"
        "Event = 0 probestop\n"
        "Event = 0 message error 7 3\n"
        "Event = 0 proberesume\n"
        "Event = 0 powerloss\n");
  // This wait comes first because the texts and states checked below are set by the same dispatch,
  // outside the test's thread. Only some messages make it throw; others leave just an error or
  // status text.
  ASSERT_TRUE(kavtest::WaitFor([&] { return e.Raised().size() == 3; }, 5000ms));
  EXPECT_EQ(e.Raised(), (std::vector<int>{200, 213, 215}));
  std::vector<std::string> errors;
  std::string line;
  while (e.GetErrorText(line)) errors.push_back(line);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "M6x warning (MT_BUFFER_FULL_T): Buffer is FULL, waiting to transfer.",
                        "M6x error (MT_NO_RESPONSE): KAV is not responding. The instrument may be "
                        "powered-down or faulty"}));
  ASSERT_TRUE(e.GetStatusText(line));
  EXPECT_EQ(line, "KAV is now responding.");
  EXPECT_EQ(e.GetProbeState(), PROBE_RESPONDING);
  EXPECT_EQ(e.IsPowerLoss(), TRUE);
  // Only the first scripted message asks for a reply, so exactly one acknowledgement is expected.
  // It is polled because the program may take it later than the dispatch ends.
  EXPECT_TRUE(kavtest::WaitFor([] { return m62sim::GetStats().acks == 1; }, 2000ms))
      << "the warning was acknowledged";
}

}  // namespace
