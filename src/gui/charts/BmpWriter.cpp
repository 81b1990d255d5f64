/*
 * Builds the file in one zeroed buffer, first the header fields at fixed offsets, then the pixels.
 * Values are stored byte by byte, so neither struct padding nor the machine's byte order matters,
 * and unwritten fields stay zero.
 */
#include "gui/charts/BmpWriter.h"

#include <cstdint>

namespace {

void Put16(std::vector<char>& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::vector<char>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::vector<char> EncodeBmp(const QImage& source) {
  // Guarantees 32-bit pixels, so the scan lines can be read as QRgb.
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  const auto width = static_cast<uint32_t>(image.width());
  const auto height = static_cast<uint32_t>(image.height());
  // Rounds up to a multiple of four: 5 pixels take 15 bytes, padded to 16.
  const uint32_t stride = (width * 3 + 3) & ~3u;
  const uint32_t bitsOffset = 14 + 40;
  const uint32_t bitsSize = stride * height;
  std::vector<char> out(bitsOffset + bitsSize, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, bitsOffset + bitsSize);
  Put32(out, 10, bitsOffset);
  Put32(out, 14, 40);
  Put32(out, 18, width);
  Put32(out, 22, height);  // positive: the rows run from the bottom up
  Put16(out, 26, 1);
  Put16(out, 28, 24);
  Put32(out, 30, 0);  // BI_RGB
  Put32(out, 34, bitsSize);
  Put32(out, 38, static_cast<uint32_t>(image.dotsPerMeterX()));
  Put32(out, 42, static_cast<uint32_t>(image.dotsPerMeterY()));
  for (uint32_t y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
    // Image row 0 lands last. Restarting from the stride skips the padding.
    size_t at = bitsOffset + static_cast<size_t>(height - 1 - y) * stride;
    for (uint32_t x = 0; x < width; ++x) {
      out[at++] = static_cast<char>(qBlue(line[x]));
      out[at++] = static_cast<char>(qGreen(line[x]));
      out[at++] = static_cast<char>(qRed(line[x]));
    }
  }
  return out;
}
