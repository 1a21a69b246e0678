#pragma once

// Places the top-level window of one widget (the meeting room page) on its screen. While kept on
// top the window's minimum size is the placed size itself, set explicitly, so the minimum sizes
// its layouts ask for (the shell's, the room's) cannot hold it open; placing it normally again
// gives the minimum size back to what it was (to the layouts when nobody had set one). Wayland
// compositors may ignore the position.

#include "core/ports/window_placer.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

namespace taliro {

class QtWindowPlacer : public WindowPlacer
{
public:
    explicit QtWindowPlacer(QWidget* widget) : m_widget(widget) { }

    bool windowPresent() const override;
    std::optional<QRect> windowBounds() const override;
    QRect screenArea() const override;
    void place(const QRect& bounds, bool topmost) override;

private:
    QWidget* window() const { return m_widget ? m_widget->window() : nullptr; }

    QPointer<QWidget> m_widget;
    struct SavedMinimum
    {
        QSize size;
        bool explicitlySet = false;
    };
    std::optional<SavedMinimum> m_savedMinimum;
};

}  // namespace taliro
