/*
 * Answers the chip's state with set lookups instead of record scans: the constructor files the ids
 * of ended records into one set per kind of id, and each card is then checked against those sets.
 * The three kinds stay apart, so a room id cannot match a meeting id that happens to have the same
 * text.
 */
#include "core/chat/meeting_card_state.h"

#include "core/json/lenient.h"

namespace taliro {

MeetingEndedLookup::MeetingEndedLookup(const JsonValue& meetingRecords)
{
    // Anything but an array leaves the three sets empty, so no card counts as ended.
    const JsonArray* records = meetingRecords.if_array();
    if (!records)
        return;
    for (const JsonValue& entry : *records) {
        const JsonObject* record = entry.if_object();
        if (!record || textValue(field(*record, "status")) != QLatin1String("ended"))
            continue;
        const auto add = [](QSet<QString>& set, const QString& value) {
            if (!value.isEmpty())
                set.insert(value);
        };
        add(m_entryIds, textValue(field(*record, "meetingEntryId")));
        add(m_meetingIds, textValue(field(*record, "id")));
        add(m_roomIds, textValue(field(*record, "roomId")));
    }
}

bool MeetingEndedLookup::meetingEnded(const JsonObject& message) const
{
    const QString entry = textValue(field(message, "meetingEntryId"));
    const QString meeting = textValue(field(message, "meetingId"));
    const QString room = textValue(field(message, "meetingRoomId"));
    return (!entry.isEmpty() && m_entryIds.contains(entry))
        || (!meeting.isEmpty() && m_meetingIds.contains(meeting))
        || (!room.isEmpty() && m_roomIds.contains(room));
}

MeetingCardState meetingCardState(const JsonObject& message, const MeetingEndedLookup& ended)
{
    // This goes before the entry id test: a card without an entry id whose room belongs to an
    // ended record reads as ended, not as one to start again.
    if (ended.meetingEnded(message))
        return MeetingCardState::ended;
    if (textValue(field(message, "meetingEntryId")).isEmpty())
        return MeetingCardState::recreate;
    return MeetingCardState::joinable;
}

QString meetingCardButtonText(MeetingCardState state)
{
    switch (state) {
    case MeetingCardState::ended:
        return QStringLiteral("已结束");
    case MeetingCardState::recreate:
        return QStringLiteral("请重新发起");
    case MeetingCardState::joinable:
        break;
    }
    return QStringLiteral("加入");
}

}  // namespace taliro
