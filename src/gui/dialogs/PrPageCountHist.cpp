#include "gui/dialogs/PrPageCountHist.h"

CPrPgCountHist::CPrPgCountHist(PrSheetState& state)
    : CPrPgHistoryAxis(
          IDD_PAGE_COUNT_HISTORY, "Count History", 1,
          {{{1051, "0 - 10,000", 10000.0}, {1052, "0 - 1,000", 1000.0}, {1054, "0 - 100", 100.0}}},
          state) {}
