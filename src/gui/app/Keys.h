#pragma once
// The accelerator keys: an application-wide filter maps the keys of table 145 onto commands
// before the focused control sees them, while the frame has the keys and no dialog, box or
// menu is open. A table key without a handler is swallowed.
#include <QObject>

class CMainFrame;

class CAcceleratorFilter : public QObject {
 public:
  explicit CAcceleratorFilter(CMainFrame* frame, QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CMainFrame* m_pFrame;
};
