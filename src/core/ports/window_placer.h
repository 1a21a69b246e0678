#pragma once

// Moves the meeting room's own window: whether it is there, where it is, the screen area it may
// use, and placing it (optionally kept above other windows). Failures are silent: the window
// then simply stays where it is.

#include <QRect>

#include <optional>

namespace taliro {

class WindowPlacer
{
public:
    virtual ~WindowPlacer() = default;
    virtual bool windowPresent() const = 0;
    // The window's normal (restored) bounds; none when they cannot be read.
    virtual std::optional<QRect> windowBounds() const = 0;
    // The area of the window's screen that windows may use.
    virtual QRect screenArea() const = 0;
    virtual void place(const QRect& bounds, bool topmost) = 0;
};

// The compact share window: 420 x 270, 18 from the right and top edges of `area`; at the left
// edge when the area is 444 or less wide, at the top edge when it is 294 or less high.
QRect compactWindowBounds(const QRect& area);
// Where a restored window goes: its saved bounds, else 80, 60, 1180 x 760.
QRect restoredWindowBounds(const std::optional<QRect>& saved);

}  // namespace taliro
