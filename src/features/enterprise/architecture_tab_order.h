#pragma once

// Tab order by what a person reads: the controls of a part of the canvas page (or of one of its
// dialogs) in the order its layouts place them, chained for Tab in that order. Widgets made
// later (an inspector's new card, a dialog's rebuilt section) would otherwise come last.

#include <QList>

class QWidget;

namespace taliro::enterprise {

// The controls under `root` (itself included) that take the focus, in layout order: a control
// counts once, without what it holds; a scroll area stands for its content, a widget without a
// layout for its children in the order they were made.
QList<QWidget*> tabStopsInLayoutOrder(QWidget* root);

// Chains the controls for Tab in the given order, the first staying where it is.
void chainTabOrder(const QList<QWidget*>& stops);

}  // namespace taliro::enterprise
