#pragma once
// The "Concentration History" page (template 132): the y axis of the concentration-history
// chart, record 2.
#include "gui/dialogs/PrPageHistoryAxis.h"

inline constexpr int IDD_PAGE_CONC_HISTORY = 132;

class CPrPgConcHist : public CPrPgHistoryAxis {
 public:
  explicit CPrPgConcHist(PrSheetState& state);
};
