#pragma once

// The widgets a page's header names by pointer only, Qt's and the shared ones; the page's source
// includes their own headers.

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace taliro::ui {

class ChoiceListView;
class RowListView;
class ToastHost;

}  // namespace taliro::ui
