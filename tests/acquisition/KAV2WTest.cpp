// The program's engine without a board: the particle-count history and its scaling, the events
// written for the DSP program's messages, the hand-on of raw blocks, the instrument it reports
// to the recorder, and the settings file's values copied into the engine and the recorder.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/FakeRecorderOwner.h"
#include "acquisition/KAV2W.h"
#include "acquisition/KrdTestParser.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"
#include "common/TestSupport.h"
#include "platform/Paths.h"

namespace {

using namespace std::chrono_literals;

// The engine with the communications thread's side of its shared members within reach: a
// particle-count transfer stores its triples as the thread does, and a status block can be put
// in place.
class TestEngine : public CKAV2W {
 public:
  // One bin as the DSP reports it. The third value is stored along with the others but is not
  // examined in these tests.
  struct Triple {
    double time, count, third;
  };
  void Transfer(const std::vector<Triple>& triples) {
    std::lock_guard lock(m_ParticleCountLock);
    // Set to this transfer's number and not added up. After two transfers it tells of the second
    // alone, yet the test of two transfers between updates expects both to enter the history.
    m_nNewTriples = static_cast<int>(triples.size());
    for (const Triple& t : triples) {
      m_CountTimes[m_nCountWriteIndex] = t.time;
      m_Counts[m_nCountWriteIndex] = t.count;
      m_CountThirds[m_nCountWriteIndex] = t.third;
      // The write index wraps at the ring's length, so a long run overwrites the oldest triples.
      // Index and arrays change under the one lock that an update also takes.
      m_nCountWriteIndex = (m_nCountWriteIndex + 1) % kCountRingLength;
      m_dLatestCount = t.count;
    }
  }
  // A transfer that says more triples than any ring keeps, as a DSP program may.
  void ClaimTriples(int n) {
    // Raises the number alone and writes no triples, so the number and the ring's contents
    // disagree on purpose.
    std::lock_guard lock(m_ParticleCountLock);
    m_nNewTriples = n;
  }
  // Lets a test hold the lock from another thread, as a communications thread busy with a transfer
  // would.
  CTimedMutex& CountLock() { return m_ParticleCountLock; }
  void SetStatus(DWORD receivedTick, LONG type, LONG firmware) {
    std::lock_guard lock(m_StatusLock);
    // A tick of 0 stands for a status block that no transfer has filled yet; the instrument test
    // depends on the difference.
    m_DspStatus.ReceivedTick = receivedTick;
    m_ProbeStatus.InstrumentType = type;
    m_ProbeStatus.Firmware = firmware;
  }
};

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the flag at 0 an update empties the history instead of adding to it. The binning of
    // 1000 milliseconds makes one count equal to one count per second.
    engine_.m_bCommsRunning.Set(1);  // as while the loop runs
    engine_.m_DataBinning.Set(1000);
  }
  // No loop really runs behind the flag, so it is cleared again before the engine is destroyed.
  void TearDown() override { engine_.m_bCommsRunning.Set(0); }
  TestEngine engine_;
};

TEST_F(HistoryTest, CountModeGivesCountsPerSecond) {
  engine_.Transfer({{5000, 57, 3}});
  // TRUE selects counts per second. The scale is 1000 divided by the binning in milliseconds, and
  // the rate is the newest count times that scale: 57 × 1 here, 20 × 2 for the bin of 500 below.
  ASSERT_EQ(engine_.ProcessParticleCounts(TRUE), 1);
  EXPECT_DOUBLE_EQ(engine_.m_dHistScale, 1.0);
  EXPECT_DOUBLE_EQ(engine_.m_dRate, 57.0);
  EXPECT_DOUBLE_EQ(engine_.m_pHistCounts[0], 57.0);
  EXPECT_DOUBLE_EQ(engine_.m_pHistTimes[0], 5000.0);
  EXPECT_EQ(engine_.m_nHistCount, 1);

  // A bin of half a second doubles the scale and the rate.
  engine_.m_DataBinning.Set(500);
  engine_.Transfer({{5500, 20, 0}});
  ASSERT_EQ(engine_.ProcessParticleCounts(TRUE), 1);
  EXPECT_DOUBLE_EQ(engine_.m_dHistScale, 2.0);
  EXPECT_DOUBLE_EQ(engine_.m_dRate, 40.0);
  EXPECT_EQ(engine_.m_nHistCount, 2);
}

TEST_F(HistoryTest, ConcentrationModeScalesBySampledVolume) {
  struct Case {
    float speed, area;
    int binning;
    double scale;
  };
  // The scale is one divided by the sampled volume. Second row: 100 × 0.1 × 0.0025 × 1000 = 25, so
  // 0.04; third row: 150 × 0.1 × 0.0025 × 2000 = 75. A volume of zero or less must give 0 and not
  // a division by zero or a negative concentration.
  const Case cases[] = {
      {200.0f, 0.005f, 1000, 0.01},  // 200 × 0.1 × 0.005 × 1000 = 100 cm³
      {100.0f, 0.0025f, 1000, 0.04},
      {150.0f, 0.0025f, 2000, 1.0 / 75.0},
      // Nothing sampled (the default airspeed 0), or nonsense: the chart plots zero.
      {0.0f, 0.0025f, 1000, 0.0},
      {-50.0f, 0.0025f, 1000, 0.0},
      {200.0f, 0.005f, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    engine_.m_AircraftSpeed.Set(c.speed);
    engine_.m_ScatteringArea.Set(c.area);
    engine_.m_DataBinning.Set(c.binning);
    // A new triple is needed for every case, because an update without one keeps the scale it had.
    engine_.Transfer({{1000, 10, 0}});
    ASSERT_EQ(engine_.ProcessParticleCounts(FALSE), 1);
    // Speed and area are floats, and 0.005 has no exact float form, so the scale is compared with
    // a tolerance.
    EXPECT_NEAR(engine_.m_dHistScale, c.scale, 1e-6);
    EXPECT_TRUE(std::isfinite(engine_.m_dRate));
  }
}

TEST_F(HistoryTest, BinningOfZeroOrLessGivesNoRate) {
  // Counts per second divide by the binning, so zero and negative values need the same care as an
  // empty volume.
  for (int binning : {0, -1000}) {
    SCOPED_TRACE(binning);
    engine_.m_DataBinning.Set(binning);
    engine_.Transfer({{1000, 10, 0}});
    ASSERT_EQ(engine_.ProcessParticleCounts(TRUE), 1);
    EXPECT_EQ(engine_.m_dHistScale, 0.0);
    EXPECT_EQ(engine_.m_dRate, 0.0);
  }
}

TEST_F(HistoryTest, AgesCountBackFromTheNewestBin) {
  // The two transfers are taken in by separate updates, so the second must move the first one's
  // bin from index 0 to 1 and age it from 0 to 1.
  engine_.Transfer({{7000, 1, 0}});
  engine_.ProcessParticleCounts(TRUE);
  engine_.Transfer({{8000, 2, 0}});
  engine_.ProcessParticleCounts(TRUE);
  EXPECT_DOUBLE_EQ(engine_.m_pHistCounts[0], 2.0);
  EXPECT_DOUBLE_EQ(engine_.m_pHistCounts[1], 1.0);
  EXPECT_DOUBLE_EQ(engine_.m_pHistAges[0], 0.0);
  EXPECT_DOUBLE_EQ(engine_.m_pHistAges[1], 1.0);
  EXPECT_EQ(engine_.m_nHistCount, 2);

  // Three triples of one transfer: the newest in front.
  engine_.Transfer({{9000, 3, 0}, {10000, 4, 0}, {11000, 5, 0}});
  engine_.ProcessParticleCounts(TRUE);
  const double counts[] = {5, 4, 3, 2, 1};
  const double ages[] = {0, 1, 2, 3, 4};
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(engine_.m_pHistCounts[i], counts[i]) << i;
    EXPECT_DOUBLE_EQ(engine_.m_pHistAges[i], ages[i]) << i;
  }
  // The rate follows the newest triple alone, not the sum or the mean of the three that came in
  // together.
  EXPECT_DOUBLE_EQ(engine_.m_dRate, 5.0);
  EXPECT_EQ(engine_.m_nHistCount, 5);
}

TEST_F(HistoryTest, TransfersBetweenTwoUpdatesAllEnter) {
  engine_.Transfer({{1000, 1, 0}});
  engine_.Transfer({{2000, 2, 0}});
  engine_.ProcessParticleCounts(TRUE);
  EXPECT_EQ(engine_.m_nHistCount, 2);
  EXPECT_DOUBLE_EQ(engine_.m_pHistCounts[0], 2.0);
  EXPECT_DOUBLE_EQ(engine_.m_pHistCounts[1], 1.0);
}

TEST_F(HistoryTest, HistoryKeepsTheNewest5400Bins) {
  double t = 0;
  // 60 updates of 99 bins make 5940, which is 540 more than the history keeps. A transfer of 99
  // stays below the ring's 100, so no bin is lost in the ring, and its start lies at another place
  // in the ring each time.
  for (int update = 0; update < 60; ++update) {
    std::vector<TestEngine::Triple> triples;
    for (int i = 0; i < 99; ++i) {
      t += 1000;
      // The count is the bin's running number, so a value in the history tells directly which bin
      // it is.
      triples.push_back({t, t / 1000, 0});
    }
    engine_.Transfer(triples);
    ASSERT_EQ(engine_.ProcessParticleCounts(TRUE), 1);
  }
  EXPECT_EQ(engine_.m_nHistCount, 5400);
  const double newest = t / 1000;  // 5940
  EXPECT_DOUBLE_EQ(engine_.m_pHistCounts[0], newest);
  // The last place must hold bin 5940 - 5399 = 541; bins 1 to 540 have dropped off the end.
  EXPECT_DOUBLE_EQ(engine_.m_pHistCounts[5399], newest - 5399);
  EXPECT_DOUBLE_EQ(engine_.m_pHistAges[5399], 5399.0);
}

TEST_F(HistoryTest, ShiftNeverGoesBeyondTheRingOrTheHistory) {
  // Exactly the ring's length, a little more, and far more than the history itself holds. An
  // update that trusted the number would read and write past its arrays.
  for (int claimed : {100, 250, 1000000}) {
    SCOPED_TRACE(claimed);
    engine_.ClaimTriples(claimed);
    ASSERT_EQ(engine_.ProcessParticleCounts(TRUE), 1);
  }
  // Each update took at most the 100 triples the ring holds.
  EXPECT_EQ(engine_.m_nHistCount, 300);
  // A negative number is treated as nothing new: the update succeeds and the history keeps its 300
  // bins.
  engine_.ClaimTriples(-5);
  ASSERT_EQ(engine_.ProcessParticleCounts(TRUE), 1);
  EXPECT_EQ(engine_.m_nHistCount, 300);
}

TEST_F(HistoryTest, NoNewTripleChangesNothing) {
  engine_.Transfer({{1000, 8, 0}});
  engine_.ProcessParticleCounts(TRUE);
  // A binning of 250 would give a scale of 4, but it takes effect with the next triple. Until then
  // scale and rate still belong to the bin on display.
  engine_.m_DataBinning.Set(250);
  ASSERT_EQ(engine_.ProcessParticleCounts(TRUE), 1);
  EXPECT_DOUBLE_EQ(engine_.m_dHistScale, 1.0);
  EXPECT_DOUBLE_EQ(engine_.m_dRate, 8.0);
  EXPECT_EQ(engine_.m_nHistCount, 1);
}

TEST_F(HistoryTest, StoppedLoopEmptiesTheHistory) {
  engine_.Transfer({{1000, 8, 0}, {2000, 9, 0}});
  engine_.ProcessParticleCounts(TRUE);
  ASSERT_EQ(engine_.m_nHistCount, 2);
  engine_.m_bCommsRunning.Set(0);
  // Arrives while the flag is 0. The update must discard it, or it would turn up in the next run's
  // history with a time from the old clock.
  engine_.Transfer({{3000, 10, 0}});  // left over from the last run
  // Emptying the history counts as a successful update; 0 is the result for a lock that could not
  // be had.
  ASSERT_EQ(engine_.ProcessParticleCounts(TRUE), 1);
  EXPECT_EQ(engine_.m_nHistCount, 0);
  for (int i = 0; i < HISTORY_LENGTH; ++i) {
    ASSERT_EQ(engine_.m_pHistCounts[i], 0.0) << i;
    ASSERT_EQ(engine_.m_pHistTimes[i], 0.0) << i;
  }
  engine_.m_bCommsRunning.Set(1);
  engine_.Transfer({{500, 4, 0}});
  engine_.ProcessParticleCounts(TRUE);
  // Exactly one bin, so neither the old history nor the leftover triple has come back with the new
  // run.
  EXPECT_EQ(engine_.m_nHistCount, 1);
  EXPECT_DOUBLE_EQ(engine_.m_pHistCounts[0], 4.0);
}

TEST_F(HistoryTest, UpdateGivesUpWhenTheCountLockIsHeld) {
  engine_.Transfer({{1000, 8, 0}});
  std::atomic<bool> held{false}, release{false};
  // The lock is taken by a second thread and held until the test says so. An update waits for it a
  // limited time and then gives up, so a stuck transfer cannot block the display for good.
  std::thread comms([&] {
    std::lock_guard lock(engine_.CountLock());
    held = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  // The update may start only after the lock is known to be held; otherwise it could get in first
  // and succeed.
  ASSERT_TRUE(kavtest::WaitFor([&] { return held.load(); }, 5000ms));
  EXPECT_EQ(engine_.ProcessParticleCounts(TRUE), 0);
  release = true;
  comms.join();
  // The failed update changed nothing and lost nothing: the waiting triple enters with the next
  // one, below.
  EXPECT_EQ(engine_.m_nHistCount, 0);
  EXPECT_EQ(engine_.ProcessParticleCounts(TRUE), 1);
  EXPECT_EQ(engine_.m_nHistCount, 1);
}

// ---- the hooks into the recorder ------------------------------------------------------------

class EngineHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A drive folder already given by the environment is kept. It must be in place before the
    // first path under C: is translated.
    if (!std::getenv("KAV2_DRIVE_C")) setenv("KAV2_DRIVE_C", kavtest::DriveC().c_str(), 1);
    static std::atomic<int> n{0};
    // Each test gets a folder of its own, so the file it records has the number 001 and Close()
    // can open it by a fixed name.
    folder_ = "\\Hooks" + std::to_string(n++) + "\\";
    std::filesystem::create_directories(platform::NativePath("C:" + folder_));
    rec_ = std::make_unique<CRawData>(&owner_);
    rec_->SetDataDrive("C:");
    rec_->SetDataFolder(folder_.c_str());
    rec_->SetBaseName("H");
    rec_->SetFlightName("H");
    // The engine gets a plain pointer and does not own the recorder, which is why TearDown takes
    // it away again while both still exist.
    engine_.SetRecorder(rec_.get());
  }
  void TearDown() override { engine_.SetRecorder(nullptr); }

  krdtest::Parsed Close() {
    // Saving goes off first, so that its record still gets into the file, and the capture stops
    // before the file is read, because the parser expects the finished file with its footer.
    rec_->SetDataSaving(FALSE);
    rec_->StopCapture();
    return krdtest::Parse(kavtest::ReadFile(platform::NativePath("C:" + folder_ + "H-001.krd")));
  }
  // Empties the chosen queue, so each call shows the texts that came since the last one.
  std::vector<std::string> Texts(bool errors) {
    std::vector<std::string> all;
    std::string t;
    while (errors ? engine_.GetErrorText(t) : engine_.GetStatusText(t)) all.push_back(t);
    return all;
  }

  // The order of declaration matters: the recorder holds a pointer to its owner and the engine one
  // to the recorder. Members are destroyed in reverse order, so the engine goes first and the
  // owner last.
  FakeRecorderOwner owner_;
  std::unique_ptr<CRawData> rec_;
  TestEngine engine_;
  std::string folder_;
};

TEST_F(EngineHooksTest, DspMessagesBecomeEventsBeforeTheirDispatch) {
  ASSERT_EQ(rec_->StartCapture(), RAWDATA_STARTED);
  // Clears whatever the start of the capture may have queued, so the next count covers the warning
  // alone.
  Texts(true);
  engine_.MsgProcess(M6XMSG{0x20000000u, 3, 0x0102, 0});  // a time-stamp warning
  EXPECT_EQ(Texts(true).size(), 1u);
  engine_.MsgProcess(M6XMSG{0x10000000u, 23, 0, 0});  // the probe answers again
  EXPECT_EQ(Texts(false), (std::vector<std::string>{"KAV is now responding."}));
  EXPECT_EQ(engine_.GetProbeState(), PROBE_RESPONDING);
  engine_.MsgProcess(M6XMSG{0x10000000u, 12, 2, 0});  // a ready message: no event
  engine_.MsgProcess(M6XMSG{0x40000000u, 7, 0, 0});   // a command: ignored entirely
  // The base engine's dispatch answers an unknown type with an error text. Here the queue must
  // stay empty, so this engine stops such a message before it gets there.
  engine_.MsgProcess(M6XMSG{0x70000000u, 1, 0, 0});   // no known type: ignored entirely
  EXPECT_TRUE(Texts(true).empty());
  engine_.MsgProcess(M6XMSG{0x30000000u, 12, 0, 0});  // the probe stopped responding
  EXPECT_EQ(engine_.GetProbeState(), PROBE_STOPPED_RESPONDING);
  // An error the dispatch raises is recorded first.
  EXPECT_THROW(engine_.MsgProcess(M6XMSG{0x30000000u, 13, 0, 0}), CKAV2Exception);

  const krdtest::Parsed p = Close();
  ASSERT_EQ(p.error, "");
  using namespace krdtest;
  // The first three records come from the start of the capture and the footer from its end.
  // Between them lie four events from seven messages, as the ready message, the command and the
  // unknown type leave none.
  ASSERT_EQ(Flags(p), (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kWarning, kResponding,
                                             kError, kError, kFooter}));
  // An event carries the message's number and then its parameter. The event for the answering
  // probe is the exception, with 12 bytes and no payload to compare.
  EXPECT_EQ(p.records[3].Payload(), (std::vector<uint32_t>{3, 0x0102}));
  EXPECT_EQ(p.records[4].bytes.size(), 12u);
  EXPECT_EQ(p.records[5].Payload(), (std::vector<uint32_t>{12, 0}));
  EXPECT_EQ(p.records[6].Payload(), (std::vector<uint32_t>{13, 0}));
}

TEST_F(EngineHooksTest, MessagesWithoutAnOpenFileAreOnlyDispatched) {
  engine_.MsgProcess(M6XMSG{0x20000000u, 1, 0, 0});
  EXPECT_EQ(Texts(true).size(), 1u);
  // Before this the recorder was attached but had no file open; from here on there is none at all.
  // The dispatch has to do its work in both cases.
  engine_.SetRecorder(nullptr);
  engine_.MsgProcess(M6XMSG{0x20000000u, 2, 0, 0});
  EXPECT_EQ(Texts(true).size(), 1u);
}

TEST_F(EngineHooksTest, RawBlockGoesToTheRecorderWhileSaving) {
  ASSERT_EQ(rec_->StartCapture(), RAWDATA_STARTED);
  // A block of two words that count up from the given value, as the data words at the end show.
  owner_.SetBlock(2, 0x00050000);
  EXPECT_EQ(engine_.OnRawBlock(), 0);  // saving off: dropped
  rec_->SetDataSaving(TRUE);
  engine_.OnRawBlock();
  const krdtest::Parsed p = Close();
  using namespace krdtest;
  // One data block between the two saving records, although two were offered: the one that came
  // while saving was off left no trace.
  ASSERT_EQ(Flags(p), (std::vector<uint32_t>{kHeader, kAirspeed, kLaserCal, kSavingOn, kDataBlock,
                                             kSavingOff, kFooter}));
  EXPECT_EQ(p.records[4].DataWords(), (std::vector<uint32_t>{0x00050000, 0x00050001}));
}

TEST(EngineReportTest, InstrumentIsTheLastOneAStatusTransferCarried) {
  TestEngine engine;
  // Started at 0, so that the -1 for "not known" must have been written by the call.
  LONG type = 0, firmware = 0;
  engine.GetReportedInstrument(&type, &firmware);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(firmware, -1);

  engine.m_bCommsRunning.Set(1);
  engine.SetStatus(0, 0, 0);  // as reset, before any status transfer: not a report
  engine.GetReportedInstrument(&type, &firmware);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(firmware, -1);

  engine.SetStatus(1234, 1, 0);
  // The hand-on of a raw block also notes the instrument. Nothing else looks at the status between
  // this block and the next, so the later answer of type 1 and firmware 0 comes from here.
  engine.OnRawBlock();
  // A block without values must not erase an instrument that is already known.
  engine.SetStatus(2234, -1, -1);  // the probe's "no value"
  engine.GetReportedInstrument(&type, &firmware);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(firmware, 0);

  // After the loop ended (a communications error) the operator's clearing changes nothing.
  engine.m_bCommsRunning.Set(0);
  engine.ClearProbeStatus();
  engine.GetReportedInstrument(&type, &firmware);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(firmware, 0);
}

// ---- the settings file's values in the engine and the recorder ---------------------------------

TEST(SettingsCopiesTest, DefaultFileSetsTheEngineAndTheRecorder) {
  if (!std::getenv("KAV2_DRIVE_C")) setenv("KAV2_DRIVE_C", kavtest::DriveC().c_str(), 1);
  std::filesystem::create_directories(platform::NativePath("C:\\Settings\\"));
  // The default file is written first and then read back, so the values below test writing and
  // reading together.
  ASSERT_EQ(WriteDefaultSettings("C:\\Settings", TRUE), 0);
  // The engine is a global that other tests may have changed, so these words are put in a known
  // state. Word7 gets a value that differs from its default of 0, so it would show if loading
  // replaced the block as a whole.
  g_Engine.m_InitBlock.Word3 = 5;
  g_Engine.m_InitBlock.Word13 = 10;
  g_Engine.m_InitBlock.Word7 = 77;
  ASSERT_EQ(LoadSettings("1.0", "C:\\Settings\\"), 1);

  // The binning is copied to two places: this value, by which counts are scaled, and the block
  // sent to the DSP, checked further down. They must agree, or the rates would be computed for
  // another bin length than the DSP uses.
  EXPECT_EQ(g_Engine.m_DataBinning.Get(), 1000);
  EXPECT_FLOAT_EQ(g_Engine.m_ScatteringArea.Get(), 0.0025f);
  EXPECT_EQ(g_Engine.m_AircraftSpeed.Get(), 0.0f);
  const INITBLOCK& b = g_Engine.m_InitBlock;
  EXPECT_EQ(b.ReadFIFO, 2);
  EXPECT_EQ(b.ProcessedData, 1000);
  EXPECT_EQ(b.StatusData, 1000);
  EXPECT_EQ(b.Word3, 5);
  EXPECT_EQ(b.Force, 1000);
  EXPECT_EQ(b.MinBlockSize, 15000);
  EXPECT_EQ(b.OverrideTimer, 10000);
  EXPECT_EQ(b.Word7, 77);  // not touched
  EXPECT_EQ(b.PMTGain, 150);
  EXPECT_EQ(b.PMTSmallVolHT, 128);
  EXPECT_EQ(b.PMTLargeVolHT, 128);
  EXPECT_EQ(b.DataBinning, 1000);
  EXPECT_EQ(b.Word13, 10);
  EXPECT_FLOAT_EQ(b.ChGain[0], 1.0f);
  EXPECT_FLOAT_EQ(b.ChOffset[0], -42.0f);
  // The last of the 28 channels, to show that the whole table is read and not just its beginning.
  EXPECT_FLOAT_EQ(b.ChGain[27], 1.0234f);
  EXPECT_FLOAT_EQ(b.ChOffset[27], 4.0f);

  std::string folder;
  g_RawData.GetDataFolder(folder);
  EXPECT_EQ(folder, "C:\\KAV2T\\Data\\");
  EXPECT_EQ(g_RawData.m_csLastFlight, "none");
  // Called with 0, these two return the recorder's present value and change nothing, which is the
  // same rule by which a 0 in the file is ignored.
  EXPECT_EQ(g_RawData.NewFileInterval(0), 10);
  EXPECT_EQ(g_RawData.MaxFileSize(0), 20);

  // Interval and size of 0 keep the recorder's own; other values replace them.
  std::string text = kavtest::ReadFile(platform::NativePath("C:\\Settings\\KAV2T.INI"));
  // Changes the first match in the text. The assertion guards against a setting whose default line
  // has changed: the replacement would otherwise be made at an invalid position.
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("NewFileInterval=10", "NewFileInterval=0");
  replace("MaxFileSize=20", "MaxFileSize=3");
  replace("DataBinning=1000", "DataBinning=500");
  replace("AircraftSpeed=0", "AircraftSpeed=180.5");
  kavtest::WriteFile(platform::NativePath("C:\\Settings\\KAV2T.INI"), text);
  ASSERT_EQ(LoadSettings("1.0", "C:\\Settings\\"), 1);
  // The file now says 0, so the 10 from the first load must still be there, while the size has
  // gone from 20 to 3.
  EXPECT_EQ(g_RawData.NewFileInterval(0), 10);
  EXPECT_EQ(g_RawData.MaxFileSize(0), 3);
  EXPECT_EQ(g_Engine.m_DataBinning.Get(), 500);
  // The second load must again reach both copies of the binning.
  EXPECT_EQ(g_Engine.m_InitBlock.DataBinning, 500);
  EXPECT_FLOAT_EQ(g_Engine.m_AircraftSpeed.Get(), 180.5f);
}

}  // namespace
