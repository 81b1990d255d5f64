#pragma once
// The fonts of the desktop program. Charts name TrueType files ("arial.ttf", "tahoma.ttf",
// "tahomabd.ttf"); windows name GDI faces ("arial", "Tahoma", "Tahoma Bold"). Both come here,
// so that which font stands for which name, and how it is rendered, is decided in one place.
#include <QFont>
#include <string>

namespace Chart {

// Sizes are given in points for a 96-DPI screen; a point size becomes a whole pixel size as a
// Windows font of that size would have.
int PointsToPixels(double points);

// A chart font by its file name. "normal" (or an empty name) is the default chart font;
// "bold" its bold form. A size of 0 or less is the default size, 8 points.
QFont FontFromFile(const std::string& fileName, double points);

// A window font by its face name; a trailing " Bold" in the name asks for the bold weight.
QFont FontFromFace(const std::string& faceName, double points);

// The family that stands in for a font that is not installed.
const char* FallbackFamily();

}  // namespace Chart
