#include "gui/dialogs/DlgDetectorGain.h"

#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <cstdio>

#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"
#include "flightdata/KRDFormat.h"
#include "gui/app/Boxes.h"

namespace {
constexpr int kMaxGain = 255;
// Characters of the edit read for the gain: a number of nine digits cannot overflow.
constexpr size_t kGainTextChars = 9;
}  // namespace

CDlgDetectorGain::CDlgDetectorGain(QWidget* parent)
    : CTemplateDialog(IDD_SET_DETECTOR_GAIN, "Set Detector Gain", 188, 84, parent) {
  m_pEdit = AddEdit(IDC_GAIN, 24, 17, 40, 14, Qt::AlignHCenter);
  m_pSpin = new CSpinButton(this);
  Place(m_pSpin, IDC_GAIN_SPIN, 63, 17, 12, 14);
  QPushButton* makeDefault = AddButton("Make Default", IDC_MAKE_DEFAULT, 20, 35, 58, 14);
  QPushButton* restore = AddButton("Restore Default", IDC_RESTORE_DEFAULT, 20, 54, 58, 14);
  QPushButton* ok = AddButton("OK", IDOK, 131, 7, 50, 14, true);
  QPushButton* cancel = AddButton("Cancel", IDCANCEL, 131, 26, 50, 14);
  connect(m_pEdit, &QLineEdit::textChanged, this, &CDlgDetectorGain::OnEnChangeGain);
  connect(makeDefault, &QPushButton::clicked, this, &CDlgDetectorGain::OnBnClickedMakeDefault);
  connect(restore, &QPushButton::clicked, this, &CDlgDetectorGain::OnBnClickedRestoreDefault);
  connect(ok, &QPushButton::clicked, this, &CDlgDetectorGain::OnBnClickedOk);
  connect(cancel, &QPushButton::clicked, this, &CDlgDetectorGain::reject);
  OnInitDialog();
}

void CDlgDetectorGain::OnInitDialog() {
  m_pSpin->setRange(0, kMaxGain);
  m_pSpin->SetBuddy(m_pEdit);
  m_pSpin->SetPos(static_cast<uint16_t>(g_Settings.PMTGain));
  FocusFirstControl();
}

int CDlgDetectorGain::GainOfText(const std::string& text) {
  const std::string head = text.substr(0, kGainTextChars);
  size_t i = 0;
  while (i < head.size() && (head[i] == ' ' || (head[i] >= '\t' && head[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < head.size() && (head[i] == '-' || head[i] == '+')) negative = head[i++] == '-';
  long value = 0;
  for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
    value = value * 10 + (head[i] - '0');
  if (negative) value = -value;
  if (value < 0) return 0;
  return value > kMaxGain ? kMaxGain : static_cast<int>(value);
}

void CDlgDetectorGain::OnEnChangeGain() {
  if (m_bInChange) return;
  m_bInChange = true;
  m_pSpin->SetPos(GainOfText(m_pEdit->text().toStdString()));
  m_bInChange = false;
}

void CDlgDetectorGain::OnBnClickedRestoreDefault() {
  m_pSpin->SetPos(static_cast<uint16_t>(g_Settings.DefaultPMTGain));
}

void CDlgDetectorGain::OnBnClickedMakeDefault() {
  g_Settings.DefaultPMTGain = m_pSpin->GetPos();
  char text[16];
  std::snprintf(text, sizeof text, "%d", m_pSpin->GetPos());
  // A default that cannot be written is not reported: the gain in force is unchanged.
  g_IniFile.Open(nullptr);
  g_IniFile.WriteEntry("KAV2T", "PMTGain", text, nullptr);
  g_IniFile.Close();
}

void CDlgDetectorGain::OnBnClickedOk() {
  const int gain = m_pSpin->GetPos();
  if (gain != g_Settings.PMTGain) {
    try {
      // The gain is recorded only once its command is on its way: otherwise the raw data and
      // the next start would carry a gain the probe never got.
      if (g_Engine.SetGains(gain, -1, -1) == 0) {
        MessageBox(
            "The gain command could not be sent to the probe.\nThe detector gain is "
            "unchanged.");
      } else {
        g_Settings.PMTGain = gain;
        const DWORD word = static_cast<DWORD>(gain);
        g_RawData.WriteEvent(EVENT_GAIN, &word);
        g_Engine.m_InitBlock.PMTGain = gain;
      }
    } catch (CKAV2Exception& e) {
      e.ReportError();
    }
  }
  done(IDOK);
}
