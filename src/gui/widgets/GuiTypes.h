#pragma once
// The window-side types the desktop program's own code keeps: rectangles whose right and
// bottom lie just outside them, sizes, and colour values 0x00BBGGRR.
#include <QColor>
#include <QRect>

#include "platform/Types.h"

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

using COLORREF = DWORD;

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline QRect ToQRect(const RECT& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The colours of three-dimensional window parts (the desktop's standard scheme).
inline constexpr COLORREF kColor3DFace = RGB(0xEC, 0xE9, 0xD8);
inline constexpr COLORREF kColor3DShadow = RGB(0xAC, 0xA8, 0x99);
inline constexpr COLORREF kColor3DDkShadow = RGB(0x71, 0x6F, 0x64);
inline constexpr COLORREF kColor3DLight = RGB(0xF1, 0xEF, 0xE2);
inline constexpr COLORREF kColor3DHilight = RGB(0xFF, 0xFF, 0xFF);
