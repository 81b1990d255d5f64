#pragma once
// What the GUI tests share: the application they run in, pictures saved for a person to look
// at, and colour checks on single pixels.
#include <QImage>
#include <cstdint>
#include <string>

namespace guitest {

// Saves a picture as PNG in this run's picture folder; returns its path.
std::string SavePicture(const QImage& image, const std::string& name);

// The colour of a pixel as 0xRRGGBB.
uint32_t Rgb(const QImage& image, int x, int y);
// Whether every channel of two colours differs by at most `tolerance`.
bool Close(uint32_t a, uint32_t b, int tolerance = 0);
// Whether any pixel in the rectangle has the colour (within the tolerance).
bool AnyPixel(const QImage& image, int x, int y, int width, int height, uint32_t rgb,
              int tolerance = 0);
// Pixels in the rectangle that differ from `background` by more than `tolerance`: the ink of
// what was drawn there.
int InkCount(const QImage& image, int x, int y, int width, int height, uint32_t background,
             int tolerance = 24);

}  // namespace guitest
