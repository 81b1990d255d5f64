#include "gui/widgets/Controls.h"

#include <QByteArray>
#include <QLabel>
#include <QPixmap>
#include <QVariant>
#include <QWidget>
#include <utility>
#include <mutex>
#include <set>
#include <string>

namespace {
constexpr const char* kIdProperty = "kavControlId";
constexpr const char* kKindProperty = "kavKind";
std::function<void(int, const QImage&)> g_StaticImageObserver;

// Kinds are few and fixed; each is kept once for the program's life, so that the text a
// caller gets back stays valid whatever becomes of the control.
const char* InternKind(const std::string& kind) {
  static std::mutex lock;
  static std::set<std::string> kinds;
  std::lock_guard guard(lock);
  return kinds.insert(kind).first->c_str();
}
}  // namespace

void SetControlId(QWidget* control, int id) {
  if (control == nullptr) return;
  control->setProperty(kIdProperty, id);
  control->setObjectName(id == -1 ? QString() : QString::number(id));
}

int GetControlId(const QWidget* control) {
  if (control == nullptr) return -1;
  const QVariant v = control->property(kIdProperty);
  return v.isValid() ? v.toInt() : -1;
}

QWidget* FindControl(QWidget* parent, int id) {
  if (parent == nullptr) return nullptr;
  // Searches nested children as well; the first match wins.
  const auto children = parent->findChildren<QWidget*>();
  for (QWidget* child : children) {
    if (GetControlId(child) == id) return child;
  }
  return nullptr;
}

void SetControlKind(QWidget* control, const char* kind) {
  if (control == nullptr) return;
  control->setProperty(kKindProperty, kind == nullptr ? QVariant() : QVariant(QByteArray(kind)));
}

const char* GetControlKind(const QWidget* control) {
  if (control == nullptr) return nullptr;
  const QVariant v = control->property(kKindProperty);
  return v.isValid() ? InternKind(v.toByteArray().toStdString()) : nullptr;
}

bool SetStaticImage(QWidget* parent, int id, const QImage& image) {
  auto* label = qobject_cast<QLabel*>(FindControl(parent, id));
  if (label == nullptr) return false;
  label->setPixmap(QPixmap::fromImage(image));
  if (!image.isNull()) label->resize(image.size());
  if (g_StaticImageObserver) g_StaticImageObserver(id, image);
  return true;
}

void SetStaticImageObserver(std::function<void(int id, const QImage& image)> observer) {
  g_StaticImageObserver = std::move(observer);
}
