#pragma once
// The About box (template 147): the program's release, the probe the engine last reported,
// the configuration of the DSP program (asked afresh while communications run) and the build
// stamps of the program's main parts.
#include <string>

#include "acquisition/KAV2Protocol.h"
#include "gui/dialogs/DialogTemplate.h"

class CGenBase;

inline constexpr int IDD_ABOUTBOX = 147;
inline constexpr int IDC_ABOUT_KAV2W = 1066;
inline constexpr int IDC_ABOUT_TARGET = 1067;
inline constexpr int IDC_ABOUT_COFF = 1068;
inline constexpr int IDC_ABOUT_FIRMWARE = 1069;
inline constexpr int IDC_ABOUT_CKAV2 = 1070;
inline constexpr int IDC_ABOUT_EVENT_FLAGS = 1071;
inline constexpr int IDC_ABOUT_COFF_FIRMWARE = 1072;
inline constexpr int IDC_ABOUT_CKPD = 1130;
inline constexpr int IDC_ABOUT_TYPE = 1131;

class CAboutDlg : public CTemplateDialog {
 public:
  // `frame` and `flightData` give the build stamps of the main frame and of the flight-data
  // object (either may be null: its field then shows "Unknown"); `probe` is the GUI's copy of
  // the probe status (g_ProbeStatus). The engine is g_Engine.
  CAboutDlg(const CGenBase* frame, const CGenBase* flightData, const PROBESTATUS& probe,
            QWidget* parent = nullptr);

 private:
  void OnInitDialog(const CGenBase* frame, const CGenBase* flightData, const PROBESTATUS& probe);
  void SetField(int id, const std::string& text);
};
