#pragma once

// Windows and dialogs fit the screen they open on, also a 1366 x 768 laptop screen or an 800 x
// 600 one. The main window opens at its preferred size where that fits the screen's available
// geometry with the window's frame, else as large as the room allows, centred
// (placeWindowOnItsScreen). Before a dialog is shown,
//
//     ui::fitDialogToScreen(dialog);
//
// bounds its size (the one it asked for with resize(), else the one its layout wants) to the
// available geometry of the screen of its parent window, less room for the window's frame; Qt's
// placement then centres it over the parent and keeps it inside that geometry, so the whole
// dialog, its buttons included, is on the screen. ui::openDismissibleDialog() calls it; a dialog
// opened any other way calls it before open().
//
// A dialog can only shrink to what its layout needs at least, so a dialog whose content may be
// taller than a screen puts that content in a scroll area (dialogScrollArea) between its title
// and its buttons: the content scrolls, the title and the buttons stay in view.

#include <QRect>
#include <QSize>

class QDialog;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace taliro::ui {

// Room a window's frame takes around the dialog (title bar above, borders at the sides and
// below), held back from the available geometry, and the margin kept to the screen's edges.
inline constexpr QSize kDialogFrameRoom{20, 50};
inline constexpr int kDialogScreenMargin = 12;

// The available geometry of the screen a dialog over `parent` opens on (the parent window's
// screen, else the primary screen); empty without a screen.
QRect dialogScreenGeometry(const QWidget* parent);

// The largest size a dialog over `parent` may take.
QSize dialogRoom(const QWidget* parent);

void fitDialogToScreen(QDialog* dialog);

// The geometry (without the frame) a top-level window asking for `preferred` opens at on a
// screen whose available geometry is `available`: `preferred` where it fits there with
// kDialogFrameRoom of frame, else the available size less that frame (each side on its own); the
// window with its frame centred in `available`. `preferred` itself without a screen.
QRect windowOpeningGeometry(QSize preferred, const QRect& available);

// Sizes and moves `window` (a top-level window not shown yet) to windowOpeningGeometry() on the
// screen it opens on.
void placeWindowOnItsScreen(QWidget* window, QSize preferred);

// A frameless scroll area for the content of a dialog, resizing its widget to its width and
// scrolling only vertically; set the content with setWidget().
QScrollArea* dialogScrollArea(QWidget* parent);

// The content of a dialog's scroll area: a widget named "dialogBody" with a column of fields 6
// apart, clear of the scroll bar at the right. Fill the returned layout, then
// scroll->setWidget(layout->parentWidget()).
QVBoxLayout* dialogScrollColumn(QScrollArea* scroll);

}  // namespace taliro::ui
