#include "features/chat/chat_message_view.h"

#include "features/chat/chat_message_model.h"
#include "features/chat/message_bubble_delegate.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

namespace taliro::chat {

ChatMessageView::ChatMessageView(QWidget* parent) : QListView(parent)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    verticalScrollBar()->setSingleStep(40);
    setAccessibleName(QStringLiteral("聊天记录"));
    m_animation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_pressTimer = new QTimer(this);
    m_pressTimer->setSingleShot(true);
    m_pressTimer->setInterval(500);
    connect(m_pressTimer, &QTimer::timeout, this, [this] {
        const QModelIndex index = indexAt(m_pressPos);
        if (index.isValid() && m_model && m_model->message(index.row()))
            Q_EMIT actionsRequested(index.row(), viewport()->mapToGlobal(m_pressPos));
    });
}

void ChatMessageView::setMessageModel(ChatMessageModel* model, MessageBubbleDelegate* delegate)
{
    m_model = model;
    m_delegate = delegate;
    setModel(model);
    setItemDelegate(delegate);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int start, int) {
        m_wasAtEnd = distanceToEnd() <= ChatScrollPort::kAtEndTolerance;
        m_anchor = QPersistentModelIndex();
        // Rows added above what is shown: remember the first shown row and its offset.
        const QModelIndex top = indexAt(QPoint(4, 1));
        if (top.isValid() && start <= top.row()) {
            m_anchor = top;
            m_anchorOffset = visualRect(top).top();
        }
    });
}

bool ChatMessageView::isAttached() const
{
    return isVisible();
}

double ChatMessageView::distanceToEnd() const
{
    const QScrollBar* bar = verticalScrollBar();
    return double(bar->maximum() - bar->value());
}

void ChatMessageView::animateTo(int value, std::chrono::milliseconds duration)
{
    m_animation->stop();
    QScrollBar* bar = verticalScrollBar();
    value = std::clamp(value, bar->minimum(), bar->maximum());
    if (value == bar->value())
        return;
    m_animation->setDuration(int(duration.count()));
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(value);
    m_animation->start();
}

void ChatMessageView::animateToEnd(std::chrono::milliseconds duration)
{
    executeDelayedItemsLayout();
    animateTo(verticalScrollBar()->maximum(), duration);
}

void ChatMessageView::jumpToTop()
{
    m_animation->stop();
    verticalScrollBar()->setValue(0);
}

void ChatMessageView::bringRowIntoView(int row, std::chrono::milliseconds duration)
{
    if (!m_model)
        return;
    executeDelayedItemsLayout();
    const QModelIndex index = m_model->index(m_model->rowOfMessage(row));
    const QRect rect = visualRect(index);
    const int value = verticalScrollBar()->value();
    const int height = viewport()->height();
    int target = value;
    if (rect.height() >= height || rect.top() < 0)
        target = value + rect.top() - 8;
    else if (rect.bottom() > height)
        target = value + rect.bottom() - height + 8;
    animateTo(target, duration);
}

void ChatMessageView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    if (m_anchor.isValid()) {
        executeDelayedItemsLayout();
        const int shift = visualRect(m_anchor).top() - m_anchorOffset;
        verticalScrollBar()->setValue(verticalScrollBar()->value() + shift);
        m_anchor = QPersistentModelIndex();
    } else if (m_wasAtEnd && start > 0) {
        executeDelayedItemsLayout();
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void ChatMessageView::resizeEvent(QResizeEvent* event)
{
    const bool atEnd = distanceToEnd() <= 1 && verticalScrollBar()->maximum() > 0;
    QListView::resizeEvent(event);
    if (atEnd) {
        executeDelayedItemsLayout();
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void ChatMessageView::activateRow(const QModelIndex& index, const QPoint& pos)
{
    if (!index.isValid() || !m_model)
        return;
    if (m_model->isOlderRow(index.row())) {
        Q_EMIT olderRequested();
        return;
    }
    if (m_delegate && m_delegate->failedMarkerRect(visualRect(index), index).contains(pos))
        Q_EMIT retryRequested(index.row());
    if (m_delegate && m_delegate->meetingJoinRect(visualRect(index), index).contains(pos))
        Q_EMIT meetingJoinRequested(index.row());
}

void ChatMessageView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_pressPos = event->position().toPoint();
        m_pressTimer->start();
    }
}

void ChatMessageView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool longPress = !m_pressTimer->isActive();
    m_pressTimer->stop();
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !longPress) {
        const QPoint pos = event->position().toPoint();
        activateRow(indexAt(pos), pos);
    }
}

void ChatMessageView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && m_model && m_model->message(index.row()))
        Q_EMIT actionsRequested(index.row(), event->globalPos());
}

void ChatMessageView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex index = currentIndex();
    if (index.isValid() && m_model
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        if (m_model->isOlderRow(index.row())) {
            Q_EMIT olderRequested();
            return;
        }
        if (m_delegate) {
            const QRect marker = m_delegate->failedMarkerRect(visualRect(index), index);
            if (!marker.isEmpty()) {
                Q_EMIT retryRequested(index.row());
                return;
            }
            if (!m_delegate->meetingJoinRect(visualRect(index), index).isEmpty()) {
                Q_EMIT meetingJoinRequested(index.row());
                return;
            }
        }
    }
    if (index.isValid() && m_model && m_model->message(index.row()) && event->key() == Qt::Key_Menu) {
        Q_EMIT actionsRequested(index.row(), viewport()->mapToGlobal(visualRect(index).center()));
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace taliro::chat
