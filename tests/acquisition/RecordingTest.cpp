// A flight recorded from the simulated board, end to end: settings from a default file, the
// engine started, a recording with rotations by size (the test plays the desktop program's
// timers), saving switched off and on, operator and DSP events, the stop; then every file
// checked record by record and the flight read back by the reader: every particle the board
// delivered while saving was on, nothing lost across rotations, nothing twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/RawData.h"
#include "acquisition/RecordingSupport.h"
#include "acquisition/Settings.h"
#include "board/SimControl.h"
#include "board/SimTestSupport.h"
#include "common/TestSupport.h"
#if KAV_WITH_READER
#include "flightdata/KRDRead.h"
#endif
#include "platform/Paths.h"

namespace {

using namespace std::chrono_literals;
using namespace krdtest;

// The default channel corrections of the settings file, channels 3 to 30.
constexpr float kGains[28] = {1.0000f, 1.0944f, 1.1616f, 1.1349f, 1.1241f, 1.0967f, 1.0654f,
                              1.0180f, 1.0310f, 0.9587f, 0.9678f, 1.0566f, 1.1625f, 0.9290f,
                              0.9299f, 1.1187f, 1.0408f, 1.0951f, 1.0835f, 1.1598f, 1.0736f,
                              1.0282f, 1.0610f, 1.1278f, 1.0767f, 1.0530f, 1.0544f, 1.0234f};
constexpr float kOffsets[28] = {-42, 5, -43, -43, 5,   5,   4, 5, -44, 4, -44, -42, 4, 5,
                                3,   3, 6,   5,   -44, -43, 6, 4, 4,   5, 4,   -43, 5, 4};

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override { CKAV2::SetStopPauseForTesting(10ms); }
  void TearDown() override { CKAV2::SetStopPauseForTesting(500ms); }
  simtest::BoardGuard guard_;
};

// The settings file as the program would first write it, with a small file size limit.
void WriteSettings(const std::string& folder) {
  std::filesystem::create_directories(platform::NativePath(folder));
  ASSERT_EQ(WriteDefaultSettings(folder.c_str(), TRUE), 0);
  const std::string path = platform::NativePath(folder + "\\KAV2T.INI");
  std::string text = kavtest::ReadFile(path);
  const size_t at = text.find("MaxFileSize=20");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 14, "MaxFileSize=1");
  kavtest::WriteFile(path, text);
}

TEST_F(RecordingTest, FlightFromTheBoardReadsBackWhole) {
  const std::string scenario = simtest::WriteScenario(
      "Rate = 20000\nSeed = 11\n"
      "Event = 4000 message warning 3 21\n"
      "Event = 4200 message error 4 5\n"
      "Event = 4500 probestop\n"
      "Event = 4800 proberesume\n");
  WriteSettings("C:\\Cfg");

  rectest::CopyingEngine engine;
  CRawData rec(&engine);
  engine.SetRecorder(&rec);
  ASSERT_EQ(LoadSettings("1.0", "C:\\Cfg\\", engine, rec), 1);
  ASSERT_EQ(rec.MaxFileSize(0), 1);
  std::string dataFolder;
  rec.GetDataFolder(dataFolder);
  ASSERT_EQ(dataFolder, "C:\\KAV2T\\Data\\");
  std::filesystem::create_directories(platform::NativePath(dataFolder));

  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(engine.Run(scenario.c_str(), TRUE, nullptr), 1);
  rec.SetBaseName("E2E");
  rec.SetFlightName("E2E");
  ASSERT_EQ(rec.StartCapture(), RAWDATA_STARTED);
  rec.SetDataSaving(TRUE);

  // The desktop program's timers: the size test, the history update.
  int rotations = 0;
  auto tick = [&] {
    if (rec.GetFileSize() > static_cast<DWORD>(rec.MaxFileSize(0)) * 1048576u) {
      rec.NewFile();
      ++rotations;
    }
    engine.ProcessParticleCounts(TRUE);
    ASSERT_EQ(engine.m_bCommsError.Get(), 0) << engine.GetException().GetMessage();
  };
  auto runUntil = [&](const std::function<bool()>& done) {
    return kavtest::WaitFor(
        [&] {
          tick();
          return done();
        },
        60000ms);
  };

  ASSERT_TRUE(runUntil([&] { return rotations >= 2; }));
  rec.SetDataSaving(FALSE);
  const size_t pausedAt = engine.BlockCount();
  ASSERT_TRUE(runUntil([&] { return engine.BlockCount() >= pausedAt + 3; }));
  rec.SetDataSaving(TRUE);
  const DWORD gain = 180;
  rec.WriteEvent(EVENT_GAIN, &gain);
  engine.m_Altitude.Set(3000.5f);
  rec.WriteEvent(EVENT_ALTITUDE, nullptr);
  ASSERT_TRUE(
      runUntil([&] { return rotations >= 4 && std::chrono::steady_clock::now() - began > 5500ms; }));
  EXPECT_GT(engine.m_nHistCount, 0);

  // The stop command: the engine, then saving off, then the flight's end.
  engine.Stop();
  rec.SetDataSaving(FALSE);
  rec.StopCapture();
  const m62sim::Stats stats = m62sim::GetStats();
  std::string text;
  while (engine.GetErrorText(text)) {
  }

  // ---- every file, record by record ----
  const auto files = rectest::ReadFlight(platform::NativePath(dataFolder), "E2E");
  ASSERT_EQ(files.size(), static_cast<size_t>(rotations + 1));
  const uint32_t series = files[0].parsed.records[0].U32(4);
  const uint64_t latched = stats.latchedClock;
  std::vector<uint32_t> events;
  for (size_t n = 0; n < files.size(); ++n) {
    SCOPED_TRACE("file " + std::to_string(n + 1));
    const Parsed& p = files[n].parsed;
    ASSERT_EQ(p.error, "");
    ASSERT_GE(p.records.size(), 4u);
    const Record& h = p.records[0];
    EXPECT_EQ(h.flag, kHeader);
    EXPECT_EQ(h.U32(4), series);
    EXPECT_EQ(h.U32(8), n + 1);
    EXPECT_EQ(h.U32(12), 5u);
    EXPECT_EQ(h.U32(20), static_cast<uint32_t>(engine.m_nMaxRawWords.Get()));
    EXPECT_EQ(h.U32(24), 0u);
    EXPECT_EQ(h.Name(), "E2E");
    EXPECT_EQ(p.records[1].flag, kAirspeed);
    EXPECT_EQ(p.records[2].flag, kLaserCal);
    EXPECT_EQ(p.records[3].flag, kSavingOn);  // saving was on at every change of file

    // The footer, 284 or 296 bytes before the end, and only the last file's marked last.
    const bool last = n + 1 == files.size();
    const Record& f =
        p.records.back().flag == kFooter ? p.records.back() : p.records[p.records.size() - 2];
    ASSERT_EQ(f.flag, kFooter);
    EXPECT_EQ(files[n].bytes.size() - f.offset, last ? 284u : 296u);
    EXPECT_EQ(f.U32(4), last ? 1u : 0u);
    EXPECT_EQ(f.U32(16), static_cast<uint32_t>(latched & 0xFFFFF));
    EXPECT_EQ(f.U32(20), static_cast<uint32_t>(latched >> 20));
    EXPECT_EQ(f.U32(32), 1000u);  // Force
    EXPECT_EQ(f.U32(36), 150u);   // PMTGain
    EXPECT_EQ(f.U32(40), 128u);
    EXPECT_EQ(f.U32(44), 128u);
    EXPECT_EQ(f.U32(48), 1u);  // the instrument type the probe reported
    EXPECT_EQ(f.U32(52), 0u);
    EXPECT_EQ(f.U32(56), 28u);
    for (int i = 0; i < 28; ++i) {
      EXPECT_EQ(f.F32(60 + 4 * static_cast<size_t>(i)), kGains[i]);
      EXPECT_EQ(f.F32(172 + 4 * static_cast<size_t>(i)), kOffsets[i]);
    }
    for (const Record& r : p.records) {
      if (r.flag != kDataBlock && r.flag != kHeader && r.flag != kFooter && r.flag != kLaserCal)
        events.push_back(r.flag);
    }
  }
  // The operator's events and those of the DSP program's messages are all there.
  auto count = [&](uint32_t code) { return std::count(events.begin(), events.end(), code); };
  EXPECT_EQ(count(kGain), 1);
  EXPECT_EQ(count(kAltitude), 1);
  EXPECT_GE(count(kWarning), 1);
  EXPECT_GE(count(kError), 2);  // the invalid message and the probe's stop
  EXPECT_EQ(count(kResponding), 1);

  // ---- the blocks: those handed on while saving was on, each once, in order ----
  std::vector<int> period;
  const auto recorded = rectest::RecordedBlocks(files, &period);
  const auto handed = engine.Blocks();
  EXPECT_EQ(stats.rawBlocks, handed.size());
  ASSERT_FALSE(recorded.empty());
  size_t at = 0;
  std::vector<uint32_t> words[2];
  for (size_t b = 0; b < recorded.size(); ++b) {
    // Within a saving period the recorded blocks follow one another without a gap.
    if (b == 0 || period[b] != period[b - 1]) {
      while (at < handed.size() && handed[at] != recorded[b]) ++at;
    }
    ASSERT_LT(at, handed.size()) << "block " << b << " was never handed on";
    ASSERT_EQ(recorded[b], handed[at]) << "block " << b << " is not the next one handed on";
    ASSERT_LT(period[b], 2);
    words[period[b]].insert(words[period[b]].end(), recorded[b].begin(), recorded[b].end());
    ++at;
  }
  ASSERT_EQ(period.back(), 1) << "saving was switched off once";

#if KAV_WITH_READER
  // ---- the flight in the reader ----
  std::vector<rectest::Particle> expected = rectest::CompleteParticles(words[0]);
  const auto second = rectest::CompleteParticles(words[1]);
  expected.insert(expected.end(), second.begin(), second.end());
  ASSERT_GT(expected.size(), 1000u);

  for (bool corrected : {true, false}) {
    SCOPED_TRACE(corrected ? "corrected" : "raw");
    CKRDRead reader;
    reader.SetCorrection(corrected);
    ASSERT_TRUE(reader.OpenFlight((dataFolder + "E2E").c_str(), TRUE));
    FLIGHTINFO info;
    reader.GetFlightInfo(&info);
    EXPECT_EQ(info.NumFiles, static_cast<int32_t>(files.size()));
    EXPECT_EQ(info.InstrumentType, 1);
    EXPECT_EQ(info.FlightName, "E2E");
    size_t n = 0;
    PARTICLE p{};
    while (reader.ReadParticle(&p)) {
      ASSERT_EQ(p.Valid, 1) << "particle " << n;
      ASSERT_LT(n, expected.size());
      const rectest::Particle& e = expected[n];
      ASSERT_EQ(p.RawClock, e.clock) << "particle " << n;
      ASSERT_EQ(p.Crc, 0u) << "particle " << n;
      ASSERT_EQ(p.Forced, e.forced ? 1u : 0u) << "particle " << n;
      for (int i = 0; i < 28; ++i) {
        const int want =
            corrected ? static_cast<int>((static_cast<float>(e.det[i]) - kOffsets[i]) * kGains[i])
                      : e.det[i];
        ASSERT_EQ(p.Det[i], want) << "particle " << n << " channel " << i + 3;
      }
      ++n;
    }
    EXPECT_EQ(n, expected.size());
  }
#endif
}

}  // namespace
