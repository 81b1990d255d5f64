/*
 * Draws raised, sunken or flat borders as up to two nested one-pixel lines. DrawEdge picks the
 * colours for each line, DrawLine paints the requested sides, and Shrink moves the rectangle
 * inward so that the next line falls inside the last.
 */
#include "gui/widgets/Edge.h"

#include <QPainter>

namespace {

struct LineColors {
  COLORREF upperLeft;
  COLORREF lowerRight;
};

// Right and bottom lie outside the rectangle, hence the -1 on those sides. They are painted last,
// so the top-right and bottom-left corner pixels take the lower-right colour.
void DrawLine(QPainter& painter, const RECT& r, const LineColors& colors, UINT flags) {
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return;
  const QColor ul = ToQColor(colors.upperLeft);
  const QColor lr = ToQColor(colors.lowerRight);
  if (flags & BF_TOP) painter.fillRect(QRect(r.left, r.top, width, 1), ul);
  if (flags & BF_LEFT) painter.fillRect(QRect(r.left, r.top, 1, height), ul);
  if (flags & BF_BOTTOM) painter.fillRect(QRect(r.left, r.bottom - 1, width, 1), lr);
  if (flags & BF_RIGHT) painter.fillRect(QRect(r.right - 1, r.top, 1, height), lr);
}

// Only sides that were drawn move in. Two lines on all sides turn 0,0,10,10 into 2,2,8,8.
void Shrink(RECT& r, UINT flags) {
  if (flags & BF_LEFT) ++r.left;
  if (flags & BF_TOP) ++r.top;
  if (flags & BF_RIGHT) --r.right;
  if (flags & BF_BOTTOM) --r.bottom;
}

}  // namespace

void DrawEdge(QPainter& painter, RECT& rect, UINT edge, UINT flags) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Works on a copy, so the caller's rectangle changes only with BF_ADJUST.
  RECT r = rect;
  const UINT outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
  const UINT inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
  if (outer != 0) {
    LineColors c{};
    if (flags & BF_FLAT) {
      c = {kColor3DShadow, kColor3DShadow};
    } else if (outer & BDR_RAISEDOUTER) {
      c = {kColor3DLight, kColor3DDkShadow};
    } else {
      c = {kColor3DShadow, kColor3DHilight};
    }
    DrawLine(painter, r, c, flags);
    Shrink(r, flags);
  }
  if (inner != 0) {
    LineColors c{};
    if (flags & BF_FLAT) {
      c = {kColor3DFace, kColor3DFace};
    } else if (inner & BDR_RAISEDINNER) {
      c = {kColor3DHilight, kColor3DShadow};
    } else {
      c = {kColor3DDkShadow, kColor3DLight};
    }
    DrawLine(painter, r, c, flags);
    Shrink(r, flags);
  }
  if (flags & BF_ADJUST) rect = r;
  painter.restore();
}
