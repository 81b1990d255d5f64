#include "gui/app/Boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace {

QPointer<QWidget> g_BoxParent;
BoxAnswerer g_BoxAnswerer;
DialogAnswerer g_DialogAnswerer;
BoxObserver g_BoxObserver;
bool g_bAutoAnswer = false;
bool g_bExitPending = false;

struct OpenBox {
  QPointer<QMessageBox> box;
  BoxRequest request;
};
std::vector<OpenBox> g_OpenBoxes;
std::vector<QPointer<QDialog>> g_OpenDialogs;

// Centres, raises and activates a window each time it is shown.
class ActivateOnShow : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      CentreAndActivate(static_cast<QWidget*>(watched));
    }
    return QObject::eventFilter(watched, event);
  }
};

void WatchShow(QWidget* window) { window->installEventFilter(new ActivateOnShow(window)); }

QMessageBox::StandardButton ButtonOf(int answer) {
  switch (answer) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

int AnswerOf(QMessageBox::StandardButton button, unsigned type) {
  switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return BoxCloseAnswer(type);
  }
}

QMessageBox* MakeBox(const BoxRequest& request) {
  auto* box = new QMessageBox(g_BoxParent.data());
  box->setProperty("kavWindow", "box");
  box->setWindowTitle(QString::fromStdString(request.caption));
  box->setText(QString::fromStdString(request.text));
  box->setTextFormat(Qt::PlainText);
  switch (request.type & 0xF0) {
    case MB_ICONSTOP: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: box->setIcon(QMessageBox::NoIcon); break;
  }
  QMessageBox::StandardButtons buttons;
  switch (request.type & 0x0F) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    default: buttons = QMessageBox::Ok; break;
  }
  box->setStandardButtons(buttons);
  box->setDefaultButton(ButtonOf(BoxDefaultAnswer(request.type)));
  if ((request.type & 0x0F) == MB_YESNO) box->setEscapeButton(QMessageBox::No);
  box->setWindowModality(Qt::ApplicationModal);
  WatchShow(box);
  return box;
}

int ResultOf(QMessageBox* box, unsigned type) {
  QAbstractButton* clicked = box->clickedButton();
  return AnswerOf(clicked != nullptr ? box->standardButton(clicked) : QMessageBox::NoButton,
                  type);
}

void Forget(QMessageBox* box) {
  std::erase_if(g_OpenBoxes, [box](const OpenBox& b) { return b.box == box || b.box.isNull(); });
}

// The answer a box gets without being shown, or 0 when it must show.
int AnswerWithoutShowing(const BoxRequest& request) {
  if (g_BoxObserver) g_BoxObserver(request);
  if (g_bExitPending) return BoxCloseAnswer(request.type);
  if (g_BoxAnswerer) {
    const int answer = g_BoxAnswerer(request);
    if (answer > 0) return answer;
  }
  if (g_bAutoAnswer) return BoxDefaultAnswer(request.type);
  return 0;
}

}  // namespace

const char* BoxIconName(unsigned type) {
  switch (type & 0xF0) {
    case MB_ICONSTOP: return "stop";
    case MB_ICONQUESTION: return "question";
    case MB_ICONEXCLAMATION: return "warning";
    case MB_ICONINFORMATION: return "information";
    default: return "none";
  }
}

int BoxDefaultAnswer(unsigned type) {
  switch (type & 0x0F) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
  }
}

int BoxCloseAnswer(unsigned type) {
  switch (type & 0x0F) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}

int MessageBox(const std::string& text, unsigned type, const std::string& caption) {
  const BoxRequest request{text, caption, type};
  if (const int answer = AnswerWithoutShowing(request); answer > 0) return answer;
  QPointer<QMessageBox> box = MakeBox(request);
  g_OpenBoxes.push_back({box, request});
  box->exec();
  int answer = BoxCloseAnswer(type);
  if (!box.isNull()) {
    answer = ResultOf(box, type);
    Forget(box);
    delete box.data();
  } else {
    Forget(nullptr);
  }
  return answer;
}

void MessageBoxLater(const std::string& text, unsigned type, std::function<void(int)> then,
                     const std::string& caption) {
  const BoxRequest request{text, caption, type};
  if (const int answer = AnswerWithoutShowing(request); answer > 0) {
    if (then) then(answer);
    return;
  }
  QMessageBox* box = MakeBox(request);
  g_OpenBoxes.push_back({box, request});
  QObject::connect(box, &QDialog::finished, box, [box, type, then = std::move(then)](int) {
    const int answer = ResultOf(box, type);
    Forget(box);
    box->deleteLater();
    if (then) then(answer);
  });
  box->show();
}

int DoModal(QDialog& dialog) {
  if (g_bExitPending) return IDCANCEL;
  if (g_DialogAnswerer) return g_DialogAnswerer(dialog);
  if (dialog.parentWidget() == nullptr && !g_BoxParent.isNull()) {
    dialog.setParent(g_BoxParent.data(), dialog.windowFlags() | Qt::Dialog);
  }
  WatchShow(&dialog);
  g_OpenDialogs.emplace_back(&dialog);
  const int result = dialog.exec();
  std::erase_if(g_OpenDialogs,
                [&dialog](const QPointer<QDialog>& d) { return d.isNull() || d == &dialog; });
  return result == 0 ? IDCANCEL : result;
}

void SetBoxParent(QWidget* parent) { g_BoxParent = parent; }
QWidget* BoxParent() { return g_BoxParent.data(); }

void CentreAndActivate(QWidget* window) {
  if (window == nullptr) return;
  QRect over;
  if (QWidget* parent = g_BoxParent.data(); parent != nullptr && parent->isVisible() &&
                                            parent != window) {
    over = parent->frameGeometry();
  } else if (QScreen* screen = window->screen(); screen != nullptr) {
    over = screen->availableGeometry();
  }
  if (over.isValid()) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(over.center());
    window->move(frame.topLeft());
  }
  window->raise();
  window->activateWindow();
}

void SetBoxAnswererForTesting(BoxAnswerer answerer) { g_BoxAnswerer = std::move(answerer); }
void SetDialogAnswererForTesting(DialogAnswerer answerer) {
  g_DialogAnswerer = std::move(answerer);
}
void SetBoxObserver(BoxObserver observer) { g_BoxObserver = std::move(observer); }
void SetBoxAutoAnswer(bool on) { g_bAutoAnswer = on; }

std::vector<BoxRequest> OpenBoxes() {
  std::vector<BoxRequest> out;
  for (const OpenBox& b : g_OpenBoxes) {
    if (!b.box.isNull()) out.push_back(b.request);
  }
  return out;
}

void CloseAllForExit() {
  g_bExitPending = true;
  // Newest first, so that a nested box returns into the handler that opened it.
  const auto boxes = g_OpenBoxes;
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    if (it->box.isNull()) continue;
    if (QAbstractButton* button = it->box->button(ButtonOf(BoxCloseAnswer(it->request.type)))) {
      button->click();
    } else {
      it->box->reject();
    }
  }
  const auto dialogs = g_OpenDialogs;
  for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
    if (!it->isNull()) (*it)->reject();
  }
}

bool IsExitPending() { return g_bExitPending; }
void ResetExitForTesting() { g_bExitPending = false; }
