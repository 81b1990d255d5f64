#pragma once
// The flight history: a binned summary of a time range of an open flight (particle rate and
// three housekeeping readings per bin) with the flight's data-saving and detector-gain changes,
// built by CKRDRead::CreateFlightHistory for the processing view's charts.
#include <vector>

#include "flightdata/KRDRecords.h"
#include "platform/Types.h"

// One data-saving change (Value 1.0 on, 0.0 off) or detector-gain change (Value the gain).
struct HISTORYEVENT {
  FILETIME Time = {0, 0};
  double Value = 0.0;
};

// The record owns its arrays and lists; they are empty while it is not valid.
struct FLIGHTHISTORY {
  FLIGHTHISTORY() = default;
  ~FLIGHTHISTORY() { Clear(); }
  FLIGHTHISTORY(const FLIGHTHISTORY&) = delete;
  FLIGHTHISTORY& operator=(const FLIGHTHISTORY&) = delete;

  // Frees the arrays and lists and zeroes every field; SameDay becomes 1.
  void Clear();

  int Valid = 0;
  FILETIME FtStart = {0, 0};
  SYSTEMTIME SysStart = {};
  FILETIME FtEnd = {0, 0};
  SYSTEMTIME SysEnd = {};
  int SameDay = 0;
  int DurationMs = 0;
  int BinMs = 0;
  int WindowMs = 0;
  int NumBins = 0;
  // NumBins + 2 entries each. BinTime: ms from FtStart. Rate: particles per second. Laser,
  // Mux6, Mux9: readings, DBL_MAX where there is none.
  std::vector<double> BinTime;
  std::vector<double> Rate;
  std::vector<double> Laser;
  std::vector<double> Mux6;
  std::vector<double> Mux9;
  std::vector<HISTORYEVENT> SavingEvents;
  int NumSavingEvents = 0;
  std::vector<HISTORYEVENT> GainEvents;
  int NumGainEvents = 0;
  KRDTIME FirstTime = 0;
  KRDTIME LastTime = 0;
};
