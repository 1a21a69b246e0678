#pragma once

// Paints one row of the message list: the avatar, the sender line, the bubble (at most 520
// wide) with its content blocks, the time and the local send state; and the older-messages row.
// A row's layout (its height, the bubble's size, the sender line as cut) is kept per message (by
// id and by everything the message holds) and width, so a row is measured and laid out once
// however often it is painted; a message that changes in any way, or a new width, is laid out
// anew. What the layouts read besides the message (the user's favourites, the people, whether
// the delivery view exists) drops them all when it changes.

#include "core/chat/chat_derived.h"
#include "core/chat/meeting_card_state.h"
#include "core/clock.h"
#include "core/json/json.h"
#include "features/chat/voice_message_chip.h"
#include "ui/shaped_line.h"

#include <QHash>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTime>

#include <functional>
#include <memory>
#include <vector>

namespace taliro {
struct PendingMessage;
}

namespace taliro::chat {

class MessageBubbleDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kBubbleMaxWidth = 520;
    static constexpr int kAvatarSize = 44;
    static constexpr int kOlderRowHeight = 44;

    using QStyledItemDelegate::QStyledItemDelegate;

    // What the rows read besides the message: the current user, the people (shared with the chat)
    // and the highlighted id.
    void setContext(JsonObject user, std::shared_ptr<const ChatPeople> people, QString focusedId);
    const QString& focusedId() const { return m_focusedId; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the failed marker of a row lies (empty when the row has none).
    QRect failedMarkerRect(const QRect& rowRect, const QModelIndex& index) const;

    // The document's "meetingRecords", which decide whether a meeting card has ended.
    void setMeetingRecords(const JsonValue& records) { m_ended = MeetingEndedLookup(records); }
    const MeetingEndedLookup& meetingEnded() const { return m_ended; }
    // The join button of a row's meeting card; empty unless the card can be joined.
    QRect meetingJoinRect(const QRect& rowRect, const QModelIndex& index) const;

    int measuredRows() const { return m_measured; }

    // What a row reads to assistive technology: the sender as painted, the bubble's content (a
    // payment card's subjects, amount, method and status; a voice chip's length), the time and,
    // for a pending message, its send state.
    QString rowText(const JsonObject& message, const PendingMessage* pending) const;

    // ---- content blocks that act (payment link, file chip, voice chip) ----
    enum class BlockTarget { none, deliveryLink, file, voice };
    // The server's base URL (file links), whether the delivery view can be opened, and the ids
    // of messages whose file is being opened. True when row heights changed (heightsInvalidated is
    // sent then).
    bool setBlockContext(QString baseUrl, bool deliveryAvailable, QSet<QString> openingIds);
    const QString& baseUrl() const { return m_baseUrl; }
    // The block under `pos` of a row painted in `rowRect`, when it acts.
    BlockTarget blockAt(const QRect& rowRect, const QModelIndex& index, const QPoint& pos) const;
    // The first acting block of a row (what Return opens).
    BlockTarget primaryBlock(const QModelIndex& index) const;

    // What each voice chip shows (by message id), and the local clock its wave and spinner follow.
    void setVoiceChipLook(std::function<VoiceChipLook(const QString& messageId)> look)
    {
        m_voiceLook = std::move(look);
    }
    void setClock(Clock clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    // Every row's height may have changed (the favourites changed): the list measures again.
    void heightsInvalidated();

private:
    struct Sender
    {
        bool mine = false;
        QString name;  // the current user's, else "by", else the person's, else "用户"
        QString role;  // the message's role label, else the person's
        // The line above the bubble: the name, " · " and the role when there is one.
        QString label() const
        {
            return role.isEmpty() ? name : name + QStringLiteral(" · ") + role;
        }
    };
    Sender senderOf(const JsonObject& message) const;

    struct Layout
    {
        bool mine = false;
        QString senderName;
        QString sender;  // the sender line: name and role
        // The sender line cut to its width and the time, shaped in the fonts they were painted in
        // (made at the first paint, so later paints shape nothing).
        QFont senderFont;
        ui::ShapedLine senderShown;
        QFont timeFont;
        ui::ShapedLine timeShown;
        QRectF avatar;
        QRectF senderLine;
        QRectF bubble;
        QRectF time;
        QRectF state;
        int height = 0;
        MessageContentPlan plan;
    };
    // `pending`: the message is a pending one (its row has a line for its send state).
    Layout layout(const JsonObject& message, bool pending, int width) const;
    qreal contentHeight(const JsonObject& message, const MessageContentPlan& plan,
                        qreal width) const;
    void paintContent(QPainter* painter, const JsonObject& message, const MessageContentPlan& plan,
                      const QRectF& box, bool mine) const;
    VoiceMessageChip voiceChip(const JsonObject& message, bool mine) const;
    // The layout of a message at `width`, kept until the message or the context changes (the
    // entry stays valid until the next call).
    Layout& cachedLayout(const JsonObject& message, bool pending, int width) const;
    void dropLayouts() const;
    bool hasDeliveryLink(const JsonObject& message) const;
    bool fileOpenable(const JsonObject& message) const;
    // The rectangles of the acting blocks of a bubble's content laid out in `box`.
    struct BlockRects
    {
        QRectF delivery;
        QRectF file;
        QRectF voice;
    };
    BlockRects blockRects(const JsonObject& message, const MessageContentPlan& plan,
                          const QRectF& box) const;

    JsonObject m_user;
    std::shared_ptr<const ChatPeople> m_people = std::make_shared<const ChatPeople>();
    QString m_focusedId;
    MeetingEndedLookup m_ended;
    struct LayoutKey
    {
        QString id;
        quint64 content = 0;  // a digest of everything the message holds
        int width = 0;
        bool pending = false;
        friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
        friend size_t qHash(const LayoutKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.id, key.content, key.width, key.pending);
        }
    };
    mutable QHash<LayoutKey, Layout> m_layouts;
    const void* m_layoutPeople = nullptr;  // the people the layouts named their senders from
    mutable int m_measured = 0;
    QString m_baseUrl;
    bool m_deliveryAvailable = false;
    QSet<QString> m_openingIds;
    std::function<VoiceChipLook(const QString&)> m_voiceLook;
    Clock m_clock;
};

}  // namespace taliro::chat
