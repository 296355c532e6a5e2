#pragma once
// Where a window with a stored position may go: a stored position whose title
// strip lies on no screen (a monitor since removed or rearranged) is brought
// back to the top-left corner of the primary screen.

#include <QList>
#include <QPoint>
#include <QRect>

namespace kalvo {

// frame: the window's outer rectangle at its stored place; screens: the
// screens' usable areas. Answers the top-left corner to use.
QPoint PlaceOnScreens(const QRect& frame, const QList<QRect>& screens, const QRect& primary);

} // namespace kalvo
