#pragma once

// The simulator's meeting service: meeting credentials (one entry per meeting that others join
// by, one session per member), session updates, cloud recording and meeting shares. Every change
// goes first in the document's "meetingRecords" and is announced.

#include "fake_platform_server.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace taliro::platformsim {

class SimulatedMeetingService
{
public:
    struct Hooks
    {
        // The document changed under `businessId`; announce it.
        std::function<void(const QString& eventType, const QString& businessId)> announce;
        // Posts a card into a service group as `userId`; gives the answer of the message store.
        std::function<testing::FakeResponse(const QString& userId, const JsonObject& card)>
            postGroupCard;
    };

    static constexpr qint64 kFirstRoom = 8801;
    static constexpr qint64 kSdkAppId = 1400880101;

    // Learns the entries of the meeting records already in `document` (ended ones stay ended).
    SimulatedMeetingService(JsonObject& document, Hooks hooks);

    // Whether the server's cloud recording is configured ("recordingReady").
    void setRecordingReady(bool ready) { m_recordingReady = ready; }

    // The answer to a meeting request of `user`, or nothing when `request` is not one.
    std::optional<testing::FakeResponse> handle(const testing::RecordedRequest& request,
                                                const JsonObject& user);

private:
    struct Entry
    {
        QString id;
        QString recordId;
        JsonValue roomId;
        QString planId;
        QString conversationKey;  // kind + ":" + id
        QString starterId;
        bool ended = false;
    };
    struct Session
    {
        QString entryId;
        QString userId;
        bool canEnd = false;
        JsonObject fields;  // what the member's updates said last (status, microphone, camera ...)
    };

    testing::FakeResponse token(const JsonObject& body, const JsonObject& user);
    testing::FakeResponse updateSession(const QString& sessionId, const JsonObject& body,
                                        const JsonObject& user);
    testing::FakeResponse startRecording(const JsonObject& body, const JsonObject& user);
    testing::FakeResponse stopRecording(const JsonObject& body);
    testing::FakeResponse share(const JsonObject& body, const JsonObject& user);

    JsonArray& records();
    // Moves the record with `id` to the front (inserting `record` when there is none) and
    // announces.
    void putFirst(const QString& id, JsonObject record, const QString& eventType);
    JsonObject* recordById(const QString& id);
    qint64 nextRoom();
    Entry* entryById(const QString& id);

    JsonObject& m_document;
    Hooks m_hooks;
    // Oldest learnt first: the demo's records newest first, then the meetings made here.
    std::vector<Entry> m_entries;
    QHash<QString, Session> m_sessions;
    qint64 m_room = kFirstRoom;
    qint64 m_counter = 0;
    bool m_recordingReady = true;
};

}  // namespace taliro::platformsim
