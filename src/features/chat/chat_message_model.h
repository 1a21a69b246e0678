#pragma once

// The selected conversation's message list as rows: the older-messages row (while there is an
// older page or a load runs) and then one row per visible message of the chat controller. It
// follows the controller's change signals: rows are inserted at either end or replaced, never
// reset unless the controller says so. A row of a pending message shows its state (the
// controller's sends keep it); a row's own painted controls are named under ui::RowControlsRole:
// a failed text's retry marker.

#include "core/json/json.h"

#include <QAbstractListModel>
#include <QString>

#include <functional>

namespace taliro {
class ChatController;
struct PendingMessage;
}  // namespace taliro

namespace taliro::chat {

// The failed marker of a text that did not go out: what it reads and the name of the row's
// control that sends the text again.
inline const QString kRetryFailedSendText = QStringLiteral("发送失败，点击重试");

class ChatMessageModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ChatMessageModel(ChatController* chat, QObject* parent = nullptr);

    bool hasOlderRow() const { return m_olderRow; }
    bool isOlderRow(int row) const { return m_olderRow && row == 0; }
    // The older-messages row shows a spinner: a load of the conversation runs.
    bool isOlderRowLoading() const;
    // The message of a row, or null for the older-messages row and rows out of range.
    const JsonObject* message(int row) const;
    // The pending message a row shows, or null (a stored message, the older-messages row).
    const PendingMessage* pendingMessage(int row) const;
    // What a message row shows and reads to assistive technology (the page hands in its bubble
    // delegate's text), given the row's message and its pending state (null for a stored one);
    // without one, the message's preview.
    using RowText = std::function<QString(const JsonObject&, const PendingMessage*)>;
    void setRowText(RowText rowText) { m_rowText = std::move(rowText); }
    // Row of a message index of the controller's list.
    int rowOfMessage(int messageIndex) const { return messageIndex + (m_olderRow ? 1 : 0); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // data() calls since the last reset of the counter (the list must read only rows in view).
    mutable int dataCalls = 0;

private:
    void syncOlderRow();
    void onReset();
    void onInsertedAtTop(int count);
    void onInsertedAtEnd(int count);
    void onChanged(int first, int last);

    ChatController* m_chat;
    RowText m_rowText;
    bool m_olderRow = false;
    int m_count = 0;
};

}  // namespace taliro::chat
