#pragma once

// What the meeting chip of a card shows: ended (some meeting record with the status "ended"
// names the card's entry, meeting or room), to be started again (an old card without entry
// id), or joinable. The lookup is built once per workspace document, so painting a thousand
// cards does not walk the records a thousand times.

#include "core/json/json.h"

#include <QSet>
#include <QString>

namespace taliro {

enum class MeetingCardState { joinable, ended, recreate };

class MeetingEndedLookup
{
public:
    MeetingEndedLookup() = default;
    // From the document's "meetingRecords".
    explicit MeetingEndedLookup(const JsonValue& meetingRecords);

    // A card's entry id, meeting id or room id is among the ended records' (empty ones never
    // match).
    bool meetingEnded(const JsonObject& message) const;

private:
    QSet<QString> m_entryIds;
    QSet<QString> m_meetingIds;
    QSet<QString> m_roomIds;
};

MeetingCardState meetingCardState(const JsonObject& message, const MeetingEndedLookup& ended);
// "已结束" / "请重新发起" / "加入".
QString meetingCardButtonText(MeetingCardState state);

}  // namespace taliro
