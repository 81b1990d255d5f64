#pragma once
// Controls of a form are found by their numeric ids, as the forms and dialogs name them.
#include <QImage>
#include <QRect>
#include <functional>

class QWidget;

// Gives a control its id; its object name becomes the id in decimal, so that the id finds it
// by name too. Id -1 (a control without an id) leaves the object name empty.
void SetControlId(QWidget* control, int id);
// The id given to a control, or -1.
int GetControlId(const QWidget* control);
// The child of `parent` with the id, or null.
QWidget* FindControl(QWidget* parent, int id);

// A form's place and size in dialog units as pixels, by the fixed factors of the forms' font
// (Tahoma 8 pt at 96 DPI): 6/4 across and 13/8 down, in whole pixels.
inline QRect DialogUnitsToPixels(int x, int y, int w, int h) {
  return QRect(x * 6 / 4, y * 13 / 8, w * 6 / 4, h * 13 / 8);
}

// What a control is where its Qt class does not tell, such as "picture" for a QLabel that
// shows a picture rather than a text. Null clears it; GetControlKind gives null when unset.
void SetControlKind(QWidget* control, const char* kind);
const char* GetControlKind(const QWidget* control);

// Puts a picture on a picture control (a QLabel): the control keeps its own copy and takes
// the picture's size. Returns false when the parent has no such label.
bool SetStaticImage(QWidget* parent, int id, const QImage& image);

// Sees every picture that SetStaticImage puts on a control, with the control's id (the chart
// dump). An empty function removes it.
void SetStaticImageObserver(std::function<void(int id, const QImage& image)> observer);
