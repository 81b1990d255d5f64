#pragma once
// What the pages of the settings sheet share: a page is a widget on its dialog template, built
// with its controls at once but initialised (OnInitDialog) only when it is first shown, and
// applied (OnOK) by the sheet on OK only when it was initialised.
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "gui/views/ChartSettings.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The acquisition view's chart records, read and changed by the chart pages: `out` receives
// record `which` (1 count history, 2 concentration history, 3 detector outputs); then, when
// `in` is not null, `in` replaces the record. Other values of `which` copy nothing.
using ChartSettingsExchange =
    std::function<void(CHARTSETTINGS* out, int which, const CHARTSETTINGS* in)>;

// What the sheet hands its pages for one OK.
struct PrSheetState {
  ChartSettingsExchange exchange;
  // The settings-file box has been shown during this OK, so a later page shows it no more.
  bool bIniErrorShown = false;
};

// The settings-file box of the pages that write the file.
inline constexpr const char* kIniErrorText =
    "Error accessing INI File.\nChanges will not be saved for future sessions.";
inline constexpr const char* kIniErrorCaption = "ERROR";

// A rectangle in dialog units as pixels: x * 6 / 4, y * 13 / 8 (sizes alike).
QRect DialogUnits(int x, int y, int width, int height);

class CPrPage : public QWidget {
 public:
  // `templateId` names the page's template (also the "kavForm" of its controls), `title` is
  // the text of its tab, `width` and `height` its size in dialog units.
  CPrPage(int templateId, const char* title, int width, int height, PrSheetState& state);

  int TemplateId() const { return m_nTemplateId; }
  const QString& Title() const { return m_strTitle; }
  bool IsInitialised() const { return m_bInitialised; }
  // The control with the id, or null.
  QWidget* Control(int id) const;
  // The first enabled control in the page's tab order, or null.
  QWidget* FirstFocus() const;
  // The page's controls in their tab order.
  const std::vector<QWidget*>& TabOrder() const { return m_TabOrder; }

  // The template's size, which the sheet's tabs are made to hold.
  QSize sizeHint() const override { return minimumSize(); }

  // Fills the controls; the sheet runs it when the page is first shown.
  virtual void OnInitDialog() = 0;
  // Applies the controls; the sheet runs it on OK for an initialised page.
  virtual void OnOK() = 0;

 protected:
  void showEvent(QShowEvent* event) override;

  // Controls at dialog-unit places; each with an id gets it as its object name.
  QLineEdit* AddEdit(int id, int x, int y, int w, int h);
  QLabel* AddStatic(const char* text, int x, int y, int w, int h);
  QGroupBox* AddGroup(const char* text, int x, int y, int w, int h);
  QCheckBox* AddCheck(int id, const char* text, int x, int y, int w, int h);
  QRadioButton* AddRadio(int id, const char* text, int x, int y, int w, int h, QButtonGroup* group);
  // A set of radio buttons of which a click checks one and clears the others.
  QButtonGroup* AddRadioGroup();

  PrSheetState& m_State;

 private:
  void Place(QWidget* control, int id, int x, int y, int w, int h);

  const int m_nTemplateId;
  const QString m_strTitle;
  bool m_bInitialised = false;
  std::vector<QWidget*> m_TabOrder;
};

// Whether a check box or radio button counts as checked: only in the checked state.
bool IsChecked(const QAbstractButton* button);
// Checks or clears one button without its signals, also the checked one of an exclusive set
// (which leaves the set with none checked).
void SetChecked(QAbstractButton* button, bool checked);
