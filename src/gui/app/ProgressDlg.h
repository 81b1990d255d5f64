#pragma once
// The modeless progress window shown while a flight opens or its history is built. The object
// lives for the whole program; its window exists only while a progress display is open.
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <string>

class QLineEdit;
class QProgressBar;

class CProgressDlg {
 public:
  CProgressDlg() = default;
  CProgressDlg(const CProgressDlg&) = delete;
  CProgressDlg& operator=(const CProgressDlg&) = delete;
  ~CProgressDlg();

  // The window of template 144 over the frame, made and shown on first use.
  QDialog* Window();
  bool HasWindow() const { return !m_pWindow.isNull(); }
  // Destroys the window (also what Esc does: the window is modeless).
  void DestroyWindow();
  void OnCancel() { DestroyWindow(); }

  // Shows one progress state. The reader holds the GUI thread meanwhile, so the window is
  // painted here and now, without an event loop: at most every 20 ms, and always when it is
  // new or its phase ends. A position that reaches the range ends the phase and the window.
  void Show(const std::string& text, int range, int position);

  // The text and the bar now (tests).
  std::string Text() const;
  int Range() const;
  int Position() const;
  // How many windows were made so far (tests).
  int WindowsMade() const { return m_nWindowsMade; }

 private:
  QPointer<QDialog> m_pWindow;
  uint64_t m_nLastPaintMs = 0;
  int m_nWindowsMade = 0;
};
