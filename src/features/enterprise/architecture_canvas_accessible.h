#pragma once

// What assistive technology sees of a canvas view: one child per card (named by the card's
// title, a button whose Press selects it as a click does, focused while it has the keyboard
// focus), showing only while the card lies in the view.

class QGraphicsObject;

namespace taliro::enterprise {

class ArchitectureCanvasView;

// Installs the interface of canvas views once per process.
void installCanvasAccessibility();
// Tells assistive technology that `card` of `view` has the focus now.
void notifyCardFocus(ArchitectureCanvasView* view, QGraphicsObject* card);

}  // namespace taliro::enterprise
