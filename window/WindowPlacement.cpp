#include "window/WindowPlacement.h"

namespace kalvo {
namespace {

// Enough of the title strip to take hold of the window and drag it.
constexpr int GripWidth = 60;
constexpr int GripHeight = 16;

} // namespace

QPoint PlaceOnScreens(const QRect& frame, const QList<QRect>& screens, const QRect& primary)
{
    const QRect strip(frame.topLeft(), QSize(frame.width(), GripHeight));
    for (const QRect& screen : screens) {
        const QRect seen = strip.intersected(screen);
        if (seen.width() >= std::min(GripWidth, frame.width()) && seen.height() >= GripHeight)
            return frame.topLeft();
    }
    return primary.isValid() ? primary.topLeft() : frame.topLeft();
}

} // namespace kalvo
