/*
 * Supplies, sizes and paints two kinds of cards, and turns clicks and key presses on a resource
 * card into edit or delete requests. The view, the delegate and the model share one piece of
 * state: the focused button, held in the model for a single row. ResourceCardDelegate::buttonRect
 * serves both painting and hit testing, so the drawn and the clickable areas agree. A click passes
 * through mouseReleaseEvent, the base view's rowOpened signal and press, which emits the request.
 * Alert cards follow the same model and delegate split but are display only, since their model
 * answers false for the opening role.
 */
#include "features/subject_planning/operations_lists.h"

#include "ui/accessibility.h"
#include "ui/card_frame.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QKeyEvent>
#include <algorithm>
#include <QMouseEvent>
#include <QPainter>

namespace taliro::subject_planning {

namespace {

// Both delegates use these sizes. kLine is the height of one text line, and sizeHint and paint of
// the resource card must count lines in the same way, or the text no longer fits the card.
constexpr int kPadding = 16;
constexpr int kAvatar = 40;
constexpr int kLine = 21;

// Indexed by ResourceListModel::Button, so the order must stay edit (0), then delete (1).
const QString kButtonNames[2] = {QStringLiteral("编辑资料"), QStringLiteral("删除资料")};

}  // namespace

void ResourceListModel::setRows(std::vector<ResourceRow> rows)
{
    replaceRows(std::move(rows));
}

// Returns early when neither flag changes, so repeated calls with the same state cause no repaint.
// Otherwise the whole range is announced, because both flags affect each card.
void ResourceListModel::setActions(bool shown, bool enabled)
{
    if (shown == m_shown && enabled == m_enabled)
        return;
    m_shown = shown;
    m_enabled = enabled;
    // An empty list has no last row: index(-1) would be invalid and must not reach dataChanged.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

// Moves the single remembered choice to another row. The row that held it falls back to the edit
// button in focusedButton(), so both the old and the new row are announced. For example, going
// from row 2 to row 5 repaints 2 and 5.
void ResourceListModel::setFocusedButton(int row, int button)
{
    const int previous = m_focusedRow;
    m_focusedRow = row;
    m_focusedButton = button;
    // The remembered row is checked against the current count, because the rows may have been
    // replaced by a shorter list since it was stored. It is -1 before the first choice.
    if (previous >= 0 && previous < rowCount())
        Q_EMIT dataChanged(index(previous), index(previous));
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row), index(row));
}

QVariant ResourceListModel::data(const QModelIndex& index, int role) const
{
    const ResourceRow* row = rowAt(index.row());
    if (!row || index.parent().isValid())
        return {};
    // Counts the requests that reach an existing row; calls for a missing row or a child index
    // have already returned.
    ++m_dataCalls;
    switch (role) {
    case Qt::DisplayRole:
        return row->title;
    case Qt::AccessibleTextRole: {
        QString text = row->title + QStringLiteral(" · ") + row->subtitle;
        if (row->hasFile)
            text += QStringLiteral(" · ") + row->fileLine;
        // With the buttons shown, the text ends with the name of the chosen button, so moving the
        // choice also changes what a screen reader can announce.
        if (m_shown)
            text += QStringLiteral(" · ") + kButtonNames[focusedButton(index.row())];
        return text;
    }
    case KeyRole:
        return QStringLiteral("resource-") + row->id;
    // True when the buttons are both visible and enabled. The view uses this as its openable role,
    // while painting looks at the two flags separately so that disabled buttons stay visible.
    case ActionsRole:
        return m_shown && m_enabled;
    case FocusedButtonRole:
        return focusedButton(index.row());
    case HasFileRole:
        return row->hasFile;
    default:
        return {};
    }
}

// Works from the right edge of the card, after taking off the gap below it. For a rect of 400 x 84
// at the origin the frame is 74 high and its right edge is 399: delete (1) spans x 348 to 383,
// edit (0) spans 306 to 341, and both start at y 18. That leaves 6 px between them.
QRect ResourceCardDelegate::buttonRect(const QRect& rect, int button)
{
    // The item rect includes the gap to the next card, so it is removed first; otherwise the
    // buttons would be centred too low.
    const QRect frame = rect.adjusted(0, 0, 0, -kGap);
    const int right = frame.right() - kPadding - (1 - button) * (kButtonSize + 6);
    return QRect(right - kButtonSize + 1, frame.center().y() - kButtonSize / 2, kButtonSize, kButtonSize);
}

QSize ResourceCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool file = index.data(ResourceListModel::HasFileRole).toBool();
    // Without a file line the height is 32 + 2 * 21 + 10 = 84, with one it is 32 + 3 * 21 + 10 =
    // 105.
    return QSize(option.rect.width(), 2 * kPadding + (file ? 3 : 2) * kLine + kGap);
}

void ResourceCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The delegate reads the row struct directly rather than through roles, so it draws nothing
    // under another model type, such as a proxy. The return comes before save(), which keeps save
    // and restore paired.
    const auto* model = qobject_cast<const ResourceListModel*>(index.model());
    const ResourceRow* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF frame = ui::paintCardFrame(*painter, option, kGap, 14);

    const QColor primary = ui::theme::color(ui::theme::kSeed);
    const QRect inner = frame.toRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QRect avatar(inner.left(), frame.toRect().center().y() - kAvatar / 2, kAvatar, kAvatar);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0xDBEAFE));
    painter->drawEllipse(avatar);
    ui::paintGlyph(*painter, QRectF(avatar).adjusted(10, 10, -10, -10), row->hasFile ? ui::Glyph::file : ui::Glyph::book,
                   primary);

    int right = inner.right();
    if (model->actionsShown()) {
        for (int button = 0; button < 2; ++button) {
            const QRect box = buttonRect(option.rect, button);
            // A button is highlighted when the card itself has keyboard focus and the model names
            // this button for the row. A card without focus shows no chosen button.
            const bool focused = (option.state & QStyle::State_HasFocus) && model->focusedButton(index.row()) == button;
            painter->setPen(Qt::NoPen);
            painter->setBrush(focused ? QColor(0xDBEAFE) : QColor(0xF1F5F9));
            painter->drawEllipse(box);
            if (focused)
                ui::paintFocusOutline(*painter, QRectF(box), kButtonSize / 2.0);
            // The disabled grey is tested first, so it overrides the red of the delete button as
            // well as the normal colour of the edit button.
            const QColor ink = !model->actionsEnabled() ? QColor(0x94A3B8)
                               : button == ResourceListModel::deleteButton ? QColor(0xDC2626)
                                                                           : primary;
            ui::paintGlyph(*painter, QRectF(box).adjusted(9, 9, -9, -9),
                           button == ResourceListModel::editButton ? ui::Glyph::edit : ui::Glyph::trash, ink);
        }
        // Text ends 12 px before the edit button, the leftmost of the two. With edit starting at x
        // 306 the limit is 294. Without buttons the text may run to the inner edge of the card.
        right = buttonRect(option.rect, 0).left() - 12;
    }

    const int left = avatar.right() + 14;
    // Keeps the width positive when the view is very narrow, since right can then lie left of the
    // text start.
    const int width = std::max(10, right - left);
    const int lines = row->hasFile ? 3 : 2;
    // Centres the text block on the card: two lines take 42 px and start 21 px above the centre,
    // three take 63 px and start 31 px above it.
    int top = frame.toRect().center().y() - lines * kLine / 2;
    const QFont bold = ui::theme::pixelFont(option.font, 15, 800);
    const QFont plain = ui::theme::pixelFont(option.font, 13);
    painter->setFont(bold);
    painter->setPen(ui::theme::color(ui::theme::kText));
    painter->drawText(QRect(left, top, width, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(row->title, Qt::ElideRight, width));
    painter->setFont(plain);
    painter->setPen(ui::theme::color(ui::theme::kMutedText));
    const QFontMetrics metrics(plain);
    top += kLine;
    painter->drawText(QRect(left, top, width, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(row->subtitle, Qt::ElideRight, width));
    if (row->hasFile) {
        top += kLine;
        // The file line is cut in the middle, unlike the title and subtitle, so its beginning and
        // its end both stay readable.
        painter->drawText(QRect(left, top, width, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(row->fileLine, Qt::ElideMiddle, width));
    }
    painter->restore();
}

ResourceListView::ResourceListView(QWidget* parent) : ui::RowListView(parent), m_model(new ResourceListModel(this))
{
    setModel(m_model);
    setItemDelegate(new ResourceCardDelegate(this));
    // Hands the base view the role that tells whether a row may be opened; it reads false while
    // the buttons are hidden or disabled.
    setOpenableRole(ResourceListModel::ActionsRole);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 16px 20px; }"));
    // Mouse and keyboard opening both arrive through this one signal, and press() works out which
    // button was meant.
    connect(this, &ui::RowListView::rowOpened, this, &ResourceListView::press);
}

// Uses the row's current visual rect, so the result follows scrolling and is valid for the layout
// at the time of the call.
QRect ResourceListView::buttonRectOf(int row, int button) const
{
    return ResourceCardDelegate::buttonRect(visualRect(m_model->index(row)), button);
}

// A value in m_clickedButton means a click is being delivered, and it wins over the focused
// button. The value -1 stands for a click that missed both buttons and matches neither branch, so
// nothing is emitted. Without a click the choice made with Left/Right applies.
void ResourceListView::press(const QModelIndex& index)
{
    const int button = m_clickedButton ? *m_clickedButton : m_model->focusedButton(index.row());
    if (button == ResourceListModel::editButton)
        Q_EMIT editRequested(index.row());
    else if (button == ResourceListModel::deleteButton)
        Q_EMIT deleteRequested(index.row());
}

void ResourceListView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click opens the row (RowListView); which button it hit decides what opening does, and a
    // click beside the buttons does nothing.
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    int hit = -1;
    if (index.isValid() && m_model->actionsShown()) {
        for (int button = 0; button < 2; ++button) {
            if (buttonRectOf(index.row(), button).contains(at))
                hit = button;
        }
        // Clicking a button also makes it the row's chosen button, so a later key press acts on
        // the same one. A miss leaves the choice as it was.
        if (hit >= 0)
            m_model->setFocusedButton(index.row(), hit);
    }
    // Must be set before the base handler runs, because that handler is what leads to press(). It
    // is stored even for a miss: an empty optional would make press() fall back to the focused
    // button.
    m_clickedButton = hit;
    ui::RowListView::mouseReleaseEvent(event);
    // Cleared once the click is delivered, so the next opening from the keyboard does not reuse
    // this button.
    m_clickedButton.reset();
}

// Left chooses edit and Right chooses delete, with no wrapping: a second Right stays on delete.
// With no current card, hidden buttons or a modifier held, the key goes to the base view, which
// also gets all other keys.
void ResourceListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && m_model->actionsShown()
        && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && event->modifiers() == Qt::NoModifier) {
        m_model->setFocusedButton(current.row(), event->key() == Qt::Key_Right ? ResourceListModel::deleteButton
                                                                                : ResourceListModel::editButton);
        event->accept();
        return;
    }
    ui::RowListView::keyPressEvent(event);
}

QVariant AlertListModel::data(const QModelIndex& index, int role) const
{
    const AlertCard* card = rowAt(index.row());
    if (!card || index.parent().isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return card->title;
    case Qt::AccessibleTextRole:
        return card->level + QStringLiteral(" · ") + card->title + QStringLiteral(" · ") + card->subtitle
               + QStringLiteral(" · ") + card->action;
    case KeyRole:
        return card->key;
    // False for every existing card, so a view that takes this as its openable role has no card to
    // open.
    case NeverOpensRole:
        return false;
    default:
        return {};
    }
}

QSize AlertCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // A fixed height works because each alert card has the same three lines, each cut to one line
    // instead of wrapped.
    return QSize(option.rect.width(), kHeight);
}

void AlertCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AlertListModel*>(index.model());
    const AlertCard* card = model ? model->rowAt(index.row()) : nullptr;
    if (!card)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half pixel insets place the 1 px outline on whole pixels. The bottom inset also holds
    // the 10 px gap between cards, so a 104 px item gives a 93 px frame.
    const QRectF frame = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -10.5);
    painter->setPen(QPen(ui::theme::color(ui::theme::kOutline), 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(frame, 14, 14);
    if (option.state & QStyle::State_HasFocus)
        ui::paintFocusOutline(*painter, frame, 14);

    const QRect inner = frame.toRect().adjusted(kPadding, 12, -kPadding, -12);
    const QRect avatar(inner.left(), frame.toRect().center().y() - kAvatar / 2, kAvatar, kAvatar);
    painter->setPen(Qt::NoPen);
    // These constants carry their alpha in the top byte, which fromRgba keeps. Any card not marked
    // high gets the other pair of colours.
    painter->setBrush(QColor::fromRgba(card->high ? kHighBackground : kOtherBackground));
    painter->drawEllipse(avatar);
    const QFont levelFont = ui::theme::pixelFont(option.font, 15, QFont::Bold);
    painter->setFont(levelFont);
    painter->setPen(QColor::fromRgba(card->high ? kHighText : kOtherText));
    // The level must fit in the circle, so it is cut to 36 px, 2 px less than the avatar on each
    // side.
    painter->drawText(avatar, Qt::AlignCenter, QFontMetrics(levelFont).elidedText(card->level, Qt::ElideRight, kAvatar - 4));

    const int left = avatar.right() + 14;
    const int width = std::max(10, inner.right() - left);
    // The lines are stacked from the top: 26 + 21 + 21 = 68 px, which just fits the 93 px frame
    // less 24 px of padding, 69 px. A taller line needs a larger kHeight.
    int top = inner.top();
    const QFont title = ui::theme::pixelFont(option.font, 16, 800);
    const QFont plain = ui::theme::pixelFont(option.font, 13);
    painter->setFont(title);
    painter->setPen(ui::theme::color(ui::theme::kText));
    painter->drawText(QRect(left, top, width, 26), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title).elidedText(card->title, Qt::ElideRight, width));
    top += 26;
    painter->setFont(plain);
    painter->setPen(ui::theme::color(ui::theme::kMutedText));
    painter->drawText(QRect(left, top, width, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(plain).elidedText(card->subtitle, Qt::ElideRight, width));
    top += kLine;
    painter->setPen(QColor(0x546E7A));  // blue-grey
    painter->drawText(QRect(left, top, width, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(plain).elidedText(card->action, Qt::ElideRight, width));
    painter->restore();
}

}  // namespace taliro::subject_planning
