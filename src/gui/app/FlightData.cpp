#include "gui/app/FlightData.h"

void CFlightData::UpdateProgress() {}
