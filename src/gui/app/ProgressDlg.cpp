#include "gui/app/ProgressDlg.h"

#include "gui/app/Boxes.h"

CProgressDlg::~CProgressDlg() = default;

QDialog* CProgressDlg::Window() {
  if (!m_pWindow) {
    m_pWindow = std::make_unique<QDialog>(BoxParent());
    m_pWindow->setProperty("kavWindow", "144");
    m_pWindow->setProperty("kavForm", "144");
  }
  return m_pWindow.get();
}

void CProgressDlg::DestroyWindow() { m_pWindow.reset(); }
