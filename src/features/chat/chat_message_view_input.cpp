// Input of the message list: the current row, a row's activation (its failed marker, its meeting
// card's join button, its acting blocks), the pointer with its long press, the keys and the
// context menu.

#include "features/chat/chat_message_view.h"

#include "features/chat/chat_message_model.h"
#include "features/chat/message_bubble_delegate.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace taliro::chat {

// The stored row can outlive the rows it came from, so its range is checked on every read: with a
// current row of 7 and a list that has shrunk to 3 rows, the result is an invalid index, not one
// past the end.
QModelIndex ChatMessageView::currentIndex() const
{
    return m_model && m_current >= 0 && m_current < rowCount() ? m_model->index(m_current)
                                                               : QModelIndex();
}

void ChatMessageView::setCurrentIndex(const QModelIndex& index)
{
    const int row = index.isValid() ? index.row() : -1;
    // Clicking the current row again, or pressing an arrow key at the list's end, stops here: no
    // repaint, and no second focus message to assistive technology.
    if (row == m_current)
        return;
    m_current = row;
    viewport()->update();
    // Rows are not widgets, so Qt has no focus change of its own to report for them. The row's
    // accessible child is announced by hand, with the row number as the child number.
    if (row >= 0 && QAccessible::isActive()) {
        if (auto* list = QAccessible::queryAccessibleInterface(this)) {
            if (QAccessibleInterface* child = list->child(row)) {
                QAccessibleEvent focus(child, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        }
    }
}

// Emits at most one signal per call. Each match returns before the next target is tried, so where
// targets overlap the failed marker wins over the join button, and that over a block.
void ChatMessageView::activateRow(int row, const QPoint& pos)
{
    if (!m_model || row < 0 || row >= rowCount())
        return;
    // Tested before the message targets: this row asks for older messages and has nothing else to
    // activate.
    if (m_model->isOlderRow(row)) {
        Q_EMIT olderRequested();
        return;
    }
    const QModelIndex index = m_model->index(row);
    const QRect marker
        = m_delegate ? m_delegate->failedMarkerRect(visualRect(index), index) : QRect();
    // A position outside the view (keyboard, assistive technology) acts on the row's marker, else
    // on its meeting card's join button, else on its first acting block.
    const bool fromKeyboard = pos.x() < 0;
    if (!marker.isEmpty() && (fromKeyboard || marker.contains(pos))) {
        Q_EMIT retryRequested(row);
        return;
    }
    if (m_delegate) {
        const QRect join = m_delegate->meetingJoinRect(visualRect(index), index);
        if (!join.isEmpty() && (fromKeyboard || join.contains(pos))) {
            Q_EMIT meetingJoinRequested(row);
            return;
        }
        const auto block = fromKeyboard ? m_delegate->primaryBlock(index)
                                        : m_delegate->blockAt(visualRect(index), index, pos);
        if (block != MessageBubbleDelegate::BlockTarget::none)
            Q_EMIT blockActivated(row, int(block));
    }
}

// An empty rectangle also means that there is no such control; pressControl relies on this as its
// only check of row and control.
QRect ChatMessageView::controlRect(int row, int control) const
{
    if (!m_model || !m_delegate || row < 0 || row >= rowCount() || control != 0)
        return {};
    const QModelIndex index = m_model->index(row);
    return m_delegate->failedMarkerRect(visualRect(index), index);
}

void ChatMessageView::pressControl(int row, int control)
{
    // The failed marker is the only control a row has.
    if (!controlRect(row, control).isEmpty())
        Q_EMIT retryRequested(row);
}

void ChatMessageView::mousePressEvent(QMouseEvent* event)
{
    // Taking the focus can run focusInEvent at once, which may make the first visible row current;
    // the clicked row replaces it just below.
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (index.isValid())
        setCurrentIndex(index);
    // The timer separates a click from a long press: mouseReleaseEvent activates the row only if
    // the timer is still running by then.
    if (event->button() == Qt::LeftButton) {
        m_pressPos = pos;
        m_pressTimer->start();
    }
    event->accept();
}

// The distance is |dx| + |dy|: 8 across and 4 down make 12 and keep the press, 8 and 5 make 13 and
// end it. With the timer stopped, the release activates nothing either.
void ChatMessageView::mouseMoveEvent(QMouseEvent* event)
{
    // A press that moves away is no long press.
    if (m_pressTimer->isActive()
        && (event->position().toPoint() - m_pressPos).manhattanLength() > 12)
        m_pressTimer->stop();
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ChatMessageView::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before stop(), after which the timer would always report inactive.
    const bool pressing = m_pressTimer->isActive();
    m_pressTimer->stop();
    if (event->button() == Qt::LeftButton && pressing) {
        const QPoint pos = event->position().toPoint();
        const QModelIndex index = indexAt(pos);
        if (index.isValid())
            activateRow(index.row(), pos);
    }
    event->accept();
}

void ChatMessageView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The context-menu key or Shift+F10: the current row's menu, at the row.
        const QModelIndex current = currentIndex();
        if (!current.isValid() || !m_model || !m_model->message(current.row()))
            return;
        // Scrolls first, because the rectangle read next depends on the scroll position.
        ensureRowVisible(current.row());
        // Cut to the visible part, so that the menu of a row taller than the view opens on screen:
        // a visible part starting at y 100 puts it at y 108.
        const QRect row = visualRect(current).intersected(viewport()->rect());
        const QPoint at
            = row.isEmpty() ? viewport()->rect().center() : QPoint(row.center().x(), row.top() + 8);
        Q_EMIT actionsRequested(current.row(), viewport()->mapToGlobal(at));
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && m_model && m_model->message(index.row()))
        Q_EMIT actionsRequested(index.row(), event->globalPos());
}

void ChatMessageView::keyPressEvent(QKeyEvent* event)
{
    if (!m_model || rowCount() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int row = m_current;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Without a current row, Up starts at the last row and Down at the first. Otherwise the
        // step is clamped: of 5 rows, Down on row 4 stays on 4, and the call below still scrolls
        // that row back into view.
        const int next = row < 0
            ? (event->key() == Qt::Key_Up ? rowCount() - 1 : 0)
            : std::clamp(row + (event->key() == Qt::Key_Up ? -1 : 1), 0, rowCount() - 1);
        setCurrentIndex(m_model->index(next));
        ensureRowVisible(next);
        return;
    }
    case Qt::Key_Home:
        setCurrentIndex(m_model->index(0));
        jumpToTop();
        return;
    case Qt::Key_End:
        setCurrentIndex(m_model->index(rowCount() - 1));
        scrollToBottom();
        return;
    // The page keys move the scroll bar and leave the current row where it is, possibly out of
    // view.
    case Qt::Key_PageUp:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_PageDown:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (row >= 0) {
            // The negative position is what activateRow takes as a call from the keyboard.
            activateRow(row, QPoint(-1, -1));
            return;
        }
        break;
    case Qt::Key_Menu:
        if (row >= 0 && m_model->message(row)) {
            Q_EMIT actionsRequested(
                row, viewport()->mapToGlobal(visualRect(m_model->index(row)).center()));
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ChatMessageView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_current < 0 && m_model && rowCount() > 0) {
        // The first row in view becomes current.
        const QModelIndex first = indexAt(QPoint(4, 1));
        // Set directly, not through setCurrentIndex, so no accessible focus event is sent here.
        // Row 0 stands in when the probed point hits no row.
        m_current = first.isValid() ? first.row() : 0;
    }
    viewport()->update();
}

void ChatMessageView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace taliro::chat
