#pragma once
// The three charts of the processing view: the detector values of the particle shown, and the
// flight history as the particle count rate below and the housekeeping readings above, both on
// one time axis. Each chart is built afresh from what it shows and handed back to the view,
// which renders it with ChartToBitmap into its picture control and then lets it go; every
// axis, layer and mark of a chart belongs to that chart.
#include <memory>
#include <optional>

#include "flightdata/FlightHistory.h"
#include "flightdata/KRDRecords.h"
#include "gui/charts/XYChart.h"
#include "platform/Types.h"

class CKRDRead;

// The detector chart's scale, as the view's "Scaled", "Full Scale" and "Log" radios set it.
struct DETECTORSCALE {
  int bLogScale = 0;
  int bAutoScale = 1;
  double dDetectorMin = 0.0;
};

// The detector chart, 670 x 180 pixels, for static 1091: a bar per detector element of a valid
// particle on a scale from dDetectorMin to the largest value (Scaled) or to the flight's full
// scale rounded up to a hundred, with the alert texts of a forced particle and of a CRC error.
// A particle that is not valid gives empty axes from dDetectorMin to 1.
std::unique_ptr<XYChart> DrawDetectorOutput(const PARTICLE& particle, const FLIGHTINFO& flight,
                                            const DETECTORSCALE& scale);

// What the history charts take of the flight and their count-rate scale.
struct HISTORYSETTINGS {
  int bFlightOpen = 0;       // the flight-data object has a flight open
  int bLaserCalibrated = 0;  // the open flight carries a laser calibration
  double dHistoryMin = 0.1;
  double dHistoryMax = 10000.0;
};

// The marks of the particle and the range on the history's time axis.
struct HISTORYMARKS {
  // Set: the charts mark the particle shown at particleTime, and the particle slider follows
  // it. Clear: they mark the particle slider's position nParticlePos.
  int bMarkParticle = 1;
  // Chart time, with milliseconds, of the particle shown; none for a particle that is not
  // valid, which is not marked (ParticleChartTime gives it).
  std::optional<double> particleTime;
  double dHistoryStart = 0.0;  // chart time of the history's start
  int nParticlePos = 0;        // ms from the history's start
  int nStartMs = 0;            // the selected range, ms from the history's start
  int nEndMs = 2147483647;
  int nRangeMs = 0;  // the history's length in ms
};

struct HISTORYCHARTS {
  std::unique_ptr<XYChart> countRate;     // 750 x 200, for static 1109
  std::unique_ptr<XYChart> housekeeping;  // 750 x 120, for static 1112
  // Where the particle slider moves to follow the particle mark, in ms from the history's
  // start; none when the slider stays where it is.
  std::optional<int> particlePos;
};

// The two history charts of `history` (null or not valid, or no flight open: empty axes).
// Throws CGenException "Exception occured creating plot of flight history data." (number 0)
// when the charts cannot be built; the view reports it with its standard box.
HISTORYCHARTS DrawFlightHistory(const FLIGHTHISTORY* history, const FLIGHTINFO& flight,
                                const HISTORYSETTINGS& settings, const HISTORYMARKS& marks);

// Chart time of a FILETIME: the chart layer's time of its year, month, day, hour, minute and
// second, plus its milliseconds as thousandths. 0.0 for a FILETIME beyond the calendar.
double FileTimeToChartTime(const FILETIME& ft);

// Chart time, with milliseconds, of a particle of the reader's open flight; none when the
// particle is not valid or no flight is open.
std::optional<double> ParticleChartTime(const CKRDRead& reader, const PARTICLE& particle);
