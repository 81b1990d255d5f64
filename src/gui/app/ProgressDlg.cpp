#include "gui/app/ProgressDlg.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <chrono>

#include "gui/app/Boxes.h"
#include "gui/views/ProgressForm.h"
#include "gui/widgets/Controls.h"

namespace {

constexpr uint64_t kPaintIntervalMs = 20;

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Esc (reject) destroys the window rather than ending a modal loop: it has none.
class CProgressWindow : public QDialog {
 public:
  CProgressWindow(CProgressDlg* owner, QWidget* parent) : QDialog(parent), m_pOwner(owner) {}
  void reject() override { m_pOwner->OnCancel(); }

 private:
  CProgressDlg* m_pOwner;
};

}  // namespace

CProgressDlg::~CProgressDlg() { DestroyWindow(); }

QDialog* CProgressDlg::Window() {
  if (m_pWindow.isNull()) {
    auto* window = new CProgressWindow(this, BoxParent());
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setProperty("kavWindow", "144");
    window->setProperty("kavForm", "144");
    window->setModal(false);
    BuildProgressForm(window);
    m_pWindow = window;
    ++m_nWindowsMade;
    window->show();
    CentreAndActivate(window);
    m_nLastPaintMs = 0;
  }
  return m_pWindow.data();
}

void CProgressDlg::DestroyWindow() {
  if (m_pWindow.isNull()) return;
  QDialog* window = m_pWindow.data();
  m_pWindow.clear();
  window->hide();
  // Esc reaches here from the window's own key handling: it goes once control is back.
  window->deleteLater();
  // Keys go back to the frame, which has no window manager to give them back otherwise.
  if (QWidget* frame = BoxParent(); frame != nullptr && frame->isVisible()) {
    frame->activateWindow();
  }
}

void CProgressDlg::Show(const std::string& text, int range, int position) {
  const bool fresh = m_pWindow.isNull();
  QDialog* window = Window();
  if (auto* edit = qobject_cast<QLineEdit*>(FindControl(window, 1082))) {
    edit->setText(QString::fromStdString(text));
  }
  if (auto* bar = qobject_cast<QProgressBar*>(FindControl(window, 1108))) {
    // The bar takes the whole range: the histories count their seconds of flight time.
    bar->setRange(0, range > 0 ? range : 0);
    if (position >= 0 && position <= range) bar->setValue(position);
  }
  const bool phaseEnd = position >= range;
  const uint64_t now = NowMs();
  if (fresh || phaseEnd || now - m_nLastPaintMs >= kPaintIntervalMs) {
    // The window alone repaints; no event loop runs, so the timers, boxes, close requests
    // and signals of the rest of the program wait until the reader has returned.
    window->repaint();
    for (QWidget* child : window->findChildren<QWidget*>()) child->repaint();
    m_nLastPaintMs = now;
  }
  if (phaseEnd) DestroyWindow();
}

std::string CProgressDlg::Text() const {
  if (m_pWindow.isNull()) return {};
  auto* edit = qobject_cast<QLineEdit*>(FindControl(m_pWindow.data(), 1082));
  return edit != nullptr ? edit->text().toStdString() : std::string();
}

int CProgressDlg::Range() const {
  if (m_pWindow.isNull()) return 0;
  auto* bar = qobject_cast<QProgressBar*>(FindControl(m_pWindow.data(), 1108));
  return bar != nullptr ? bar->maximum() : 0;
}

int CProgressDlg::Position() const {
  if (m_pWindow.isNull()) return 0;
  auto* bar = qobject_cast<QProgressBar*>(FindControl(m_pWindow.data(), 1108));
  return bar != nullptr ? bar->value() : 0;
}
