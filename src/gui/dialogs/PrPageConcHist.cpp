#include "gui/dialogs/PrPageConcHist.h"

CPrPgConcHist::CPrPgConcHist(PrSheetState& state)
    : CPrPgHistoryAxis(
          IDD_PAGE_CONC_HISTORY, "Concentration History", 2,
          {{{1052, "0 - 1,000", 1000.0}, {1055, "0 - 500", 500.0}, {1054, "0 - 100", 100.0}}},
          state) {}
