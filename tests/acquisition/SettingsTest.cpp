/*
 * Checks how the settings file is written, loaded and converted, and how the loaded values reach
 * the rest of the program. Most tests build the text of the default file, swap one piece of it,
 * write it to the test drive and load it. Results are then read from two places: the global
 * settings blocks, and a fake receiver that records what the load passes on. The blocks start with
 * marker values wherever a test must tell a stored value from an untouched one. Clock and time
 * zone are fixed for each test, because the file contains its own creation time.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "acquisition/KAV2Protocol.h"
#include "acquisition/Settings.h"
#include "common/TestSupport.h"
#include "platform/Error.h"
#include "platform/Time.h"

namespace {

// The default file as the settings of the desktop program give it, written out line by line:
// the banner and header block, two empty lines, the INI section, then each section with its keys
// in the reverse order of their adding. The file was created on 19 February 2007 at 16:51:04
// UTC, 1171903864 s after 1970, shown in a zone five hours west of UTC.
std::string ExpectedDefaultFile() {
  // The round brackets matter: they ask for 80 semicolons. With braces, the two arguments would be
  // taken as a list of characters and give a string of only two.
  const std::string rule(80, ';');
  std::string f;
  f += rule + "\r\n";
  f += ";                KAV2T.INI\r\n";
  f += rule + "\r\n";
  f += "; This settings file was created automatically . \r\n";
  f += rule + "\r\n";
  f += "; If an entry has more than one parameter, they must be separated by one or\r\n";
  f += "; more white spaces. If a parameter string requires a space as part of the\r\n";
  f += "; parameter string, it must be enclosed in double quotes. Everything within\r\n";
  f += "; the quotes is treated as a single parameter.\r\n";
  f += rule + "\r\n";
  f += "; \r\n";
  // This line and the three after it carry a line feed of their own before the usual ending, so
  // each ends in LF CR LF. The comparison is byte for byte, so the extra one has to stay.
  f += "; System and setup data for KAV2 TORVEL \n\r\n";
  f += "; \n\r\n";
  f += "; This file was generated automatically with default settings by KAV2W.\n\r\n";
  f += "; \n\r\n";
  f += "; \r\n";
  f += "\r\n";
  f += "\r\n";
  f += "[INI]   ; DO NOT REMOVE THE ENTRIES IN THIS SECTION !\r\n";
  // Ten spaces follow the value whether a remark comes next or the line ends. Tests that cut out a
  // whole line must include them in the text they search for.
  f += "Version=1.0          \r\n";
  // The number counts seconds in UTC while the remark shows local time: 16:51:04 less five hours
  // gives 11:51:04. A change to the test clock or to the zone in SetUp has to be repeated here.
  f += "created=1171903864          ; Monday February 19 2007, 11:51:04\r\n";
  f += "\r\n";
  f += "[Startup]\r\n";
  f += "COFFLocation=working          ; Location of DSP program\r\n";
  f += "COFFName=KAV2TDSP.OUT          ; DSP program name. Include the extension\r\n";
  f += "PMTSmallVolHT=128          ; Sets voltage on small Scattering volume PMT\r\n";
  f += "PMTLargeVolHT=128          ; Sets voltage on large Scattering volume PMT\r\n";
  f += "AutoRunDSP=0          ; Run/Don't run DSP program at startup\r\n";
  f += "DataSaving=1          \r\n";
  f += "DisplayCount=1          \r\n";
  f += "DataProcessingMode=0          \r\n";
  f += "\r\n";
  f += "[KAV2T]   ; KAV2T-specific entries\r\n";
  f += "PMTGain=150          ; range: 0 -255\r\n";
  // Channel lines hold a gain and then an offset, both with four decimals. Tests that alter a
  // channel search for this exact text, so the digits have to match as well as the values.
  f += "Ch3=1.0000 -42.0000          \r\n";
  f += "Ch4=1.0944 5.0000          \r\n";
  f += "Ch5=1.1616 -43.0000          \r\n";
  f += "Ch6=1.1349 -43.0000          \r\n";
  f += "Ch7=1.1241 5.0000          \r\n";
  f += "Ch8=1.0967 5.0000          \r\n";
  f += "Ch9=1.0654 4.0000          \r\n";
  f += "Ch10=1.0180 5.0000          \r\n";
  f += "Ch11=1.0310 -44.0000          \r\n";
  f += "Ch12=0.9587 4.0000          \r\n";
  f += "Ch13=0.9678 -44.0000          \r\n";
  f += "Ch14=1.0566 -42.0000          \r\n";
  f += "Ch15=1.1625 4.0000          \r\n";
  f += "Ch16=0.9290 5.0000          \r\n";
  f += "Ch17=0.9299 3.0000          \r\n";
  f += "Ch18=1.1187 3.0000          \r\n";
  f += "Ch19=1.0408 6.0000          \r\n";
  f += "Ch20=1.0951 5.0000          \r\n";
  f += "Ch21=1.0835 -44.0000          \r\n";
  f += "Ch22=1.1598 -43.0000          \r\n";
  f += "Ch23=1.0736 6.0000          \r\n";
  f += "Ch24=1.0282 4.0000          \r\n";
  f += "Ch25=1.0610 4.0000          \r\n";
  f += "Ch26=1.1278 5.0000          \r\n";
  f += "Ch27=1.0767 4.0000          \r\n";
  f += "Ch28=1.0530 -43.0000          \r\n";
  f += "Ch29=1.0544 5.0000          \r\n";
  f += "Ch30=1.0234 4.0000          \r\n";
  f += "\r\n";
  f += "[Timers]\r\n";
  f += "Force=1000          ; ms interval between forced digitizations\r\n";
  f += "StatusData=1000          ; ms interval for sending STATUS data to HOST\r\n";
  f += "ProcessedData=1000          ; ms interval for sending ANALYSED data to HOST\r\n";
  f += "ReadFIFO=2          ; ms interval for reading KAV data FIFO\r\n";
  f += "\r\n";
  f += "[BusMaster]\r\n";
  f += "MinBlockSize=15000          \r\n";
  f += "OverrideTimer=10000          \r\n";
  f += "\r\n";
  f += "[Data]\r\n";
  f += "FilePath=\\KAV2T\\Data\\          ; Path for storing data files\r\n";
  f += "DataDrive=C:          ; drive for storing data\r\n";
  f += "NewFileInterval=10          ; Interval (MINUTES) at which new files are created\r\n";
  f += "MaxFileSize=20          ; Maximum raw data file size (MB).\r\n";
  f += "DataBinning=1000          ; Analysed data binning interval in milliseconds\r\n";
  f += "AircraftSpeed=0          ; Nominal average aircraft speed (m/s)\r\n";
  // Written with six decimals, so 0.0025 appears as 0.002500.
  f += "ScatteringArea=0.002500          ; Scattering area (cm sq)\r\n";
  f += "\r\n";
  f += "[SavedStatus]   ; Raw data file info\r\n";
  // The last line has no line ending, only its ten spaces. That is why the case without LastFlight
  // removes the line break in front of the key instead of one behind it.
  f += "LastFlight=none          ";
  return f;
}

// The default gains and offsets of channels 3 to 30.
constexpr float kDefaultGain[28] = {1.0000f, 1.0944f, 1.1616f, 1.1349f, 1.1241f, 1.0967f, 1.0654f,
                                    1.0180f, 1.0310f, 0.9587f, 0.9678f, 1.0566f, 1.1625f, 0.9290f,
                                    0.9299f, 1.1187f, 1.0408f, 1.0951f, 1.0835f, 1.1598f, 1.0736f,
                                    1.0282f, 1.0610f, 1.1278f, 1.0767f, 1.0530f, 1.0544f, 1.0234f};
// Index i belongs to channel i + 3 in both tables and in the channel arrays of the settings block.
// Ch9, for example, is index 6: gain 1.0654 and offset 4, as in its line of the default file.
constexpr float kDefaultOffset[28] = {-42, 5, -43, -43, 5,   5,   4, 5, -44, 4, -44, -42, 4, 5,
                                      3,   3, 6,   5,   -44, -43, 6, 4, 4,   5, 4,   -43, 5, 4};

// Records what the load hands to the recorder and the engine.
class FakeTargets : public CSettingsTargets {
 public:
  void SetDataFolder(const char* folder) override { Note("DataFolder", folder); }
  void SetDataDrive(const char* drive) override { Note("DataDrive", drive); }
  void NewFileInterval(int minutes) override { Note("NewFileInterval", std::to_string(minutes)); }
  void MaxFileSize(int megabytes) override { Note("MaxFileSize", std::to_string(megabytes)); }
  void SetDataBinning(int ms) override { Note("DataBinning", std::to_string(ms)); }
  // Floats go into a field of their own and are noted with empty text. The call list then still
  // shows that the call came and in which place, while the value can be compared as a number
  // without depending on how it would be printed.
  void SetScatteringArea(float v) override {
    scatteringArea = v;
    Note("ScatteringArea", "");
  }
  void SetAircraftSpeed(float v) override {
    aircraftSpeed = v;
    Note("AircraftSpeed", "");
  }
  void SetLastFlight(const char* flight) override { Note("LastFlight", flight); }
  // Keeps a snapshot of the block as it was at the moment of the call, so a test can tell whether
  // the block was already complete when it was handed over.
  void CopyToInitBlock(const SETTINGS& s) override {
    ++initCopies;
    copied = s;
  }

  bool Has(const std::string& what) const { return Value(what) != nullptr; }
  // Finds the first call of that name and returns null if there was none. The pointer leads into
  // the call list, so it must not be kept across a further call to the fake, which may move the
  // entries.
  const std::string* Value(const std::string& what) const {
    for (const auto& [name, value] : calls) {
      if (name == what) return &value;
    }
    return nullptr;
  }

  // Name and value of each call in the order of arrival. Comparing the whole list checks order,
  // number and repeats in one step.
  std::vector<std::pair<std::string, std::string>> calls;
  float scatteringArea = -1.0f;
  float aircraftSpeed = -1.0f;
  int initCopies = 0;
  SETTINGS copied{};

 private:
  void Note(const char* name, std::string value) { calls.emplace_back(name, std::move(value)); }
};

// Values that no key of the default file holds, so that what a load stored can be told apart
// from what it left.
constexpr int32_t kUnset = -777;
// The float markers are compared for exact equality, which works because -777 has an exact float
// form and is copied without arithmetic.
constexpr float kUnsetF = -777.0f;
// The processing mode is stored as 0 or 1 whatever number the file gives, so 0x7F cannot be the
// result of a load.
constexpr BYTE kUnsetByte = 0x7F;

// Builds a block in which the fields the probes look at hold a marker. The two disk sizes get
// ordinary numbers instead, and a load that disturbed them would show up in a whole-block
// comparison. The block is zeroed first, so the bytes behind the short strings are the same in
// every block built here; SameBlock relies on that.
SETTINGS UnsetSettings() {
  SETTINGS s{};
  for (int32_t* f :
       {&s.ReadFIFO, &s.ProcessedData, &s.StatusData, &s.Force, &s.MinBlockSize, &s.OverrideTimer,
        &s.AutoRunDSP, &s.DataSaving, &s.DisplayCount, &s.PMTSmallVolHT, &s.PMTLargeVolHT,
        &s.LowDiskSpace, &s.PMTGain, &s.DefaultPMTGain}) {
    *f = kUnset;
  }
  s.DataProcessingMode = kUnsetByte;
  std::strcpy(s.COFFName, "unset");
  std::strcpy(s.COFFLocation, "unset");
  s.DiskTotalMB = 1234;
  s.DiskFreeMB = 567;
  for (int i = 0; i < SETTINGS_CHANNELS; ++i) {
    s.ChGain[i] = kUnsetF;
    s.ChOffset[i] = kUnsetF;
  }
  return s;
}

// Compares raw bytes, including those behind the end of the strings. Two blocks with equal texts
// but different leftovers count as different, which suits the tests because they expect a plain
// copy of the whole block.
bool SameBlock(const SETTINGS& a, const SETTINGS& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The keys in the order the load reads them (the channels stand for themselves as Ch30, the
// last of them), each with a test of whether its value was stored.
struct KeyProbe {
  const char* key;
  // Gets both the settings block and the fake receiver, since a key's value ends up in one or the
  // other. A probe only tells that something was stored, not that it was the right value.
  std::function<bool(const SETTINGS&, const FakeTargets&)> stored;
};

// The order of this list is part of the test: a load that fails at one key must have stored the
// keys before it and none after it. A new key has to be entered at the place where the load reads
// it. Its marker must also be set in UnsetSettings if the value goes to the block.
const std::vector<KeyProbe>& ReadingOrder() {
  static const std::vector<KeyProbe> probes = {
      {"DataSaving", [](const SETTINGS& s, const FakeTargets&) { return s.DataSaving != kUnset; }},
      {"AutoRunDSP", [](const SETTINGS& s, const FakeTargets&) { return s.AutoRunDSP != kUnset; }},
      {"DisplayCount",
       [](const SETTINGS& s, const FakeTargets&) { return s.DisplayCount != kUnset; }},
      {"PMTLargeVolHT",
       [](const SETTINGS& s, const FakeTargets&) { return s.PMTLargeVolHT != kUnset; }},
      {"PMTSmallVolHT",
       [](const SETTINGS& s, const FakeTargets&) { return s.PMTSmallVolHT != kUnset; }},
      {"COFFLocation",
       [](const SETTINGS& s, const FakeTargets&) {
         return std::strcmp(s.COFFLocation, "unset") != 0;
       }},
      {"COFFName",
       [](const SETTINGS& s, const FakeTargets&) { return std::strcmp(s.COFFName, "unset") != 0; }},
      {"DataProcessingMode",
       [](const SETTINGS& s, const FakeTargets&) { return s.DataProcessingMode != kUnsetByte; }},
      {"PMTGain",
       [](const SETTINGS& s, const FakeTargets&) {
         // One key fills two fields, and it counts as stored only when both have changed.
         return s.PMTGain != kUnset && s.DefaultPMTGain != kUnset;
       }},
      {"Ch30", [](const SETTINGS& s, const FakeTargets&) { return s.ChGain[27] != kUnsetF; }},
      {"ReadFIFO", [](const SETTINGS& s, const FakeTargets&) { return s.ReadFIFO != kUnset; }},
      {"ProcessedData",
       [](const SETTINGS& s, const FakeTargets&) { return s.ProcessedData != kUnset; }},
      {"StatusData", [](const SETTINGS& s, const FakeTargets&) { return s.StatusData != kUnset; }},
      {"Force", [](const SETTINGS& s, const FakeTargets&) { return s.Force != kUnset; }},
      {"MinBlockSize",
       [](const SETTINGS& s, const FakeTargets&) { return s.MinBlockSize != kUnset; }},
      {"OverrideTimer",
       [](const SETTINGS& s, const FakeTargets&) { return s.OverrideTimer != kUnset; }},
      {"FilePath", [](const SETTINGS&, const FakeTargets& t) { return t.Has("DataFolder"); }},
      {"DataDrive", [](const SETTINGS&, const FakeTargets& t) { return t.Has("DataDrive"); }},
      {"NewFileInterval",
       [](const SETTINGS&, const FakeTargets& t) { return t.Has("NewFileInterval"); }},
      {"MaxFileSize", [](const SETTINGS&, const FakeTargets& t) { return t.Has("MaxFileSize"); }},
      {"DataBinning", [](const SETTINGS&, const FakeTargets& t) { return t.Has("DataBinning"); }},
      {"ScatteringArea",
       [](const SETTINGS&, const FakeTargets& t) { return t.Has("ScatteringArea"); }},
      {"AircraftSpeed",
       [](const SETTINGS&, const FakeTargets& t) { return t.Has("AircraftSpeed"); }},
      {"LastFlight", [](const SETTINGS&, const FakeTargets& t) { return t.Has("LastFlight"); }},
  };
  return probes;
}

// Replaces the one occurrence of `from` in `text`.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // Only the first match is replaced, so the searched text must be long enough to occur once. If
  // it is missing, the test is marked as failed but goes on with the unchanged text, and later
  // expectations may then fail as a consequence.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The settings folder as the program holds it, and where it lies on disk.
constexpr const char* kFolder = "C:\\KAV2T\\";

// Gives each test an empty settings folder, a fixed time and marked global blocks. Loading works
// on the globals g_Settings and g_NextSettings, so a test that loads several times has to reset
// them itself between the loads.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counted in steps of 100 ns since 1601. Dividing by 10,000,000 gives 12816377464 s, and
    // taking off the 11644473600 s between 1601 and 1970 leaves 1171903864, the number in the
    // created entry.
    platform::SetClockForTesting([] { return uint64_t{128163774640000000ULL}; });
    // The offset is in minutes: -300 is five hours west of UTC.
    platform::SetTimeZoneOffsetForTesting(-300);
    // Removing the folder first keeps a file left by an earlier test from being loaded, or from
    // blocking the writing of a default file that must not overwrite.
    std::filesystem::remove_all(kavtest::DriveC() + "KAV2T");
    std::filesystem::create_directories(kavtest::DriveC() + "KAV2T");
    g_Settings = UnsetSettings();
    g_NextSettings = UnsetSettings();
  }
  void TearDown() override {
    // The settings file object is a global too. Closing it here keeps a load that stopped halfway
    // from holding the file open into the next test.
    g_IniFile.Close();
    platform::SetClockForTesting({});
    platform::ResetTimeZoneForTesting();
  }

  static std::string NativeFile() { return kavtest::DriveC() + "KAV2T/KAV2T.INI"; }

  // Loads `bytes` as the settings file.
  int Load(const std::string& bytes, FakeTargets& targets, const char* version = "1.0") {
    // The bytes are written through the native path but loaded through kFolder, so both have to
    // lead to the same file.
    kavtest::WriteFile(NativeFile(), bytes);
    return LoadSettings(version, kFolder, targets);
  }

  // The load let go of the file: another opener can have it.
  static bool FileIsFree() {
    // Opening is exclusive, as FileThatCannotBeOpened shows with its second opener, so a result of
    // 0 means that nobody else still holds the file.
    CIniFile other;
    return other.Open(NativeFile().c_str()) == 0;
  }
};

// ---------------------------------------------------------------------------------------------
// The default file

TEST_F(SettingsTest, DefaultFileMatchesByteForByte) {
  // The folder with or without its final separator, in the system's form or native.
  const std::string native = kavtest::DriveC() + "KAV2T/";
  // The list elements are plain character pointers, which is why the native path is passed with
  // c_str(). The string behind it has to stay alive for the whole loop, so it is a named variable.
  for (const std::string folder : {"C:\\KAV2T", "C:\\KAV2T\\", native.c_str()}) {
    SCOPED_TRACE(folder);
    // Without overwriting, a file left by the previous pass would be refused, so each form of the
    // folder starts with none.
    std::filesystem::remove(NativeFile());
    ASSERT_EQ(WriteDefaultSettings(folder.c_str(), FALSE), 0);
    EXPECT_EQ(kavtest::ReadFile(NativeFile()), ExpectedDefaultFile());
    EXPECT_TRUE(FileIsFree());
  }
}

TEST_F(SettingsTest, DefaultFileOverwritesOnlyWhenAsked) {
  const std::string old = "[INI]\r\nVersion=0.9\r\n";
  kavtest::WriteFile(NativeFile(), old);
  // The refusal is reported as 80, and the old file has to keep its content. Reading it back shows
  // that it was not emptied before the check.
  EXPECT_EQ(WriteDefaultSettings("C:\\KAV2T", FALSE), 80);
  EXPECT_EQ(kavtest::ReadFile(NativeFile()), old);
  EXPECT_TRUE(FileIsFree());

  EXPECT_EQ(WriteDefaultSettings("C:\\KAV2T", TRUE), 0);
  EXPECT_EQ(kavtest::ReadFile(NativeFile()), ExpectedDefaultFile());

  // A folder that does not exist: the creation's own error comes back.
  const int r = WriteDefaultSettings("C:\\NoSuchFolder", TRUE);
  EXPECT_NE(r, 0);
  // The last error must be read straight after the call, because the file checks that follow could
  // replace it.
  EXPECT_EQ(static_cast<DWORD>(r), GetLastError());
  EXPECT_FALSE(std::filesystem::exists(kavtest::DriveC() + "NoSuchFolder"));
}

TEST_F(SettingsTest, DefaultFileLoadsAsTheDefaults) {
  ASSERT_EQ(WriteDefaultSettings("C:\\KAV2T", FALSE), 0);
  // Zeros instead of markers, because this test also expects the fields that do not come from the
  // file to remain at 0.
  g_Settings = SETTINGS{};
  g_NextSettings = SETTINGS{};
  FakeTargets targets;
  ASSERT_EQ(LoadSettings("1.0", kFolder, targets), 1);
  EXPECT_TRUE(FileIsFree());

  const SETTINGS& s = g_Settings;
  EXPECT_EQ(s.DataSaving, 1);
  EXPECT_EQ(s.AutoRunDSP, 0);
  EXPECT_EQ(s.DisplayCount, 1);
  EXPECT_EQ(s.DataProcessingMode, 0);
  EXPECT_EQ(s.PMTLargeVolHT, 128);
  EXPECT_EQ(s.PMTSmallVolHT, 128);
  // The location keeps its own case; "working" stands for the program's directory.
  EXPECT_STREQ(s.COFFLocation, "working");
  // The stored text is kept as written, and its special meaning is decided only when it is asked
  // for.
  EXPECT_TRUE(IsProgramDirectoryLocation(s.COFFLocation));
  EXPECT_STREQ(s.COFFName, "KAV2TDSP.OUT");
  EXPECT_EQ(s.PMTGain, 150);
  EXPECT_EQ(s.DefaultPMTGain, 150);
  for (int i = 0; i < SETTINGS_CHANNELS; ++i) {
    SCOPED_TRACE("channel " + std::to_string(i + 3));
    EXPECT_FLOAT_EQ(s.ChGain[i], kDefaultGain[i]);
    EXPECT_FLOAT_EQ(s.ChOffset[i], kDefaultOffset[i]);
  }
  EXPECT_EQ(s.ReadFIFO, 2);
  EXPECT_EQ(s.ProcessedData, 1000);
  EXPECT_EQ(s.StatusData, 1000);
  EXPECT_EQ(s.Force, 1000);
  EXPECT_EQ(s.MinBlockSize, 15000);
  EXPECT_EQ(s.OverrideTimer, 10000);
  // Not from the file.
  EXPECT_EQ(s.DiskTotalMB, 0u);
  EXPECT_EQ(s.DiskFreeMB, 0u);
  EXPECT_EQ(s.LowDiskSpace, 0);

  // The recorder's and the engine's values, in the reading order.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"DataFolder", "\\KAV2T\\Data\\"},
      {"DataDrive", "C:"},
      {"NewFileInterval", "10"},
      {"MaxFileSize", "20"},
      {"DataBinning", "1000"},
      {"ScatteringArea", ""},
      {"AircraftSpeed", ""},
      {"LastFlight", "none"},
  };
  // Compares the whole list, so a missing, repeated or swapped call fails. The two float entries
  // have empty text here and are checked by value below.
  EXPECT_EQ(targets.calls, calls);
  EXPECT_FLOAT_EQ(targets.scatteringArea, 0.0025f);
  EXPECT_EQ(targets.aircraftSpeed, 0.0f);

  // The initialisation block gets the whole block once; the next start begins from a copy.
  EXPECT_EQ(targets.initCopies, 1);
  // The snapshot was taken during the call, so equality with the final block also shows that
  // nothing was stored after the copy had been handed on.
  EXPECT_TRUE(SameBlock(targets.copied, g_Settings));
  EXPECT_TRUE(SameBlock(g_NextSettings, g_Settings));
}

TEST_F(SettingsTest, InitBlockTakesTheSettingsAndKeepsItsOwnWords) {
  // Each word gets a different number, so two fields exchanged in the copy would be noticed. With
  // the default values, several timers of 1000 would hide such a mix-up.
  SETTINGS s{};
  s.ReadFIFO = 3;
  s.ProcessedData = 1100;
  s.StatusData = 1200;
  s.Force = 1300;
  s.MinBlockSize = 16000;
  s.OverrideTimer = 11000;
  s.PMTGain = 151;
  s.PMTSmallVolHT = 129;
  s.PMTLargeVolHT = 130;
  for (int i = 0; i < SETTINGS_CHANNELS; ++i) {
    s.ChGain[i] = 1.0f + static_cast<float>(i) / 100.0f;
    s.ChOffset[i] = -static_cast<float>(i);
  }
  // Words 3 and 13 hold the engine's fixed 5 and 10; words 7 and 8 hold what they held.
  INITBLOCK block{};
  block.Word3 = 5;
  block.Word7 = 77;
  block.Word8 = 88;
  block.Word13 = 10;
  // The binning interval is passed as an argument of its own, because the load gives it to the
  // recorder and engine side rather than to the settings block. The 900 must appear in word 12.
  CopySettingsToInitBlock(s, 900, block);

  // The position in this list is the number of the word in the block, counted from 0. The 5, 77,
  // 88 and 10 were put there before the copy and have to come through it.
  const LONG words[14] = {3, 1100, 1200, 5, 1300, 16000, 11000, 77, 88, 151, 129, 130, 900, 10};
  EXPECT_EQ(block.ReadFIFO, words[0]);
  EXPECT_EQ(block.ProcessedData, words[1]);
  EXPECT_EQ(block.StatusData, words[2]);
  EXPECT_EQ(block.Word3, words[3]);
  EXPECT_EQ(block.Force, words[4]);
  EXPECT_EQ(block.MinBlockSize, words[5]);
  EXPECT_EQ(block.OverrideTimer, words[6]);
  EXPECT_EQ(block.Word7, words[7]);
  EXPECT_EQ(block.Word8, words[8]);
  EXPECT_EQ(block.PMTGain, words[9]);
  EXPECT_EQ(block.PMTSmallVolHT, words[10]);
  EXPECT_EQ(block.PMTLargeVolHT, words[11]);
  EXPECT_EQ(block.DataBinning, words[12]);
  EXPECT_EQ(block.Word13, words[13]);
  for (int i = 0; i < SETTINGS_CHANNELS; ++i) {
    // Exact equality is right here because both sides come from the same expression and the copy
    // does no arithmetic. Index 5, for instance, must hold 1.05 and -5.
    EXPECT_EQ(block.ChGain[i], 1.0f + static_cast<float>(i) / 100.0f) << i;
    EXPECT_EQ(block.ChOffset[i], -static_cast<float>(i)) << i;
  }
}

// ---------------------------------------------------------------------------------------------
// Damaged files

TEST_F(SettingsTest, DamagedFilesFailWhereTheyAreDamaged) {
  const std::string good = ExpectedDefaultFile();
  const std::string eleven = "1 2 3 4 5 6 7 8 9 10 11";
  const std::string ten = "1 2 3 4 5 6 7 8 9 10";
  // Bytes of every kind but '[', which would open a section.
  std::string binary;
  // Takes in the zero byte, CR and LF as well, so the damaged section is broken into odd lines and
  // contains a character that would end a C string.
  for (int i = 0; i < 256; ++i) {
    if (i != '[') binary += static_cast<char>(i);
  }
  std::string noise;
  uint32_t seed = 12345;
  for (int i = 0; i < 4096; ++i) {
    // A simple generator with a fixed start value gives the same noise on every run, so a failure
    // can be repeated. The top byte is used because the low bits of such a generator follow short
    // patterns.
    seed = seed * 1103515245u + 12345u;
    const char c = static_cast<char>(seed >> 24);
    noise += c == '[' ? '.' : c;
  }

  // The results expected below are -2 when the INI section or a usable version is not found, -4
  // when the version differs, -3 when a later key cannot be read, and 1 for success. Channels are
  // treated more mildly than other keys: a missing one, or one with up to ten values, does not
  // stop the load, while eleven values do. PMTGain already fails with ten.
  struct Case {
    const char* name;
    std::string file;
    int result;
    const char* lastStored;  // the last key in the reading order whose value is stored; "" none
  } cases[] = {
      {"the INI section renamed", Replace(good, "[INI]", "[INJ]"), -2, ""},
      {"Version empty", Replace(good, "Version=1.0", "Version="), -2, ""},
      {"Version of 20 characters", Replace(good, "Version=1.0", "Version=12345678901234567890"), -2,
       ""},
      {"Version 1.1", Replace(good, "Version=1.0", "Version=1.1"), -4, ""},
      {"noise without a section", noise, -2, ""},
      {"first key missing", Replace(good, "DataSaving=1          \r\n", ""), -3, ""},
      {"PMTGain with eleven values", Replace(good, "PMTGain=150", "PMTGain=" + eleven), -3,
       "DataProcessingMode"},
      {"PMTGain with ten values", Replace(good, "PMTGain=150", "PMTGain=" + ten), -3,
       "DataProcessingMode"},
      {"a channel with eleven values", Replace(good, "Ch5=1.1616 -43.0000", "Ch5=" + eleven), -3,
       "PMTGain"},
      {"COFFName longer than a row holds",
       Replace(good, "COFFName=KAV2TDSP.OUT", "COFFName=" + std::string(772, 'N')), -3,
       "COFFLocation"},
      {"Timers replaced by binary bytes",
       Replace(good,
               "Force=1000          ; ms interval between forced digitizations\r\n"
               "StatusData=1000          ; ms interval for sending STATUS data to HOST\r\n"
               "ProcessedData=1000          ; ms interval for sending ANALYSED data to HOST\r\n"
               "ReadFIFO=2          ; ms interval for reading KAV data FIFO\r\n",
               binary + "\r\n"),
       -3, "Ch30"},
      {"ReadFIFO empty", Replace(good, "ReadFIFO=2", "ReadFIFO="), -3, "Ch30"},
      {"DataDrive of two words", Replace(good, "DataDrive=C:", "DataDrive=C: D:"), -3, "FilePath"},
      {"AircraftSpeed missing",
       Replace(good, "AircraftSpeed=0          ; Nominal average aircraft speed (m/s)\r\n", ""), -3,
       "ScatteringArea"},
      {"LastFlight missing", Replace(good, "\r\nLastFlight=none          ", ""), -3,
       "AircraftSpeed"},
      {"a channel with ten values", Replace(good, "Ch5=1.1616 -43.0000", "Ch5=" + ten), 1,
       "LastFlight"},
      {"a channel with three values", Replace(good, "Ch5=1.1616 -43.0000", "Ch5=1.1616 -43.0000 7"),
       1, "LastFlight"},
      {"a channel with one value", Replace(good, "Ch5=1.1616 -43.0000", "Ch5=1.1616"), 1,
       "LastFlight"},
      {"a channel missing", Replace(good, "Ch5=1.1616 -43.0000          \r\n", ""), 1,
       "LastFlight"},
  };

  const auto& order = ReadingOrder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs fresh markers, otherwise values stored by the case before would look as if
    // this load had stored them.
    g_Settings = UnsetSettings();
    g_NextSettings = UnsetSettings();
    FakeTargets targets;
    EXPECT_EQ(Load(c.file, targets), c.result);
    EXPECT_TRUE(FileIsFree());

    // Stays true while the walk is at or before the last key that should have been stored. With
    // "PMTGain" as that key, the nine probes up to PMTGain must report a stored value and those
    // from Ch30 on must not. With an empty name it is false from the start.
    bool before = !std::string(c.lastStored).empty();
    for (const KeyProbe& probe : order) {
      EXPECT_EQ(probe.stored(g_Settings, targets), before) << probe.key;
      // Cleared after the check, so the named key itself still counts as stored. One side is made
      // a std::string so that the texts are compared and not their addresses.
      if (probe.key == std::string(c.lastStored)) before = false;
    }
    if (c.result == 1) {
      EXPECT_EQ(targets.initCopies, 1);
      EXPECT_TRUE(SameBlock(g_NextSettings, g_Settings));
    } else {
      // A failed load makes neither copy.
      EXPECT_EQ(targets.initCopies, 0);
      EXPECT_TRUE(SameBlock(g_NextSettings, UnsetSettings()));
    }
  }
}

TEST_F(SettingsTest, AChannelThatIsNotTwoValuesKeepsItsValues) {
  for (const std::string value : {"1.1616", "1.1616 -43.0000 7", "1 2 3 4 5 6 7 8 9 10"}) {
    SCOPED_TRACE(value);
    // Zeros make the kept value easy to name: whatever the load does not store reads as 0.
    g_Settings = SETTINGS{};
    FakeTargets targets;
    ASSERT_EQ(Load(Replace(ExpectedDefaultFile(), "Ch5=1.1616 -43.0000", "Ch5=" + value), targets),
              1);
    // The zeroed start values stay; the neighbours are read.
    EXPECT_EQ(g_Settings.ChGain[2], 0.0f);
    // Ch5 is index 2. Its neighbours Ch4 and Ch6, at 1 and 3, show that the odd line neither stops
    // the reading nor shifts the channels after it.
    EXPECT_EQ(g_Settings.ChOffset[2], 0.0f);
    EXPECT_FLOAT_EQ(g_Settings.ChGain[1], 1.0944f);
    EXPECT_FLOAT_EQ(g_Settings.ChOffset[3], -43.0f);
  }
}

TEST_F(SettingsTest, FileThatCannotBeOpened) {
  FakeTargets targets;
  // SetUp leaves the folder empty, so the first attempt fails because there is no file at all.
  EXPECT_EQ(LoadSettings("1.0", kFolder, targets), -1);

  // Held open by another opener.
  kavtest::WriteFile(NativeFile(), ExpectedDefaultFile());
  CIniFile holder;
  ASSERT_EQ(holder.Open(NativeFile().c_str()), 0);
  EXPECT_EQ(LoadSettings("1.0", kFolder, targets), -1);
  holder.Close();
  // Checked before the load at the end, which succeeds and fills both the list and the block.
  EXPECT_TRUE(targets.calls.empty());
  EXPECT_TRUE(SameBlock(g_Settings, UnsetSettings()));

  // No separator is put between the folder and the name.
  EXPECT_EQ(LoadSettings("1.0", "C:\\KAV2T", targets), -1);
  EXPECT_EQ(LoadSettings("1.0", kFolder, targets), 1);
}

TEST_F(SettingsTest, VersionOfNineteenCharactersIsCompared) {
  const std::string version = "1234567890123456789";
  const std::string file = Replace(ExpectedDefaultFile(), "Version=1.0", "Version=" + version);
  FakeTargets targets;
  // Nineteen characters is the longest version that is still compared; the case with twenty among
  // the damaged files gives -2 instead of -4.
  EXPECT_EQ(Load(file, targets, version.c_str()), 1);
  EXPECT_EQ(Load(file, targets, "1.0"), -4);
  // The file's version is only the beginning of the expected one, so this fails if the comparison
  // stops at the shorter text.
  EXPECT_EQ(Load(file, targets, (version + "0").c_str()), -4);
}

// ---------------------------------------------------------------------------------------------
// Conversions

TEST_F(SettingsTest, ValuesConvertAsTheFileGivesThem) {
  // 771 characters still load, cut to 511, while the damaged files show that 772 make the load
  // fail. Together the two cases fix the limit from both sides.
  const std::string longName(771, 'n');
  const std::string longFolder(300, 'f');
  struct Case {
    const char* name;
    std::string from, to;
    // Runs only after the load has returned 1, so every case in this table must be one that loads.
    // Values that make it fail belong in the table of damaged files.
    std::function<void(const SETTINGS&, const FakeTargets&)> check;
  } cases[] = {
      {"gain no number", "PMTGain=150", "PMTGain=abc",
       [](const SETTINGS& s, const FakeTargets&) {
         // Text that does not start with a number reads as 0 and is no error, unlike an empty
         // value, which stops the load.
         EXPECT_EQ(s.PMTGain, 0);
         EXPECT_EQ(s.DefaultPMTGain, 0);
       }},
      {"gain with trailing text", "PMTGain=150", "PMTGain=12abc",
       [](const SETTINGS& s, const FakeTargets&) { EXPECT_EQ(s.PMTGain, 12); }},
      {"gain negative, not range-checked", "PMTGain=150", "PMTGain=-5",
       [](const SETTINGS& s, const FakeTargets&) { EXPECT_EQ(s.PMTGain, -5); }},
      {"gain with a plus sign", "PMTGain=150", "PMTGain=+300",
       [](const SETTINGS& s, const FakeTargets&) { EXPECT_EQ(s.PMTGain, 300); }},
      {"integer beyond the range", "PMTGain=150", "PMTGain=99999999999",
       [](const SETTINGS& s, const FakeTargets&) { EXPECT_EQ(s.PMTGain, INT32_MAX); }},
      {"integer below the range", "ReadFIFO=2", "ReadFIFO=-99999999999",
       [](const SETTINGS& s, const FakeTargets&) { EXPECT_EQ(s.ReadFIFO, INT32_MIN); }},
      {"processing mode from any non-zero number", "DataProcessingMode=0", "DataProcessingMode=5",
       [](const SETTINGS& s, const FakeTargets&) { EXPECT_EQ(s.DataProcessingMode, 1); }},
      {"processing mode from a negative number", "DataProcessingMode=0", "DataProcessingMode=-1",
       [](const SETTINGS& s, const FakeTargets&) { EXPECT_EQ(s.DataProcessingMode, 1); }},
      {"processing mode from no number", "DataProcessingMode=0", "DataProcessingMode=on",
       [](const SETTINGS& s, const FakeTargets&) { EXPECT_EQ(s.DataProcessingMode, 0); }},
      {"float with an exponent", "ScatteringArea=0.002500", "ScatteringArea=2.5e-3",
       [](const SETTINGS&, const FakeTargets& t) { EXPECT_FLOAT_EQ(t.scatteringArea, 0.0025f); }},
      {"float with a comma stops at it", "AircraftSpeed=0", "AircraftSpeed=120,5",
       [](const SETTINGS&, const FakeTargets& t) { EXPECT_EQ(t.aircraftSpeed, 120.0f); }},
      {"float no number", "AircraftSpeed=0", "AircraftSpeed=fast",
       [](const SETTINGS&, const FakeTargets& t) { EXPECT_EQ(t.aircraftSpeed, 0.0f); }},
      {"float beyond the float range", "AircraftSpeed=0", "AircraftSpeed=1e60",
       [](const SETTINGS&, const FakeTargets& t) { EXPECT_TRUE(std::isinf(t.aircraftSpeed)); }},
      {"channel values", "Ch3=1.0000 -42.0000", "Ch3=2.5 -1.25",
       [](const SETTINGS& s, const FakeTargets&) {
         EXPECT_EQ(s.ChGain[0], 2.5f);
         EXPECT_EQ(s.ChOffset[0], -1.25f);
       }},
      {"quoted drive and folder lose their quotes", "FilePath=\\KAV2T\\Data\\          ;",
       "FilePath=\"\\KAV2T\\My Data\\\"          ;",
       [](const SETTINGS&, const FakeTargets& t) {
         ASSERT_TRUE(t.Has("DataFolder"));
         // The quotes keep the space inside one value. Unquoted, the text would split into two,
         // and for DataDrive the damaged files show that two words make the load fail.
         EXPECT_EQ(*t.Value("DataFolder"), "\\KAV2T\\My Data\\");
       }},
      {"quoted drive", "DataDrive=C:", "DataDrive=\"D:\"",
       [](const SETTINGS&, const FakeTargets& t) {
         ASSERT_TRUE(t.Has("DataDrive"));
         EXPECT_EQ(*t.Value("DataDrive"), "D:");
       }},
      {"interval and size of 0 are handed on", "NewFileInterval=10", "NewFileInterval=0",
       [](const SETTINGS&, const FakeTargets& t) {
         ASSERT_TRUE(t.Has("NewFileInterval"));
         EXPECT_EQ(*t.Value("NewFileInterval"), "0");
       }},
      {"location keeps its case and its separators", "COFFLocation=working",
       "COFFLocation=C:\\Kav2T\\Dsp\\",
       [](const SETTINGS& s, const FakeTargets&) {
         EXPECT_STREQ(s.COFFLocation, "C:\\Kav2T\\Dsp\\");
         EXPECT_FALSE(IsProgramDirectoryLocation(s.COFFLocation));
       }},
      {"location cut at 259 characters", "COFFLocation=working", "COFFLocation=" + longFolder,
       [longFolder](const SETTINGS& s, const FakeTargets&) {
         // The 300 characters are cut without an error, and the stored text must be exactly the
         // first 259.
         EXPECT_EQ(std::string(s.COFFLocation), longFolder.substr(0, 259));
       }},
      {"name of 771 characters cut at 511", "COFFName=KAV2TDSP.OUT", "COFFName=" + longName,
       [longName](const SETTINGS& s, const FakeTargets&) {
         EXPECT_EQ(std::string(s.COFFName), longName.substr(0, 511));
       }},
      {"bytes above 127 are ordinary", "COFFName=KAV2TDSP.OUT", "COFFName=\x01\xfe\x80\xff.out",
       [](const SETTINGS& s, const FakeTargets&) {
         // Each hex escape is ended by the next backslash, and the last by the dot. A hex digit
         // directly after it would be drawn into the escape.
         EXPECT_STREQ(s.COFFName, "\x01\xfe\x80\xff.out");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_Settings = SETTINGS{};
    FakeTargets targets;
    ASSERT_EQ(Load(Replace(ExpectedDefaultFile(), c.from, c.to), targets), 1);
    c.check(g_Settings, targets);
  }
}

TEST_F(SettingsTest, NumbersReadTheSameInAnyLocale) {
  const char* commaLocale = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
    // The locale's name differs between systems, so several spellings are tried and the first that
    // can be set is used. The setting applies to the whole process.
    if (std::setlocale(LC_NUMERIC, name)) {
      commaLocale = name;
      break;
    }
  }
  if (!commaLocale) GTEST_SKIP() << "skipped: needs a locale with a decimal comma";
  FakeTargets targets;
  const int r =
      Load(Replace(ExpectedDefaultFile(), "AircraftSpeed=0", "AircraftSpeed=120.5"), targets);
  // Put back before the first assertion, since a failing ASSERT leaves the function at once and
  // would pass the comma locale on to later tests.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_EQ(r, 1);
  // A conversion that followed the locale would stop at the point and give 120.
  EXPECT_EQ(targets.aircraftSpeed, 120.5f);
  EXPECT_FLOAT_EQ(targets.scatteringArea, 0.0025f);
}

// Only the case of the letters may differ. A path that ends in the word, a trailing separator or
// an empty text does not count.
TEST(ProgramDirectoryLocation, IsTheWordWorkingInAnyCase) {
  const struct {
    const char* location;
    bool program;
  } cases[] = {{"working", true},      {"WORKING", true},    {"Working", true},
               {"C:\\working", false}, {"working\\", false}, {"", false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsProgramDirectoryLocation(c.location), c.program) << c.location;
}

}  // namespace
