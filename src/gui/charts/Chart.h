#pragma once
// The chart layer's shared constants and its time scale. Every chart, meter and gauge of the
// desktop program is drawn by this layer with QPainter into a 96-DPI image.
//
// Colours are ints 0xAARRGGBB. The top byte is a transparency: 0x00 opaque, 0xFF invisible, so
// 0x40FF8000 is orange that lets a quarter of what lies beneath show through. Two ranges with a
// transparency of 0xFF are not transparent but special: 0xFFFF00nn are palette entries (the
// chart's background, line and text colours and the automatic data colours), 0xFFFE00nn are
// gradients made by BaseChart::gradientColor. Any other value with a top byte of 0xFF, -1 among
// them, draws nothing.
#include <cstdint>

namespace Chart {

constexpr int ColorValue(uint32_t argb) { return static_cast<int>(argb); }

inline constexpr int Transparent = ColorValue(0xFF000000u);
inline constexpr int Palette = ColorValue(0xFFFF0000u);
inline constexpr int BackgroundColor = ColorValue(0xFFFF0000u);
inline constexpr int LineColor = ColorValue(0xFFFF0001u);
inline constexpr int TextColor = ColorValue(0xFFFF0002u);
// Stands for the colour of the data set or sector a symbol or edge belongs to.
inline constexpr int SameAsMainColor = ColorValue(0xFFFF0007u);
// The first of the automatic colours given to data without a colour of their own.
inline constexpr int DataColor = ColorValue(0xFFFF0008u);

// A value that is not there: no bar, no point, no tick.
inline constexpr double NoValue = 1.7E+308;
// As a minor tick step of a log scale: minor ticks at 2 to 9 times each power of ten.
inline constexpr double LogTick = 1.6E+308;
// As a bar gap: neighbouring bars touch.
inline constexpr double TouchBar = -1.7E-100;

// Alignments name the point of a box that lies at the given position, laid out as on a
// numeric keypad.
inline constexpr int BottomLeft = 1;
inline constexpr int BottomCenter = 2;
inline constexpr int BottomRight = 3;
inline constexpr int Left = 4;
inline constexpr int Center = 5;
inline constexpr int Right = 6;
inline constexpr int TopLeft = 7;
inline constexpr int TopCenter = 8;
inline constexpr int TopRight = 9;
inline constexpr int Bottom = BottomCenter;
inline constexpr int Top = TopCenter;

// Image formats of makeChart.
inline constexpr int BMP = 4;

// Data symbols. The low 12 bits of a symbol code are the shape; a cross carries its arm width
// in 1/4096ths of the symbol size above them.
inline constexpr int NoSymbol = 0;
inline constexpr int SquareSymbol = 1;
inline constexpr int DiamondSymbol = 2;
inline constexpr int TriangleSymbol = 3;
inline constexpr int CircleSymbol = 7;
inline constexpr int CrossSymbol = 8;
int CrossShape(double armWidth = 0.5);

// A calendar time as seconds since 0001-01-01 00:00:00 of the proleptic Gregorian calendar.
// Fractions of a second are added by the caller as thousandths.
double chartTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

struct CalendarTime {
  int year, month, day, hour, minute, second, millisecond;
};
CalendarTime calendarTime(double chartTime);

}  // namespace Chart
