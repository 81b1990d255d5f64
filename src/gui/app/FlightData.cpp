#include "gui/app/FlightData.h"

#include <functional>

#include "gui/app/Globals.h"

namespace {
std::function<void(const std::string&, int, int)> s_ProgressObserver;
}

void CFlightData::UpdateProgress() {
  // Each getter takes the reader's progress lock for at most 100 ms.
  const int range = GetProgressRange();
  const int position = GetProgressPos();
  const std::string text = GetProgressText();
  g_ProgressDlg.Show(text, range, position);
  if (s_ProgressObserver) s_ProgressObserver(text, range, position);
}

void CFlightData::SetProgressObserverForTesting(
    std::function<void(const std::string&, int, int)> observer) {
  s_ProgressObserver = std::move(observer);
}
