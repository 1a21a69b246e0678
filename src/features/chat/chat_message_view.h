#pragma once

// The message list: rows of the chat message model painted by the bubble delegate, scrolled by
// pixel, over a scroll area of its own. Only the rows near the viewport are measured (through
// the delegate, which caches heights per message and width); every other row counts with an
// estimated height until it comes near, so a conversation of any length opens and scrolls at the
// cost of what is shown. Whenever rows are measured, inserted or resized, the first visible row
// keeps its place on screen: an older page lands above without moving what is shown, and a list
// at its end stays there when rows arrive or are replaced all at once.
//
// It is the chat controller's scroll port (rows are brought into view with an eased animation).
// A click on the older-messages row or on a failed marker acts; a right click, the menu key or
// a 500 ms press asks for a stored message's actions. Rows are exposed to assistive technology
// with the model's Qt::AccessibleTextRole, and a row's own painted controls (ui::RowControlsRole
// of the model: a failed text's retry marker) as push buttons under it whose "Press" does what
// a click on them does (pressControl). Its input is in chat_message_view_input.cpp, its accessible
// interfaces in chat_message_view_accessibility.cpp.

#include "core/chat/chat_scroll_port.h"

#include <QAbstractScrollArea>
#include <QModelIndex>
#include <QPointer>
#include <QStyleOptionViewItem>

#include <vector>

class QPropertyAnimation;
class QTimer;

namespace taliro::chat {

class ChatMessageModel;
class MessageBubbleDelegate;

class ChatMessageView : public QAbstractScrollArea, public ChatScrollPort
{
    Q_OBJECT
public:
    // The height a row counts with until it is measured.
    static constexpr int kEstimatedRowHeight = 96;
    static constexpr int kWheelStep = 40;

    explicit ChatMessageView(QWidget* parent = nullptr);
    ~ChatMessageView() override;

    void setMessageModel(ChatMessageModel* model, MessageBubbleDelegate* delegate);
    ChatMessageModel* model() const;

    // Row geometry in viewport coordinates (rows not measured yet count with the estimate).
    QRect visualRect(const QModelIndex& index) const;
    QModelIndex indexAt(const QPoint& point) const;
    // Scrolls the least needed to show the row (its top when it is taller than the view).
    void scrollTo(const QModelIndex& index);
    void scrollToBottom();
    // Offset 0 at once (the Home key).
    void jumpToTop();
    QModelIndex currentIndex() const;
    void setCurrentIndex(const QModelIndex& index);
    // Where control `control` of row `row` (ui::RowControlsRole) lies, in viewport coordinates;
    // empty when the row has no such control.
    QRect controlRect(int row, int control) const;
    // Presses it as a click on it does.
    void pressControl(int row, int control);

    // Rows whose height the view took from the delegate since the last model reset.
    int measuredRowCount() const { return m_measuredCount; }

    bool isAttached() const override;
    double distanceToEnd() const override;
    void animateToEnd(std::chrono::milliseconds duration) override;
    void jumpToEnd() override;
    void bringRowIntoView(int row, std::chrono::milliseconds duration) override;

Q_SIGNALS:
    void olderRequested();
    void retryRequested(int row);
    // The join button of a row's meeting card (click, or Return/Enter/Space on the row).
    void meetingJoinRequested(int row);
    // A stored message's actions, asked for at a global position.
    void actionsRequested(int row, QPoint globalPos);
    // A content block of a row was clicked or opened from the keyboard
    // (a MessageBubbleDelegate::BlockTarget).
    void blockActivated(int row, int target);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class ChatMessageListAccessible;
    friend class ChatMessageRowAccessible;
    friend class ChatMessageControlAccessible;

    struct Anchor
    {
        int row = -1;
        qint64 offset = 0;  // scroll value minus the row's top
    };

    int rowCount() const { return int(m_heights.size()); }
    int rowHeight(int row) const;
    qint64 rowTop(int row) const;
    // The row at content position y (clamped to the rows).
    int rowAtContentY(qint64 y) const;
    qint64 contentHeight() const;
    void rebuildSums() const;
    void setRowHeight(int row, int height);
    int measure(int row) const;
    QStyleOptionViewItem optionFor(int row, const QRect& rect) const;

    Anchor anchor() const;
    void restore(const Anchor& anchor, bool atEnd);
    // restore() after rows came or went (`onlyAbove`: all of them above the anchor); repaints
    // the view unless nothing shown has moved.
    void restoreAfterRowsAbove(const Anchor& kept, bool atEnd, bool onlyAbove);
    // Measures the rows within a viewport's height around what is shown; keeps the anchor.
    void settle();
    void settleRange(qint64 top, qint64 bottom);
    void updateScrollRange();
    void setScrollValue(qint64 value);
    void animateTo(int value, std::chrono::milliseconds duration);
    void activateRow(int row, const QPoint& pos);
    void ensureRowVisible(int row);
    // The scroll value at which `row` is in view with a margin (the current one when it is),
    // measured with a screen around it.
    qint64 scrollValueShowing(int row);
    // Once per program: the accessible interfaces of every message list
    // (chat_message_view_accessibility.cpp, with invalidateAccessibleRows).
    static void installAccessibleFactory();
    void invalidateAccessibleRows();

    void onAboutToInsert(int first, int last);
    void onInserted(int first, int last);
    void onRemoved(int first, int last);
    void onChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void onReset();

    // Weak: the page that owns both may delete the model first, and the rows' accessible
    // interfaces ask it for as long as the view lives.
    QPointer<ChatMessageModel> m_model;
    MessageBubbleDelegate* m_delegate = nullptr;
    // Height per row; 0 while the row is not measured (it counts with the estimate).
    std::vector<int> m_heights;
    // Sums of the heights per block of kBlock rows, rebuilt after rows come or go.
    mutable std::vector<qint64> m_blockSums;
    mutable bool m_sumsDirty = true;
    int m_measuredCount = 0;
    int m_width = 0;
    bool m_settling = false;
    bool m_quietScroll = false;  // a scroll that moves nothing on screen repaints nothing
    Anchor m_insertAnchor;
    bool m_insertAtEnd = false;
    int m_current = -1;
    QPropertyAnimation* m_animation = nullptr;
    int m_animatedRow = -1;  // the row brought into view, checked when the animation ends
    bool m_animatingToEnd = false;
    QTimer* m_pressTimer = nullptr;
    QPoint m_pressPos;
};

}  // namespace taliro::chat
