/*
 * Keeps dialogs and top-level windows within the available area of their screen. Dialogs go
 * through dialogRoom(), which takes frame and margins off the screen's area, and
 * fitDialogToScreen(), which only shrinks; a main window gets size and position from
 * windowOpeningGeometry(). Tall content goes into the scroll area and column built by the last two
 * functions.
 */
#include "ui/dialog_fit.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace taliro::ui {

QRect dialogScreenGeometry(const QWidget* parent)
{
    QScreen* screen = parent ? parent->window()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize dialogRoom(const QWidget* parent)
{
    const QRect available = dialogScreenGeometry(parent);
    if (available.isEmpty())
        return {};
    const QSize margins(2 * kDialogScreenMargin, 2 * kDialogScreenMargin);
    // On 1366 x 768 this leaves 1322 x 694. The floor of 1 x 1 keeps a tiny screen apart from the
    // empty size that means no screen.
    return (available.size() - kDialogFrameRoom - margins).expandedTo(QSize(1, 1));
}

void fitDialogToScreen(QDialog* dialog)
{
    if (!dialog)
        return;
    const QSize room = dialogRoom(dialog->parentWidget());
    if (room.isEmpty())
        return;
    // Style and layout must be settled before the size is read, or the hints would be out of date.
    dialog->ensurePolished();
    if (QLayout* layout = dialog->layout())
        layout->activate();
    // The size Qt would show it at: the one asked for, else what its layout wants.
    if (!dialog->testAttribute(Qt::WA_Resized))
        dialog->adjustSize();
    const QSize wanted = dialog->size();
    // Each side is bounded on its own: 1400 x 500 in a room of 1322 x 694 becomes 1322 x 500.
    const QSize fitted = wanted.boundedTo(room);
    if (fitted != wanted)
        dialog->resize(fitted);
}

QRect windowOpeningGeometry(QSize preferred, const QRect& available)
{
    if (available.isEmpty())
        return QRect(QPoint(0, 0), preferred);
    const QSize size
        = preferred.boundedTo(available.size() - kDialogFrameRoom).expandedTo(QSize(1, 1));
    // For 1200 x 800 on 1366 x 768 at the origin, the size is 1200 x 718 and the frame 1220 x 768
    // at (73, 0), so the content starts at (83, 40).
    const QSize framed = size + kDialogFrameRoom;
    // The frame is split as a title bar above and borders at the sides and below.
    const int border = kDialogFrameRoom.width() / 2;
    const QPoint frameAt(available.left() + (available.width() - framed.width()) / 2,
                         available.top() + (available.height() - framed.height()) / 2);
    return QRect(frameAt + QPoint(border, kDialogFrameRoom.height() - border), size);
}

void placeWindowOnItsScreen(QWidget* window, QSize preferred)
{
    if (!window)
        return;
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect opening
        = windowOpeningGeometry(preferred, screen ? screen->availableGeometry() : QRect());
    window->resize(opening.size());
    // move() places a top-level window by its frame, so the border and title bar added by
    // windowOpeningGeometry() come off again: (83, 40) goes back to (73, 0).
    if (screen)
        window->move(opening.topLeft()
                     - QPoint(kDialogFrameRoom.width() / 2,
                              kDialogFrameRoom.height() - kDialogFrameRoom.width() / 2));
}

QScrollArea* dialogScrollArea(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QVBoxLayout* dialogScrollColumn(QScrollArea* scroll)
{
    // The scroll area is only the parent here; setWidget() has to follow once the layout is
    // filled.
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("dialogBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(6);
    return layout;
}

}  // namespace taliro::ui
