#pragma once

// How every control of the client speaks to assistive technology (screen readers, and automation
// tools over AT-SPI) and works from the keyboard. Every page follows these rules:
//
// - A control with visible text keeps that text as its name: nothing to do.
// - A control without visible text (an icon button, a glyph such as "✕") is named with the text a
//   sighted user is told about it, its tooltip or label:  nameIconControl(button,
//   "同步服务器数据").
// - An icon that means something (the connection state) names its meaning and changes the name
//   with it:  showStateIcon(label, pixmap, "已连接").
// - A value with its label (a count, a line's value) is named by the label and described by the
//   value:  showLabelledValue(value, "全部预警", "4").
// - A form field carries its label's name:  labelField(label, field)  (the label also becomes the
//   field's buddy, so a click on it focuses the field). A button so named that shows a value as
//   its text (a date picker's button) is described by that value.
// - A decorative glyph (a brand initial beside the name it repeats, a rule) is not exposed:
//   markDecorative(widget).
// - Painted rows: a list whose rows open is a ui::RowListView (ui/row_list_view.h); a click,
//   Return/Enter/Space on the current row and the row's accessible "Press" action all open the
//   row the same way. What a row says is its model's Qt::AccessibleTextRole (else DisplayRole):
//   the title and, where it helps, the second line, joined by " · ". Rows of a hidden view are not
//   showing.
//   A row the user ticks (Qt::ItemIsUserCheckable) is checkable and checked as its
//   Qt::CheckStateRole says, and its "Toggle" action ticks it. A row's own painted controls (a
//   card's "•••" menu, its edit button) are named under ui::RowControlsRole and exposed as push
//   buttons under the row whose "Press" does what a click on them does (RowListView::pressControl).
//   Controls a list places on a row (setIndexWidget, a list widget's item widget: a row's own
//   "回滚" button) are the row's children; such a list puts them in the Tab order right after
//   itself, in row order. Tree views (a file dialog's detail view) follow the same rules: a row's
//   other columns are its description, an expanded row holds its own rows. The rows' interfaces
//   never outlive their view, nor reach a model the view no longer shows.
// - Buttons: their accessible "Press" action (and "Toggle" of a checkable button: rail entries,
//   tabs) clicks them, so a page that listens to clicked() serves assistive technology exactly
//   as a mouse. Space triggers a focused button; Return/Enter does too (outside dialogs as well).
// - Keyboard: Tab/Shift+Tab reach every control. A row or column of destinations moves with the
//   arrow keys: setArrowKeyGroup(button, "group", Qt::Vertical) on each of them; a grid of cards
//   by rows and columns: setArrowKeyGrid(button, "group"). A dialog's
//   default button answers Enter and Escape closes it (QDialog opened with open()).
// - Focus is visible where the keyboard is (ui/keyboard_focus_ring.h): a style sheet that takes
//   a button's border away adds focusOutlineRule("QToolButton#my-button") to the same style
//   sheet; a painted control draws paintFocusOutline() while it has focus. Both show only while
//   the focus came from the keyboard, never after a click.
//
// - Menus are QMenus: the application lists the open popup menus among its windows, with their
//   entries as menu items whose "Press" chooses them as Return does. A context menu opens from
//   the keyboard with the context-menu key and Shift+F10 on the focused widget; a list of cards
//   whose rows open a menu opens it for the current row (RowListView::setContextMenuOpensRow).
//
// installAccessibility() installs what is behind these rules on the application object (with the
// focus rules of ui/focus_rules.h and ui/keyboard_focus_ring.h); the application does so at start
// (ui/input_policy.h).

#include <QColor>
#include <QRectF>
#include <QString>

class QAbstractButton;
class QAbstractItemView;
class QModelIndex;
class QLabel;
class QPainter;
class QPixmap;
class QWidget;

namespace taliro::ui {

// Installs the accessible interfaces (buttons, row lists, decorative widgets) and the key
// handling (Return/Enter on buttons, arrow-key groups). Idempotent.
void installAccessibility();

// A control without visible text: `text` becomes its tooltip and its accessible name.
void nameIconControl(QWidget* control, const QString& text);

// An icon with a meaning: shows `pixmap` and names it `meaning` (tooltip and accessible name).
void showStateIcon(QLabel* icon, const QPixmap& pixmap, const QString& meaning);

// The label names the field for assistive technology and becomes its buddy; it takes the theme's
// look of field labels (theme::kFieldLabelProperty).
void labelField(QLabel* label, QWidget* field);

// A value shown with its label (a count under "全部预警", a line's value beside its label): it
// shows `text`, is named by `label` and says `text` as its description.
void showLabelledValue(QLabel* value, const QString& label, const QString& text);

// Tells assistive technology that the keyboard moved to control `control` of the row at `index`
// (a card's painted button, see ui::RowControlsRole), as focus moves between real buttons.
void announceRowControl(QAbstractItemView* view, const QModelIndex& index, int control);

// Decorative: exposed with no name, no children and not showing.
void markDecorative(QWidget* widget);
bool isDecorative(const QWidget* widget);

// Arrow keys (Up/Down for Qt::Vertical, Left/Right for Qt::Horizontal) move the focus between the
// visible sibling buttons of `button` that carry the same `group`, in their on-screen order,
// stopping at both ends; the other two arrows do nothing.
void setArrowKeyGroup(QAbstractButton* button, const QString& group, Qt::Orientation orientation);

// Arrow keys move the focus through a grid of cards made of the visible sibling buttons of
// `button` with the same `group`: Left/Right along its row, Up/Down to the card in the row above
// or below whose column is nearest; they stop at the grid's edges.
void setArrowKeyGrid(QAbstractButton* button, const QString& group);

// Style-sheet rule that draws the theme's focus outline on `selectors` (comma-separated buttons)
// while they have the keyboard's focus; add it after the rules that set their border.
QString focusOutlineRule(const QString& selectors);

// Draws the theme's focus outline as a rounded rectangle inside `box` (in the seed colour unless
// `colour` is given); nothing when the widget painted (or the one above it holding the focus, a
// list for its rows) has the focus from a click or the program rather than the keyboard.
void paintFocusOutline(QPainter& painter, const QRectF& box, qreal radius,
                       const QColor& colour = QColor());

}  // namespace taliro::ui
