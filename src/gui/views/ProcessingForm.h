#pragma once
// The processing view's form (template 141): particle and flight fields, output and scale
// choices, the three charts, navigation and range selection, in the states the form starts in.
class QWidget;

inline constexpr int kProcessingFormId = 141;

// Makes every control of the form as a direct child of `form` and fixes the form's size. The
// two radio groups are exclusive QButtonGroups owned by the form, each button under its id:
// detector scale 1100, 1098, 1099 and forced particles 1122, 1123, 1124; none is checked.
void BuildProcessingForm(QWidget* form);
