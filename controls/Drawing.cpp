/*
 * Draws axis-aligned lines as filled one-pixel rectangles and chains them into polylines.
 */
#include "controls/Drawing.h"

#include <algorithm>

namespace kalvo {

void LineExclusive(QPainter& p, QPoint from, QPoint to, const QColor& colour)
{
    // The start pixel is painted in either direction: x from 2 to 5 fills columns 2 to 4, and from
    // 5 to 2 fills 5 down to 3. Equal points come here too and draw nothing.
    if (from.y() == to.y()) {
        if (to.x() > from.x())
            FillRectLTRB(p, from.x(), from.y(), to.x(), from.y() + 1, colour);
        else if (to.x() < from.x())
            FillRectLTRB(p, to.x() + 1, from.y(), from.x() + 1, from.y() + 1, colour);
    } else if (from.x() == to.x()) {
        if (to.y() > from.y())
            FillRectLTRB(p, from.x(), from.y(), from.x() + 1, to.y(), colour);
        else
            FillRectLTRB(p, from.x(), to.y() + 1, from.x() + 1, from.y() + 1, colour);
    } else {
        // No diagonal is drawn by these controls; keep a sane fallback anyway.
        p.setPen(colour);
        p.drawLine(from, to);
    }
}

void PolylineExclusive(QPainter& p, std::initializer_list<QPoint> points, const QColor& colour)
{
    const QPoint* prev = nullptr;
    for (const QPoint& pt : points) {
        // The pixel one segment leaves out is painted as the start of the next, so corners have no
        // gaps.
        if (prev)
            LineExclusive(p, *prev, pt, colour);
        prev = &pt;
    }
}

} // namespace kalvo
