#pragma once

// Empties a layout that is filled anew on each change (chips, cards, tool lines).

class QLayout;

namespace taliro::ui {

enum class WidgetDisposal {
    now,  // delete at once
    later,  // deleteLater: one of the widgets may be running the handler that clears it
};

// Takes every item but the last `keep` out of `layout` and deletes it: its widget (now or later),
// or, for a nested layout, that layout's items the same way.
void clearLayout(QLayout* layout, WidgetDisposal disposal = WidgetDisposal::now, int keep = 0);

}  // namespace taliro::ui
