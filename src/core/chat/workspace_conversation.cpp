/*
 * Reads loosely typed chat JSON into conversations, message lists and contexts of a fixed shape;
 * lists that are not arrays and entries that are not objects yield empty results or are skipped.
 * The directory is gathered page by page, each page going through the same parser as a single
 * list, with later entries replacing earlier ones under the same key. Merging messages works alike
 * by message id and then sorts the result by creation time, where unreadable times need a rule of
 * their own.
 */
#include "core/chat/workspace_conversation.h"

#include "core/attachments/file_types.h"
#include "core/json/numbers.h"

#include <QSet>

#include <algorithm>

namespace taliro {

namespace {

// The text form, not trimmed; null (and a missing key) reads as empty.
QString plainText(const JsonValue& value)
{
    return value.is_null() ? QString() : textOf(value);
}

const JsonObject& emptyObject()
{
    // Static because callers receive a reference, which has to outlive the call.
    static const JsonObject kEmpty;
    return kEmpty;
}

// The result refers into `value` or to the shared empty object, so `value` must live as long as
// the result is used.
const JsonObject& mapOf(const JsonValue& value)
{
    const JsonObject* object = value.if_object();
    return object ? *object : emptyObject();
}

// The map entries of a list whose id passes `keep`; a non-list gives an empty list.
JsonArray mapsWithId(const JsonValue& value, bool trimIds)
{
    JsonArray out;
    if (const JsonArray* list = value.if_array()) {
        for (const JsonValue& entry : *list) {
            const JsonObject* map = entry.if_object();
            if (!map)
                continue;
            const QString id
                = trimIds ? textValue(field(*map, "id")) : plainText(field(*map, "id"));
            // The id text only decides whether the entry stays; the copy keeps its id as it came,
            // and repeated ids are all kept.
            if (!id.isEmpty())
                out.emplace_back(*map);
        }
    }
    return out;
}

// A message with a readable time, reduced to its sort key and its position in the unsorted list,
// so that sorting does not move whole JSON objects.
struct TimedMessage
{
    qint64 micros;
    std::size_t index;
};

// The counterpart for a message whose time cannot be read, sorted by the text itself.
struct TextMessage
{
    QString text;
    std::size_t index;
};

}  // namespace

// The kind is part of the key, so group 7 and contact 7 stay apart as "group:7" and "direct:7".
QString conversationKey(const QString& kind, const QString& id)
{
    return kind + u':' + id;
}

WorkspaceConversation::WorkspaceConversation(QString id, QString kind, QString title,
                                             QString subtitle, qint64 memberCount,
                                             qint64 unreadCount,
                                             std::optional<AppDateTime> updatedAt,
                                             QString lastMessageText)
    : m_id(std::move(id)), m_kind(std::move(kind)), m_title(std::move(title)),
      m_subtitle(std::move(subtitle)), m_memberCount(memberCount), m_unreadCount(unreadCount),
      m_updatedAt(updatedAt), m_lastMessageText(std::move(lastMessageText))
{ }

// Counts that cannot be read become 0, and a missing last message gives an empty text by way of
// the shared empty object.
WorkspaceConversation WorkspaceConversation::fromJson(const JsonObject& json)
{
    return WorkspaceConversation(plainText(field(json, "id")), plainText(field(json, "kind")),
                                 plainText(field(json, "title")),
                                 plainText(field(json, "subtitle")),
                                 chatInteger(field(json, "memberCount")).value_or(0),
                                 chatInteger(field(json, "unreadCount")).value_or(0),
                                 parseAppDateTime(field(json, "updatedAt")),
                                 plainText(field(mapOf(field(json, "lastMessage")), "text")));
}

// Gives the conversation with nothing unread and all else unchanged; the original keeps its count.
WorkspaceConversation WorkspaceConversation::copyWith() const
{
    WorkspaceConversation copy = *this;
    copy.m_unreadCount = 0;
    return copy;
}

std::optional<qint64> chatInteger(const JsonValue& value)
{
    return parseWholeNumber(value);
}

WorkspaceConversationDirectory parseWorkspaceConversations(const JsonValue& value)
{
    WorkspaceConversationDirectory out;
    const JsonArray* list = value.if_array();
    if (!list)
        return out;
    for (const JsonValue& element : *list) {
        const JsonObject* map = element.if_object();
        if (!map)
            continue;
        WorkspaceConversation entry = WorkspaceConversation::fromJson(*map);
        // An entry needs an id and one of the two known kinds; others are left out without an
        // error.
        if (entry.id().isEmpty()
            || (entry.kind() != QLatin1String(chatkind::kGroup)
                && entry.kind() != QLatin1String(chatkind::kDirect)))
            continue;
        out.insert(entry.key(), std::move(entry));
    }
    return out;
}

QCoro::Task<WorkspaceConversationDirectory>
loadWorkspaceConversationDirectory(ConversationPageFetch fetchPage)
{
    WorkspaceConversationDirectory result;
    QSet<qint64> seen;
    int pages = 0;
    qint64 cursor = 0;
    // The page limit bounds the requests even if the server keeps handing out higher cursors.
    while (pages < kMaxDirectoryPages) {
        if (seen.contains(cursor))
            break;
        seen.insert(cursor);
        const JsonObject reply = co_await fetchPage(cursor);
        WorkspaceConversationDirectory page = parseWorkspaceConversations(field(reply, "items"));
        if (result.isEmpty())
            result = std::move(page);
        else
            for (auto it = page.begin(); it != page.end(); ++it)
                result.insert(it.key(), std::move(it.value()));
        const std::optional<qint64> next = chatInteger(field(reply, "nextCursor"));
        // A missing or unreadable cursor marks the last page, whose items are already merged.
        if (!next)
            break;
        ++pages;
        // Cursors must rise strictly: after the page at 50, a next cursor of 50 or 20 ends the
        // loading, so a repeating server cannot cause a loop.
        if (*next <= cursor)
            break;
        cursor = *next;
    }
    co_return result;
}

QString messageKey(const JsonObject& message)
{
    return textValue(field(message, messagekey::kId));
}

int compareMessagesByCreatedAt(const JsonObject& a, const JsonObject& b)
{
    const JsonValue& at = field(a, messagekey::kCreatedAt);
    const JsonValue& bt = field(b, messagekey::kCreatedAt);
    const auto ap = parseAppDateTime(at);
    const auto bp = parseAppDateTime(bt);
    // Instants are compared only if both times are readable; a single unreadable one makes the
    // pair compare as text.
    if (ap && bp)
        return ap->microsecondsSinceEpoch < bp->microsecondsSinceEpoch ? -1
            : ap->microsecondsSinceEpoch > bp->microsecondsSinceEpoch  ? 1
                                                                       : 0;
    return textValue(at).compare(textValue(bt));
}

void sortMessagesByCreatedAt(std::vector<JsonObject>& messages)
{
    // The pairwise rule is not transitive when readable and unreadable times mix, so it cannot
    // drive std::sort. Each group is sorted by its own rule and the two are merged by text.
    std::vector<TimedMessage> timed;
    std::vector<TextMessage> texts;
    // Indexed by original position, so the slots of messages with unreadable times stay empty and
    // are not read.
    std::vector<QString> timedTexts(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const JsonValue& created = field(messages[i], messagekey::kCreatedAt);
        if (const auto parsed = parseAppDateTime(created)) {
            timed.push_back({parsed->microsecondsSinceEpoch, i});
            timedTexts[i] = textValue(created);
        } else {
            texts.push_back({textValue(created), i});
        }
    }
    // A list already in order, an empty one included, is left untouched; equal times count as
    // ordered.
    if (texts.empty()
        && std::is_sorted(timed.begin(), timed.end(),
                          [](const auto& a, const auto& b) { return a.micros < b.micros; }))
        return;
    // Stable, so messages with the same instant keep their incoming order.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto& a, const auto& b) { return a.micros < b.micros; });
    std::stable_sort(texts.begin(), texts.end(),
                     [](const auto& a, const auto& b) { return a.text < b.text; });
    std::vector<JsonObject> out;
    out.reserve(messages.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < timed.size() || j < texts.size()) {
        // A text entry goes first only if it is strictly smaller, so ties favour the readable
        // time. An unreadable "soon" sorts after "2024-05-01" because "s" is greater than "2".
        // Testing for the end of the timed list first keeps its index in range.
        const bool takeText
            = i == timed.size() || (j < texts.size() && texts[j].text < timedTexts[timed[i].index]);
        // Each original position occurs once across the two lists, so no message is moved from
        // twice.
        out.push_back(std::move(messages[takeText ? texts[j++].index : timed[i++].index]));
    }
    messages = std::move(out);
}

// On a shared id the message from `extra` wins. With a and b in `base` and a newer b and c in
// `extra`, the keyed list becomes a, newer b, c before sorting. Messages without an id cannot be
// matched, so all are kept, ahead of the sorted ones and in the order they came.
std::vector<JsonObject> mergeWorkspaceMessages(const std::vector<JsonObject>& base,
                                               const std::vector<JsonObject>& extra)
{
    std::vector<JsonObject> keyless;
    std::vector<JsonObject> keyed;
    QHash<QString, std::size_t> positions;
    positions.reserve(qsizetype(base.size() + extra.size()));
    const auto walk = [&](const std::vector<JsonObject>& list) {
        for (const JsonObject& message : list) {
            const QString key = messageKey(message);
            if (key.isEmpty()) {
                keyless.push_back(message);
                continue;
            }
            const auto found = positions.constFind(key);
            if (found != positions.cend()) {
                // Replacing in place keeps the earlier position, which decides the order among
                // equal times in the stable sort.
                keyed[*found] = message;
            } else {
                positions.insert(key, keyed.size());
                keyed.push_back(message);
            }
        }
    };
    walk(base);
    walk(extra);
    sortMessagesByCreatedAt(keyed);
    keyless.reserve(keyless.size() + keyed.size());
    for (JsonObject& message : keyed)
        keyless.push_back(std::move(message));
    return keyless;
}

// One matching sign is enough, so a plain file message with an audio type or an audio file name
// counts as voice too.
bool isVoiceMessage(const JsonObject& message)
{
    return textValue(field(message, messagekey::kKind)) == QLatin1String("voice")
        || textValue(field(message, messagekey::kFileMimeType)).startsWith(QLatin1String("audio/"))
        || looksLikeAudioFile(textValue(field(message, messagekey::kFileOriginalName)));
}

// The three keys are present whatever the input, so readers find an object and two arrays without
// checking.
JsonObject normalizeWorkspaceMemberContext(const JsonValue& value)
{
    const JsonObject* map = value.if_object();
    if (!map)
        return JsonObject{
            {"group", JsonObject()}, {"members", JsonArray()}, {"memberRequests", JsonArray()}};
    return JsonObject{{"group", mapOf(field(*map, "group"))},
                      {"members", mapsWithId(field(*map, "members"), false)},
                      {"memberRequests", mapsWithId(field(*map, "memberRequests"), false)}};
}

JsonObject normalizeWorkspaceStudentContext(const JsonValue& value)
{
    const JsonObject* map = value.if_object();
    if (!map)
        return JsonObject{{"plan", JsonObject()}, {"feedbacks", JsonArray()}};
    JsonObject plan = mapOf(field(*map, "plan"));
    // A plan without an id is emptied as a whole, so a plan with fields also has an id; the
    // feedbacks are kept regardless.
    if (plainText(field(plan, "id")).isEmpty())
        plan = JsonObject();
    return JsonObject{{"plan", std::move(plan)},
                      {"feedbacks", mapsWithId(field(*map, "feedbacks"), false)}};
}

// Here the entry ids are tested in the form the message keys use, and the plan id is always a
// text, empty when the input is not an object.
JsonObject normalizeWorkspaceMaterialsContext(const JsonValue& value)
{
    const JsonObject* map = value.if_object();
    if (!map)
        return JsonObject{{"planId", ""},
                          {"assignments", JsonArray()},
                          {"resources", JsonArray()},
                          {"archiveFiles", JsonArray()}};
    return JsonObject{{"planId", fromQString(textValue(field(*map, "planId")))},
                      {"assignments", mapsWithId(field(*map, "assignments"), true)},
                      {"resources", mapsWithId(field(*map, "resources"), true)},
                      {"archiveFiles", mapsWithId(field(*map, "archiveFiles"), true)}};
}

}  // namespace taliro
