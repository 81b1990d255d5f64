#pragma once
// The "General Settings" sheet: five pages as tabs (Data, Count History, Concentration History,
// Detector, Start) over the buttons OK, Cancel and Apply. A page is initialised when it is first
// shown; OK applies the pages shown since the sheet opened, in page order, and ends with IDOK;
// Cancel applies nothing and ends with IDCANCEL. No page marks itself changed, so Apply stays
// disabled. Run it with DoModal.
#include <QDialog>
#include <string>

#include "gui/dialogs/PrPage.h"
#include "gui/dialogs/PrPageConcHist.h"
#include "gui/dialogs/PrPageCountHist.h"
#include "gui/dialogs/PrPageData.h"
#include "gui/dialogs/PrPageDetector.h"
#include "gui/dialogs/PrPageStartUp.h"

class QPushButton;
class QTabWidget;

// The sheet's own buttons.
inline constexpr int IDC_SHEET_APPLY = 12321;

class CPrSheetGeneral : public QDialog {
 public:
  // `exchange` reaches the acquisition view's chart records (ChartSettingsExchange, PrPage.h);
  // `selectPage` is the page shown first.
  CPrSheetGeneral(const std::string& caption, QWidget* parent, ChartSettingsExchange exchange,
                  int selectPage = 0);
  ~CPrSheetGeneral() override;

  static constexpr int kPageCount = 5;
  // The pages in order: 0 Data, 1 Count History, 2 Concentration History, 3 Detector, 4 Start.
  CPrPage& Page(int index);
  CPrPgData& DataPage() { return m_PageData; }
  CPrPgCountHist& CountHistoryPage() { return m_PageCountHist; }
  CPrPgConcHist& ConcentrationHistoryPage() { return m_PageConcHist; }
  CPrPgDEP& DetectorPage() { return m_PageDetector; }
  CPrPgStartUp& StartPage() { return m_PageStartUp; }

  QTabWidget* Tabs() const { return m_pTabs; }
  QPushButton* OkButton() const { return m_pOk; }
  QPushButton* CancelButton() const { return m_pCancel; }
  QPushButton* ApplyButton() const { return m_pApply; }

  // OK: the shown pages' OnOK in page order, then done(IDOK).
  void accept() override;
  // Cancel, Esc or the close box: nothing applied, done(IDCANCEL).
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  PrSheetState m_State;
  // The pages are owned here and shown in the tabs; the destructor takes them back.
  CPrPgData m_PageData;
  CPrPgCountHist m_PageCountHist;
  CPrPgConcHist m_PageConcHist;
  CPrPgDEP m_PageDetector;
  CPrPgStartUp m_PageStartUp;
  QTabWidget* m_pTabs;
  QPushButton* m_pOk;
  QPushButton* m_pCancel;
  QPushButton* m_pApply;
  bool m_bFocusSet = false;
};
