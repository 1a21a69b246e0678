/*
 * Measures, paints and hit-tests the rows of the chat list. layout() turns a message into
 * rectangles relative to its row, and cachedLayout keeps them, so that sizeHint, paint and the hit
 * tests share one geometry. Inside the bubble contentHeight, paintContent and blockRects go
 * through the blocks in one order: favourite mark, meeting, payment, voice, transcript, file,
 * text; a change of order or height must be made in all three. setContext and setBlockContext
 * replace what the layouts depend on beyond the message, drop them when needed and signal changed
 * heights. Shaped texts sit in a second cache shared by all delegates.
 */
#include "features/chat/message_bubble_delegate.h"

#include "core/attachments/file_types.h"
#include "core/chat/pending_message.h"
#include "core/chat/workspace_conversation.h"
#include "core/json/lenient.h"
#include "core/chat/chat_files.h"
#include "features/chat/chat_avatar.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/message_file_chip.h"
#include "features/chat/payment_order_message_card.h"
#include "features/chat/meeting_chip_painter.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/shaped_line.h"
#include "ui/theme/theme.h"
#include "ui/upload_progress_view.h"

#include <QDateTime>
#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <QTime>

#include <bit>
#include <cmath>
#include <deque>
#include <memory>

namespace taliro::chat {

namespace {

// These colours are taken from the theme once, during static initialization, and not looked up
// again at each paint.
const QColor kBlue = ui::theme::color(ui::theme::kSeed);
const QColor kMineFill = ui::theme::color(ui::theme::kAccentTint);
const QColor kMineBorder = ui::theme::color(ui::theme::kAccentOutline);
const QColor kOtherBorder = ui::theme::color(ui::theme::kOutline);
const QColor kAmber = ui::theme::color(ui::theme::kAttentionInk);
const QColor kAmberFill = ui::theme::color(ui::theme::kWarningFill);
const QColor kText = ui::theme::color(ui::theme::kText);
const QColor kMuted = ui::theme::color(ui::theme::kMutedText);
const QColor kRed = ui::theme::color(ui::theme::kDanger);

constexpr int kSideMargin = 20;
constexpr int kRowGap = 10;
// Free space between the bubble's edge and its content. layout() adds it on both sides, while
// paint and the hit tests take it off again; they must use the same value.
constexpr int kPadding = 12;
// contentHeight adds this gap itself, BlockWalk while placing; a bubble fits its blocks because
// both use it between blocks and not before the first.
constexpr int kBlockGap = 8;

// The blocks of a bubble's content top to bottom, a gap between each two: next(h) is the box of
// the next block of height h; rest() what is left below the last one (with its gap).
class BlockWalk
{
public:
    // In a box starting at 0, next(18) gives 0 to 18, next(64) gives 26 to 90, and rest() then
    // starts at 98.
    explicit BlockWalk(const QRectF& box) : m_box(box), m_y(box.top()) { }
    QRectF operator()(qreal h)
    {
        if (m_blocks++ > 0)
            m_y += kBlockGap;
        const QRectF r(m_box.left(), m_y, m_box.width(), h);
        m_y += h;
        return r;
    }
    QRectF rest() const
    {
        const qreal top = m_y + (m_blocks > 0 ? kBlockGap : 0);
        return QRectF(m_box.left(), top, m_box.width(), m_box.bottom() - m_y);
    }

private:
    QRectF m_box;
    qreal m_y;
    int m_blocks = 0;
};
constexpr qreal kLineHeight = 1.55;
// Text longer than this is shown cut (the whole text stays in the message).
constexpr int kMaxShownCharacters = 20000;

QString text(const JsonObject& m, const char* key)
{
    return textValue(field(m, key));
}

QString shownText(const QString& value)
{
    return value.size() > kMaxShownCharacters
        ? value.left(kMaxShownCharacters) + QStringLiteral("…")
        : value;
}

// The wrapped texts laid out lately, by text, font and width: a row's text is shaped once for
// its height and its paints, not at each (shaping is most of what a bubble costs).
class WrappedTexts
{
public:
    struct Laid
    {
        // QTextLayout cannot be copied, and a QHash needs copyable values when it detaches, hence
        // the shared pointer.
        std::shared_ptr<QTextLayout> layout;
        qreal height = 0;
        // Distance from one line's top to the next; wrappedText needs it to tell which lines are
        // in view.
        qreal step = 0;
    };

    // Returns the kept layout or shapes the text now. The reference points into the hash: use it
    // before the next call, which may evict or move the entry.
    const Laid& at(const QString& value, const QFont& font, qreal width)
    {
        // The width counts in steps of 1/64 pixel, so 300.5 becomes 19232 and tiny rounding
        // differences still hit the same entry. The font must be sized in pixels, since
        // pixelSize() is -1 for one sized in points.
        Key key{value, font.family(), font.pixelSize(), int(font.weight()), qRound(width * 64)};
        if (const auto found = m_laid.constFind(key); found != m_laid.cend())
            return *found;
        // The entry inserted first goes first, however recently it was used. A key is queued only
        // after a miss, so the queue and the hash hold the same keys.
        if (m_order.size() >= kCapacity) {
            m_laid.remove(m_order.front());
            m_order.pop_front();
        }
        Laid laid;
        laid.layout = std::make_shared<QTextLayout>(shownText(value), font);
        QTextOption option;
        // Breaks inside a word when it is longer than the line, so that a long link stays within
        // the bubble.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        laid.layout->setTextOption(option);
        const QFontMetricsF metrics(font);
        // Rounded up to keep lines on whole pixels: 14 pixel text gives 21.7, so 22.
        laid.step = std::ceil(font.pixelSize() * kLineHeight);
        qreal y = 0;
        laid.layout->beginLayout();
        for (QTextLine line = laid.layout->createLine(); line.isValid();
             line = laid.layout->createLine()) {
            // The width must be set before the next createLine(): it decides how many characters
            // this line takes, and the next line starts after them.
            line.setLineWidth(width);
            // Centres the line in its step: with a step of 22 and a font 17 high it moves down by
            // 2.5.
            line.setPosition(QPointF(0, y + (laid.step - metrics.height()) / 2.0));
            y += laid.step;
        }
        laid.layout->endLayout();
        laid.height = y;
        // The queue gets its copy first, because the insert below moves the key away.
        m_order.push_back(key);
        return *m_laid.insert(std::move(key), std::move(laid));
    }

private:
    static constexpr std::size_t kCapacity = 256;
    // Holds what the shaping depends on. Two fonts that differ in something else, such as italics,
    // would share an entry, so such a use needs another field here.
    struct Key
    {
        QString text;
        QString family;
        int pixelSize;
        int weight;
        int width64;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.family, key.pixelSize, key.weight, key.width64);
        }
    };
    QHash<Key, Laid> m_laid;
    std::deque<Key> m_order;
};

// Layouts kept at most (a few screens of rows at a few widths); more start the cache again.
constexpr qsizetype kLayoutCapacity = 4096;

quint64 mixDigest(quint64 seed, quint64 value)
{
    // The shifted seed makes the order count: mixing in 1 and then 2 gives another result than 2
    // and then 1.
    return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

// A digest of everything a value holds: any change of a key, a text or a number changes it.
quint64 contentDigest(const JsonValue& value, quint64 seed)
{
    // Each kind mixes in its own number first, which keeps the integer 1, the double 1.0 and the
    // string "1" apart.
    switch (value.kind()) {
    case boost::json::kind::null:
        return mixDigest(seed, 1);
    case boost::json::kind::bool_:
        return mixDigest(seed, value.get_bool() ? 2 : 3);
    case boost::json::kind::int64:
        return mixDigest(mixDigest(seed, 4), quint64(value.get_int64()));
    case boost::json::kind::uint64:
        return mixDigest(mixDigest(seed, 5), value.get_uint64());
    case boost::json::kind::double_:
        // The double's bits are mixed in rather than a converted value, so fractions count in
        // full.
        return mixDigest(mixDigest(seed, 6), std::bit_cast<quint64>(value.get_double()));
    case boost::json::kind::string: {
        const boost::json::string& text = value.get_string();
        return mixDigest(mixDigest(seed, 7), qHashBits(text.data(), text.size(), size_t(seed)));
    }
    case boost::json::kind::array: {
        quint64 h = mixDigest(seed, 8);
        for (const JsonValue& item : value.get_array())
            h = contentDigest(item, h);
        // The length closes the array and keeps nestings apart: [[1],2] and [[1,2]] have the same
        // items in the same order but close at different places.
        return mixDigest(h, value.get_array().size());
    }
    case boost::json::kind::object: {
        quint64 h = mixDigest(seed, 9);
        // Members count in stored order. The same object with its keys in another order gets
        // another digest, which costs one more measurement and nothing else.
        for (const auto& entry : value.get_object()) {
            h = mixDigest(h, qHashBits(entry.key().data(), entry.key().size(), size_t(h)));
            h = contentDigest(entry.value(), h);
        }
        return mixDigest(h, value.get_object().size());
    }
    }
    return seed;
}

quint64 contentDigest(const JsonObject& message)
{
    quint64 h = 0x51ED27A3C0FFEE11ULL;
    for (const auto& entry : message) {
        h = mixDigest(h, qHashBits(entry.key().data(), entry.key().size(), size_t(h)));
        h = contentDigest(entry.value(), h);
    }
    return mixDigest(h, message.size());
}

WrappedTexts& wrappedTexts()
{
    // Built at the first call and kept until the program ends. It has no lock, so it belongs to
    // the thread that paints.
    static WrappedTexts texts;
    return texts;
}

// Lays out wrapped text at `width`; returns its height. With a painter, draws it at `origin`.
qreal wrappedText(const QString& value, const QFont& font, qreal width, QPainter* painter = nullptr,
                  QPointF origin = QPointF(), const QRectF& clip = QRectF())
{
    // Measuring and painting with the same text, font and width meet in one cache entry, so a
    // measured height is the height that is painted.
    const WrappedTexts::Laid& laid = wrappedTexts().at(value, font, width);
    const QTextLayout& layout = *laid.layout;
    if (painter) {
        if (clip.isValid()) {
            // Only the lines inside the visible part are drawn.
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine line = layout.lineAt(i);
                const qreal top = origin.y() + line.y();
                // A line is skipped only when it lies wholly outside, with a full step allowed
                // below its top; lines cut by the edge are still drawn. In a very long message
                // this leaves just the lines on screen.
                if (top + laid.step < clip.top() || top > clip.bottom())
                    continue;
                line.draw(painter, origin);
            }
        } else {
            layout.draw(painter, origin);
        }
    }
    return laid.height;
}

}  // namespace

void MessageBubbleDelegate::setContext(JsonObject user, std::shared_ptr<const ChatPeople> people,
                                       QString focusedId)
{
    // Compared before m_user is replaced. The id decides which rows count as own, the favourites
    // which rows carry the 18 pixel mark, and layouts store both.
    const bool invalidate = field(user, "favorites") != field(m_user, "favorites")
        || textValue(field(user, "id")) != textValue(field(m_user, "id"));
    if (invalidate)
        dropLayouts();
    m_user = std::move(user);
    // senderOf dereferences m_people without a check, so null becomes an empty set.
    m_people = people ? std::move(people) : std::make_shared<const ChatPeople>();
    // Other people name the senders anew (the heights stay what they are).
    if (m_people.get() != m_layoutPeople) {
        // People are compared by address, not by content: a changed set has to arrive as a new
        // object, or the cached names stay.
        dropLayouts();
        m_layoutPeople = m_people.get();
    }
    m_focusedId = std::move(focusedId);
    // Sent last, so that a slot measuring rows at once already works with the new user and people.
    if (invalidate)
        Q_EMIT heightsInvalidated();
}

void MessageBubbleDelegate::dropLayouts() const
{
    // Layout references obtained from cachedLayout are dead after this. The shaped texts stay,
    // since their keys hold what they depend on.
    m_layouts.clear();
}

MessageBubbleDelegate::Layout& MessageBubbleDelegate::cachedLayout(const JsonObject& m,
                                                                   bool pending, int width) const
{
    // With the content's digest in the key an edited message misses its old entry and is measured
    // anew, without any notice. The user, the people and the delivery flag are not in the key;
    // their setters must drop the layouts instead.
    LayoutKey key{text(m, messagekey::kId), contentDigest(m), width, pending};
    if (const auto found = m_layouts.find(key); found != m_layouts.end())
        return *found;
    if (m_layouts.size() >= kLayoutCapacity)
        m_layouts.clear();
    ++m_measured;
    // The reference is writable so that paint can store shaped lines in the entry. It holds until
    // the next insertion or clearing.
    return *m_layouts.insert(std::move(key), layout(m, pending, width));
}

MessageBubbleDelegate::Sender MessageBubbleDelegate::senderOf(const JsonObject& m) const
{
    Sender sender;
    const QString senderId = text(m, messagekey::kUserId).isEmpty()
        ? text(m, messagekey::kFromUserId)
        : text(m, messagekey::kUserId);
    // An empty id is never an own message; otherwise a message without a sender would match a user
    // without an id.
    sender.mine = !senderId.isEmpty() && senderId == text(m_user, "id");
    // May be null for a sender not among the people. The name then comes from the message or from
    // an empty object, and the role from the message alone.
    const JsonObject* person = chatPersonById(*m_people, senderId);
    if (sender.mine)
        sender.name = displayName(m_user);
    else if (!text(m, messagekey::kBy).isEmpty())
        sender.name = text(m, messagekey::kBy);
    else
        sender.name = displayName(person ? *person : JsonObject());
    sender.role = roleName(text(m, messagekey::kRole));
    if (sender.role.isEmpty() && person)
        sender.role = roleName(text(*person, "role"));
    return sender;
}

namespace {

// "发送中", with how far the file went up for a pending file message ("发送中 42%"), and once
// every byte is handed over that the server's answer is awaited ("发送中 99% · 等待服务器确认").
QString sendingLabel(const PendingMessage& pending)
{
    if (!pending.isFile())
        return QStringLiteral("发送中");
    QString label = QStringLiteral("发送中 ") + QString::number(pending.progress) + u'%';
    if (pending.awaitingAnswer)
        label += QStringLiteral(" · ") + ui::UploadProgressView::waitingText();
    return label;
}

}  // namespace

QString MessageBubbleDelegate::rowText(const JsonObject& m, const PendingMessage* pending) const
{
    // What the row shows, in reading order: who (and the role beside the name), the favourite
    // mark, the bubble's content, the time, the send state.
    const MessageContentPlan plan = messageContentPlan(m_user, m);
    QString content;
    // The first kind that applies gives the text: payment, then voice, then meeting, then the
    // general preview. Transcripts, the text under a meeting and previews are cut to 500
    // characters to keep the line short.
    if (plan.payment) {
        content = PaymentOrderMessageCard(m, hasDeliveryLink(m)).accessibleText();
    } else if (plan.voiceChip) {
        // The painted voice chip: its duration and what a press does.
        content = QStringLiteral("语音消息 ") + voiceDurationLabel(m) + QStringLiteral(" · ")
            + kPlayVoiceTip;
        const QString transcript = text(m, messagekey::kTranscription);
        if (!transcript.isEmpty())
            content += QStringLiteral(" · 语音转文字：") + transcript.left(500);
    } else if (plan.meeting) {
        // The painted chip (its room and its button's state), then the text below it.
        content = chatMessagePreview(m) + QStringLiteral(" · ")
            + meetingCardButtonText(meetingCardState(m, m_ended));
        const QString body = plan.text ? chatShownText(m) : QString();
        if (!body.isEmpty())
            content += QStringLiteral(" · ") + body.left(500);
    } else {
        content = chatMessagePreview(m).left(500);
    }
    QString line = senderOf(m).label() + QStringLiteral("：");
    if (plan.favorite)
        line += QStringLiteral("已收藏 · ");
    line += content;
    const QString at = text(m, messagekey::kAt);
    if (!at.isEmpty())
        line += QStringLiteral(" · ") + at;
    // A pending message ends with its send state: the retry text after a failure, otherwise the
    // same label that paint shows.
    if (pending)
        line += QStringLiteral(" · ")
            + (pending->isFailed() ? kRetryFailedSendText : sendingLabel(*pending));
    return line;
}

qreal MessageBubbleDelegate::contentHeight(const JsonObject& m, const MessageContentPlan& plan,
                                           qreal width) const
{
    const QFont base = ui::theme::pixelFont(QFont(), ui::theme::type::kBody);
    qreal h = 0;
    int blocks = 0;
    // Adds a gap before each block but the first, as BlockWalk does: the favourite mark and a
    // meeting chip give 18 + 8 + 64 = 90.
    const auto add = [&](qreal value) { h += value + (blocks++ > 0 ? kBlockGap : 0); };
    if (plan.favorite)
        add(18);
    if (plan.meeting)
        add(kMeetingChipHeight);
    if (plan.payment)
        add(PaymentOrderMessageCard(m, hasDeliveryLink(m)).measure(width));
    if (plan.voiceChip)
        add(VoiceMessageChip::kHeight);
    // The transcript's text is 36 narrower than its box, 28 on the left for the icon and 8 on the
    // right; the 16 are 8 above and 8 below. paintContent and blockRects repeat these numbers.
    if (plan.transcript)
        add(wrappedText(text(m, messagekey::kTranscription), base, width - 36) + 16);
    if (plan.fileChip)
        add(MessageFileChip::kHeight);
    if (plan.text)
        add(wrappedText(chatShownText(m), base, width));
    // A message without a block still gets a bubble 20 high inside its padding.
    return std::max<qreal>(h, 20);
}

MessageBubbleDelegate::Layout MessageBubbleDelegate::layout(const JsonObject& m, bool pending,
                                                            int width) const
{
    Layout l;
    const Sender sender = senderOf(m);
    l.mine = sender.mine;
    l.senderName = sender.name;
    l.sender = sender.label();
    l.plan = messageContentPlan(m_user, m);

    // What the margins, the avatar, the gap and 40 pixels left free on the far side leave over: a
    // row of 600 gives 510 less the avatar. The floor of 120 keeps a bubble usable in a very
    // narrow list.
    const int column = std::max(120, width - 2 * kSideMargin - kAvatarSize - kRowGap - 40);
    const int bubbleWidthMax = std::min(kBubbleMaxWidth, column);
    // Narrow texts get a narrow bubble.
    qreal bubbleWidth = bubbleWidthMax;
    if (l.plan.text && !l.plan.meeting && !l.plan.fileChip && !l.plan.voiceChip && !l.plan.payment
        && !l.plan.transcript) {
        const QFontMetricsF metrics(ui::theme::pixelFont(QFont(), ui::theme::type::kBody));
        const QString body = chatShownText(m);
        // Short text without a line break is measured as one line. An advance of 63.4 gives 64 +
        // 24 + 2 = 90; the 2 spare pixels keep rounding from wrapping the last word. Other texts
        // take the full width unmeasured.
        if (body.size() < 200 && !body.contains(u'\n'))
            bubbleWidth = std::min<qreal>(
                bubbleWidthMax, std::ceil(metrics.horizontalAdvance(body)) + 2 * kPadding + 2);
        // The favourite mark needs room above even a one-letter text.
        if (l.plan.favorite)
            bubbleWidth = std::max<qreal>(bubbleWidth, 90);
    }
    // A voice message without a transcript fits its chip.
    if (l.plan.voiceChip && !l.plan.meeting && !l.plan.payment && !l.plan.transcript)
        bubbleWidth = std::min<qreal>(
            bubbleWidthMax, std::max<qreal>(voiceChip(m, l.mine).width(), 90) + 2 * kPadding);
    // A payment order alone fits its card.
    if (l.plan.payment && !l.plan.meeting && !l.plan.fileChip && !l.plan.voiceChip
        && !l.plan.transcript)
        bubbleWidth
            = std::min<qreal>(bubbleWidthMax, PaymentOrderMessageCard::kWidth + 2 * kPadding);
    // The content is laid out at the width it is painted at: a narrow text's one line is the same
    // at any wider width, so it is shaped once for both.
    const qreal contentH = contentHeight(m, l.plan, bubbleWidth - 2 * kPadding);
    const qreal top = 10;
    // An own bubble is placed backwards from the right margin and the avatar, so a narrower one
    // moves right and keeps its right edge.
    const qreal columnX = l.mine ? width - kSideMargin - kAvatarSize - kRowGap - bubbleWidth
                                 : kSideMargin + kAvatarSize + kRowGap;
    l.avatar = QRectF(l.mine ? width - kSideMargin - kAvatarSize : kSideMargin, top, kAvatarSize,
                      kAvatarSize);
    // The sender box has a fixed width of 400, whatever the bubble's. For own messages it shares
    // the bubble's right edge, so the right-aligned name ends there.
    l.senderLine = QRectF(l.mine ? columnX + bubbleWidth - 400 : columnX, top, 400, 18);
    l.bubble = QRectF(columnX, top + 22, bubbleWidth, contentH + 2 * kPadding);
    // From here y is the next free position. Content 22 high puts the bubble at 32 to 78, the time
    // at 82 to 98 and the send state at 100 to 120, for a row height of 132 unless the avatar
    // reaches lower.
    qreal y = l.bubble.bottom() + 4;
    if (!text(m, messagekey::kAt).isEmpty()) {
        l.time = QRectF(l.mine ? columnX + bubbleWidth - 300 : columnX, y, 300, 16);
        y += 18;
    }
    // Without this the state box stays empty; paint and failedMarkerRect rely on that.
    if (l.mine && pending) {
        l.state = QRectF(columnX + bubbleWidth - 200, y, 200, 20);
        y += 22;
    }
    l.height = int(std::ceil(std::max(y, l.avatar.bottom()) + 10));
    return l;
}

QSize MessageBubbleDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ChatMessageModel*>(index.model());
    // Before the view has a width, 600 stands in. A later real width is another cache key and is
    // measured by itself.
    const int width = option.rect.width() > 0 ? option.rect.width() : 600;
    if (!model || model->isOlderRow(index.row()))
        return QSize(width, kOlderRowHeight);
    const JsonObject* m = model->message(index.row());
    if (!m)
        return QSize(width, 0);
    return QSize(width,
                 cachedLayout(*m, model->pendingMessage(index.row()) != nullptr, width).height);
}

QRect MessageBubbleDelegate::failedMarkerRect(const QRect& rowRect, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ChatMessageModel*>(index.model());
    const JsonObject* m = model ? model->message(index.row()) : nullptr;
    const PendingMessage* pending = model ? model->pendingMessage(index.row()) : nullptr;
    // A row without a failed send yields an empty rectangle, which contains no point.
    if (!m || !pending || !pending->isFailed())
        return {};
    const Layout& l = cachedLayout(*m, true, rowRect.width());
    // Covers the whole state line, 200 by 20, not just the icon and the words, moved from row to
    // view coordinates.
    return l.state.translated(rowRect.topLeft()).toAlignedRect();
}

QRect MessageBubbleDelegate::meetingJoinRect(const QRect& rowRect, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ChatMessageModel*>(index.model());
    const JsonObject* m = model ? model->message(index.row()) : nullptr;
    if (!m)
        return {};
    const Layout& l
        = cachedLayout(*m, model->pendingMessage(index.row()) != nullptr, rowRect.width());
    // The state is read now and not taken from the layout, because m_ended is not in the cache
    // key. It can change freely, as the chip has one height in every state.
    if (!l.plan.meeting || meetingCardState(*m, m_ended) != MeetingCardState::joinable)
        return {};
    // The meeting card comes first in the bubble, after the favourite mark.
    const QRectF inner = l.bubble.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // Repeats the walk for the one block that can stand above: 18 + 8 puts the chip 26 lower in a
    // favourite message.
    const qreal top = inner.top() + (l.plan.favorite ? 18 + kBlockGap : 0);
    const QRectF chip(inner.left(), top, inner.width(), kMeetingChipHeight);
    return meetingChipButtonRect(chip).translated(rowRect.topLeft()).toAlignedRect();
}

VoiceMessageChip MessageBubbleDelegate::voiceChip(const JsonObject& m, bool mine) const
{
    // The chip is built afresh at each use from the look and the time of that moment, so nothing
    // has to be updated when playback changes. Without a callback it gets the default look, and
    // without m_clock the system's time.
    const VoiceChipLook look
        = m_voiceLook ? m_voiceLook(text(m, messagekey::kId)) : VoiceChipLook();
    return VoiceMessageChip(voiceDurationLabel(m), mine, look,
                            localDateTimeOf(m_clock ? m_clock() : systemNow()).time());
}

void MessageBubbleDelegate::paintContent(QPainter* p, const JsonObject& m,
                                         const MessageContentPlan& plan, const QRectF& box,
                                         bool mine) const
{
    // The content's fonts come from the theme and not from the view's option, because
    // contentHeight measured with the same one and knows no option.
    const QFont base = ui::theme::pixelFont(QFont(), ui::theme::type::kBody);
    const QFont small
        = ui::theme::pixelFont(QFont(), ui::theme::type::kCaption, ui::theme::type::kBold);
    BlockWalk next(box);
    if (plan.favorite) {
        const QRectF r = next(18);
        ui::paintGlyph(*p, QRectF(r.left(), r.top() + 1, 15, 15), ui::Glyph::star, kAmber);
        p->setFont(small);
        p->setPen(kAmber);
        p->drawText(r.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("已收藏"));
    }
    if (plan.meeting)
        paintMeetingChip(*p, next(kMeetingChipHeight), text(m, messagekey::kMeetingRoomId),
                         meetingCardState(m, m_ended));
    if (plan.payment) {
        const PaymentOrderMessageCard card(m, hasDeliveryLink(m));
        card.paint(*p, next(card.measure(box.width())));
    }
    if (plan.voiceChip)
        voiceChip(m, mine).paint(*p, next(VoiceMessageChip::kHeight));
    if (plan.transcript) {
        const QString transcript = text(m, messagekey::kTranscription);
        // Measured with the same width as in contentHeight, so this finds the shaped text in the
        // cache.
        const qreal h = wrappedText(transcript, base, box.width() - 36) + 16;
        const QRectF r = next(h);
        p->setPen(Qt::NoPen);
        p->setBrush(kAmberFill);
        p->drawRoundedRect(r, 8, 8);
        ui::paintGlyph(*p, QRectF(r.left() + 8, r.top() + 9, 16, 16), ui::Glyph::file, kAmber);
        p->setPen(kText);
        // The clip is given in the painter's current coordinates, the same that the box is in, so
        // the lines can be compared with it directly.
        wrappedText(transcript, base, box.width() - 36, p, QPointF(r.left() + 28, r.top() + 8),
                    p->clipBoundingRect());
    }
    if (plan.fileChip) {
        // Direction controls in a file name can make its letters appear in another order, for
        // example with the ending in the middle, so they are removed before display.
        const MessageFileChip fileChip(withoutBidiControls(text(m, messagekey::kFileOriginalName)),
                                       fileOpenable(m),
                                       m_openingIds.contains(text(m, messagekey::kId)));
        fileChip.paint(*p, next(fileChip.measure()));
    }
    if (plan.text) {
        const QString body = chatShownText(m);
        // Text comes last and takes what is left; only the top left corner of this box is used,
        // the height follows from the wrapping.
        const QRectF r = next.rest();
        p->setPen(kText);
        wrappedText(body, base, box.width(), p, r.topLeft(), p->clipBoundingRect());
    }
}

bool MessageBubbleDelegate::setBlockContext(QString baseUrl, bool deliveryAvailable,
                                            QSet<QString> openingIds)
{
    // Only the delivery flag changes a height, through the link in the payment card. The base URL
    // and the opening ids affect painting and hit tests, which read them afresh, so the layouts
    // stay valid for them.
    const bool heightsChanged = deliveryAvailable != m_deliveryAvailable;
    if (heightsChanged)
        dropLayouts();  // the payment card grows by its link
    m_baseUrl = std::move(baseUrl);
    m_deliveryAvailable = deliveryAvailable;
    m_openingIds = std::move(openingIds);
    if (heightsChanged)
        Q_EMIT heightsInvalidated();
    return heightsChanged;
}

bool MessageBubbleDelegate::hasDeliveryLink(const JsonObject& m) const
{
    // Every payment card here is built with this answer; a differing flag would make its painted
    // size disagree with its measured one.
    return m_deliveryAvailable && !text(m, "planId").isEmpty();
}

bool MessageBubbleDelegate::fileOpenable(const JsonObject& m) const
{
    return !chatfiles::messageFileUrl(m_baseUrl, m).isEmpty();
}

// Rectangles come back in the coordinates of `box`. A block that is missing or cannot be pressed
// keeps an empty one, which no point hits.
MessageBubbleDelegate::BlockRects MessageBubbleDelegate::blockRects(const JsonObject& m,
                                                                    const MessageContentPlan& plan,
                                                                    const QRectF& box) const
{
    // The same walk as paintContent.
    BlockRects rects;
    const QFont base = ui::theme::pixelFont(QFont(), ui::theme::type::kBody);
    BlockWalk next(box);
    if (plan.favorite)
        next(18);
    if (plan.meeting)
        next(kMeetingChipHeight);
    if (plan.payment) {
        const PaymentOrderMessageCard card(m, hasDeliveryLink(m));
        rects.delivery = card.linkRect(next(card.measure(box.width())));
    }
    if (plan.voiceChip) {
        // Only the chip itself, not the bubble's width beside it.
        const QRectF row = next(VoiceMessageChip::kHeight);
        // Only the chip's width is wanted here, so the side passed as the second argument is
        // simply false.
        rects.voice
            = QRectF(row.left(), row.top(),
                     std::min<qreal>(voiceChip(m, false).width(), row.width()), row.height());
    }
    if (plan.transcript)
        next(wrappedText(text(m, messagekey::kTranscription), base, box.width() - 36) + 16);
    // The file is the last block looked for, so not advancing the walk for one that cannot be
    // opened shifts nothing else.
    if (plan.fileChip && fileOpenable(m))
        rects.file = next(MessageFileChip::kHeight);
    return rects;
}

MessageBubbleDelegate::BlockTarget MessageBubbleDelegate::blockAt(const QRect& rowRect,
                                                                  const QModelIndex& index,
                                                                  const QPoint& pos) const
{
    const auto* model = qobject_cast<const ChatMessageModel*>(index.model());
    const JsonObject* m = model ? model->message(index.row()) : nullptr;
    if (!m)
        return BlockTarget::none;
    const Layout& l
        = cachedLayout(*m, model->pendingMessage(index.row()) != nullptr, rowRect.width());
    const BlockRects rects = blockRects(
        *m, l.plan,
        l.bubble.adjusted(kPadding, kPadding, -kPadding, -kPadding).translated(rowRect.topLeft()));
    const QPointF at(pos);
    if (rects.delivery.contains(at))
        return BlockTarget::deliveryLink;
    // While its file is being opened the chip is no target, so a second press does not start it
    // again.
    if (rects.file.contains(at) && !m_openingIds.contains(text(*m, messagekey::kId)))
        return BlockTarget::file;
    if (rects.voice.contains(at))
        return BlockTarget::voice;
    return BlockTarget::none;
}

// Picks a row's target without a position, from the content alone: the delivery link before voice,
// voice before file. The conditions are those of blockAt, so it names nothing that a click could
// not reach.
MessageBubbleDelegate::BlockTarget
MessageBubbleDelegate::primaryBlock(const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ChatMessageModel*>(index.model());
    const JsonObject* m = model ? model->message(index.row()) : nullptr;
    if (!m)
        return BlockTarget::none;
    const MessageContentPlan plan = messageContentPlan(m_user, *m);
    if (plan.payment && hasDeliveryLink(*m))
        return BlockTarget::deliveryLink;
    if (plan.voiceChip)
        return BlockTarget::voice;
    if (plan.fileChip && fileOpenable(*m) && !m_openingIds.contains(text(*m, messagekey::kId)))
        return BlockTarget::file;
    return BlockTarget::none;
}

void MessageBubbleDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ChatMessageModel*>(index.model());
    if (!model)
        return;
    // Each way out below must restore the painter, since the view goes on to paint other rows with
    // it.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setClipRect(option.rect);
    if (model->isOlderRow(index.row())) {
        if (model->isOlderRowLoading()) {
            // A 20-pixel spinner; the list repaints this row while the load runs.
            const int angle = int((QTime::currentTime().msecsSinceStartOfDay() / 80) % 12) * 30;
            // The angle comes from the clock, so no animation state is kept: 30 degrees more every
            // 80 ms, one turn in 960 ms. At 250 ms it is 3 steps, 90 degrees.
            const QRectF box(option.rect.center().x() - 10, option.rect.center().y() - 10, 20, 20);
            p->setPen(QPen(kBlue, 2.2, Qt::SolidLine, Qt::RoundCap));
            p->setBrush(Qt::NoBrush);
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. 90 -
            // angle therefore starts at twelve and moves clockwise, and the negative span draws
            // 270 degrees clockwise.
            p->drawArc(box.adjusted(1, 1, -1, -1), (90 - angle) * 16, -270 * 16);
        } else {
            p->setFont(
                ui::theme::pixelFont(option.font, ui::theme::type::kSmall, ui::theme::type::kBold));
            p->setPen(kBlue);
            p->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        }
        // An outline 140 wide around the row's centre, where the label stands, and not around the
        // whole row.
        if (option.state & QStyle::State_HasFocus)
            ui::paintFocusOutline(*p,
                                  QRectF(option.rect)
                                      .adjusted(option.rect.width() / 2.0 - 70, 6,
                                                -option.rect.width() / 2.0 + 70, -6),
                                  10);
        p->restore();
        return;
    }
    const JsonObject* m = model->message(index.row());
    if (!m) {
        p->restore();
        return;
    }
    const PendingMessage* pending = model->pendingMessage(index.row());
    // Held by reference through the whole paint, which is sound because nothing called below
    // inserts into or clears the layouts.
    Layout& l = cachedLayout(*m, pending != nullptr, option.rect.width());
    // From here on the row's top left corner is the origin, as in the layout's rectangles; the
    // clip is set again in these coordinates.
    p->translate(option.rect.topLeft());
    const QRectF visible = QRectF(option.rect).translated(-option.rect.topLeft());
    p->setClipRect(visible);

    paintChatAvatar(*p, l.avatar, l.senderName, option.font);

    // Sender line (cut and shaped once per layout and font).
    const QFont senderFont = ui::theme::pixelFont(option.font, ui::theme::type::kCaption);
    // Only a new font calls for shaping again: a changed name or message comes with a new layout,
    // whose line starts out null.
    if (l.senderShown.isNull() || l.senderFont != senderFont) {
        l.senderFont = senderFont;
        l.senderShown
            = ui::ShapedLine(QFontMetrics(senderFont)
                                 .elidedText(l.sender, Qt::ElideRight, int(l.senderLine.width())));
    }
    p->setFont(senderFont);
    p->setPen(kMuted);
    l.senderShown.draw(*p, l.senderLine, l.mine ? Qt::AlignRight : Qt::AlignLeft);

    // Bubble.
    const bool highlighted = !m_focusedId.isEmpty() && text(*m, messagekey::kId) == m_focusedId;
    if (highlighted) {
        p->setPen(Qt::NoPen);
        p->setBrush(ui::theme::color(ui::theme::kFoundHighlight, 40));
        // Painted before the bubble, so that only a rim 4 wide remains visible around it.
        p->drawRoundedRect(l.bubble.adjusted(-4, -4, 4, 4), 18, 18);
    }
    p->setPen(QPen(highlighted ? ui::theme::color(ui::theme::kFoundHighlight)
                               : (l.mine ? kMineBorder : kOtherBorder),
                   highlighted ? 2 : 1));
    p->setBrush(l.mine ? kMineFill : ui::theme::color(ui::theme::kCardBackground));
    // The half pixel inset puts the middle of a 1 pixel line on pixel centres and keeps the border
    // sharp.
    p->drawRoundedRect(l.bubble.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    paintContent(p, *m, l.plan, l.bubble.adjusted(kPadding, kPadding, -kPadding, -kPadding),
                 l.mine);

    // Time and local state.
    if (l.time.isValid()) {
        const QFont timeFont = ui::theme::pixelFont(option.font, ui::theme::type::kMicro);
        if (l.timeShown.isNull() || l.timeFont != timeFont) {
            l.timeFont = timeFont;
            l.timeShown = ui::ShapedLine(text(*m, messagekey::kAt));
        }
        p->setFont(timeFont);
        p->setPen(kMuted);
        l.timeShown.draw(*p, l.time, l.mine ? Qt::AlignRight : Qt::AlignLeft);
    }
    // The box exists only for own messages that were pending when laid out; the pointer is needed
    // for the state itself.
    if (l.state.isValid() && pending) {
        if (pending->isFailed()) {
            p->setFont(ui::theme::pixelFont(option.font, ui::theme::type::kCaption,
                                            ui::theme::type::kBold));
            const QString& label = kRetryFailedSendText;
            const qreal w = QFontMetricsF(p->font()).horizontalAdvance(label);
            // Placed from the right, since the label is right-aligned: the icon is 16 wide and
            // ends 4 before the first character.
            ui::paintGlyph(*p, QRectF(l.state.right() - w - 20, l.state.top() + 2, 16, 16),
                           ui::Glyph::errorCircle, kRed);
            p->setPen(kRed);
            p->drawText(l.state, Qt::AlignRight | Qt::AlignVCenter, label);
        } else {
            p->setFont(ui::theme::pixelFont(option.font, ui::theme::type::kCaption));
            const QString label = sendingLabel(*pending);
            const qreal w = QFontMetricsF(p->font()).horizontalAdvance(label);
            p->setPen(QPen(kMuted, 1.6));
            p->setBrush(Qt::NoBrush);
            // A still arc of 270 degrees, 14 wide, ending 5 before the label; unlike the one in
            // the older row it does not follow the clock.
            p->drawArc(QRectF(l.state.right() - w - 19, l.state.top() + 3, 14, 14), 90 * 16,
                       270 * 16);
            p->drawText(l.state, Qt::AlignRight | Qt::AlignVCenter, label);
        }
    }
    // Drawn last, 3 outside the bubble, so that neither the fill nor the highlight covers it.
    if (option.state & QStyle::State_HasFocus)
        ui::paintFocusOutline(*p, l.bubble.adjusted(-3, -3, 3, 3), 16);
    p->restore();
}

}  // namespace taliro::chat
