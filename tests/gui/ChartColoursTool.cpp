// Checks a chart picture of the processing view for the processing pass:
// kav_chart_colours <png>. Succeeds when one row holds the data-saving zone colour #EFBEB1
// between two zone-edge marks #505050 and the picture holds the particle mark #FF0000; prints
// what it found either way.
#include <QImage>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr QRgb kZone = 0xEFBEB1;
constexpr QRgb kEdge = 0x505050;
constexpr QRgb kParticle = 0xFF0000;

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
         std::abs(qBlue(a) - qBlue(b)) <= 8;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kav_chart_colours <png>\n");
    return 2;
  }
  const QImage image =
      QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) {
    std::fprintf(stderr, "kav_chart_colours: %s is no picture\n", argv[1]);
    return 1;
  }
  bool zone = false;
  bool particle = false;
  for (int y = 0; y < image.height(); ++y) {
    int firstEdge = -1;
    bool zoneSinceEdge = false;
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y) & 0xFFFFFF;
      if (Near(c, kParticle)) particle = true;
      if (Near(c, kEdge)) {
        if (firstEdge >= 0 && zoneSinceEdge) {
          if (!zone) std::printf("zone between marks at x %d and %d, row %d\n", firstEdge, x, y);
          zone = true;
        }
        firstEdge = x;
        zoneSinceEdge = false;
      } else if (Near(c, kZone) && firstEdge >= 0) {
        zoneSinceEdge = true;
      }
    }
  }
  std::printf("zone %s, particle mark %s\n", zone ? "found" : "missing",
              particle ? "found" : "missing");
  return zone && particle ? 0 : 1;
}
