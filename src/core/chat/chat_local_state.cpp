/*
 * Turns the pinned, muted, cleared and read marks into the JSON text of one file per user and
 * back. Loading goes from a size-limited read through the parser to fromJson(), and a failure on
 * the way ends in an empty state rather than an error for the caller. Saving goes through toJson()
 * and an atomic write whose result is returned. OrderedKeySet keeps a list for the order and a set
 * for the lookup, which have to change together.
 */
#include "core/chat/chat_local_state.h"

#include "core/json/lenient.h"
#include "core/storage/app_folders.h"

#include <QLoggingCategory>

namespace taliro {

namespace {

Q_LOGGING_CATEGORY(lcChat, "taliro.chat")

// A state file of a few hundred thousand conversations stays far below this.
constexpr qint64 kMaxStateFileBytes = 64 * 1024 * 1024;

// A repeated key keeps its first place: ["a","b","a"] gives a, b. A value that is not an array
// gives an empty set.
OrderedKeySet keysOf(const JsonValue& value)
{
    OrderedKeySet out;
    if (const JsonArray* list = value.if_array()) {
        out.reserve(qsizetype(list->size()));
        for (const JsonValue& entry : *list) {
            const QString key = textValue(entry);
            if (!key.isEmpty())
                out.insert(key);
        }
    }
    return out;
}

// Strings are copied as they stand and other values are stored as their text. Unlike in keysOf(),
// an entry stays even when its text is empty.
JsonObject marksOf(const JsonValue& value)
{
    JsonObject out;
    if (const JsonObject* map = value.if_object()) {
        out.reserve(map->size());
        for (const auto& entry : *map) {
            if (entry.value().is_string())
                out.emplace(entry.key(), entry.value());
            else
                out.emplace(entry.key(), fromQString(textValue(entry.value())));
        }
    }
    return out;
}

// Written in insertion order, so that keysOf() rebuilds the same order on the next load.
JsonArray listOf(const OrderedKeySet& keys)
{
    JsonArray out;
    out.reserve(std::size_t(keys.size()));
    for (const QString& key : keys.keys())
        out.emplace_back(fromQString(key));
    return out;
}

}  // namespace

// The index alone decides whether the key is new. The list grows only together with it, so it
// holds no duplicates and its size is the number of keys.
bool OrderedKeySet::insert(const QString& key)
{
    if (m_index.contains(key))
        return false;
    m_index.insert(key);
    m_keys.push_back(key);
    return true;
}

bool OrderedKeySet::remove(const QString& key)
{
    if (!m_index.remove(key))
        return false;
    // Removing one occurrence is enough because insert() never lists a key twice. This searches
    // the list, so its cost grows with the number of keys.
    m_keys.removeOne(key);
    return true;
}

void OrderedKeySet::reserve(qsizetype size)
{
    m_keys.reserve(size);
    m_index.reserve(size);
}

ChatLocalState ChatLocalState::fromJson(const JsonValue& value)
{
    ChatLocalState state;
    const JsonObject* map = value.if_object();
    if (!map)
        return state;
    state.pinned = keysOf(field(*map, "pinnedConversations"));
    state.muted = keysOf(field(*map, "mutedConversations"));
    state.locallyClearedAt = marksOf(field(*map, "locallyClearedAt"));
    state.locallyReadAt = marksOf(field(*map, "locallyReadAt"));
    return state;
}

JsonObject ChatLocalState::toJson() const
{
    JsonObject out;
    out.reserve(4);
    out.emplace("pinnedConversations", listOf(pinned));
    out.emplace("mutedConversations", listOf(muted));
    out.emplace("locallyClearedAt", locallyClearedAt);
    out.emplace("locallyReadAt", locallyReadAt);
    return out;
}

QByteArray ChatLocalState::toFileBytes() const
{
    return QByteArray::fromStdString(toJsonText(toJson()));
}

// Works on UTF-8 bytes, not characters: "a/b" gives "chat_state_a%2Fb.json", and "é" becomes
// "%C3%A9". The percent sign is itself encoded as "%25", so an id containing "%2F" does not share
// a name with one containing "/".
QString chatStateFileName(const QString& userId)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = userId.isEmpty() ? QByteArrayLiteral("anonymous") : userId.toUtf8();
    QString name = QStringLiteral("chat_state_");
    for (const char c : bytes) {
        // Unsigned, because a negative char would give an index outside kHex. For byte 0xC3 the
        // high half is 12 and the low half 3, which gives "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte == '-';
        if (plain) {
            name += QLatin1Char(char(byte));
        } else {
            name += u'%';
            name += QLatin1Char(kHex[byte >> 4]);
            name += QLatin1Char(kHex[byte & 0xF]);
        }
    }
    return name + QStringLiteral(".json");
}

ChatLocalState loadChatLocalState(const QString& path)
{
    if (path.isEmpty())
        return {};
    const storage::PrivateFileRead read = storage::readPrivateFile(path, kMaxStateFileBytes);
    switch (read.status) {
    case storage::PrivateFileRead::Status::missing:
        return {};
    case storage::PrivateFileRead::Status::refused:
        qCWarning(lcChat) << "cannot read the chat state file" << path << read.detail;
        return {};
    case storage::PrivateFileRead::Status::tooLarge:
        qCWarning(lcChat) << "the chat state file is too large; ignored" << path;
        return {};
    case storage::PrivateFileRead::Status::found:
        break;
    }
    const QByteArray& bytes = read.bytes;
    // The view only points into read.bytes, so read has to outlive the parse.
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    std::string why;
    const auto value = tryParseJson(text, &why);
    if (!value) {
        qCWarning(lcChat) << "the chat state file is not UTF-8 JSON; ignored until the next save"
                          << path << QString::fromStdString(why);
        return {};
    }
    // Only logs: fromJson() itself turns a value that is not an object into an empty state.
    if (!value->is_object())
        qCWarning(lcChat) << "the chat state file holds no object; ignored until the next save"
                          << path;
    return ChatLocalState::fromJson(*value);
}

bool saveChatLocalState(const QString& path, const ChatLocalState& state)
{
    // Without a path nothing is written or logged; the caller learns it from the result alone.
    if (path.isEmpty())
        return false;
    QString error;
    if (!storage::writeFileAtomically(path, state.toFileBytes(), &error)) {
        qCWarning(lcChat) << "cannot write the chat state file" << path << error;
        return false;
    }
    return true;
}

}  // namespace taliro
