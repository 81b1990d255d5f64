#include "acquisition/Settings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "acquisition/KAV2Protocol.h"
#include "platform/Error.h"
#include "platform/Paths.h"

SETTINGS g_Settings{};
SETTINGS g_NextSettings{};
const std::string g_IniHeader =
    "System and setup data for KAV2 TORVEL \n\nThis file was generated automatically with "
    "default settings by KAV2W.\n\n";
CIniFile g_IniFile;

namespace {

// A value may have this many parameters; a key that must hold one is read into as many rows,
// so that a longer list is told apart from a short one.
constexpr size_t kRows = 10;
// The version entry is read into a buffer of this size: at most 19 characters.
constexpr size_t kVersionSize = 20;

// The C library's number conversions, always in the "C" locale.
locale_t CLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  return c;
}

// As atoi converts text: leading white space, a sign, digits; anything else ends the number,
// and text that is no number is 0. A number beyond the int range gives the nearest limit.
int32_t TextToInt(const char* text) {
  const locale_t c = CLocale();
  const long v = c ? ::strtol_l(text, nullptr, 10, c) : std::strtol(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// As atof converts text, narrowed to float; beyond the float range it is infinite.
float TextToFloat(const char* text) {
  const locale_t c = CLocale();
  const double v = c ? ::strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// Copies at most size - 1 characters and terminates.
void CopyCut(char* dest, size_t size, const char* text) {
  const size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(dest, text, n);
  dest[n] = '\0';
}

// Reads the values of the open g_IniFile; each text stays valid until the next read.
class ValueReader {
 public:
  // The value when it is exactly one parameter, else nullptr.
  const char* One(const char* section, const char* key) {
    return g_IniFile.ReadEntry(section, key, m_Rows) == 1 ? m_Rows[0] : nullptr;
  }
  bool Int(const char* section, const char* key, int32_t& out) {
    const char* v = One(section, key);
    if (v) out = TextToInt(v);
    return v != nullptr;
  }
  bool Float(const char* section, const char* key, float& out) {
    const char* v = One(section, key);
    if (v) out = TextToFloat(v);
    return v != nullptr;
  }
  bool Text(const char* section, const char* key, char* dest, size_t size) {
    const char* v = One(section, key);
    if (v) CopyCut(dest, size, v);
    return v != nullptr;
  }
  // A channel: gain and offset when the key holds two values. false only when the value does
  // not fit the rows (more than 10 parameters, or one longer than a row holds): such a value
  // cannot be read whole and fails the load like any other damaged key.
  bool Channel(const char* key, float& gain, float& offset) {
    const int n = g_IniFile.ReadEntry("KAV2T", key, m_Rows);
    if (n == -4) return false;
    if (n == 2) {
      gain = TextToFloat(m_Rows[0]);
      offset = TextToFloat(m_Rows[1]);
    }
    return true;
  }

 private:
  char m_Rows[kRows][INI_PARAM_SIZE];
};

// Every key in the reading order; false at the first one that fails, all before it stored.
bool ReadKeys(CSettingsTargets& targets) {
  ValueReader r;
  SETTINGS& s = g_Settings;
  int32_t n = 0;
  float f = 0.0f;

  if (!r.Int("Startup", "DataSaving", s.DataSaving) ||
      !r.Int("Startup", "AutoRunDSP", s.AutoRunDSP) ||
      !r.Int("Startup", "DisplayCount", s.DisplayCount) ||
      !r.Int("Startup", "PMTLargeVolHT", s.PMTLargeVolHT) ||
      !r.Int("Startup", "PMTSmallVolHT", s.PMTSmallVolHT) ||
      !r.Text("Startup", "COFFLocation", s.COFFLocation, sizeof s.COFFLocation) ||
      !r.Text("Startup", "COFFName", s.COFFName, sizeof s.COFFName) ||
      !r.Int("Startup", "DataProcessingMode", n)) {
    return false;
  }
  s.DataProcessingMode = n != 0 ? 1 : 0;

  if (!r.Int("KAV2T", "PMTGain", s.PMTGain)) return false;
  s.DefaultPMTGain = s.PMTGain;
  for (int i = 0; i < SETTINGS_CHANNELS; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "Ch%d", i + 3);
    if (!r.Channel(key, s.ChGain[i], s.ChOffset[i])) return false;
  }

  if (!r.Int("Timers", "ReadFIFO", s.ReadFIFO) ||
      !r.Int("Timers", "ProcessedData", s.ProcessedData) ||
      !r.Int("Timers", "StatusData", s.StatusData) || !r.Int("Timers", "Force", s.Force) ||
      !r.Int("BusMaster", "MinBlockSize", s.MinBlockSize) ||
      !r.Int("BusMaster", "OverrideTimer", s.OverrideTimer)) {
    return false;
  }

  const char* text = r.One("Data", "FilePath");
  if (!text) return false;
  targets.SetDataFolder(text);
  if (!(text = r.One("Data", "DataDrive"))) return false;
  targets.SetDataDrive(text);
  if (!r.Int("Data", "NewFileInterval", n)) return false;
  targets.NewFileInterval(n);
  if (!r.Int("Data", "MaxFileSize", n)) return false;
  targets.MaxFileSize(n);
  if (!r.Int("Data", "DataBinning", n)) return false;
  targets.SetDataBinning(n);
  if (!r.Float("Data", "ScatteringArea", f)) return false;
  targets.SetScatteringArea(f);
  if (!r.Float("Data", "AircraftSpeed", f)) return false;
  targets.SetAircraftSpeed(f);

  if (!(text = r.One("SavedStatus", "LastFlight"))) return false;
  targets.SetLastFlight(text);
  return true;
}

// The default file's entries, in the order they are added; each lands at the top of its
// section, so the file holds them in the reverse order. Numbers are the texts that "%d" (and
// "%f" for the scattering area) make of them.
struct DefaultEntry {
  const char* key;
  const char* value;
  const char* comment;  // nullptr: none
};

constexpr DefaultEntry kStartup[] = {
    {"DataProcessingMode", "0", nullptr},
    {"DisplayCount", "1", nullptr},
    {"DataSaving", "1", nullptr},
    {"AutoRunDSP", "0", "Run/Don't run DSP program at startup"},
    {"PMTLargeVolHT", "128", "Sets voltage on large Scattering volume PMT"},
    {"PMTSmallVolHT", "128", "Sets voltage on small Scattering volume PMT"},
    {"COFFName", "KAV2TDSP.OUT", "DSP program name. Include the extension"},
    {"COFFLocation", "working", "Location of DSP program"},
};

// Channels 3 to 30: gain, one blank, offset.
constexpr const char* kChannels[SETTINGS_CHANNELS] = {
    "1.0000 -42.0000", "1.0944 5.0000",   "1.1616 -43.0000", "1.1349 -43.0000", "1.1241 5.0000",
    "1.0967 5.0000",   "1.0654 4.0000",   "1.0180 5.0000",   "1.0310 -44.0000", "0.9587 4.0000",
    "0.9678 -44.0000", "1.0566 -42.0000", "1.1625 4.0000",   "0.9290 5.0000",   "0.9299 3.0000",
    "1.1187 3.0000",   "1.0408 6.0000",   "1.0951 5.0000",   "1.0835 -44.0000", "1.1598 -43.0000",
    "1.0736 6.0000",   "1.0282 4.0000",   "1.0610 4.0000",   "1.1278 5.0000",   "1.0767 4.0000",
    "1.0530 -43.0000", "1.0544 5.0000",   "1.0234 4.0000",
};

constexpr DefaultEntry kTimers[] = {
    {"ReadFIFO", "2", "ms interval for reading KAV data FIFO"},
    {"ProcessedData", "1000", "ms interval for sending ANALYSED data to HOST"},
    {"StatusData", "1000", "ms interval for sending STATUS data to HOST"},
    {"Force", "1000", "ms interval between forced digitizations"},
};

constexpr DefaultEntry kBusMaster[] = {
    {"OverrideTimer", "10000", nullptr},
    {"MinBlockSize", "15000", nullptr},
};

constexpr DefaultEntry kData[] = {
    {"ScatteringArea", "0.002500", "Scattering area (cm sq)"},
    {"AircraftSpeed", "0", "Nominal average aircraft speed (m/s)"},
    {"DataBinning", "1000", "Analysed data binning interval in milliseconds"},
    {"MaxFileSize", "20", "Maximum raw data file size (MB)."},
    {"NewFileInterval", "10", "Interval (MINUTES) at which new files are created"},
    {"DataDrive", "C:", "drive for storing data"},
    {"FilePath", "\\KAV2T\\Data\\", "Path for storing data files"},
};

constexpr DefaultEntry kSavedStatus[] = {
    {"LastFlight", "none", nullptr},
};

template <size_t N>
bool WriteSection(const char* name, const char* comment, const DefaultEntry (&entries)[N]) {
  if (g_IniFile.AddSection(name, comment) != 0) return false;
  for (const DefaultEntry& e : entries) {
    if (g_IniFile.AddEntry(name, e.key) != 0) return false;
  }
  for (const DefaultEntry& e : entries) {
    if (g_IniFile.WriteEntry(name, e.key, e.value, e.comment) != 0) return false;
  }
  return true;
}

bool WriteChannels() {
  if (g_IniFile.AddSection("KAV2T", "KAV2T-specific entries") != 0) return false;
  char key[16];
  for (int i = SETTINGS_CHANNELS - 1; i >= 0; --i) {
    std::snprintf(key, sizeof key, "Ch%d", i + 3);
    if (g_IniFile.AddEntry("KAV2T", key) != 0) return false;
  }
  if (g_IniFile.AddEntry("KAV2T", "PMTGain") != 0) return false;
  for (int i = SETTINGS_CHANNELS - 1; i >= 0; --i) {
    std::snprintf(key, sizeof key, "Ch%d", i + 3);
    if (g_IniFile.WriteEntry("KAV2T", key, kChannels[i], nullptr) != 0) return false;
  }
  return g_IniFile.WriteEntry("KAV2T", "PMTGain", "150", "range: 0 -255") == 0;
}

}  // namespace

int LoadSettings(const char* version, const char* folder, CSettingsTargets& targets) {
  std::string path = folder ? folder : "";
  path += SETTINGS_FILE_NAME;

  char fileVersion[kVersionSize] = {};
  const int opened = g_IniFile.Open(path.c_str(), fileVersion);
  if (opened != 0) {
    // A version that is missing, empty or too long for its buffer leaves the file open.
    if (opened == -2) g_IniFile.Close();
    return opened;
  }
  if (std::strcmp(fileVersion, version ? version : "") != 0) {
    g_IniFile.Close();
    return -4;
  }
  const bool complete = ReadKeys(targets);
  g_IniFile.Close();
  if (!complete) return -3;

  targets.CopyToInitBlock(g_Settings);
  g_NextSettings = g_Settings;
  return 1;
}

int WriteDefaultSettings(const char* folder, BOOL overwrite) {
  std::string path = folder ? folder : "";
  // Always a separator: a folder that ends in one gives two in a row, which is one.
  path += "\\";
  path += SETTINGS_FILE_NAME;

  if (!g_IniFile.CreateDefault(path.c_str(), SETTINGS_VERSION, g_IniHeader,
                               overwrite ? TRUE : FALSE)) {
    return static_cast<int>(GetLastError());
  }
  const bool written = WriteSection("Startup", nullptr, kStartup) && WriteChannels() &&
                       WriteSection("Timers", nullptr, kTimers) &&
                       WriteSection("BusMaster", nullptr, kBusMaster) &&
                       WriteSection("Data", nullptr, kData) &&
                       WriteSection("SavedStatus", "Raw data file info", kSavedStatus);
  // A file cut short by a failed write would be taken for a damaged one at the next start; the
  // failure is reported with its error code instead.
  DWORD error = written ? 0 : GetLastError();
  g_IniFile.Close();
  if (!written && error == 0) error = platform::SetLastErrorFromErrno(EIO);
  return static_cast<int>(error);
}

void CopySettingsToInitBlock(const SETTINGS& settings, int dataBinning, INITBLOCK& block) {
  block.ReadFIFO = settings.ReadFIFO;
  block.ProcessedData = settings.ProcessedData;
  block.StatusData = settings.StatusData;
  block.Force = settings.Force;
  block.MinBlockSize = settings.MinBlockSize;
  block.OverrideTimer = settings.OverrideTimer;
  block.PMTGain = settings.PMTGain;
  block.PMTSmallVolHT = settings.PMTSmallVolHT;
  block.PMTLargeVolHT = settings.PMTLargeVolHT;
  block.DataBinning = dataBinning;
  static_assert(sizeof block.ChGain == sizeof settings.ChGain);
  static_assert(sizeof block.ChOffset == sizeof settings.ChOffset);
  std::memcpy(block.ChGain, settings.ChGain, sizeof block.ChGain);
  std::memcpy(block.ChOffset, settings.ChOffset, sizeof block.ChOffset);
}

bool IsProgramDirectoryLocation(std::string_view location) {
  return platform::AsciiIEquals(location, "WORKING");
}
