#pragma once

// The client's side of the meeting service: how a meeting card names the meeting it invites
// to, the token request bodies, and every path of the service. Nothing else in the client
// spells these paths.

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace taliro {

// Credentials for a new meeting or an existing entry (POST, body from the builders below).
inline constexpr char kMeetingTokenPath[] = "/api/trtc/token";
// Start and stop of cloud recording (POST).
inline constexpr char kMeetingRecordingStartPath[] = "/api/trtc/recording/start";
inline constexpr char kMeetingRecordingStopPath[] = "/api/trtc/recording/stop";
// Relays a meeting's entry into other service groups (POST).
inline constexpr char kGroupMeetingSharePath[] = "/api/group-meeting-share";
// Where meeting cards are posted: a service group, or one person.
inline constexpr char kGroupMessagesPath[] = "/api/group-messages";
inline constexpr char kDirectMessagesPath[] = "/api/direct-messages";

// The meeting a message (a meeting card) points at.
struct MeetingEntryRef
{
    // The id others join by; empty when the message names none.
    QString entryId;
    // The numeric room id as text; empty when the message names none.
    QString roomId;

    // "meetingEntryId", else the "id" of the nested "meetingEntry"; "meetingRoomId", else
    // "roomId". Only a missing or null key falls back; texts are trimmed.
    static MeetingEntryRef fromMessage(const JsonObject& message);

    // An old card without an entry id cannot be joined.
    bool canJoin() const { return !entryId.isEmpty(); }

    friend bool operator==(const MeetingEntryRef&, const MeetingEntryRef&) = default;
};

// A request for a new meeting: "roomType", "startNew" true, the kind and id unchanged, and the
// trimmed plan id when one is given and not blank.
JsonObject buildCreateMeetingTokenRequest(const QString& conversationId,
                                          const QString& conversationKind,
                                          std::optional<QString> planId = std::nullopt);

// A request to join an existing entry: "roomType", "startNew" false, the trimmed entry id, then
// the trimmed kind and conversation id when they are not blank. A blank entry id throws
// InvalidArgumentError ("meetingEntryId").
JsonObject buildJoinMeetingTokenRequest(std::optional<QString> conversationId,
                                        const QString& conversationKind, const QString& entryId);

// "/api/trtc/session/" + the trimmed text form of a meeting id as one encoded segment; nothing
// for a missing, null or blank id and for "." and "..", so no update is sent then.
std::optional<QString> meetingSessionPath(const JsonValue& meetingId);

}  // namespace taliro
