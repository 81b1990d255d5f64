// The load's targets in the running program: the global recorder and engine. Each value goes in
// through the member's own setter or lock, as the GUI thread sets it while the communications
// thread may read it.
//
// Built into the library together with the engine's derived class (CKAV2W, g_Engine) and the
// recorder (CRawData, g_RawData).
#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"

namespace {

class CEngineSettingsTargets final : public CSettingsTargets {
 public:
  // The recorder keeps the folder, drive and last flight as texts; its interval and size
  // setters keep their own value when given 0.
  void SetDataFolder(const char* folder) override { g_RawData.SetDataFolder(folder); }
  void SetDataDrive(const char* drive) override { g_RawData.SetDataDrive(drive); }
  void NewFileInterval(int minutes) override { g_RawData.NewFileInterval(minutes); }
  void MaxFileSize(int megabytes) override { g_RawData.MaxFileSize(megabytes); }
  void SetLastFlight(const char* flight) override { g_RawData.SetLastFlight(flight); }

  void SetDataBinning(int milliseconds) override { g_Engine.m_DataBinning.Set(milliseconds); }
  void SetScatteringArea(float squareCm) override { g_Engine.m_ScatteringArea.Set(squareCm); }
  void SetAircraftSpeed(float metresPerSecond) override {
    g_Engine.m_AircraftSpeed.Set(metresPerSecond);
  }

  // Word 12 is the binning the engine now holds.
  void CopyToInitBlock(const SETTINGS& settings) override {
    CopySettingsToInitBlock(settings, g_Engine.m_DataBinning.Get(), g_Engine.m_InitBlock);
  }
};

}  // namespace

int LoadSettings(const char* version, const char* folder) {
  CEngineSettingsTargets targets;
  return LoadSettings(version, folder, targets);
}
