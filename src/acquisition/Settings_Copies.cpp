// The load's targets in the running program: an engine of the program's kind and its recorder
// (the global g_Engine and g_RawData, or a test's own pair). Each value goes in through the
// member's own setter or lock, as the GUI thread sets it while the communications thread may
// read it.
#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"

namespace {

class CEngineSettingsTargets final : public CSettingsTargets {
 public:
  CEngineSettingsTargets(CKAV2W& engine, CRawData& recorder)
      : m_Engine(engine), m_Recorder(recorder) {}

  // The recorder keeps the folder, drive and last flight as texts; its interval and size
  // setters keep their own value when given 0.
  void SetDataFolder(const char* folder) override { m_Recorder.SetDataFolder(folder); }
  void SetDataDrive(const char* drive) override { m_Recorder.SetDataDrive(drive); }
  void NewFileInterval(int minutes) override { m_Recorder.NewFileInterval(minutes); }
  void MaxFileSize(int megabytes) override { m_Recorder.MaxFileSize(megabytes); }
  void SetLastFlight(const char* flight) override { m_Recorder.SetLastFlight(flight); }

  void SetDataBinning(int milliseconds) override { m_Engine.m_DataBinning.Set(milliseconds); }
  void SetScatteringArea(float squareCm) override { m_Engine.m_ScatteringArea.Set(squareCm); }
  void SetAircraftSpeed(float metresPerSecond) override {
    m_Engine.m_AircraftSpeed.Set(metresPerSecond);
  }

  // Word 12 is the binning the engine now holds.
  void CopyToInitBlock(const SETTINGS& settings) override {
    CopySettingsToInitBlock(settings, m_Engine.m_DataBinning.Get(), m_Engine.m_InitBlock);
  }

 private:
  CKAV2W& m_Engine;
  CRawData& m_Recorder;
};

}  // namespace

int LoadSettings(const char* version, const char* folder, CKAV2W& engine, CRawData& recorder) {
  CEngineSettingsTargets targets(engine, recorder);
  return LoadSettings(version, folder, targets);
}

int LoadSettings(const char* version, const char* folder) {
  return LoadSettings(version, folder, g_Engine, g_RawData);
}
