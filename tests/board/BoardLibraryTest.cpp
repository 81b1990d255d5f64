// The board library's operations over the simulated board: what the wrapper relies on for each
// of them, and that no wait of the library can hold a caller for good.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "board/M62.h"
#include "board/SimControl.h"
#include "board/SimTestSupport.h"
#include "common/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using simtest::BoardGuard;
using simtest::Le32;

// Open, reset, run, loader and load, without starting the program.
bool OpenAndLoad(const std::string& path) {
  // The order is required: the loader does not start while the board is held in reset, and a load
  // without a started loader is refused. Success is 1 for opening, any non-zero value for the
  // loader and 0 for the load.
  if (M62_open(0) != 1) return false;
  M62_reset(0);
  M62_clear_mailboxes(0);
  M62_run(0);
  return M62_start_talker(0) != 0 && M62_iicoffld(path.c_str(), 0, 0) == 0;
}

// Uses the steady clock, so a change of the system time cannot distort a measured wait. Parts of a
// millisecond are cut off.
int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
      .count();
}

TEST(BoardLibrary, OnlyBoardZeroExists) {
  BoardGuard guard;
  EXPECT_EQ(M62_open(1), 0);
  EXPECT_EQ(M62_cardinfo(1), nullptr);
  EXPECT_EQ(M62_start_talker(1), 0);
  EXPECT_EQ(M62_open(0), 1);
  EXPECT_TRUE(m62sim::IsOpen());
}

TEST(BoardLibrary, AnAbsentBoardDoesNotOpen) {
  BoardGuard guard;
  m62sim::SetBoardPresent(false);
  EXPECT_EQ(M62_open(0), 0);
  EXPECT_FALSE(m62sim::IsOpen());
}

TEST(BoardLibrary, LoaderRunsOnlyOutOfReset) {
  BoardGuard guard;
  ASSERT_EQ(M62_open(0), 1);
  M62_reset(0);
  // The same call succeeds two lines further on, so only the step out of reset makes the
  // difference.
  EXPECT_EQ(M62_start_talker(0), 0) << "held in reset";
  M62_run(0);
  EXPECT_NE(M62_start_talker(0), 0);
  m62sim::SetTalkerResponds(false);
  EXPECT_EQ(M62_start_talker(0), 0);
}

TEST(BoardLibrary, LoadRefusesWhatIsNoProgram) {
  BoardGuard guard;
  const std::string good = simtest::CopyDefaultScenario();
  const std::string other = kavtest::AppDir() + "NOTDSP.OUT";
  kavtest::WriteFile(other, "This is a text file.\n");
  const std::string folder = kavtest::FreshDir("folder");

  ASSERT_EQ(M62_open(0), 1);
  M62_reset(0);
  M62_run(0);
  // The file is a good one and loads at the end of the test, so this result can only come from the
  // loader.
  EXPECT_EQ(M62_iicoffld(good.c_str(), 0, 0), 3) << "loader not started";
  ASSERT_NE(M62_start_talker(0), 0);
  EXPECT_EQ(M62_iicoffld((kavtest::AppDir() + "MISSING.OUT").c_str(), 0, 0), 1);
  EXPECT_EQ(M62_iicoffld(nullptr, 0, 0), 1);
  EXPECT_EQ(M62_iicoffld(other.c_str(), 0, 0), 2);
  EXPECT_FALSE(m62sim::LastLoadError().empty());
  // Only a refusal is required for a folder, not a particular code.
  EXPECT_NE(M62_iicoffld(folder.c_str(), 0, 0), 0);
  EXPECT_EQ(M62_start_app(0), 0) << "nothing loaded";
  EXPECT_EQ(M62_iicoffld(good.c_str(), 0, 0), 0);
  // A successful load clears the error text that the earlier refusal left behind.
  EXPECT_TRUE(m62sim::LastLoadError().empty());
}

TEST(BoardLibrary, RecordDescribesTheBusMasterArea) {
  BoardGuard guard;
  ASSERT_TRUE(
      OpenAndLoad(simtest::WriteScenario("BusMasterSize = 8192\nBusAddress = 0xC0001000\n")));
  const BYTE* record = M62_cardinfo(0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Le32(record + 116), 8192u);
  EXPECT_EQ(Le32(record + 112), 0xC0001000u);
  // The handle is kept in a variable because the record is no longer available after closing, and
  // the last check needs the old handle.
  const DWORD handle = Le32(record + 104);
  void* area = M62_host_address(0, handle);
  ASSERT_NE(area, nullptr);
  // The whole area is there to be read.
  volatile const BYTE* last = static_cast<const BYTE*>(area) + 8191;
  (void)*last;
  // One more than the real handle is refused, so the handle must match exactly and is not treated
  // as an offset into the area.
  EXPECT_EQ(M62_host_address(0, handle + 1), nullptr);
  EXPECT_EQ(M62_host_address(1, handle), nullptr);
  M62_close(0);
  EXPECT_EQ(M62_cardinfo(0), nullptr);
  EXPECT_EQ(M62_host_address(0, handle), nullptr);
}

TEST(BoardLibrary, MailboxesHoldOneWordEachWay) {
  BoardGuard guard;
  ASSERT_TRUE(
      OpenAndLoad(simtest::CopyDefaultScenario()));  // no program runs: nothing takes a word
  // A short limit keeps the test quick. The waits below are checked against 140 ms, which leaves
  // some room for timer rounding.
  m62sim::SetWaitLimit(kavtest::Scaled(150ms));
  for (int box : {0, 1}) {
    EXPECT_EQ(M62_check_outbox(0, box), 1) << box;
    EXPECT_EQ(M62_check_inbox(0, box), 0) << box;
  }
  EXPECT_EQ(M62_write_mailbox(0, 0, 0x1234), 1);
  EXPECT_EQ(M62_check_outbox(0, 0), 0);
  EXPECT_EQ(M62_check_outbox(0, 1), 1) << "the boxes are apart";

  // A full box and a DSP that takes nothing: the write gives up after the wait limit.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(M62_write_mailbox(0, 0, 0x5678), 0);
  EXPECT_GE(MsSince(start), 140);
  start = std::chrono::steady_clock::now();
  // The interrupt word has a place of its own: it is accepted although box 0 is full. The second
  // finds that place taken and has to wait out the limit.
  EXPECT_EQ(M62_mailbox_interrupt(0, 0x10000002), 1);
  EXPECT_EQ(M62_mailbox_interrupt(0, 0x10000002), 0);
  EXPECT_GE(MsSince(start), 140);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(M62_read_mailbox(0, 0), M62_NO_WORD);
  EXPECT_GE(MsSince(start), 140);
  EXPECT_EQ(M62_mailbox_interrupt_ack(0), M62_NO_WORD) << "the acknowledgement never waits";

  // Boxes 2 and -1 do not exist, so they take no word and give none.
  EXPECT_EQ(M62_check_outbox(0, 2), 0);
  EXPECT_EQ(M62_write_mailbox(0, 2, 1), 0);
  EXPECT_EQ(M62_read_mailbox(0, -1), M62_NO_WORD);
  M62_clear_mailboxes(0);
  EXPECT_EQ(M62_check_outbox(0, 0), 1);
}

TEST(BoardLibrary, ClosingEndsEveryWaitAtOnce) {
  BoardGuard guard;
  ASSERT_TRUE(OpenAndLoad(simtest::CopyDefaultScenario()));
  // The limit is far above the 5 s allowed below, so if both calls return in time, it was the
  // closing that ended them and not the limit.
  m62sim::SetWaitLimit(60s);
  // Fills box 0, so that the writer thread finds no room and has to wait. The reader waits because
  // no program sends anything.
  ASSERT_EQ(M62_write_mailbox(0, 0, 1), 1);
  std::atomic<int> done{0};
  DWORD readResult = 0;
  // Starts at a value the write is not expected to return. Both results are plain variables and
  // may be read only after the threads have been joined.
  int writeResult = -1;
  std::thread reader([&] {
    readResult = M62_read_mailbox(0, 0);
    ++done;
  });
  std::thread writer([&] {
    writeResult = M62_write_mailbox(0, 0, 2);
    ++done;
  });
  std::this_thread::sleep_for(20ms);  // let both wait; the test holds either way
  const auto start = std::chrono::steady_clock::now();
  M62_close(0);
  reader.join();
  writer.join();
  EXPECT_LT(MsSince(start), 5000);
  EXPECT_EQ(readResult, M62_NO_WORD);
  EXPECT_EQ(writeResult, 0);
}

TEST(BoardLibrary, CloseEndsTheProgramAndTheInterruptThread) {
  BoardGuard guard;
  simtest::RawHost host;
  ASSERT_TRUE(host.Boot(simtest::CopyDefaultScenario()));
  host.EnableInterrupts();
  EXPECT_TRUE(m62sim::IsDspRunning());
  EXPECT_TRUE(m62sim::IsInterruptThreadRunning());
  // The count is compared with its value before the call, so closes made earlier do not matter.
  const uint64_t closes = m62sim::CloseCount();
  EXPECT_EQ(M62_close(0), 1);
  EXPECT_FALSE(m62sim::IsDspRunning());
  EXPECT_FALSE(m62sim::IsInterruptThreadRunning());
  EXPECT_FALSE(m62sim::IsOpen());
  EXPECT_EQ(m62sim::CloseCount(), closes + 1);
}

TEST(BoardLibrary, ResetStopsTheProgram) {
  BoardGuard guard;
  simtest::RawHost host;
  ASSERT_TRUE(host.Boot(simtest::CopyDefaultScenario()));
  EXPECT_TRUE(m62sim::IsDspRunning());
  // After a reset, starting again needs a new load, as the refused start below shows.
  M62_reset(0);
  EXPECT_FALSE(m62sim::IsDspRunning());
  EXPECT_EQ(M62_start_app(0), 0) << "the program went with the reset";
}

TEST(BoardLibrary, InterruptEnableNeedsACallback) {
  BoardGuard guard;
  ASSERT_EQ(M62_open(0), 1);
  EXPECT_EQ(M62_host_interrupt_enable(0), 0);
  EXPECT_EQ(M62_host_interrupt_install(
                0, [](void*) {}, nullptr),
            1);
  EXPECT_EQ(M62_host_interrupt_enable(0), 1);
  // The callback is still installed at this point, so the refusal that follows comes from the
  // switch alone.
  m62sim::SetInterruptEnableWorks(false);
  EXPECT_EQ(M62_host_interrupt_enable(0), 0);
}

// Twenty messages at once: the callback runs once per message, never two at a time, and sees
// them in the order sent.
struct CallbackProbe {
  std::atomic<int> inside{0};
  // The highest number of callbacks seen inside at the same time; it stays at 1 if they never
  // overlap.
  std::atomic<int> most{0};
  std::mutex lock;
  std::vector<DWORD> words;
};

TEST(BoardLibrary, HostInterruptCallsOneAtATime) {
  BoardGuard guard;
  // All twenty events carry the same time, 300, and differ in their number from 1 to 20, which
  // later shows their order.
  std::string events;
  for (int i = 1; i <= 20; ++i)
    events += "Event = 300 message warning " + std::to_string(i) + " 0\n";
  simtest::RawHost host;
  ASSERT_TRUE(host.Boot(simtest::WriteScenario(events)));
  ASSERT_TRUE(host.StartUp());
  // Replace the host's callback by a slow one.
  static CallbackProbe probe;
  // The probe is static, because the callback captures nothing and could not reach a local. Words
  // from an earlier run in the same process would therefore still be there.
  probe.words.clear();
  M62_host_interrupt_install(
      0,
      [](void*) {
        const int now = ++probe.inside;
        int seen = probe.most.load();
        // Raises the maximum without a lock. A failed exchange loads the current value into seen,
        // and the loop tests again. If two callbacks were inside, now would be 2 and the final
        // check would fail.
        while (now > seen && !probe.most.compare_exchange_weak(seen, now)) {
        }
        // Holds the callback open for a while, so that a second one running beside it would be
        // caught.
        std::this_thread::sleep_for(1ms);
        const DWORD w = M62_mailbox_interrupt_ack(0);
        {
          std::lock_guard l(probe.lock);
          probe.words.push_back(w);
        }
        --probe.inside;
      },
      nullptr);
  // Any that came before the swap went to the host's own callback.
  std::vector<DWORD> early;
  ASSERT_TRUE(kavtest::WaitFor(
      [&] {
        // Messages already taken by the host's callback are fetched without waiting and counted
        // together with those of the probe.
        DWORD w = 0;
        while (host.NextMessage(w, 0ms)) early.push_back(w);
        std::lock_guard l(probe.lock);
        return early.size() + probe.words.size() >= 20;
      },
      5000ms));
  std::vector<DWORD> all = early;
  {
    std::lock_guard l(probe.lock);
    // The early words go first, since they arrived before the callback was replaced. Joined the
    // other way round, the order check would fail.
    all.insert(all.end(), probe.words.begin(), probe.words.end());
  }
  std::vector<DWORD> warnings;
  for (DWORD x : all) {
    // The top four bits tell the kind of message and the low part holds the number, so warning 5
    // is 0x20000005. Words of other kinds are left out.
    if ((x & 0xF0000000u) == 0x20000000u) warnings.push_back(x);
  }
  ASSERT_EQ(warnings.size(), 20u);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(warnings[static_cast<size_t>(i)], 0x20000000u + static_cast<DWORD>(i + 1));
  EXPECT_EQ(probe.most.load(), 1);
}

}  // namespace
