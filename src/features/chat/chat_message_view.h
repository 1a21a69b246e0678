#pragma once

// The message list: rows of the chat message model painted by the bubble delegate, scrolled by
// pixel. It is the chat controller's scroll port: an older page lands above without moving what
// is shown, a list at its end stays there when rows arrive, and rows are brought into view with
// an eased animation. A click on the older-messages row or on a failed marker acts.

#include "core/chat/chat_scroll_port.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>

class QPropertyAnimation;

namespace taliro::chat {

class ChatMessageModel;
class MessageBubbleDelegate;

class ChatMessageView : public QListView, public ChatScrollPort
{
    Q_OBJECT
public:
    explicit ChatMessageView(QWidget* parent = nullptr);

    void setMessageModel(ChatMessageModel* model, MessageBubbleDelegate* delegate);

    bool isAttached() const override;
    double distanceToEnd() const override;
    void animateToEnd(std::chrono::milliseconds duration) override;
    void jumpToTop() override;
    void bringRowIntoView(int row, std::chrono::milliseconds duration) override;

Q_SIGNALS:
    void olderRequested();
    void retryRequested(int row);
    // The join button of a row's meeting card (click, or Return/Enter/Space on the row).
    void meetingJoinRequested(int row);
    // A stored message's actions, asked for at a global position.
    void actionsRequested(int row, QPoint globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void animateTo(int value, std::chrono::milliseconds duration);
    void activateRow(const QModelIndex& index, const QPoint& pos);

    ChatMessageModel* m_model = nullptr;
    MessageBubbleDelegate* m_delegate = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    // Kept between "about to insert" and "inserted".
    QPersistentModelIndex m_anchor;
    int m_anchorOffset = 0;
    bool m_wasAtEnd = false;
    class QTimer* m_pressTimer = nullptr;
    QPoint m_pressPos;
};

}  // namespace taliro::chat
