#include "gui/app/Keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "gui/app/Commands.h"
#include "gui/app/MainFrm.h"

CAcceleratorFilter::CAcceleratorFilter(CMainFrame* frame, QObject* parent)
    : QObject(parent), m_pFrame(frame) {}

bool CAcceleratorFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  // Key events reach the window first and then its focused widget; the widget's delivery is
  // the one the command takes, so that it runs once.
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget->window() != m_pFrame) return false;
  if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) {
    return false;
  }
  auto* key = static_cast<QKeyEvent*>(event);
  const int id = AcceleratorCommand(key->key(), key->modifiers());
  if (id == 0) return false;
  if (type == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  m_pFrame->RouteCommand(id);
  return true;
}
