/*
 * Computes where the compact and the restored room window go, without moving anything.
 */
#include "core/ports/window_placer.h"

namespace taliro {

QRect compactWindowBounds(const QRect& area)
{
    // 438 is the width 420 plus the margin 18: an area 1920 wide gives 1482, and 1482 + 420 ends
    // 18 short of the edge.
    const int x = area.width() > 444 ? area.width() - 438 : 0;
    const int y = area.height() > 294 ? 18 : 0;
    return QRect(area.x() + x, area.y() + y, 420, 270);
}

QRect restoredWindowBounds(const std::optional<QRect>& saved)
{
    return saved ? *saved : QRect(80, 60, 1180, 760);
}

}  // namespace taliro
