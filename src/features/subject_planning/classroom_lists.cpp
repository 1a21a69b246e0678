/*
 * Supplies the plan rows and the painted action cards of the classroom, including their buttons,
 * which are drawn shapes rather than widgets. The card model holds the cards together with the
 * enabled state and the one button chosen by keyboard, and the delegate reads these to paint. The
 * geometry comes from shared static functions, so painting, hit testing and row heights agree.
 * Mouse, keyboard and assistive presses all end in the view's press method, which turns a row and
 * a button number into the actionTriggered signal.
 */
#include "features/subject_planning/classroom_lists.h"

#include "features/subject_planning/plan_list_model.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/list_row_size.h"
#include "ui/theme/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace taliro::subject_planning {

namespace {

// Counted at the bottom of each row's height. The painter leaves this strip empty, which is what
// separates one card from the next.
constexpr int kGap = 10;  // between cards
constexpr int kPadding = 16;  // inside a card
// The heights from here down are used by cardHeight, buttonRects and paint alike. The sums in
// those three must stay in step, or text and buttons overlap.
constexpr int kTitleHeight = 24;
constexpr int kLineHeight = 20;
constexpr int kChipHeight = 24;
constexpr int kButtonHeight = 32;
constexpr int kFooterHeight = 30;

// Measures in the application's default font at the small type size and adds 32 pixels, 16 on
// either side of the centred text. A text 40 pixels wide gives a button of 72.
int buttonWidth(const QString& text)
{
    QFont font;
    font.setPixelSize(ui::theme::type::kSmall);
    return QFontMetrics(font).horizontalAdvance(text) + 32;
}

}  // namespace

// The selection is stored in the rows themselves, so moving it takes another call with the new id.
// An id that matches no plan leaves every row unselected.
void ClassroomPlanModel::setPlans(const std::vector<SubjectPlanningPlan>& plans,
                                  const QString& selectedId)
{
    std::vector<ClassroomPlanRow> rows;
    rows.reserve(plans.size());
    for (const SubjectPlanningPlan& plan : plans)
        rows.push_back({plan.id, plan.studentName, plan.grade + QStringLiteral(" · ") + plan.status,
                        plan.id == selectedId});
    replaceRows(std::move(rows));
}

QString ClassroomPlanModel::planIdAt(int row) const
{
    const ClassroomPlanRow* shown = rowAt(row);
    return shown ? shown->id : QString();
}

QVariant ClassroomPlanModel::data(const QModelIndex& index, int role) const
{
    const ClassroomPlanRow* shown = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!shown)
        return {};
    const ClassroomPlanRow& row = *shown;
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case PlanListModel::SubtitleRole:
        return row.subtitle;
    case PlanListModel::SelectedRole:
        return row.selected;
    case Qt::AccessibleTextRole:
        return row.title + u'，' + row.subtitle
            + (row.selected ? QStringLiteral("，已选中") : QString());
    default:
        return {};
    }
}

// Keeps the keyboard's place by card id rather than by row number. If the chosen card was at row 1
// and the refresh puts it first, the focused row becomes 0.
void ClassroomCardModel::setCards(const std::vector<ClassroomCard>& cards)
{
    const ClassroomCard* focused = rowAt(m_focusedRow);
    // The id must be copied before the rows are replaced, because the pointer leads into the old
    // rows. After the replacement the pointer is only tested for null, not followed.
    const QString focusedId = focused ? focused->id : QString();
    replaceRows(cards);
    m_focusedRow = focused ? rowOf(focusedId) : -1;
}

void ClassroomCardModel::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // An empty model has no rows to report, and the last index would be computed from row -1.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {EnabledRole});
}

// Reports both the row that loses the choice and the row that gains it, so the focus ring is
// erased in one and drawn in the other. Row -1 means no card is chosen. The button number is
// stored unchecked, so callers must pass one that fits the card.
void ClassroomCardModel::setFocusedButton(int row, int button)
{
    const int previous = m_focusedRow;
    m_focusedRow = row;
    m_focusedButton = button;
    // The earlier row may be -1 or lie beyond the end after the list has shrunk, so it is checked
    // before an index is made from it.
    if (previous >= 0 && previous < rowCount())
        Q_EMIT dataChanged(index(previous), index(previous), {FocusedButtonRole});
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row), index(row), {FocusedButtonRole});
}

QVariant ClassroomCardModel::data(const QModelIndex& index, int role) const
{
    const ClassroomCard* shown = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!shown)
        return {};
    const ClassroomCard& card = *shown;
    switch (role) {
    case Qt::DisplayRole:
        return card.title;
    case Qt::AccessibleTextRole: {
        QStringList parts{card.title, card.chip};
        parts += card.lines;
        parts += card.attachmentChips;
        // Joining an empty footer would leave a dangling separator at the end of the spoken text.
        if (!card.footer.isEmpty())
            parts << card.footer;
        // The buttons are controls of their own.
        return parts.join(QStringLiteral("，"));
    }
    // The names come in button order, so a name's position is the control number that controlRect
    // and pressControl take.
    case ui::RowControlsRole: {
        QStringList names;
        for (const CardButton& button : card.buttons)
            names << button.text;
        return names;
    }
    case FocusedButtonRole:
        // Every other row answers -1, which matches no button, so at most one card draws a ring.
        return index.row() == m_focusedRow ? m_focusedButton : -1;
    case EnabledRole:
        return m_enabled;
    case OpensRole:
        return m_enabled && !card.buttons.empty();
    default:
        return {};
    }
}

// Adds up the sections a card really has. With two lines, attachment chips, a footer and buttons
// it is 16+24+6+40 = 86, then 116, 146 and 188, and with the bottom padding and gap 214.
int ClassroomCardDelegate::cardHeight(const ClassroomCard& card)
{
    int height = kPadding + kTitleHeight + 6 + int(card.lines.size()) * kLineHeight;
    if (!card.attachmentChips.isEmpty())
        height += 6 + kChipHeight;
    if (!card.footer.isEmpty())
        height += kFooterHeight;
    if (!card.buttons.empty())
        height += 10 + kButtonHeight;
    return height + kPadding + kGap;
}

// Works upwards from the card's bottom edge, so the optional sections above need no separate
// handling. For a card of height 214 the buttons start 214-10-16-32 = 156 pixels below the top.
// The height comes from cardHeight, not from the rectangle passed in.
std::vector<QRect> ClassroomCardDelegate::buttonRects(const QRect& rect, const ClassroomCard& card)
{
    std::vector<QRect> rects;
    const int top = rect.top() + cardHeight(card) - kGap - kPadding - kButtonHeight;
    int x = rect.left() + kPadding;
    for (const CardButton& button : card.buttons) {
        const int width = buttonWidth(button.text);
        rects.emplace_back(x, top, width, kButtonHeight);
        x += width + 8;
    }
    return rects;
}

void ClassroomCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ClassroomCardModel*>(index.model());
    if (!model)
        return;
    // This access is unchecked and relies on the view painting only indexes that belong to the
    // model's current rows.
    const ClassroomCard& card = model->cards()[size_t(index.row())];
    const bool enabled = index.data(ClassroomCardModel::EnabledRole).toBool();
    const int focusedButton = index.data(ClassroomCardModel::FocusedButtonRole).toInt();
    const QColor primary = ui::theme::color(ui::theme::kSeed);
    const QColor muted = ui::theme::color(ui::theme::kMutedText);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Cuts the gap off the bottom, then insets by half a pixel so that the antialiased one-pixel
    // outline falls on whole pixels instead of blurring across two.
    const QRectF box = QRectF(option.rect.adjusted(0, 0, 0, -kGap)).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool focused = option.state & QStyle::State_HasFocus;
    painter->setPen(
        QPen(focused ? primary : ui::theme::color(ui::theme::kOutline), focused ? 1.5 : 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(box, 14, 14);

    const QRect inner = option.rect.adjusted(kPadding, kPadding, -kPadding, -kGap - kPadding);
    QFont base = option.font;
    base.setPixelSize(ui::theme::type::kSmall);
    QFont title = base;
    title.setPixelSize(ui::theme::type::kLarge);
    title.setBold(true);

    // The status chip at the right of the title.
    painter->setFont(base);
    const QFontMetrics metrics(base);
    const int chipWidth = metrics.horizontalAdvance(card.chip) + 20;
    const QRect chip(inner.right() - chipWidth, inner.top(), chipWidth, kTitleHeight);
    painter->setPen(Qt::NoPen);
    painter->setBrush(card.chipDone ? ui::theme::color(ui::theme::kSuccessFill)
                                    : ui::theme::color(ui::theme::kPendingFill));
    painter->drawRoundedRect(chip, 12, 12);
    painter->setPen(card.chipDone ? ui::theme::color(ui::theme::kSuccessDeepInk)
                                  : ui::theme::color(ui::theme::kWarningInk));
    painter->drawText(chip, Qt::AlignCenter, card.chip);

    painter->setFont(title);
    painter->setPen(ui::theme::color(ui::theme::kText));
    // The chip keeps its full text and the title gives way. With 400 pixels inside and a chip of
    // 80, the title gets 400-80-12 = 308 and is elided beyond that.
    const QRect titleRect(inner.left(), inner.top(), inner.width() - chipWidth - 12, kTitleHeight);
    painter->drawText(
        titleRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(title).elidedText(card.title, Qt::ElideRight, titleRect.width()));

    // From here y runs down the card past each section drawn. Its steps must match the terms in
    // cardHeight, since the buttons are placed from that sum and not from y.
    int y = inner.top() + kTitleHeight + 6;
    painter->setFont(base);
    for (const QString& line : card.lines) {
        painter->setPen(muted);
        painter->drawText(QRect(inner.left(), y, inner.width(), kLineHeight),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(line, Qt::ElideRight, inner.width()));
        y += kLineHeight;
    }
    if (!card.attachmentChips.isEmpty()) {
        y += 6;
        int x = inner.left();
        for (const QString& name : card.attachmentChips) {
            // The 40 extra pixels hold the icon and margins, and the width is capped by what is
            // left of the row. A name 100 wide asks for 140; with 90 left it gets 90, and the name
            // is elided to 54.
            const int width = std::min(metrics.horizontalAdvance(name) + 40, inner.right() - x);
            if (width < 60)
                break;
            const QRect chipRect(x, y, width, kChipHeight);
            painter->setPen(QPen(ui::theme::color(ui::theme::kOutline), 1));
            painter->setBrush(ui::theme::color(ui::theme::kSubtleFill));
            painter->drawRoundedRect(chipRect, 8, 8);
            ui::paintGlyph(*painter, QRectF(x + 8, y + 4, 16, 16), ui::Glyph::file, muted);
            painter->setPen(ui::theme::color(ui::theme::kText));
            painter->drawText(QRect(x + 28, y, width - 36, kChipHeight),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(name, Qt::ElideRight, width - 36));
            x += width + 8;
        }
        y += kChipHeight;
    }
    if (!card.footer.isEmpty()) {
        painter->setPen(QPen(ui::theme::color(ui::theme::kOutline), 1));
        // The divider sits 6 pixels down and the text runs from 10 to 30, which fills
        // kFooterHeight exactly. y is not advanced because nothing after this uses it.
        painter->drawLine(inner.left(), y + 6, inner.right(), y + 6);
        painter->setPen(ui::theme::color(ui::theme::kText));
        painter->drawText(QRect(inner.left(), y + 10, inner.width(), kLineHeight),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(card.footer, Qt::ElideRight, inner.width()));
    }

    // These are the same rectangles the view uses for hit testing, so what is painted is what can
    // be clicked.
    const auto rects = buttonRects(option.rect, card);
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRectF button = QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        // The first button is the filled one and any later button is outlined, so the order in the
        // card decides the emphasis.
        const bool primaryButton = i == 0;
        if (primaryButton) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(enabled ? ui::theme::color(ui::theme::kAccentTintStrong)
                                      : ui::theme::color(ui::theme::kIdleFill));
        } else {
            painter->setPen(
                QPen(enabled ? primary : ui::theme::color(ui::theme::kStrongOutline), 1));
            painter->setBrush(Qt::white);
        }
        painter->drawRoundedRect(button, button.height() / 2, button.height() / 2);
        // The ring needs both keyboard focus on the row and this button being the chosen one. It
        // lies 2 pixels outside the button, and the radius grows by the same 2 to keep the curves
        // parallel.
        if (focused && focusedButton == int(i)) {
            painter->setPen(QPen(primary, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(button.adjusted(-2, -2, 2, 2), button.height() / 2 + 2,
                                     button.height() / 2 + 2);
        }
        painter->setPen(
            enabled ? (primaryButton ? ui::theme::color(ui::theme::kAccentInk) : primary) : muted);
        painter->drawText(rects[i], Qt::AlignCenter, card.buttons[i].text);
    }
    painter->restore();
}

// Gives each row its own height from the card's content. A foreign model or a row past the end
// yields an invalid size.
QSize ClassroomCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ClassroomCardModel*>(index.model());
    if (!model || index.row() >= model->rowCount())
        return {};
    return ui::listRowSize(cardHeight(model->cards()[size_t(index.row())]));
}

ClassroomCardView::ClassroomCardView(QWidget* parent)
    : ui::CardListView(parent), m_model(new ClassroomCardModel(this))
{
    // Cards differ in height, so the view must ask for every row's size instead of reusing the
    // first one's.
    setUniformItemSizes(false);
    showModel(m_model, new ClassroomCardDelegate(this));
    setOpenableRole(ClassroomCardModel::OpensRole);
    // The one route by which a button's action is triggered: mouse, keys and assistive technology
    // all open the row, and press then works out which button was meant.
    connect(this, &ui::RowListView::rowOpened, this, &ClassroomCardView::press);
}

void ClassroomCardView::setCards(const std::vector<ClassroomCard>& cards)
{
    // The model has to be updated first, because rowsHeight adds up the cards the model holds.
    m_model->setCards(cards);
    fitHeight();
}

void ClassroomCardView::setActionsEnabled(bool enabled)
{
    m_model->setEnabled(enabled);
}

int ClassroomCardView::rowsHeight() const
{
    int height = 0;
    for (const ClassroomCard& card : m_model->cards())
        height += ClassroomCardDelegate::cardHeight(card);
    return height;
}

// Uses the row's visual rectangle, so the result follows scrolling. An unknown row or button gives
// an empty rectangle, which contains no point and so cannot be hit.
QRect ClassroomCardView::buttonRectOf(int row, int button) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const auto rects = ClassroomCardDelegate::buttonRects(visualRect(m_model->index(row)),
                                                          m_model->cards()[size_t(row)]);
    return button >= 0 && button < int(rects.size()) ? rects[size_t(button)] : QRect();
}

QRect ClassroomCardView::controlRect(const QModelIndex& index, int control) const
{
    return index.isValid() && index.model() == m_model ? buttonRectOf(index.row(), control)
                                                       : QRect();
}

int ClassroomCardView::currentControl(const QModelIndex& index) const
{
    // A card that does not hold the keyboard's choice answers with its first button.
    return m_model->focusedRow() == index.row() ? m_model->focusedButton() : 0;
}

void ClassroomCardView::pressControl(const QModelIndex& index, int control)
{
    const ClassroomCard* card = m_model->rowAt(index.row());
    if (!card || control < 0 || control >= int(card->buttons.size()))
        return;
    m_model->setFocusedButton(index.row(), control);
    // Has to be set before the row is opened, since press reads it while rowOpened is being
    // delivered. It is cleared afterwards so that a later key press falls back to the chosen
    // button.
    m_clickedButton = control;
    openRow(index);
    m_clickedButton.reset();
}

// Tells three cases apart: no click in progress uses the keyboard's button, a click on a button
// uses that one, and -1 from a click beside the buttons fails the range check and triggers
// nothing.
void ClassroomCardView::press(const QModelIndex& index)
{
    const ClassroomCard* card = m_model->rowAt(index.row());
    const int button = m_clickedButton ? *m_clickedButton : currentControl(index);
    if (card && button >= 0 && button < int(card->buttons.size()))
        Q_EMIT actionTriggered(card->id, card->buttons[size_t(button)].action);
}

void ClassroomCardView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click opens the card (RowListView); the button it hit decides what opening does, and a
    // click beside the buttons does nothing.
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    int hit = -1;
    if (const ClassroomCard* card = index.isValid() ? m_model->rowAt(index.row()) : nullptr) {
        for (int i = 0; i < int(card->buttons.size()); ++i) {
            if (buttonRectOf(index.row(), i).contains(at))
                hit = i;
        }
        if (hit >= 0 && event->button() == Qt::LeftButton)
            m_model->setFocusedButton(index.row(), hit);
    }
    // Stored even when it is -1. Left unset, a click beside the buttons would look like a key
    // press and trigger the chosen button.
    m_clickedButton = hit;
    ui::CardListView::mouseReleaseEvent(event);
    m_clickedButton.reset();
}

void ClassroomCardView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const ClassroomCard* card = current.isValid() ? m_model->rowAt(current.row()) : nullptr;
    const int key = event->key();
    // With fewer than two buttons there is nothing to move between, so the arrow keys go on to the
    // base class.
    if (card && (key == Qt::Key_Left || key == Qt::Key_Right) && card->buttons.size() > 1) {
        const int count = int(card->buttons.size());
        const int focused = currentControl(current);
        // Wraps round at both ends. Left adds count - 1 instead of subtracting 1, which keeps the
        // remainder from going negative: with two buttons and the first chosen, (0+1) % 2 moves to
        // the second.
        m_model->setFocusedButton(current.row(),
                                  (focused + (key == Qt::Key_Right ? 1 : count - 1)) % count);
        ui::announceRowControl(this, current, m_model->focusedButton());
        event->accept();
        return;
    }
    // Return/Enter/Space press the chosen button (RowListView opens the card).
    ui::CardListView::keyPressEvent(event);
}

void ClassroomCardView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    // A newly current card starts at its first button, and having no current card clears the
    // choice with -1. On a click the mouse press makes the card current first, and the release
    // then chooses the button that was hit.
    m_model->setFocusedButton(current.isValid() ? current.row() : -1, 0);
}

}  // namespace taliro::subject_planning
