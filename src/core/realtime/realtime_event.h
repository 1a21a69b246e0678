#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace taliro {

// One usable event of the live stream: which business data changed and which parts of the
// workspace document want a refetch. Immutable.
class RealtimeEvent
{
public:
    RealtimeEvent(QString eventId, QString businessType, QStringList refreshScopes);

    // The event in a block's data text, with `streamId` the block's "id" field:
    //  - eventId: the text form of "eventId" when present and not null, else `streamId`;
    //    trimmed; an empty result makes the block unusable;
    //  - businessType: the text form of "businessType", "system" when missing or null;
    //  - refreshScopes: the text forms of the "refreshScopes" list, trimmed, empty ones and
    //    repeats dropped (first occurrence order); ["bootstrap"] when that leaves nothing.
    // std::nullopt when the text is not a JSON object or has no usable id.
    static std::optional<RealtimeEvent> tryParse(const QString& data, const QString& streamId);

    const QString& eventId() const { return m_eventId; }
    const QString& businessType() const { return m_businessType; }
    const QStringList& refreshScopes() const { return m_refreshScopes; }

    // True for the chat's message changes ("group-messages", "groupMessages",
    // "direct-messages", "directMessages"); those only bump the chat's revision.
    bool isChatMessageMutation() const;

private:
    QString m_eventId;
    QString m_businessType;
    QStringList m_refreshScopes;
};

}  // namespace taliro
