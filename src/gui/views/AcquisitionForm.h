#pragma once
// The acquisition view's form (template 145): gauges, fields, charts, indicator panel and log
// window at their places, with their fixed texts only.
class QWidget;

inline constexpr int kAcquisitionFormId = 145;

// Makes every control of the form as a direct child of `form` and fixes the form's size.
// Static 1037 is a placeholder that the indicator panel takes over (SubclassDlgItem).
void BuildAcquisitionForm(QWidget* form);
