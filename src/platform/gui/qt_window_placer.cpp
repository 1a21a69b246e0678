#include "platform/gui/qt_window_placer.h"

#include <QGuiApplication>
#include <QLayout>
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
    const QRect normal
        = top->isMaximized() || top->isFullScreen() ? top->normalGeometry() : top->geometry();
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
        if (!m_savedMinimum) {
            // After the layout's last word, a minimum equal to what it asks for came from it.
            if (top->layout())
                top->layout()->activate();
            const QSize minimum = top->minimumSize();
            const bool fromLayout = top->layout() && minimum == top->layout()->totalMinimumSize();
            m_savedMinimum = SavedMinimum{minimum, !fromLayout};
        }
        // Set explicitly: a top-level layout then keeps it instead of imposing its own minimum.
        top->setMinimumSize(bounds.size());
    } else if (m_savedMinimum) {
        // (0, 0) hands the minimum back to the window's layout.
        top->setMinimumSize(m_savedMinimum->explicitlySet ? m_savedMinimum->size : QSize(0, 0));
        m_savedMinimum.reset();
    }
    if (top->isMaximized() || top->isFullScreen())
        top->showNormal();
    top->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    top->setGeometry(bounds);
    top->show();
}

}  // namespace taliro
