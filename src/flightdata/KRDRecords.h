#pragma once
// The reader's records: one raw-data file as read, the flight-wide data, the progress record,
// the decoded particle, the laser calibration, the data-block summaries and the decoded event.
#include <cstdint>
#include <string>

#include "flightdata/KRDFileHandle.h"
#include "flightdata/KRDFormat.h"
#include "platform/Types.h"

// The reader's time: 50 ns ticks since 1601-01-01 UTC, twice a FILETIME. The probe's 40-bit
// instrument clock counts the same ticks; a particle's KRDTIME is its clock plus TmConvert.
using KRDTIME = uint64_t;

inline constexpr int KRD_MAX_FILES = 500;

// One raw-data file of the open flight. Created zeroed, one per file, owned by the reader.
struct KRDFILE {
  CKRDFileHandle Handle;  // opened for reading, shared with other readers
  int64_t Position = 0;   // the file pointer as last stored by the navigation operations
  int Error = 0;          // file error code: 0 none, 1 to 8 (see the flight error report)
  std::string Path;       // folder and file name
  DWORD SeriesId = 0;
  DWORD FileNumber = 0;
  DWORD FormatVersion = 0;
  DWORD FirmwareFlag = 0;
  DWORD MaxBlockWords = 0;
  std::string FlightName;  // at most 255 characters
  int LastFile = 0;
  int HasData = 0;
  KRDTIME stFileStartTime = 0;
  KRDTIME stFileCloseTime = 0;
  KRDTIME stDataStart = 0;  // first particle of the first data block; 0 without data
  KRDTIME stDataEnd = 0;    // last particle of the last data block; 0 without data
  DWORD DataSavingState = 0;
  DWORD FPInterval = 0;
  DWORD PMTGain = 0;
  DWORD PMTLargeVolHT = 0;
  DWORD PMTSmallVolHT = 0;
  KRDFILE* Prev = nullptr;  // null for file 1
  KRDFILE* Next = nullptr;  // null for the file marked last
};

// The flight-wide data.
struct KRDSERIES {
  DWORD SeriesId = 0;  // 0 while no flight is loaded
  std::string FlightName;
  int NumFiles = 0;
  DWORD FormatVersion = 0;
  DWORD FirmwareFlag = 0;
  DWORD Firmware = 0;
  DWORD InstrumentType = 0;
  KRDTIME stSeriesStart = 0;
  KRDTIME stSeriesEnd = 0;
  KRDTIME stAcqStart = 0;
  KRDTIME stDataStart = 0;
  KRDTIME stDataEnd = 0;
  uint64_t kav2Start = 0;  // instrument clock at the acquisition start
  int64_t TmConvert = 0;   // stAcqStart - kav2Start: clock + TmConvert = KRDTIME
  DWORD LastWordIndex = 0;
  DWORD WordsPerParticle = 0;
  DWORD AllWordsMask = 0;
  DWORD NumDetectors = 0;
  DWORD FullScale = 0;
  int LaserCalibrated = 0;
  int FilesMissing = 0;
  float ChGain[KRD_NUM_CHANNELS] = {};
  float ChOffset[KRD_NUM_CHANNELS] = {};
  SYSTEMTIME SysSeriesStart = {};
  SYSTEMTIME SysAcqStart = {};
};

// The copy of the flight-wide data handed to callers. The three times are all 0 when their
// conversion fails.
struct FLIGHTINFO {
  std::string FlightName;
  SYSTEMTIME SeriesStart = {};
  SYSTEMTIME AcqStart = {};
  SYSTEMTIME SeriesEnd = {};
  int32_t NumFiles = 0;
  int32_t FilesMissing = 0;
  int32_t SeriesId = 0;
  int32_t FormatVersion = 0;
  int32_t FirmwareFlag = 0;
  int32_t Firmware = 0;
  int32_t InstrumentType = 0;
  int32_t NumDetectors = 0;
  int32_t FullScale = 0;
};

// What a long operation reports while it runs.
struct PROGRESSINFO {
  int Position = 0;
  int Range = 0;
  std::string Text;
};

// One decoded particle. Det[i] is detector channel i + 3.
struct PARTICLE {
  int Valid;
  int Det[KRD_NUM_CHANNELS];
  uint64_t RawClock;
  KRDTIME Time;
  DWORD Tof;      // ns
  DWORD Missing;  // missed-particle count of word 14
  int SensorRaw;  // 0x7FFFFFFF when the channel has no reading
  float Sensor;   // FLT_MAX when there is none
  int DepRaw;
  float DepTemp;
  DWORD Mux;  // multiplexer channel 0 to 15
  DWORD Forced;
  DWORD FifoFull;  // always 0
  DWORD Complete;
  DWORD Truncated;  // cut short by the start of the next particle
  DWORD LastIndex;  // for a particle cut short: the highest word index received
  DWORD IndexMask;  // bit i for each word index i received
  DWORD FirmwareByte;
  DWORD CrcFlags;  // bits 20 to 23 of word 19, in place
  DWORD Crc;       // 0 intact, 0xFFFFFFFF no CRC carried
  float Gain;
  DWORD FileNumber;
  DWORD Position;  // file offset of the particle's first word
  char TimeText[260];
};

// The flight's laser calibration, from its first LASERCALREC.
struct LASERCAL {
  int Valid;
  float C3;
  float C2;
  float C1;
  float C0;
  float Pm;
  float Dm;
};

// The summary of one DATABLOCKREC.
struct DATABLOCKINFO {
  BYTE Valid;  // both a first and a last particle time were found
  DWORD SeriesId;
  DWORD FileNumber;
  KRDTIME TimeSaved;
  KRDTIME FirstTime;
  KRDTIME LastTime;
  uint64_t FirstClock;
  uint64_t LastClock;
  DWORD NumWords;
  DWORD DataAddress;  // file offset of the first data word
  DWORD LastAddress;  // file offset of the last data word
};

// The summary with the last housekeeping value of each sensor channel in the block.
struct DATABLOCKINFOEX : DATABLOCKINFO {
  int LaserIsCalibrated;
  double Laser;
  double DepTemp;
  double Mux1;
  double Mux2;
  double Mux3;
  double Mux4;
  double Mux6;
  double Mux7;
  double Mux9;
};

// One decoded event. Kind: 0 code not recognised, 1 no payload, 2 one value, 3 exception
// number and time, 4 DSP message number and parameter.
struct EVENTINFO {
  DWORD Code = 0;
  std::string Text;
  KRDTIME Time = 0;
  int Kind = 0;
  int Value = 0;
  FILETIME ExceptionTime = {0, 0};  // as stored, not doubled
  DWORD MsgNumber = 0;
  DWORD MsgParam = 0;
};
