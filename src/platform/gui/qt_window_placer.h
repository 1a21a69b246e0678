#pragma once

// Places the top-level window of one widget (the meeting room page) on its screen. While kept on
// top its minimum size is lifted so the small share window fits; placing it normally again puts
// the minimum size back. Wayland compositors may ignore the position.

#include "platform/window_placer.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

namespace taliro {

class QtWindowPlacer : public WindowPlacer
{
public:
    explicit QtWindowPlacer(QWidget* widget) : m_widget(widget) {}

    bool windowPresent() const override;
    std::optional<QRect> windowBounds() const override;
    QRect screenArea() const override;
    void place(const QRect& bounds, bool topmost) override;

private:
    QWidget* window() const { return m_widget ? m_widget->window() : nullptr; }

    QPointer<QWidget> m_widget;
    std::optional<QSize> m_savedMinimumSize;
};

}  // namespace taliro
