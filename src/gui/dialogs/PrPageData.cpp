#include "gui/dialogs/PrPageData.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"
#include "flightdata/KRDFormat.h"
#include "foundation/GenException.h"
#include "gui/app/Boxes.h"
#include "platform/Error.h"
#include "platform/Paths.h"

namespace datapage {
namespace {

// A settings value is read into a row of this many characters.
constexpr size_t kMaxValue = INI_PARAM_SIZE - 1;

locale_t CLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  return c;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// [+-] digits
bool IsPlainInteger(const std::string& s) {
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
  }
  return true;
}

// [+-] digits [. digits], or [+-] . digits
bool IsPlainDecimal(const std::string& s) {
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  bool digits = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      digits = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

bool SameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

int TextToInt(const std::string& text) {
  const locale_t c = CLocale();
  const long v =
      c ? ::strtol_l(text.c_str(), nullptr, 10, c) : std::strtol(text.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

float TextToFloat(const std::string& text) {
  const locale_t c = CLocale();
  const double v = c ? ::strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

std::string IntegerValueText(const std::string& typed, int value) {
  if (IsPlainInteger(typed) && typed.size() <= kMaxValue) return typed;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  return buf;
}

std::string FloatValueText(const std::string& typed, float value) {
  if (IsPlainDecimal(typed) && typed.size() <= kMaxValue) return typed;
  char buf[64];
  // The shortest text that reads back as the same float; the read goes through a double, so
  // the text is checked, and longer ones tried where that rounds differently.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, r.ptr);
  for (int precision = 1; !SameFloat(TextToFloat(text), value) && precision <= 17; ++precision) {
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    text.assign(buf, r.ptr);
  }
  return text;
}

std::string FolderOf(const std::string& text) {
  const size_t colon = text.find(':');
  std::string folder = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string FilePathValue(const std::string& folder) {
  return "\"" + (folder.empty() ? std::string("\\") : folder) + "\"";
}

bool DirectoryCanBeStored(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  // A ';' ends a value even inside quotes, a '"' switches quoting, and a line end ends the
  // entry: none of them reads back.
  for (const char c : text) {
    if (c == '"' || c == ';' || IsControl(static_cast<unsigned char>(c))) return false;
  }
  // The drive is written as it stands: a blank would split it into two values.
  const std::string drive = text.substr(0, colon + 1);
  if (drive.find(' ') != std::string::npos || drive.size() > kMaxValue) return false;
  return FilePathValue(FolderOf(text)).size() <= kMaxValue;
}

}  // namespace datapage

namespace {

constexpr const char* kSyntaxError = "The directory name syntax is incorrect";

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

std::string Format(const char* format, DWORD code) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(code));
  return buf;
}

// The settings file is closed again however the page's work ends.
struct IniFileCloser {
  ~IniFileCloser() { g_IniFile.Close(); }
};

}  // namespace

CPrPgData::CPrPgData(PrSheetState& state) : CPrPage(IDD_PAGE_DATA, "Data", 290, 160, state) {
  AddGroup("Raw-data directory", 7, 7, 256, 52);
  AddStatic("path:", 14, 22, 18, 8);
  m_pDirectory = AddEdit(IDC_DATA_DIRECTORY, 34, 20, 222, 14);
  AddStatic("If a directory is specified which does not exist, it will be created.", 14, 38, 242,
            16)
      ->setWordWrap(true);

  AddGroup("New file creation", 7, 64, 256, 34);
  AddStatic("Interval:", 14, 78, 32, 8);
  m_pInterval = AddEdit(IDC_NEW_FILE_INTERVAL, 48, 76, 36, 14);
  AddStatic("min.", 88, 78, 18, 8);
  AddStatic("Max. size:", 124, 78, 36, 8);
  m_pSize = AddEdit(IDC_MAX_FILE_SIZE, 162, 76, 36, 14);
  AddStatic("MB", 202, 78, 14, 8);

  AddGroup("Processing", 7, 103, 256, 34);
  AddStatic("Airspeed:", 14, 117, 32, 8);
  m_pAirspeed = AddEdit(IDC_AIRSPEED, 48, 115, 36, 14);
  AddStatic("m/s", 88, 117, 18, 8);
  AddStatic("Altitude:", 124, 117, 36, 8);
  m_pAltitude = AddEdit(IDC_ALTITUDE, 162, 115, 36, 14);
  AddStatic("m", 202, 117, 14, 8);
}

void CPrPgData::OnInitDialog() {
  std::string folder;
  g_RawData.GetDataFolder(folder);
  m_pDirectory->setText(QString::fromStdString(folder));
  // The directory of a file being written cannot change under it.
  m_pDirectory->setEnabled(g_RawData.m_bFileOpen.load() == 0);

  m_pInterval->setText(QString::number(g_RawData.NewFileInterval(0)));
  m_pSize->setText(QString::number(g_RawData.MaxFileSize(0)));

  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(g_Engine.m_AircraftSpeed.Get()));
  m_pAirspeed->setText(QString::fromLatin1(buf));
  std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(g_Engine.m_Altitude.Get()));
  m_pAltitude->setText(QString::fromLatin1(buf));
}

void CPrPgData::OnOK() {
  if (g_IniFile.Open(nullptr) != 0) {
    MessageBox(kIniErrorText, MB_OK | MB_ICONSTOP, kIniErrorCaption);
    m_State.bIniErrorShown = true;
    return;
  }
  const IniFileCloser closer;
  try {
    ApplyDirectory(Text(m_pDirectory));

    // What the recorder was given is what the file gets, so that the next start reads it.
    const std::string interval = Text(m_pInterval);
    const int minutes = datapage::TextToInt(interval);
    g_RawData.NewFileInterval(minutes);
    g_IniFile.WriteEntry("Data", "NewFileInterval",
                         datapage::IntegerValueText(interval, minutes).c_str(), nullptr);

    std::string size = Text(m_pSize);
    if (size.size() > 253) size.resize(253);
    const int megabytes = datapage::TextToInt(size);
    g_RawData.MaxFileSize(megabytes);
    g_IniFile.WriteEntry("Data", "MaxFileSize", datapage::IntegerValueText(size, megabytes).c_str(),
                         nullptr);

    const std::string speedText = Text(m_pAirspeed);
    const float speed = datapage::TextToFloat(speedText);
    if (!(speed == g_Engine.m_AircraftSpeed.Get())) {
      g_Engine.m_AircraftSpeed.Set(speed);
      g_RawData.WriteEvent(EVENT_AIRSPEED, nullptr);
      g_IniFile.WriteEntry("Data", "AircraftSpeed",
                           datapage::FloatValueText(speedText, speed).c_str(),
                           "Nominal average aircraft speed (m/s)");
    }

    const float altitude = datapage::TextToFloat(Text(m_pAltitude));
    if (!(altitude == g_Engine.m_Altitude.Get())) {
      g_Engine.m_Altitude.Set(altitude);
      g_RawData.WriteEvent(EVENT_ALTITUDE, nullptr);
    }
  } catch (CGenException& e) {
    e.ReportError();
  }
}

void CPrPgData::ApplyDirectory(const std::string& text) {
  std::string current;
  g_RawData.GetDataFolder(current);
  // Folder names keep their case: another case is another folder.
  if (text == current) return;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return;
  if (!datapage::DirectoryCanBeStored(text)) {
    MessageBox(kSyntaxError);
    return;
  }

  if (!platform::PathExists(text)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      if (!platform::CreateDirectoryTree(text)) {
        const DWORD failed = GetLastError();
        if (failed != ERROR_ALREADY_EXISTS && failed != ERROR_FILE_EXISTS) {
          MessageBox(Format("Error attempting to create data directory.\nSystem error %u", failed) +
                     "\nThe path-name may be invalid!");
          return;
        }
      }
    } else if (error == ERROR_INVALID_NAME) {
      MessageBox(kSyntaxError);
      return;
    } else if (error != ERROR_SUCCESS) {
      MessageBox(Format("Unexpected error due to specifying a new data directory.\nSystem error %u",
                        error));
      return;
    }
  }

  const std::string drive = text.substr(0, colon + 1);
  g_RawData.SetDataDrive(drive.c_str());
  g_IniFile.WriteEntry("Data", "DataDrive", drive.c_str(), nullptr);
  const std::string folder = datapage::FolderOf(text);
  g_RawData.SetDataFolder(folder.c_str());
  g_IniFile.WriteEntry("Data", "FilePath", datapage::FilePathValue(folder).c_str(), nullptr);
}
