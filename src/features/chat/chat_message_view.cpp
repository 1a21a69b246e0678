/*
 * Shows a long message list while measuring only rows near the visible part. Each row has a stored
 * height, where 0 means not yet measured and an estimate stands in; sums over blocks of rows turn
 * heights into positions. Since real heights differ from the estimate, every change follows one
 * pattern: remember the row at the top of the view and its offset, change the heights, update the
 * scroll range, restore that row, then measure what came into reach. A view that was at its end is
 * returned to the end instead. Painting asks the delegate only for rows that meet the exposed
 * area.
 */
#include "features/chat/chat_message_view.h"

#include "features/chat/chat_message_model.h"
#include "features/chat/message_bubble_delegate.h"
#include "features/chat/message_file_chip.h"
#include "ui/theme/theme.h"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <limits>

namespace taliro::chat {

namespace {

// Number of rows in one height sum. Finding a position adds whole blocks first and then at most
// 127 single rows, rather than walking the entire list.
constexpr int kBlock = 128;
constexpr int kLongPressMs = 500;
const QColor kBackground = ui::theme::color(ui::theme::kSubtleFill);

}  // namespace

// ---- the view ----

ChatMessageView::ChatMessageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    installAccessibleFactory();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kWheelStep);
    setAccessibleName(QStringLiteral("聊天记录"));
    // The scroll bar's value itself is animated, so each step passes through scrollContentsBy and
    // measures the rows it approaches.
    m_animation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        // Rows measured on the way may have moved the target: finish exactly.
        if (m_animatingToEnd)
            setScrollValue(verticalScrollBar()->maximum());
        else if (m_animatedRow >= 0)
            ensureRowVisible(m_animatedRow);
        m_animatingToEnd = false;
        m_animatedRow = -1;
    });
    m_pressTimer = new QTimer(this);
    m_pressTimer->setSingleShot(true);
    m_pressTimer->setInterval(kLongPressMs);
    connect(m_pressTimer, &QTimer::timeout, this, [this] {
        // The row is looked up when the timer fires, so it is the one under the finger at that
        // moment even if the list moved. The older-messages row has no message and raises no
        // actions.
        const QModelIndex index = indexAt(m_pressPos);
        if (index.isValid() && m_model && m_model->message(index.row()))
            Q_EMIT actionsRequested(index.row(), viewport()->mapToGlobal(m_pressPos));
    });
}

ChatMessageView::~ChatMessageView() = default;

ChatMessageModel* ChatMessageView::model() const
{
    return m_model;
}

void ChatMessageView::setMessageModel(ChatMessageModel* model, MessageBubbleDelegate* delegate)
{
    m_model = model;
    m_delegate = delegate;
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { onAboutToInsert(first, last); });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { onInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int, int) {
                // Removal shares the two members used for insertion; they are filled here because
                // the old positions can no longer be computed once the rows are gone.
                m_insertAnchor = anchor();
                m_insertAtEnd = distanceToEnd() <= 1;
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { onRemoved(first, last); });
    connect(model, &QAbstractItemModel::dataChanged, this, &ChatMessageView::onChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &ChatMessageView::onReset);
    connect(delegate, &MessageBubbleDelegate::heightsInvalidated, this, [this] {
        // The anchor must be taken before the heights are cleared, since clearing them shifts the
        // top of every row back to estimates.
        const Anchor kept = anchor();
        const bool atEnd = distanceToEnd() <= 1;
        std::fill(m_heights.begin(), m_heights.end(), 0);
        m_measuredCount = 0;
        m_sumsDirty = true;
        restore(kept, atEnd);
        settle();
        viewport()->update();
    });
    // Picks up the rows the model already holds, for which no signal will come.
    onReset();
}

// ---- geometry ----

int ChatMessageView::rowHeight(int row) const
{
    const int h = m_heights[std::size_t(row)];
    return h > 0 ? h : kEstimatedRowHeight;
}

void ChatMessageView::rebuildSums() const
{
    // Rounds up so that a partly filled last block counts: 300 rows give (300 + 127) / 128 = 3
    // blocks.
    const std::size_t blocks = (m_heights.size() + kBlock - 1) / kBlock;
    m_blockSums.assign(blocks, 0);
    for (std::size_t i = 0; i < m_heights.size(); ++i) {
        const int h = m_heights[i];
        m_blockSums[i / kBlock] += h > 0 ? h : kEstimatedRowHeight;
    }
    m_sumsDirty = false;
}

qint64 ChatMessageView::rowTop(int row) const
{
    if (m_sumsDirty)
        rebuildSums();
    // A row equal to the count is allowed and gives the bottom edge of the content.
    row = std::clamp(row, 0, rowCount());
    // For row 300 this adds the sums of blocks 0 and 1 and then the heights of rows 256 to 299.
    const int block = row / kBlock;
    qint64 y = 0;
    for (int b = 0; b < block; ++b)
        y += m_blockSums[std::size_t(b)];
    for (int r = block * kBlock; r < row; ++r)
        y += rowHeight(r);
    return y;
}

qint64 ChatMessageView::contentHeight() const
{
    if (m_sumsDirty)
        rebuildSums();
    qint64 total = 0;
    for (const qint64 sum : m_blockSums)
        total += sum;
    return total;
}

// Returns -1 only for an empty list; positions above or below the content give the first or last
// row. A position exactly on a boundary belongs to the lower row, which is why the block loop
// compares with <=.
int ChatMessageView::rowAtContentY(qint64 y) const
{
    const int count = rowCount();
    if (count == 0)
        return -1;
    if (m_sumsDirty)
        rebuildSums();
    if (y < 0)
        return 0;
    qint64 top = 0;
    std::size_t block = 0;
    while (block < m_blockSums.size() && top + m_blockSums[block] <= y) {
        top += m_blockSums[block];
        ++block;
    }
    if (block >= m_blockSums.size())
        return count - 1;
    for (int r = int(block) * kBlock; r < count; ++r) {
        const int h = rowHeight(r);
        if (y < top + h)
            return r;
        top += h;
    }
    return count - 1;
}

void ChatMessageView::setRowHeight(int row, int height)
{
    // The single place where one row's height changes, so that the measured count and the block
    // sum stay in step with it. A height of 0 puts the row back to unmeasured.
    int& slot = m_heights[std::size_t(row)];
    if (slot == height)
        return;
    if (slot == 0 && height > 0)
        ++m_measuredCount;
    else if (slot > 0 && height == 0)
        --m_measuredCount;
    const int before = slot > 0 ? slot : kEstimatedRowHeight;
    slot = height;
    // Only the difference is added to the block. When the sums are already marked stale this is
    // skipped, because the next rebuild reads the new height anyway.
    if (!m_sumsDirty)
        m_blockSums[std::size_t(row / kBlock)]
            += (height > 0 ? height : kEstimatedRowHeight) - before;
}

QStyleOptionViewItem ChatMessageView::optionFor(int row, const QRect& rect) const
{
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    option.font = font();
    option.fontMetrics = fontMetrics();
    option.rect = rect;
    option.state = QStyle::State_Enabled;
    if (row == m_current && hasFocus())
        option.state |= QStyle::State_HasFocus;
    option.features = QStyleOptionViewItem::WrapText;
    return option;
}

int ChatMessageView::measure(int row) const
{
    // The width is at least 1 so the delegate can lay out text before the view has a size. The
    // height is at least 1 because a stored 0 would mean unmeasured and be asked for again and
    // again.
    const QStyleOptionViewItem option
        = optionFor(row, QRect(0, 0, std::max(1, viewport()->width()), 0));
    return std::max(1, m_delegate->sizeHint(option, m_model->index(row)).height());
}

QRect ChatMessageView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != m_model || index.row() >= rowCount())
        return {};
    // The subtraction is done in 64 bits, and only the distance from the view's top is narrowed to
    // int.
    const qint64 top = rowTop(index.row()) - verticalScrollBar()->value();
    return QRect(0, int(top), viewport()->width(), rowHeight(index.row()));
}

QModelIndex ChatMessageView::indexAt(const QPoint& point) const
{
    if (!m_model || rowCount() == 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const qint64 y = qint64(point.y()) + verticalScrollBar()->value();
    // Unlike rowAtContentY, a point in the empty space below the last row gives no index, so a
    // press there does not hit the last message.
    if (y < 0 || y >= contentHeight())
        return {};
    return m_model->index(rowAtContentY(y));
}

// ---- keeping what is shown in place ----

ChatMessageView::Anchor ChatMessageView::anchor() const
{
    Anchor a;
    const qint64 value = verticalScrollBar()->value();
    a.row = rowAtContentY(value);
    // The older-messages row is no anchor: the first message below it keeps its place, so an
    // older page lands above it.
    if (a.row == 0 && m_model && m_model->isOlderRow(0) && rowCount() > 1)
        a.row = 1;
    // With the scroll value at 250 and the row's top at 200 the offset is 50. It turns negative
    // when the anchor was moved past a visible older-messages row: at value 0 with that row 40
    // high, it is -40.
    if (a.row >= 0)
        a.offset = value - rowTop(a.row);
    return a;
}

void ChatMessageView::setScrollValue(qint64 value)
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(int(std::clamp<qint64>(value, bar->minimum(), bar->maximum())));
}

void ChatMessageView::restore(const Anchor& kept, bool atEnd)
{
    updateScrollRange();
    // A row that shrank is kept at least one pixel in view: an offset of 120 in a row now 80 high
    // becomes 79.
    if (atEnd)
        setScrollValue(verticalScrollBar()->maximum());
    else if (kept.row >= 0 && kept.row < rowCount())
        setScrollValue(rowTop(kept.row) + std::min<qint64>(kept.offset, rowHeight(kept.row) - 1));
}

void ChatMessageView::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    const qint64 max = std::max<qint64>(0, contentHeight() - viewport()->height());
    // Changing the range can move the value and so call scrollContentsBy; the flag keeps that from
    // starting a nested settle. The former state is put back instead of false, because settle
    // itself calls this method.
    const bool wasSettling = m_settling;
    m_settling = true;
    bar->setRange(0, int(std::min<qint64>(max, std::numeric_limits<int>::max())));
    bar->setPageStep(viewport()->height());
    m_settling = wasSettling;
}

void ChatMessageView::settleRange(qint64 top, qint64 bottom)
{
    int row = rowAtContentY(std::max<qint64>(0, top));
    if (row < 0)
        return;
    // Positions advance by the heights just measured, so the loop ends at the true bottom of the
    // range: tall rows end it sooner, short ones bring in more rows.
    qint64 y = rowTop(row);
    for (; row < rowCount() && y <= bottom; ++row) {
        if (m_heights[std::size_t(row)] == 0)
            setRowHeight(row, measure(row));
        y += rowHeight(row);
    }
}

void ChatMessageView::settle()
{
    // Restoring the position below scrolls the bar, which leads back here; the flag stops that
    // recursion.
    if (m_settling || !m_model || !m_delegate || rowCount() == 0)
        return;
    m_settling = true;
    const int h = std::max(1, viewport()->height());
    // Measured heights can bring further unmeasured rows into reach, so the step repeats until a
    // pass measures nothing new, four times at most.
    for (int pass = 0; pass < 4; ++pass) {
        const int measuredBefore = m_measuredCount;
        const bool atEnd = distanceToEnd() <= 1;
        const Anchor kept = anchor();
        const qint64 value = verticalScrollBar()->value();
        // Covers one screen above and one below the visible one: with a height of 600 and a value
        // of 1000, content from 400 to 2200.
        settleRange(value - h, value + 2 * qint64(h));
        restore(kept, atEnd);
        if (m_measuredCount == measuredBefore)
            break;
    }
    m_settling = false;
}

// ---- model changes ----

void ChatMessageView::onAboutToInsert(int, int)
{
    // Taken before the insertion, while rows and heights still agree.
    m_insertAnchor = anchor();
    // An empty list counts as at its end: a conversation's first page opens at its newest message.
    m_insertAtEnd = rowCount() == 0 || distanceToEnd() <= ChatScrollPort::kAtEndTolerance;
}

void ChatMessageView::onInserted(int first, int last)
{
    const int count = last - first + 1;
    // New rows start unmeasured at the same index as in the model; the vector must keep one entry
    // per row.
    m_heights.insert(m_heights.begin() + first, std::size_t(count), 0);
    m_sumsDirty = true;
    // The current row follows its message, not its number.
    if (m_current >= first)
        m_current += count;
    Anchor kept = m_insertAnchor;
    bool above = false;
    // Rows inserted at or above the anchor push it down: 20 rows inserted at 1 turn anchor row 1
    // into 21. Rows appended below leave it alone, and only then may the view follow the end.
    if (kept.row >= first) {
        kept.row += count;
        above = true;
    }
    invalidateAccessibleRows();
    // Rows above what is shown keep it in place; rows after a list at its end follow it there.
    restoreAfterRowsAbove(kept, !above && m_insertAtEnd, above);
}

void ChatMessageView::restoreAfterRowsAbove(const Anchor& kept, bool atEnd, bool onlyAbove)
{
    // Rows that came or went above a first shown row starting at the top of the view (the
    // older-messages row while the newest messages show) leave the view as it was: only the
    // scroll bar changes, nothing is painted again.
    const bool unseen = onlyAbove && m_insertAnchor.offset >= 0;
    // While this is set, scrollContentsBy leaves out its repaint. A negative offset means the
    // older-messages row is on screen, so a change above the anchor would be seen and needs
    // painting.
    m_quietScroll = unseen;
    restore(kept, atEnd);
    settle();
    m_quietScroll = false;
    // Confirms that the anchor ended at its old offset. It may not, for instance when the scroll
    // range was too short to hold the position, and then the whole view is painted.
    if (!unseen || kept.row < 0 || kept.row >= rowCount()
        || verticalScrollBar()->value() - rowTop(kept.row) != m_insertAnchor.offset)
        viewport()->update();
}

void ChatMessageView::onRemoved(int first, int last)
{
    const int count = last - first + 1;
    m_heights.erase(m_heights.begin() + first, m_heights.begin() + last + 1);
    // The erased rows may have been measured or not, so the count is taken anew from the remaining
    // ones.
    m_measuredCount
        = int(std::count_if(m_heights.begin(), m_heights.end(), [](int h) { return h > 0; }));
    m_sumsDirty = true;
    if (m_current > last)
        m_current -= count;
    else if (m_current >= first)
        m_current = -1;
    Anchor kept = m_insertAnchor;
    const bool above = kept.row > last;
    if (above) {
        kept.row -= count;
    } else if (kept.row >= first) {
        // The anchor itself was removed, so the row that took its place, or the last one, is shown
        // from its top. An emptied list gives -1, which restore ignores.
        kept.row = std::min(first, rowCount() - 1);
        kept.offset = 0;
    }
    invalidateAccessibleRows();
    restoreAfterRowsAbove(kept, m_insertAtEnd, above);
}

void ChatMessageView::onChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    const Anchor kept = anchor();
    const bool atEnd = distanceToEnd() <= 1;
    const int first = std::max(0, topLeft.row());
    const int last = std::min(bottomRight.row(), rowCount() - 1);
    // Setting the heights to 0 has the changed rows measured again, at once if they are near the
    // view and otherwise when they are scrolled to.
    for (int row = first; row <= last; ++row)
        setRowHeight(row, 0);
    m_quietScroll = true;
    restore(kept, atEnd);
    settle();
    m_quietScroll = false;
    // The anchor staying at its offset shows that nothing above the changed rows has shifted on
    // screen, which permits the partial repaint below.
    const bool moved = kept.row < 0 || kept.row >= rowCount()
        || verticalScrollBar()->value() - rowTop(kept.row) != kept.offset;
    if (moved || first > last) {
        viewport()->update();
        return;
    }
    // What is shown stayed in place: the changed rows in view and (their heights may have
    // changed) what lies below them are painted again; rows above the view change nothing.
    const QRect below = visualRect(m_model->index(last));
    // Every changed row ends above the view, and the anchor did not move, so no pixel differs.
    if (below.bottom() < 0)
        return;
    const int top = std::max(0, visualRect(m_model->index(first)).top());
    viewport()->update(QRect(0, top, viewport()->width(), std::max(0, viewport()->height() - top)));
}

void ChatMessageView::onReset()
{
    // A list at its end (an empty one too: a conversation just opened) stays there; any other
    // starts again at the top.
    const bool atEnd = rowCount() == 0 || distanceToEnd() <= 1;
    // Stopping an animation midway does not emit finished, so the two target fields are cleared by
    // hand.
    m_animation->stop();
    m_animatingToEnd = false;
    m_animatedRow = -1;
    m_heights.assign(std::size_t(m_model ? m_model->rowCount() : 0), 0);
    m_measuredCount = 0;
    m_sumsDirty = true;
    m_current = -1;
    invalidateAccessibleRows();
    updateScrollRange();
    if (atEnd)
        scrollToBottom();
    else
        setScrollValue(0);
    settle();
    viewport()->update();
}

// ---- scrolling ----

bool ChatMessageView::isAttached() const
{
    return isVisible();
}

double ChatMessageView::distanceToEnd() const
{
    const QScrollBar* bar = verticalScrollBar();
    return double(bar->maximum() - bar->value());
}

void ChatMessageView::scrollContentsBy(int, int)
{
    // Scrolls caused by settling are already being handled there; any other scroll may reach
    // unmeasured rows and settles here.
    if (!m_settling)
        settle();
    if (!m_quietScroll)
        viewport()->update();
}

void ChatMessageView::animateTo(int value, std::chrono::milliseconds duration)
{
    m_animation->stop();
    QScrollBar* bar = verticalScrollBar();
    value = std::clamp(value, bar->minimum(), bar->maximum());
    // With no distance to cover, finished is raised directly, so the handler set up in the
    // constructor still makes its exact correction and clears the target fields.
    if (value == bar->value()) {
        Q_EMIT m_animation->finished();
        return;
    }
    m_animation->setDuration(int(duration.count()));
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(value);
    m_animation->start();
}

void ChatMessageView::animateToEnd(std::chrono::milliseconds duration)
{
    // Measure the last screen first, so the end is where it will stay.
    settleRange(contentHeight() - 2 * qint64(viewport()->height()), contentHeight());
    updateScrollRange();
    // The target is recorded before animateTo is called, because that call may raise finished at
    // once.
    m_animatedRow = -1;
    m_animatingToEnd = true;
    animateTo(verticalScrollBar()->maximum(), duration);
}

void ChatMessageView::jumpToTop()
{
    m_animation->stop();
    setScrollValue(0);
}

void ChatMessageView::jumpToEnd()
{
    scrollToBottom();
}

void ChatMessageView::scrollToBottom()
{
    m_animation->stop();
    settleRange(contentHeight() - 2 * qint64(viewport()->height()), contentHeight());
    updateScrollRange();
    setScrollValue(verticalScrollBar()->maximum());
}

// Gives the scroll value that shows the row with an 8 pixel gap, moving as little as needed. With
// a height of 600 and a value of 1000, a row 100 high at 1700 gives 1800 - 600 + 8 = 1208, and one
// at 900 gives 892. A row as tall as the view is shown from its top. The result can lie outside
// the scroll range, as -8 does for the first row, so callers clamp it.
qint64 ChatMessageView::scrollValueShowing(int row)
{
    const int h = viewport()->height();
    // Measure the row and a screen around it, so the target is where it will stay.
    const qint64 top = rowTop(row);
    settleRange(top - h, top + 2 * qint64(h));
    updateScrollRange();
    // Read a second time, because measuring rows above may have moved this one.
    const qint64 rowTopY = rowTop(row);
    const qint64 value = verticalScrollBar()->value();
    const int height = rowHeight(row);
    if (height >= h || rowTopY < value)
        return rowTopY - 8;
    if (rowTopY + height > value + h)
        return rowTopY + height - h + 8;
    return value;
}

void ChatMessageView::ensureRowVisible(int row)
{
    if (!m_model || row < 0 || row >= rowCount())
        return;
    const qint64 target = scrollValueShowing(row);
    if (target != verticalScrollBar()->value())
        setScrollValue(target);
}

void ChatMessageView::scrollTo(const QModelIndex& index)
{
    if (index.isValid())
        ensureRowVisible(index.row());
}

void ChatMessageView::bringRowIntoView(int messageIndex, std::chrono::milliseconds duration)
{
    if (!m_model)
        return;
    const int row = m_model->rowOfMessage(messageIndex);
    if (row < 0 || row >= rowCount())
        return;
    const qint64 target = scrollValueShowing(row);
    m_animatingToEnd = false;
    m_animatedRow = row;
    animateTo(int(std::clamp<qint64>(target, 0, verticalScrollBar()->maximum())), duration);
}

void ChatMessageView::resizeEvent(QResizeEvent* event)
{
    const Anchor kept = anchor();
    // When everything fits, the distance to the end is 0 without the user being at the end, so a
    // range above 0 is required as well.
    const bool atEnd = distanceToEnd() <= 1 && verticalScrollBar()->maximum() > 0;
    QAbstractScrollArea::resizeEvent(event);
    if (viewport()->width() != m_width) {
        // Heights depend on the width: measure again (the delegate keeps earlier widths).
        m_width = viewport()->width();
        // Cleared only when the width changed; a change of height alone keeps the measurements.
        std::fill(m_heights.begin(), m_heights.end(), 0);
        m_measuredCount = 0;
        m_sumsDirty = true;
    }
    restore(kept, atEnd);
    settle();
}

// ---- painting ----

void ChatMessageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, kBackground);
    if (!m_model || !m_delegate || rowCount() == 0)
        return;
    const qint64 value = verticalScrollBar()->value();
    // Starts at the row containing the top of the exposed area, so its own top may lie above that
    // area.
    int row = rowAtContentY(value + area.top());
    if (row < 0)
        return;
    qint64 y = rowTop(row) - value;
    const int width = viewport()->width();
    for (; row < rowCount() && y <= area.bottom(); ++row) {
        // Settling normally measures rows beforehand; this catches any that is painted first, so
        // the rows after it are placed by its real height.
        if (m_heights[std::size_t(row)] == 0)
            setRowHeight(row, measure(row));
        const int h = rowHeight(row);
        const QRect rect(0, int(y), width, h);
        if (rect.intersects(area))
            m_delegate->paint(&painter, optionFor(row, rect), m_model->index(row));
        y += h;
    }
}

bool ChatMessageView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && m_model) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        QString tip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
        // The acting chips of a bubble name what a click does.
        if (tip.isEmpty() && index.isValid() && m_delegate) {
            // The chips are consulted only when the model gave no tooltip, so the text of a failed
            // message takes precedence.
            const auto block = m_delegate->blockAt(visualRect(index), index, help->pos());
            if (block == MessageBubbleDelegate::BlockTarget::voice)
                tip = kPlayVoiceTip;
            else if (block == MessageBubbleDelegate::BlockTarget::file)
                tip = kOpenAttachmentTip;
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
        // Marks the event as handled, so the base class does not process the tooltip a second
        // time.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace taliro::chat
