#pragma once

// The shared widgets a page's header names by pointer only; the page's source includes their
// own headers.

namespace taliro::ui {

class ChoiceListView;
class RowListView;
class ToastHost;

}  // namespace taliro::ui
