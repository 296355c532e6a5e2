#pragma once
// Pixel-exact drawing in the classic control geometry: rectangles exclude their
// right and bottom edge, lines exclude their end point. Qt's own drawLine covers
// both ends, so axis-aligned lines are filled as one-pixel rectangles instead.

#include <QColor>
#include <QPainter>
#include <QPoint>

#include <initializer_list>

namespace kalvo {

// Fills columns l to r - 1 and rows t to b - 1.
inline void FillRectLTRB(QPainter& p, int l, int t, int r, int b, const QColor& colour)
{
    if (r > l && b > t)
        p.fillRect(l, t, r - l, b - t, colour);
}

// A horizontal or vertical line from `from` up to, not including, `to`.
void LineExclusive(QPainter& p, QPoint from, QPoint to, const QColor& colour);

// A polyline in one colour; every segment leaves out its end point.
void PolylineExclusive(QPainter& p, std::initializer_list<QPoint> points, const QColor& colour);

} // namespace kalvo
