#include "gui/dialogs/DlgSystemTest.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <utility>

#include "acquisition/KAV2W.h"
#include "gui/app/Boxes.h"

bool CDlgSystemTest::s_bDelayActive = false;

CDlgSystemTest::CDlgSystemTest(std::function<int(const std::string&)> log, QWidget* parent)
    : CTemplateDialog(IDD_SYSTEM_TEST, "Sytstem Test", 314, 185, parent), m_Log(std::move(log)) {
  AddLabel(
      "These options are for system testing and debugging only! They should not be changed "
      "under normal operating conditions.",
      7, 14, 300, 22);
  AddGroup("", 7, 39, 300, 41);
  AddLabel("HOST comms-loop delay:", 18, 54, 80, 8, Qt::AlignRight);
  m_pDelay = AddEdit(IDC_LOOP_DELAY, 100, 52, 32, 14, Qt::AlignHCenter);
  AddLabel("ms", 136, 54, 10, 8);
  m_pFreeze = AddCheck("Freeze M6x Comms", IDC_FREEZE_COMMS, 7, 90, 78, 10);
  m_pNoTransfer = AddCheck("Disable data transfer", IDC_DISABLE_TRANSFER, 7, 103, 83, 10);
  QPushButton* ok = AddButton("OK", IDOK, 194, 164, 50, 14, true);
  QPushButton* cancel = AddButton("Cancel", IDCANCEL, 257, 164, 50, 14);
  connect(ok, &QPushButton::clicked, this, &CDlgSystemTest::OnBnClickedOk);
  connect(cancel, &QPushButton::clicked, this, &CDlgSystemTest::reject);
  OnInitDialog();
}

void CDlgSystemTest::OnInitDialog() {
  const bool running = g_Engine.m_bCommsRunning.Get() != 0;
  char text[16];
  std::snprintf(text, sizeof text, "%u", static_cast<uint32_t>(g_Engine.m_nLoopDelay.Get()));
  m_pDelay->setText(QString::fromLatin1(text));
  m_pDelay->setEnabled(!running);
  m_pFreeze->setChecked(false);
  m_pFreeze->setEnabled(running);
  m_pNoTransfer->setChecked(g_Engine.GetOption(OPTION_SENDRAW) != 0);
  m_pNoTransfer->setEnabled(running);
  FocusFirstControl();
}

uint32_t CDlgSystemTest::DelayOfText(const std::string& text) {
  constexpr uint64_t kMax = 0xFFFFFFFFu;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    if (magnitude > kMax) {
      overflow = true;
      magnitude = kMax;
    }
  }
  if (overflow) return static_cast<uint32_t>(kMax);
  // A negative number counts back from the top of the range, as the C library's unsigned
  // conversion has it.
  const uint32_t value = static_cast<uint32_t>(magnitude);
  return negative ? static_cast<uint32_t>(0u - value) : value;
}

void CDlgSystemTest::OnBnClickedOk() {
  const uint32_t delay = DelayOfText(m_pDelay->text().toStdString());
  if (delay != 0) {
    s_bDelayActive = true;
    char line[96];
    std::snprintf(line, sizeof line, "SYSTEM TEST: Implementing %ums comms-loop delay", delay);
    m_Log(line);
  } else if (s_bDelayActive) {
    s_bDelayActive = false;
    m_Log("SYSTEM TEST: Cancelling comms-loop delay");
  }
  int value = static_cast<int>(delay);
  g_Engine.SetOption(OPTION_LOOP_DELAY, &value);

  if (m_pFreeze->isChecked()) {
    m_Log("SYSTEM TEST: Forcing M6x comms loop to freeze (MH_TEST_FREEZE_COMMS command)");
    g_Engine.SetOption(OPTION_FREEZE_COMMS, nullptr);
  }
  const bool rawOff = g_Engine.GetOption(OPTION_SENDRAW) != 0;
  if (m_pNoTransfer->isChecked() && !rawOff) {
    int on = 1;
    g_Engine.SetOption(OPTION_SENDRAW, &on);
    m_Log("SYSTEM TEST: Disabling raw-data transfer to HOST (MH_SENDRAW command)");
  } else if (!m_pNoTransfer->isChecked() && rawOff) {
    int off = 0;
    g_Engine.SetOption(OPTION_SENDRAW, &off);
    m_Log("SYSTEM TEST: Raw-data transfer re-enabled (MH_SENDRAW command)");
  }
  done(IDOK);
}
