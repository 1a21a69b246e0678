#pragma once

// One media room session for the meeting room page: enters the room with the credentials the
// server issued, follows the engine's events, keeps one state per remote participant, binds
// their video views, switches camera and microphone, shares a screen (compacting the window),
// records, invites and shares, reports the member's session state to the server, and leaves or
// ends the meeting. Widget-free: dialogs, the clipboard, the window and the engine are ports.

#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/ports/trtc_cloud.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace taliro {

class WindowPlacer;

// What the room page is opened with.
struct MeetingRoomInputs
{
    // The room's requests (session state, recording, invitations, shares) go through their post
    // and put; the room host hands in those of the signed-in session.
    PageOperations operations;
    JsonObject credentials;  // the token reply
    QString conversationKind;
    QString conversationId;
    std::vector<JsonObject> contacts;
    std::vector<JsonObject> groups;
};

struct TrtcRemoteUserState
{
    QString userId;
    QString displayName;
    int viewId = 0;
    bool videoMuted = true;
    bool audioMuted = true;
    bool subStreamAvailable = false;

    friend bool operator==(const TrtcRemoteUserState&, const TrtcRemoteUserState&) = default;
};

// The room page's dialogs. Once the page is gone the controller holds none and asks nothing.
class MeetingDialogs
{
public:
    virtual ~MeetingDialogs() = default;
    virtual QCoro::Task<bool> confirmEndMeeting() = 0;
    virtual QCoro::Task<std::optional<TrtcScreenSource>>
    pickScreenSource(QList<TrtcScreenSource> sources) = 0;
    virtual QCoro::Task<bool> confirmScreenCaptureFallback() = 0;
    virtual QCoro::Task<std::optional<JsonObject>> pickContact(std::vector<JsonObject> contacts)
        = 0;
    // The ids ticked, in tick order; none when cancelled.
    virtual QCoro::Task<std::optional<QStringList>> pickGroups(std::vector<JsonObject> groups) = 0;
};

class ClipboardSink
{
public:
    virtual ~ClipboardSink() = default;
    virtual void setText(const QString& text) = 0;
};

// Texts and rules of the source picker, the share dialog and the invitation.
QString screenSourceTitle(const TrtcScreenSource& source);
QString screenSourceSubtitle(const TrtcScreenSource& source);
// Leaves out windows naming this product or a video meeting (all of them kept when nothing else
// would be left), screens first, then by title.
QList<TrtcScreenSource> shareableScreenSources(const QList<TrtcScreenSource>& sources);
QString shareGroupTitle(const JsonObject& group);
QString shareGroupSubtitle(const JsonObject& group);
QString meetingInviteText(const QString& entryId, const QString& roomId);

class NativeTrtcMeetingController : public QObject
{
    Q_OBJECT
public:
    NativeTrtcMeetingController(MeetingRoomInputs inputs, TrtcCloudProvider* provider,
                                WindowPlacer* placer, ClipboardSink* clipboard,
                                QObject* parent = nullptr);
    ~NativeTrtcMeetingController() override;

    // Dialogs of the page showing this room; null once it is gone.
    void setDialogs(MeetingDialogs* dialogs) { m_dialogs = dialogs; }

    bool busy() const { return m_busy; }
    bool joined() const { return m_joined; }
    bool cameraOff() const { return m_cameraOff; }
    bool micMuted() const { return m_micMuted; }
    bool screenSharing() const { return m_screenSharing; }
    bool compactView() const { return m_compactView; }
    QString statusText() const { return m_statusText; }
    bool statusIsError() const { return m_statusIsError; }
    QString recordingTaskId() const { return m_recordingTaskId; }
    bool windowCompacted() const { return m_windowCompacted; }

    QString localUserId() const;
    QString roomId() const;
    QList<TrtcRemoteUserState> remoteUsers() const;
    int remoteUserCount() const { return int(m_users.size()); }
    bool canEndMeeting() const;
    bool canRecord() const;
    bool canShareToGroups() const;
    QString entryId() const;

    QCoro::Task<void> join();
    void setLocalViewId(int viewId);
    void setRemoteViewId(const QString& userId, int viewId);
    QCoro::Task<void> toggleCamera();
    QCoro::Task<void> toggleMic();
    QCoro::Task<void> leave();
    QCoro::Task<bool> endMeeting();
    void dispose();

    QCoro::Task<void> toggleScreen();
    void expandMeeting();
    QCoro::Task<void> toggleRecording();
    QCoro::Task<void> inviteMember();
    void copyInvite();
    QCoro::Task<void> shareToGroups();

Q_SIGNALS:
    void changed();

private:
    class Listener;
    friend class Listener;

    void setStatus(const QString& text, bool error = false);
    void notify();
    // Fire-and-forget session update; failures swallowed.
    void markSession(JsonObject fields);
    QCoro::Task<void> markSessionAwaited(JsonObject fields, bool reportFailure);
    // Reports a switched camera or microphone (`key` a literal) to the server, then shows it.
    QCoro::Task<void> reportSwitch(const char* key, bool on, QString onText, QString offText);
    QCoro::Task<void> recordingStep();
    // Ends the screen share (capture and system audio) and gives the window its place back.
    void stopScreenShare();
    void stopMediaAndExit();
    TrtcRemoteUserState& userState(const QString& userId);
    void removeUser(const QString& userId);
    QCoro::Task<std::optional<TrtcScreenSource>> pickScreenSource();
    void compactMeetingWindow();
    void restoreMeetingWindow();

    // events
    void handleError(int code, const QString& message);
    void handleEnterRoom(qint64 result);
    void handleExitRoom();
    void handleRemoteEnter(const QString& userId);
    void handleRemoteLeave(const QString& userId);
    void handleVideo(const QString& userId, bool available);
    void handleSubStream(const QString& userId, bool available);
    void handleAudio(const QString& userId, bool available);
    // Binds or unbinds the user's view of one stream (while in the room), then notifies.
    void showRemoteStream(const TrtcRemoteUserState& user, TrtcVideoStreamType stream,
                          bool available);

    MeetingRoomInputs m_inputs;
    TrtcCloudProvider* m_provider;
    WindowPlacer* m_placer;
    ClipboardSink* m_clipboard;
    MeetingDialogs* m_dialogs = nullptr;

    bool m_busy = false;
    bool m_joined = false;
    bool m_cameraOff = false;
    bool m_micMuted = false;
    bool m_screenSharing = false;
    bool m_compactView = false;
    QString m_statusText;
    bool m_statusIsError = false;
    QString m_recordingTaskId;
    bool m_disposed = false;
    bool m_ending = false;

    QPointer<TrtcCloud> m_cloud;
    std::unique_ptr<Listener> m_listener;
    int m_localViewId = 0;
    std::list<TrtcRemoteUserState> m_users;
    QHash<QString, std::list<TrtcRemoteUserState>::iterator> m_userIndex;

    bool m_noCaptureSources = false;
    bool m_windowCompacted = false;
    std::optional<QRect> m_savedWindowBounds;
};

}  // namespace taliro
