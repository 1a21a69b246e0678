#pragma once

// Meetings started from the chat and joined from its meeting cards: the token request, the card
// posted into the conversation, the session marks, the hand-over to the meeting room and what
// happens when the room closes, the meeting the chat is in (shown by the meeting bar while its
// conversation is selected), and leaving or ending it from that bar.
//
// Only one meeting flow runs at a time: a start or join asked for while another flow runs, or
// while a room is open, is ignored (a double click would otherwise ask for two tokens, post two
// cards and open two rooms on the one media engine).

#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/meetings/native_trtc_meeting_controller.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace taliro {

class ChatController;

// "录制已就绪" when "recordingReady" is the JSON true, else "会议可用，录制待配置" when
// "recordingEnabled" is, else "会议可用".
QString meetingReadyText(const JsonObject& token);
// "发起了视频会议 · 房间 " + room id + " · " + readiness.
QString meetingCardText(const JsonObject& token, const QString& readiness);
// Whether a key holds the JSON value true (the text "true" does not count).
bool isJsonTrue(const JsonObject& object, std::string_view key);

class ChatMeetingFlow : public QObject
{
    Q_OBJECT
public:
    // Where the room opens: whether one is open now, and opening one, completing with true when
    // the person left or ended the meeting there.
    struct RoomPort
    {
        std::function<bool()> roomOpen;
        std::function<QCoro::Task<bool>(MeetingRoomInputs)> openRoom;
    };
    // Asks "结束会议" and answers through the callback (true: end it).
    using EndConfirmation = std::function<void(std::function<void(bool)>)>;
    // A transient notice.
    using Snack = std::function<void(const QString&)>;

    explicit ChatMeetingFlow(ChatController* chat, QObject* parent = nullptr);

    void setRoomPort(RoomPort port) { m_room = std::move(port); }
    void setEndConfirmation(EndConfirmation confirm) { m_confirmEnd = std::move(confirm); }
    void setSnack(Snack snack) { m_snack = std::move(snack); }

    // The token reply of the meeting the chat is in, with "status", "createdByMe" and "readyText".
    const std::optional<JsonObject>& activeMeeting() const { return m_active; }
    // The active meeting when it belongs to the selected conversation.
    std::optional<JsonObject> visibleMeeting() const;
    bool meetingBusy() const { return m_running > 0; }

    void startMeeting();
    void joinMeetingFromCard(const JsonObject& message);
    void leaveMeeting();
    // Asks first; refused with a notice when the meeting has no usable meeting id.
    void endMeeting();

Q_SIGNALS:
    // The active meeting or the busy flag changed.
    void meetingChanged();

private:
    bool mayStartFlow() const;
    void beginFlow();
    void endFlow(QPointer<ChatMeetingFlow> self);
    void fail(const QString& text);
    void snack(const QString& text);
    void setActive(std::optional<JsonObject> meeting);

    QCoro::Task<void> runStart(QString kind, QString id);
    // The selected conversation's id when a flow may start on it; else nothing (a snack bar says
    // that none is selected, or another flow runs).
    std::optional<QString> flowTarget();
    QCoro::Task<void> runJoin(QString kind, QString id, QString entryId, QString roomId);
    // Marks the session `status` ("left" or "ended"), shows `donePrefix` + the room, forgets the
    // meeting and reloads.
    QCoro::Task<void> runClose(JsonObject meeting, QString status, QString donePrefix);
    // Throws when the reply has no entry id or the request fails.
    QCoro::Task<void> publishMeetingCard(PostOp post, QString kind, QString id, JsonObject token,
                                         QString readiness);
    QCoro::Task<void> markMeetingStatus(PutOp put, JsonObject token, QString status);
    // The chat reloaded (silently), then the room of `token` opened.
    QCoro::Task<void> reloadAndOpen(JsonObject token, QString kind, QString id);
    QCoro::Task<void> openNativeMeeting(JsonObject token, QString kind, QString id);

    ChatController* m_chat;
    RoomPort m_room;
    EndConfirmation m_confirmEnd;
    Snack m_snack;
    std::optional<JsonObject> m_active;
    int m_running = 0;
};

}  // namespace taliro
