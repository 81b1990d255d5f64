#pragma once
// The program's one flight-data object: the reader and exporter behind the processing view,
// whose progress hook drives the progress window.
#include "flightdata/KPD.h"

class CFlightData : public CKPD {
 public:
  CFlightData() = default;
  void UpdateProgress() override;
};
