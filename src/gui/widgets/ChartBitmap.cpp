/*
 * Finds extremes in arrays that mark gaps with DBL_MAX, and turns a rendered chart into a QImage.
 * ChartToBitmap has the chart produce a BMP in memory and passes the bytes to BitmapFromBmp, which
 * checks the headers and sizes before it copies pixels. The picture owns its pixels and does not
 * refer to the source bytes.
 */
#include "gui/widgets/ChartBitmap.h"

#include <cfloat>
#include <cstdint>

#include "gui/charts/BaseChart.h"

namespace {

// Pictures larger than any screen are refused rather than allocated.
constexpr int64_t kMaxSide = 16384;

// Assembles the little-endian value byte by byte, so neither alignment nor the host's byte order
// matters. The casts come before the shifts to keep the top byte out of a signed int's sign bit.
uint32_t Read32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

double FindMax(const double* values, int count, int* index) {
  double result = -DBL_MAX;
  int at = -1;
  if (values != nullptr) {
    for (int i = 0; i < count; ++i) {
      // The strict comparison keeps the first of equal values and is false for not-a-number.
      if (values[i] > result && values[i] != DBL_MAX) {
        result = values[i];
        at = i;
      }
    }
  }
  if (index != nullptr) *index = at;
  return result;
}

double FindMin(const double* values, int count, int* index) {
  double result = DBL_MAX;
  int at = -1;
  if (values != nullptr) {
    for (int i = 0; i < count; ++i) {
      if (values[i] < result && values[i] != DBL_MAX) {
        result = values[i];
        at = i;
      }
    }
  }
  if (index != nullptr) *index = at;
  return result;
}

QImage BitmapFromBmp(const char* data, size_t length) {
  if (data == nullptr || length < 14 + 40) return {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  const uint32_t bitsOffset = Read32(bytes + 10);
  const uint32_t headerSize = Read32(bytes + 14);
  // Added in 64 bits, because a huge header size would wrap in 32 bits and pass the check.
  if (headerSize < 40 || 14 + static_cast<uint64_t>(headerSize) > length) return {};
  const auto width = static_cast<int32_t>(Read32(bytes + 18));
  const auto height = static_cast<int32_t>(Read32(bytes + 22));
  const uint16_t bitCount = Read16(bytes + 28);
  const uint32_t compression = Read32(bytes + 30);
  const auto xppm = static_cast<int32_t>(Read32(bytes + 38));
  const auto yppm = static_cast<int32_t>(Read32(bytes + 42));
  if (compression != 0 || (bitCount != 24 && bitCount != 32)) return {};
  // Widened before negation, since the smallest 32-bit height has no positive 32-bit counterpart.
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  if (width <= 0 || rows <= 0 || width > kMaxSide || rows > kMaxSide) return {};
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes and are stored in
  // 12.
  const int64_t stride = (static_cast<int64_t>(width) * bitCount + 31) / 32 * 4;
  // The offset is tested first so that the subtraction cannot wrap below zero.
  if (bitsOffset > length || stride * rows > static_cast<int64_t>(length - bitsOffset)) return {};

  QImage image(width, static_cast<int>(rows), QImage::Format_RGB32);
  // 3780 dots per metre is about 96 per inch, used when the file gives no positive resolution.
  image.setDotsPerMeterX(xppm > 0 ? xppm : 3780);
  image.setDotsPerMeterY(yppm > 0 ? yppm : 3780);
  const int step = bitCount / 8;
  for (int64_t y = 0; y < rows; ++y) {
    // Rows run from the bottom up unless the height is negative.
    const int64_t sourceRow = height > 0 ? rows - 1 - y : y;
    const unsigned char* src = bytes + bitsOffset + sourceRow * stride;
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (int x = 0; x < width; ++x) {
      const unsigned char* px = src + static_cast<int64_t>(x) * step;
      // Pixels are stored blue, green, red. A fourth byte is skipped, and qRgb makes the result
      // opaque.
      line[x] = qRgb(px[2], px[1], px[0]);
    }
  }
  return image;
}

QImage ChartToBitmap(BaseChart* chart) {
  if (chart == nullptr) return {};
  const MemBlock image = chart->makeChart(Chart::BMP);
  if (image.data == nullptr || image.len <= 0) return {};
  return BitmapFromBmp(image.data, static_cast<size_t>(image.len));
}
