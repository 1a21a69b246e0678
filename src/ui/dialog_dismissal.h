#pragma once

// How every page opens its modal dialogs: in place of QDialog::open(), call
//
//     ui::openDismissibleDialog(dialog);                       // always dismissible
//     ui::openDismissibleDialog(dialog, [page] { return !page->isBusy(); });
//
// The dialog then behaves as a modal dialog that the user can dismiss: a press outside its frame
// (on the page, the shell, any other window of the client) rejects it, as Escape does, and is not
// passed on to what lies under it; clicks, wheel turns and keys aimed outside the dialog are held
// back while it is open, so the page under it stays untouched. Presses inside the dialog, inside
// windows it opened (menus, message boxes, nested dialogs) and inside other modal windows are
// left alone; with nested dismissible dialogs one press outside closes only the top one. A press
// within the double-click interval after opening (the second half of the double click that
// opened it) is held back without closing the dialog.
//
// `mayDismiss` (optional) is asked on every attempt: while it gives false, a press outside, Escape
// and the window's own close button leave the dialog open (the press is still held back). Use it
// while the dialog runs an action whose buttons are disabled. The dialog's buttons, accept(),
// reject() and done() are never held back.
//
// The dialog's result is reset, it is fitted to its screen (ui/dialog_fit.h) and it is shown,
// raised and activated, as open() does; it keeps its own ownership (WA_DeleteOnClose or a
// parent), and the helper goes away with it. Connect to `finished`, `accepted` or `rejected` as
// with open(). Modality is provided by the helper rather than by Qt's window blocking (which
// would swallow the outside press before anyone sees it): a window modality set on the dialog
// beforehand is dropped, and open() or exec() must not be called on it as well.

#include <functional>

class QDialog;

namespace taliro::ui {

void openDismissibleDialog(QDialog* dialog, std::function<bool()> mayDismiss = {});

}  // namespace taliro::ui
