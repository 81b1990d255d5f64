#pragma once
// The progress window's controls (template 144): the progress text, the bar and a Cancel
// button that stays disabled.
class QWidget;

inline constexpr int kProgressFormId = 144;

// Makes the controls as direct children of `dialog`, fixes its size and empties its title.
void BuildProgressForm(QWidget* dialog);
