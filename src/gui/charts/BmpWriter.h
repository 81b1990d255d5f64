#pragma once
// A chart picture as a complete BMP file image: file header, BITMAPINFOHEADER and 24-bit
// bottom-up rows padded to four bytes, little-endian, with the picture's resolution.
#include <QImage>
#include <vector>

std::vector<char> EncodeBmp(const QImage& image);
