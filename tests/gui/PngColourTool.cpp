// kav_png_colour <picture.png> <RRGGBB>: prints how many pixels of the picture have the colour,
// for the whole-program passes that check what a person would see. Exit code 2 when the
// picture cannot be read.
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kav_png_colour <picture.png> <RRGGBB>\n");
    return 2;
  }
  const QImage image(QString::fromLocal8Bit(argv[1]));
  if (image.isNull()) {
    std::fprintf(stderr, "kav_png_colour: cannot read %s\n", argv[1]);
    return 2;
  }
  const QRgb wanted = static_cast<QRgb>(std::strtoul(argv[2], nullptr, 16)) & 0xFFFFFFu;
  long count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xFFFFFFu) == wanted) ++count;
    }
  }
  std::printf("%ld\n", count);
  return 0;
}
