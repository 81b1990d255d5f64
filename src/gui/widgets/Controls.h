#pragma once
// Controls of a form are found by their numeric ids, as the forms and dialogs name them.
#include <QImage>
#include <functional>

class QWidget;

void SetControlId(QWidget* control, int id);
// The id given to a control, or -1.
int GetControlId(const QWidget* control);
// The child of `parent` with the id, or null.
QWidget* FindControl(QWidget* parent, int id);

// Puts a picture on a picture control (a QLabel): the control keeps its own copy and takes
// the picture's size. Returns false when the parent has no such label.
bool SetStaticImage(QWidget* parent, int id, const QImage& image);

// Sees every picture that SetStaticImage puts on a control, with the control's id (the chart
// dump). An empty function removes it.
void SetStaticImageObserver(std::function<void(int id, const QImage& image)> observer);
