#pragma once
// The "Count History" page (template 131): the y axis of the count-history chart, record 1.
#include "gui/dialogs/PrPageHistoryAxis.h"

inline constexpr int IDD_PAGE_COUNT_HISTORY = 131;

class CPrPgCountHist : public CPrPgHistoryAxis {
 public:
  explicit CPrPgCountHist(PrSheetState& state);
};
