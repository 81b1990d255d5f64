/*
 * Runs the GUI tests inside one shared QApplication and gives them pixel checks on rendered
 * images. The environment registers itself while the program loads; the test framework then calls
 * SetUp before the first test and TearDown after the last. The checks build on each other: Rgb
 * reads a pixel, Close compares two colours, and AnyPixel and InkCount scan a rectangle with both.
 */
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QString>
#include <clocale>
#include <cstdlib>
#include <memory>

#include "common/TestSupport.h"

namespace {

// The application every GUI test runs in, made as the desktop program makes its own: 96 DPI,
// no screen scaling, the "C" locale for numbers.
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A value already set by the caller is kept.
    if (std::getenv("QT_ENABLE_HIGHDPI_SCALING") == nullptr) {
      setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    }
    // Qt reads this attribute while the application is made, so it must be set first.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
    QLocale::setDefault(QLocale::c());
    // Set after the QApplication, whose constructor may take the locale from the user's
    // environment on Unix.
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");
  }
  void TearDown() override { m_app.reset(); }

 private:
  // QApplication keeps references to these arguments, so they are members declared before m_app
  // and outlive it.
  int m_argc = 1;
  char m_name[16] = "kav_gui_test";
  char* m_argv[2] = {m_name, nullptr};
  std::unique_ptr<QApplication> m_app;
};

// Registered when the test program loads; the test framework owns it from then on.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

namespace guitest {

std::string SavePicture(const QImage& image, const std::string& name) {
  // Made once, at the first picture saved.
  static const std::string folder = kavtest::FreshDir("pictures");
  const std::string path = folder + name + ".png";
  image.save(QString::fromStdString(path), "PNG");
  return path;
}

uint32_t Rgb(const QImage& image, int x, int y) {
  // Larger than any 24-bit colour, so that Close rejects it and InkCount does not count it.
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(image.pixel(x, y)) & 0xFFFFFFu;
}

bool Close(uint32_t a, uint32_t b, int tolerance) {
  if (a > 0xFFFFFF || b > 0xFFFFFF) return false;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

bool AnyPixel(const QImage& image, int x, int y, int width, int height, uint32_t rgb,
              int tolerance) {
  for (int j = y; j < y + height; ++j) {
    for (int i = x; i < x + width; ++i) {
      if (Close(Rgb(image, i, j), rgb, tolerance)) return true;
    }
  }
  return false;
}

int InkCount(const QImage& image, int x, int y, int width, int height, uint32_t background,
             int tolerance) {
  int count = 0;
  for (int j = y; j < y + height; ++j) {
    for (int i = x; i < x + width; ++i) {
      const uint32_t c = Rgb(image, i, j);
      if (c <= 0xFFFFFF && !Close(c, background, tolerance)) ++count;
    }
  }
  return count;
}

}  // namespace guitest
