#include "gui/widgets/Controls.h"

#include <QLabel>
#include <QPixmap>
#include <QVariant>
#include <QWidget>
#include <utility>

namespace {
constexpr const char* kIdProperty = "kavControlId";
std::function<void(int, const QImage&)> g_StaticImageObserver;
}  // namespace

void SetControlId(QWidget* control, int id) {
  if (control != nullptr) control->setProperty(kIdProperty, id);
}

int GetControlId(const QWidget* control) {
  if (control == nullptr) return -1;
  const QVariant v = control->property(kIdProperty);
  return v.isValid() ? v.toInt() : -1;
}

QWidget* FindControl(QWidget* parent, int id) {
  if (parent == nullptr) return nullptr;
  const auto children = parent->findChildren<QWidget*>();
  for (QWidget* child : children) {
    if (GetControlId(child) == id) return child;
  }
  return nullptr;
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
