#pragma once
// The program's one flight-data object: the reader and exporter behind the processing view,
// whose progress hook drives the progress window.
#include <functional>
#include <string>

#include "flightdata/KPD.h"

class CFlightData : public CKPD {
 public:
  CFlightData() = default;
  void UpdateProgress() override;

  // Sees each progress state (text, range, position) once the window has shown it (tests).
  static void SetProgressObserverForTesting(
      std::function<void(const std::string&, int, int)> observer);
};
