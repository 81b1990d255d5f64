#pragma once
// Edges of window parts: one or two lines of light and shadow around a rectangle.
#include "gui/widgets/GuiTypes.h"

class QPainter;

inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;  // 5
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;  // 10
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;  // 6
inline constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;    // 9

inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;  // 0x000F
inline constexpr UINT BF_ADJUST = 0x2000;
inline constexpr UINT BF_FLAT = 0x4000;

// Draws the edge on the outermost pixels of `rect`, the outer line first, then the inner one.
// Each line is lit on its upper and left sides and shaded on the others, or the other way
// round for a sunken line; a flat edge is a shadow line outside a face-coloured one. With
// BF_ADJUST, `rect` shrinks to what lies inside the edge.
void DrawEdge(QPainter& painter, RECT& rect, UINT edge, UINT flags);
