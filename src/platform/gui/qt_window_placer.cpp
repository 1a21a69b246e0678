#include "platform/gui/qt_window_placer.h"

#include <QGuiApplication>
#include <QScreen>

namespace taliro {

bool QtWindowPlacer::windowPresent() const
{
    QWidget* top = window();
    return top && top->isVisible();
}

std::optional<QRect> QtWindowPlacer::windowBounds() const
{
    QWidget* top = window();
    if (!top)
        return std::nullopt;
    const QRect normal = top->isMaximized() || top->isFullScreen() ? top->normalGeometry() : top->geometry();
    if (!normal.isValid() || normal.isEmpty())
        return std::nullopt;
    return normal;
}

QRect QtWindowPlacer::screenArea() const
{
    QWidget* top = window();
    QScreen* screen = top ? top->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void QtWindowPlacer::place(const QRect& bounds, bool topmost)
{
    QWidget* top = window();
    if (!top || !bounds.isValid())
        return;
    if (topmost) {
        if (!m_savedMinimumSize)
            m_savedMinimumSize = top->minimumSize();
        top->setMinimumSize(0, 0);
    } else if (m_savedMinimumSize) {
        top->setMinimumSize(*m_savedMinimumSize);
        m_savedMinimumSize.reset();
    }
    if (top->isMaximized() || top->isFullScreen())
        top->showNormal();
    top->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    top->setGeometry(bounds);
    top->show();
}

}  // namespace taliro
