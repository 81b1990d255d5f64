#pragma once
// What the processing view's two source files share: the ids of form 141's controls and the
// small conversions and texts both halves use.
#include <cstdio>
#include <string>

#include "flightdata/KRDRead.h"
#include "platform/Time.h"

namespace procview {

// Controls of form 141.
inline constexpr int IDC_TIME_STAMP = 1082;
inline constexpr int IDC_TOF = 1083;
inline constexpr int IDC_FLIGHT_GROUP = 1084;
inline constexpr int IDC_MISSED = 1087;
inline constexpr int IDC_CRC = 1088;
inline constexpr int IDC_FIFO_FULL = 1090;
inline constexpr int IDC_SERIES_START = 1092;
inline constexpr int IDC_SERIES_END = 1094;
inline constexpr int IDC_PARTICLE_SLIDER = 1097;
inline constexpr int IDC_FULL_SCALE = 1098;
inline constexpr int IDC_LOG = 1099;
inline constexpr int IDC_SCALED = 1100;
inline constexpr int IDC_FIRMWARE = 1102;
inline constexpr int IDC_FORMAT = 1103;
inline constexpr int IDC_FILE = 1105;
inline constexpr int IDC_OFFSET = 1106;
inline constexpr int IDC_FILTER = 1107;
inline constexpr int IDC_EXPORT = 1120;
inline constexpr int IDC_REPORT = 1121;
inline constexpr int IDC_EXCLUDE = 1122;
inline constexpr int IDC_INCLUDE = 1123;
inline constexpr int IDC_ONLY = 1124;
inline constexpr int IDC_EXPORT_FORMAT = 1125;
inline constexpr int IDC_START_TIME = 1126;
inline constexpr int IDC_END_TIME = 1127;
inline constexpr int IDC_PROBE = 1132;
inline constexpr int IDC_DETECTOR_CHART = 1091;
inline constexpr int IDC_COUNT_CHART = 1109;
inline constexpr int IDC_HOUSEKEEPING_CHART = 1112;
inline constexpr int IDC_RANGE_START = 1115;
inline constexpr int IDC_RANGE_END = 1116;
inline constexpr int IDC_START_DATE = 1129;
inline constexpr int IDC_END_DATE = 1130;

inline KRDTIME AsKrdTime(FILETIME ft) {
  KRDTIME t = 0;
  CKRDRead::FileTimeToKrdTime(&t, ft);
  return t;
}

inline SYSTEMTIME AsSystemTime(FILETIME ft) {
  SYSTEMTIME st{};
  FileTimeToSystemTime(&ft, &st);
  return st;
}

inline std::string Format(const char* format, auto... args) {
  char text[300];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

inline std::string SeriesTime(const SYSTEMTIME& t) {
  return Format("%02d/%02d/%d  %02d:%02d:%02d", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute,
                t.wSecond);
}

}  // namespace procview
