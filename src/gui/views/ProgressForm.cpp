#include "gui/views/ProgressForm.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "gui/views/FormControls.h"

void BuildProgressForm(QWidget* dialog) {
  dialog->setFixedSize(DialogUnitsToPixels(0, 0, 408, 70).size());
  dialog->setWindowTitle(QString());

  AddReadOnlyEdit(dialog, 1082, 16, 11, 373, 12, false);

  auto* bar = AddControl<QProgressBar>(dialog, 1108, 16, 27, 375, 14);
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);

  // The reader cannot be stopped while it works; only Esc closes the window.
  auto* cancel = AddControl<QPushButton>(dialog, 2, 351, 49, 50, 14);
  cancel->setText("Cancel");
  cancel->setEnabled(false);
}
