#pragma once
// The content of the settings file "KAV2T.INI": the settings block that the engine sends to the
// DSP program and the desktop program shows and edits, the load at start-up and the default file.
//
// The load reads the keys in a fixed order and stores each value right after reading it, so a
// load that fails on a key leaves every value read before it in place. Values that do not live
// in the settings block (the recorder's folder, drive, rotation limits and last flight, the
// engine's binning, scattering area and airspeed, and the engine's initialisation block) go to
// a CSettingsTargets.
//
// Paths keep the form the file gives them ("\KAV2T\Data\", "C:"); only file access maps them.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/IniFile.h"
#include "platform/Types.h"

// Detector channels 3 to 30 carry a gain and an offset.
inline constexpr int SETTINGS_CHANNELS = 28;

// The format version of the settings file.
inline constexpr const char* SETTINGS_VERSION = "1.0";
// The settings file, in the program's directory.
inline constexpr const char* SETTINGS_FILE_NAME = "KAV2T.INI";

// A plain block: start-up zeroes it before the load.
struct SETTINGS {
  int32_t ReadFIFO;       // ms between the DSP program's FIFO reads
  int32_t ProcessedData;  // ms between analysed-data transfers; also the data-refresh timer
  int32_t StatusData;     // ms between status transfers
  int32_t Force;          // ms between forced digitisations
  int32_t MinBlockSize;
  int32_t OverrideTimer;
  int32_t AutoRunDSP;       // non-zero: acquisition starts by itself
  int32_t DataSaving;       // non-zero: raw saving is on when acquisition starts
  int32_t DisplayCount;     // 1: count history, 0: concentration history
  BYTE DataProcessingMode;  // 1: the program starts in processing mode
  int32_t PMTSmallVolHT;
  int32_t PMTLargeVolHT;
  char COFFName[512];  // file name of the DSP program
  // Folder of the DSP program, as the file gives it; "working" in any case stands for the
  // program's directory (IsProgramDirectoryLocation).
  char COFFLocation[260];
  uint32_t DiskTotalMB;  // not from the file: the data drive, kept up by the status timer
  uint32_t DiskFreeMB;
  int32_t LowDiskSpace;
  int32_t PMTGain;         // current detector gain, 0 to 255
  int32_t DefaultPMTGain;  // the gain the file holds
  float ChGain[SETTINGS_CHANNELS];
  float ChOffset[SETTINGS_CHANNELS];
};

// The values in force, filled by the load.
extern SETTINGS g_Settings;
// A copy made at the end of a successful load, edited for the next start.
extern SETTINGS g_NextSettings;
// The header text of a default settings file.
extern const std::string g_IniHeader;
// The one settings-file object; GUI thread only, closed after every use.
extern CIniFile g_IniFile;

struct INITBLOCK;

// Where the load puts what the settings block does not hold. Each setter is called right after
// its key is read; CopyToInitBlock once, after the whole file has been read.
class CSettingsTargets {
 public:
  virtual ~CSettingsTargets() = default;
  // [Data] FilePath, the folder below the drive.
  virtual void SetDataFolder(const char* folder) = 0;
  // [Data] DataDrive.
  virtual void SetDataDrive(const char* drive) = 0;
  // [Data] NewFileInterval (minutes) and MaxFileSize (MB); 0 keeps the recorder's own value.
  virtual void NewFileInterval(int minutes) = 0;
  virtual void MaxFileSize(int megabytes) = 0;
  // [Data] DataBinning (ms), ScatteringArea (cm²), AircraftSpeed (m/s).
  virtual void SetDataBinning(int milliseconds) = 0;
  virtual void SetScatteringArea(float squareCm) = 0;
  virtual void SetAircraftSpeed(float metresPerSecond) = 0;
  // [SavedStatus] LastFlight, stored only.
  virtual void SetLastFlight(const char* flight) = 0;
  // The timers, block sizes, gain, voltages and channel corrections of `settings`, and the
  // binning set above, into the engine's initialisation block.
  virtual void CopyToInitBlock(const SETTINGS& settings) = 0;
};

// Reads `folder` + "KAV2T.INI" (no separator is inserted; `folder` NULL counts as empty) into
// g_Settings and `targets`, checking its version against `version`:
//   1 loaded (g_NextSettings is then a copy of g_Settings);
//  -1 the file could not be opened (missing, or held open elsewhere);
//  -2 the INI section's Version entry is missing, empty, or longer than 19 characters;
//  -3 a key is missing or does not hold exactly one value, or a channel key holds more than 10
//     values or a value longer than 771 characters;
//  -4 the file's version differs from `version`.
// A channel key (Ch3 to Ch30) that does not hold two values is skipped. g_IniFile is closed on
// return.
int LoadSettings(const char* version, const char* folder, CSettingsTargets& targets);
// The same into the global engine and recorder.
int LoadSettings(const char* version, const char* folder);
// The same into the given engine and recorder.
class CKAV2W;
class CRawData;
int LoadSettings(const char* version, const char* folder, CKAV2W& engine, CRawData& recorder);

// The engine's share of the settings: words 0-2, 4-6 and 9-11 and the 28 gains and 28 offsets
// of `block` from `settings`, word 12 from `dataBinning`; words 3 and 13 keep the engine's own
// values and words 7 and 8 are not touched.
void CopySettingsToInitBlock(const SETTINGS& settings, int dataBinning, INITBLOCK& block);

// Creates `folder` + "\" + "KAV2T.INI" with the default settings and closes it: 0 written;
// otherwise the error code of the failed creation or write (80 when `overwrite` is FALSE and the
// file exists; nothing is then changed).
int WriteDefaultSettings(const char* folder, BOOL overwrite);

// The DSP program's location that stands for the program's directory ("WORKING", in any case).
bool IsProgramDirectoryLocation(std::string_view location);
