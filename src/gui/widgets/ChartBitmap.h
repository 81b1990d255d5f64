#pragma once
// What every chart renderer of both views shares: the largest and smallest value of an array
// for automatic scales, and the step from a chart to the picture a control shows.
#include <QImage>
#include <cstddef>

class BaseChart;

// The largest element that is not DBL_MAX; not-a-number never counts and ties keep the first
// index. -DBL_MAX at index -1 when no element counts or count is 0 or less.
double FindMax(const double* values, int count, int* index = nullptr);
// The smallest element that is not DBL_MAX, the same way; DBL_MAX at index -1 for none.
double FindMin(const double* values, int count, int* index = nullptr);

// Makes the chart as a BMP image in memory and turns that into a picture, reading the
// pixel-data offset from bytes 10 to 13 and the info header from byte 14. A null picture when
// the image is not one that can be read.
QImage ChartToBitmap(BaseChart* chart);
// The reading half: a BMP file image (uncompressed, 24 or 32 bits a pixel) as a picture. Every
// size and offset in it is checked against its length first.
QImage BitmapFromBmp(const char* data, size_t length);
