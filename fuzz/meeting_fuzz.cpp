// Feeds arbitrary messages (meeting cards) and share groups to the meeting readers and checks that
//  - reading never crashes or trips a sanitizer;
//  - the entry a card names is trimmed, a card can be joined exactly when it names one, and the
//    join request carries it; a card without one is refused with the client's own failure;
//  - a meeting's session path is the sessions' path and one segment, or none.
//
// Input: the message's bytes.

#include "core/app_exception.h"
#include "core/json/lenient.h"
#include "core/meetings/meeting_entry.h"
#include "core/meetings/native_trtc_meeting_controller.h"

#include "fuzz_json.h"
#include "fuzz_target.h"

using namespace taliro;
using taliro::fuzz::fail;

TALIRO_FUZZ_TARGET(meeting_fuzz)
{
    const std::optional<JsonObject> message = fuzz::answerObject(data, size);
    if (!message)
        return 0;
    const MeetingEntryRef entry = MeetingEntryRef::fromMessage(*message);
    if (entry.entryId != entry.entryId.trimmed() || entry.roomId != entry.roomId.trimmed())
        fail("an entry or room id that is not trimmed");
    if (entry.canJoin() == entry.entryId.isEmpty())
        fail("joinable without an entry, or not with one");
    try {
        const JsonObject request = buildJoinMeetingTokenRequest(
            textValue(field(*message, "conversationId")), QStringLiteral("group"), entry.entryId);
        if (!entry.canJoin())
            fail("a join request without an entry");
        if (textValue(field(request, "meetingEntryId")) != entry.entryId
            || field(request, "startNew") != JsonValue(false))
            fail("the join request does not carry the entry");
    } catch (const AppException&) {
        if (entry.canJoin())
            fail("a card with an entry could not be joined");
    }
    if (const auto path = meetingSessionPath(field(*message, "id"))) {
        const QString prefix = QStringLiteral("/api/trtc/session/");
        if (!path->startsWith(prefix) || path->size() == prefix.size()
            || path->mid(prefix.size()).contains(u'/') || path->contains(u'?')
            || path->contains(u'#'))
            fail("a session path that is not one segment under the sessions' path");
    }
    shareGroupTitle(*message);
    shareGroupSubtitle(*message);
    return 0;
}
