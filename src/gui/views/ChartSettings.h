#pragma once
// The y-axis settings of one live chart: whether it is in use, its scale kind and its range.

struct CHARTSETTINGS {
  int bShow = 0;
  int bLog = 0;
  int bAutoScale = 0;
  double dMin = 0.0;
  double dMax = 0.0;
};
