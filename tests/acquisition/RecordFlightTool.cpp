// Records a short flight from the simulated board, for the run command to process with the
// console program: kav_record_flight <data folder> [seconds]. The flight is recorded as the
// desktop program records one: the default settings file, the engine started on the DSP
// program the settings name, the recorder's start, the status timer's size test (every 2.5 s)
// rotating the file, and the stop command. Prints a short summary; the last line of standard
// output is the flight's path (folder and flight name), as the programs take it.
//
// The program folder and drive C: are folders of their own below the build folder, made afresh
// on each run, so that no settings or data file of the user is touched. The settings file gets
// a size limit of 1 MB and the DSP program a particle rate high enough for the first file to
// pass it before the first size test, so that a few seconds give one rotation.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "acquisition/RecordingSupport.h"
#include "acquisition/Settings.h"
#include "board/SimControl.h"
#include "board/SimTestSupport.h"
#include "common/TestSupport.h"
#include "platform/Error.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kMinSeconds = 3;  // the first size test comes at 2.5 s
constexpr int kMaxSeconds = 600;
constexpr const char* kParticleRate = "Rate = 10000";

int Usage() {
  std::fprintf(stderr,
               "usage: kav_record_flight <data folder> [seconds, %d to %d; 3 unless given]\n",
               kMinSeconds, kMaxSeconds);
  return 2;
}

// Every text the engine queued for the operator, to standard error.
void DrainTexts() {
  std::string text;
  while (g_Engine.GetErrorText(text)) std::fprintf(stderr, "kav_record_flight: %s\n", text.c_str());
  while (g_Engine.GetStatusText(text)) {
  }
}

// The stop command: the engine, saving off, the flight's end.
void StopAll() {
  g_Engine.Stop();
  g_RawData.SetDataSaving(FALSE);
  g_RawData.StopCapture();
  DrainTexts();
}

// The program folder and drive C: of this run, below the build folder.
void UseOwnFolders() {
  const fs::path root = fs::path(KAV_RECORD_BUILD_DIR) / "recordenv";
  fs::remove_all(root);
  fs::create_directories(root / "app");
  fs::create_directories(root / "c");
  setenv("KAV2_APPDIR", (root / "app").string().append("/").c_str(), 1);
  setenv("KAV2_DRIVE_C", (root / "c").string().c_str(), 1);
  // Where the build put the default DSP program.
  setenv("KAV_BIN_DIR", KAV_RECORD_BUILD_DIR "/bin", 1);
}

// The default settings file in the program folder, with a size limit of 1 MB.
bool WriteSettings(const std::string& appDir) {
  std::string folder = appDir;
  folder.pop_back();  // the writer puts its own separator before the file name
  if (const int error = WriteDefaultSettings(folder.c_str(), TRUE); error != 0) {
    std::fprintf(stderr, "kav_record_flight: the settings file cannot be written (error %d)\n",
                 error);
    return false;
  }
  const std::string path = appDir + SETTINGS_FILE_NAME;
  std::string text = kavtest::ReadFile(path);
  const std::string from = "MaxFileSize=20";
  const size_t at = text.find(from);
  if (at == std::string::npos) {
    std::fprintf(stderr, "kav_record_flight: the settings file has no MaxFileSize=20\n");
    return false;
  }
  text.replace(at, from.size(), "MaxFileSize=1");
  kavtest::WriteFile(path, text);
  return true;
}

int Record(const std::string& folder, int seconds) {
  UseOwnFolders();
  const std::string appDir = platform::ProgramDirectory();
  if (!WriteSettings(appDir)) return 1;
  if (const int loaded = LoadSettings(SETTINGS_VERSION, appDir.c_str()); loaded != 1) {
    std::fprintf(stderr, "kav_record_flight: the settings file did not load (%d)\n", loaded);
    return 1;
  }
  // The DSP program as the settings name it, the build's default with a higher particle rate.
  std::string dsp = g_Settings.COFFLocation;
  if (IsProgramDirectoryLocation(dsp)) dsp = appDir;
  dsp += g_Settings.COFFName;
  simtest::WriteScenario(kParticleRate, fs::path(dsp).filename().string());

  // The data folder of the command line in place of the settings' drive and folder; the
  // recorder puts its own separator before the file names.
  g_RawData.SetDataDrive("");
  const std::string own = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
  g_RawData.SetDataFolder(own.c_str());
  g_RawData.MakeBaseName();
  std::string base;
  g_RawData.GetBaseName(base);
  if (!platform::FindFiles(folder, base + "-", "krd").empty()) {
    std::fprintf(stderr, "kav_record_flight: %s already holds a flight %s\n", folder.c_str(),
                 base.c_str());
    return 1;
  }
  g_RawData.SetFlightName(base.c_str());

  // The start of acquisition.
  try {
    g_Engine.Run(dsp.c_str(), TRUE, nullptr);
    DrainTexts();
    std::this_thread::sleep_for(1000ms);
    const int started = g_RawData.StartCapture();
    if (started == RAWDATA_CANNOT_CREATE) {
      const std::string why = platform::ErrorText(GetLastError());
      std::fprintf(stderr, "kav_record_flight: ERROR creating raw-data file:-  %s: %s\n",
                   platform::NativePath(g_RawData.GetFilePath()).c_str(), why.c_str());
      StopAll();
      return 1;
    }
    if (started != RAWDATA_STARTED) {
      std::fprintf(stderr, "kav_record_flight: the recording did not start (%d)\n", started);
      StopAll();
      return 1;
    }
  } catch (CGenException& e) {
    std::fprintf(stderr, "kav_record_flight: the start failed: %s\n", e.GetReport());
    StopAll();
    return 1;
  }
  if (g_Settings.DataSaving) g_RawData.SetDataSaving(TRUE);

  // The status timer (500 ms) with its size test at every fifth tick, and the data-refresh
  // timer's history update.
  const auto began = std::chrono::steady_clock::now();
  const auto refresh =
      std::chrono::milliseconds(g_Settings.ProcessedData > 0 ? g_Settings.ProcessedData : 1000);
  auto nextRefresh = began + refresh;
  int sizeTicks = 0;
  int rotations = 0;
  for (int tick = 1; tick <= seconds * 2; ++tick) {
    std::this_thread::sleep_until(began + tick * 500ms);
    if (++sizeTicks >= 5) {
      if (g_RawData.GetFileSize() > static_cast<DWORD>(g_RawData.MaxFileSize(0)) * 1048576u) {
        g_RawData.NewFile();
        ++rotations;
      }
      sizeTicks = 0;
    }
    if (std::chrono::steady_clock::now() >= nextRefresh) {
      g_Engine.ProcessParticleCounts(TRUE);
      nextRefresh += refresh;
    }
    DrainTexts();
    if (g_Engine.m_bCommsError.Get()) {
      std::fprintf(stderr, "kav_record_flight: the communications ended: %s\n",
                   g_Engine.GetException().GetMessage().c_str());
      StopAll();
      return 1;
    }
  }
  StopAll();

  // The summary, from the files as written.
  const m62sim::Stats stats = m62sim::GetStats();
  const std::string native = platform::NativePath(folder);
  const auto files = rectest::ReadFlight(native, base);
  const auto blocks = rectest::RecordedBlocks(files);
  std::printf("Flight \"%s\": %d s from the simulated board, %d rotation%s\n", base.c_str(),
              seconds, rotations, rotations == 1 ? "" : "s");
  bool whole = !files.empty();
  for (size_t n = 0; n < files.size(); ++n) {
    const std::string& damage = files[n].parsed.error;
    std::printf("  %s  %zu bytes%s%s\n", KrdFileName(base, static_cast<int>(n + 1)).c_str(),
                files[n].bytes.size(), damage.empty() ? "" : "  damaged: ", damage.c_str());
    if (!damage.empty()) whole = false;
  }
  std::printf("Files written: %zu\n", files.size());
  std::printf("Raw blocks: %zu recorded; the board handed on %llu since the engine's start\n",
              blocks.size(), static_cast<unsigned long long>(stats.rawBlocks));
  std::printf("%s%s\n", native.c_str(), base.c_str());
  return whole ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return Usage();
  int seconds = kMinSeconds;
  if (argc == 3) {
    char* end = nullptr;
    const long n = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || n < kMinSeconds || n > kMaxSeconds) return Usage();
    seconds = static_cast<int>(n);
  }
  try {
    // An absolute folder, so that the flight's path holds whatever the working folder.
    std::error_code ec;
    fs::create_directories(argv[1], ec);
    std::string folder = fs::absolute(argv[1]).lexically_normal().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return Record(folder, seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kav_record_flight: %s\n", e.what());
    return 1;
  }
}
