#pragma once
// The "Data" page (template 107): the raw-data directory, the recorder's file rotation and the
// aircraft's speed and altitude. Its OK changes the running recorder and engine at once and
// writes the settings file.
#include <string>

#include "gui/dialogs/PrPage.h"

class QLineEdit;

// The page's template and its controls.
inline constexpr int IDD_PAGE_DATA = 107;
inline constexpr int IDC_DATA_DIRECTORY = 1045;
inline constexpr int IDC_NEW_FILE_INTERVAL = 1046;
inline constexpr int IDC_MAX_FILE_SIZE = 1047;
inline constexpr int IDC_AIRSPEED = 1064;
inline constexpr int IDC_ALTITUDE = 1082;

// The page's decisions, apart from its widgets.
namespace datapage {

// As the settings are read back: integers as atoi converts text (the nearest limit beyond the
// int range), floats as atof does, narrowed to float.
int TextToInt(const std::string& text);
float TextToFloat(const std::string& text);

// The settings-file value of a number taken from an edit: the text itself when it is a plain
// decimal number (so it reads back as `value`), else "%d" of the value.
std::string IntegerValueText(const std::string& typed, int value);
// Likewise for a float: the text itself when plain, else the shortest text that reads back as
// the same float.
std::string FloatValueText(const std::string& typed, float value);

// Whether a directory text that holds a ':' can be stored as [Data] DataDrive and FilePath so
// that both read back whole: no '"', ';' or control character anywhere, no white space in the
// drive (it is written unquoted), and neither value longer than a settings value holds.
bool DirectoryCanBeStored(const std::string& text);

// The folder part as the recorder keeps it: the text after the first ':', with a '\' appended
// unless it is empty or ends in one.
std::string FolderOf(const std::string& text);
// The [Data] FilePath value of a folder: quoted; an empty folder is written as "\", the drive's
// root, because an empty value cannot be read back.
std::string FilePathValue(const std::string& folder);

}  // namespace datapage

class CPrPgData : public CPrPage {
 public:
  explicit CPrPgData(PrSheetState& state);

  void OnInitDialog() override;
  void OnOK() override;

 private:
  // Step 2 of OK: the new directory, checked, created when missing, and stored.
  void ApplyDirectory(const std::string& text);

  QLineEdit* m_pDirectory;
  QLineEdit* m_pInterval;
  QLineEdit* m_pSize;
  QLineEdit* m_pAirspeed;
  QLineEdit* m_pAltitude;
};
