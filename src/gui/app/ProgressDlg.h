#pragma once
// The modeless progress window shown while a flight opens or its history is built. The object
// lives for the whole program; its window exists only while a progress display is open.
#include <QDialog>
#include <memory>

class CProgressDlg {
 public:
  CProgressDlg() = default;
  CProgressDlg(const CProgressDlg&) = delete;
  CProgressDlg& operator=(const CProgressDlg&) = delete;
  ~CProgressDlg();

  // The window, made on first use.
  QDialog* Window();
  bool HasWindow() const { return m_pWindow != nullptr; }
  void DestroyWindow();

 private:
  std::unique_ptr<QDialog> m_pWindow;
};
