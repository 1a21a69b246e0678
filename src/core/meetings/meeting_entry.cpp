/*
 * Translates between meeting data and what the meeting service exchanges: it reads the entry and
 * room ids out of a message, builds the token request bodies for a new or an existing meeting, and
 * derives the path of a meeting's session. The functions share no state and send nothing
 * themselves; the caller does the request. Ids missing from a message come out as empty text,
 * while a blank entry id in a join request throws.
 */
#include "core/meetings/meeting_entry.h"

#include "core/api/path_segment.h"
#include "core/app_exception.h"
#include "core/json/lenient.h"

namespace taliro {

namespace {

// The value of the first key that is present and not null.
const JsonValue& firstPresent(const JsonObject& object, std::string_view key,
                              std::string_view fallbackKey)
{
    // A present but empty text counts as found: with "meetingRoomId" "" and "roomId" "7" the
    // result is "", not "7".
    const JsonValue& value = field(object, key);
    return value.is_null() ? field(object, fallbackKey) : value;
}

}  // namespace

MeetingEntryRef MeetingEntryRef::fromMessage(const JsonObject& message)
{
    MeetingEntryRef ref;
    const JsonValue& entryId = field(message, "meetingEntryId");
    if (!entryId.is_null()) {
        // The nested entry is not consulted once this key holds a value, even a blank one.
        ref.entryId = textValue(entryId);
    } else if (const JsonObject* entry = objectOrNull(field(message, "meetingEntry"))) {
        ref.entryId = textValue(field(*entry, "id"));
    }
    ref.roomId = textValue(firstPresent(message, "meetingRoomId", "roomId"));
    return ref;
}

JsonObject buildCreateMeetingTokenRequest(const QString& conversationId,
                                          const QString& conversationKind,
                                          std::optional<QString> planId)
{
    JsonObject body;
    body["roomType"] = "meeting";
    body["startNew"] = true;
    body["conversationKind"] = fromQString(conversationKind);
    body["conversationId"] = fromQString(conversationId);
    if (planId) {
        const QString trimmed = planId->trimmed();
        if (!trimmed.isEmpty())
            body["planId"] = fromQString(trimmed);
    }
    return body;
}

JsonObject buildJoinMeetingTokenRequest(std::optional<QString> conversationId,
                                        const QString& conversationKind, const QString& entryId)
{
    const QString entry = entryId.trimmed();
    // Checked before the body is built, so a join request without an entry never exists.
    if (entry.isEmpty()) {
        throw InvalidArgumentError(
            QStringLiteral("meetingEntryId"),
            QStringLiteral("Joining a meeting requires an existing meeting entry."), entryId);
    }
    JsonObject body;
    body["roomType"] = "meeting";
    body["startNew"] = false;
    body["meetingEntryId"] = fromQString(entry);
    if (const QString kind = conversationKind.trimmed(); !kind.isEmpty())
        body["conversationKind"] = fromQString(kind);
    if (conversationId) {
        if (const QString id = conversationId->trimmed(); !id.isEmpty())
            body["conversationId"] = fromQString(id);
    }
    return body;
}

std::optional<QString> meetingSessionPath(const JsonValue& meetingId)
{
    // A null or missing id reads as empty text, for which no segment is produced.
    const auto segment = encodePathSegment(textValue(meetingId));
    if (!segment)
        return std::nullopt;
    return QStringLiteral("/api/trtc/session/") + *segment;
}

}  // namespace taliro
