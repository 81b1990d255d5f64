#include "gui/charts/ChartFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <algorithm>
#include <cmath>

namespace Chart {
namespace {

// Tahoma is Wine's free Tahoma, kept in a folder that fontconfig does not scan.
constexpr const char* kTahomaFolder = "/usr/share/wine/fonts/";
constexpr const char* kArialFamily = "Liberation Sans";
constexpr const char* kTahomaFamily = "Tahoma";
constexpr const char* kFallback = "DejaVu Sans";

// Tahoma carries hand-made bitmaps for 8 to 16 pixels. They are not used: the text engine
// takes them only for text drawn without anti-aliasing and then places the glyphs by the
// outlines' advances, so that small captions came out with uneven gaps ("m ode") in a
// rendering of both forms side by side. All text is drawn from the outlines, anti-aliased.
constexpr bool kUseTahomaBitmaps = false;

bool TahomaLoaded() {
  static const bool loaded = [] {
    bool any = false;
    for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
      const std::string path = std::string(kTahomaFolder) + file;
      if (QFontDatabase::addApplicationFont(QString::fromStdString(path)) >= 0) {
        any = true;
      }
    }
    return any;
  }();
  return loaded;
}

bool FamilyInstalled(const char* family) {
  static const bool arial = QFontDatabase::hasFamily(kArialFamily);
  if (std::string(family) == kArialFamily) return arial;
  if (std::string(family) == kTahomaFamily) return TahomaLoaded();
  return QFontDatabase::hasFamily(family);
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

QFont MakeFont(const char* family, bool bold, bool italic, double points) {
  if (!(points > 0)) points = 8;
  const char* use = FamilyInstalled(family) ? family : kFallback;
  QFont font{QString::fromLatin1(use)};
  font.setPixelSize(PointsToPixels(points));
  font.setBold(bold);
  font.setItalic(italic);
  font.setKerning(false);
  const bool tahoma = std::string(use) == kTahomaFamily;
  const int pixels = font.pixelSize();
  if (kUseTahomaBitmaps && tahoma && pixels >= 8 && pixels <= 16) {
    font.setStyleStrategy(QFont::NoAntialias);
  } else {
    font.setStyleStrategy(QFont::PreferAntialias);
  }
  return font;
}

}  // namespace

int PointsToPixels(double points) {
  // No text of the program is near 1000 points; the bound keeps a wrong size from the
  // arithmetic's limits.
  if (!(points > 0)) return 1;
  const long pixels = std::lround(std::min(points, 1000.0) * 96.0 / 72.0);
  return pixels < 1 ? 1 : static_cast<int>(pixels);
}

const char* FallbackFamily() { return kFallback; }

QFont FontFromFile(const std::string& fileName, double points) {
  std::string name = Lower(fileName);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ttf") == 0) {
    name.resize(name.size() - 4);
  }
  if (name.empty() || name == "normal" || name == "arial") {
    return MakeFont(kArialFamily, false, false, points);
  }
  if (name == "bold" || name == "arialbd") return MakeFont(kArialFamily, true, false, points);
  if (name == "italic" || name == "ariali") return MakeFont(kArialFamily, false, true, points);
  if (name == "bolditalic" || name == "arialbi") return MakeFont(kArialFamily, true, true, points);
  if (name == "tahoma") return MakeFont(kTahomaFamily, false, false, points);
  if (name == "tahomabd") return MakeFont(kTahomaFamily, true, false, points);
  return MakeFont(kFallback, false, false, points);
}

QFont FontFromFace(const std::string& faceName, double points) {
  std::string name = Lower(faceName);
  bool bold = false;
  const std::string boldSuffix = " bold";
  if (name.size() > boldSuffix.size() &&
      name.compare(name.size() - boldSuffix.size(), boldSuffix.size(), boldSuffix) == 0) {
    bold = true;
    name.resize(name.size() - boldSuffix.size());
  }
  if (name == "arial") return MakeFont(kArialFamily, bold, false, points);
  if (name == "tahoma") return MakeFont(kTahomaFamily, bold, false, points);
  return MakeFont(kFallback, bold, false, points);
}

}  // namespace Chart
