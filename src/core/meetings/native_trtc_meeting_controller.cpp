/*
 * Runs one video meeting on the TRTC engine: it enters the room, follows the engine's events, and
 * handles camera, microphone, screen sharing, cloud recording, invitations and leaving. Actions
 * combine engine calls, dialogs and server requests and usually end in setStatus, which emits
 * changed(). Engine events come back through Listener into the handle methods, which maintain the
 * list of remote users. Coroutines that touch members after a wait hold a QPointer and recheck it
 * first, since the controller may be destroyed meanwhile. m_busy keeps the longer actions apart,
 * and dispose() shuts everything down once.
 */
#include "core/meetings/native_trtc_meeting_controller.h"

#include "core/app_exception.h"
#include "core/json/lenient.h"
#include "core/meetings/meeting_entry.h"
#include "core/ports/window_placer.h"

#include <algorithm>

namespace taliro {

namespace {

const QString kEndDialogRefused = QStringLiteral("当前会议缺少 meetingId，不能结束会议");

TrtcVideoEncParam cameraEncoder()
{
    return TrtcVideoEncParam{
        TrtcVideoResolution::res_1280_720, TrtcVideoResolutionMode::landscape, 15, 1500, 600, true};
}

TrtcVideoEncParam shareEncoder()
{
    return TrtcVideoEncParam{TrtcVideoResolution::res_1920_1080,
                             TrtcVideoResolutionMode::landscape,
                             15,
                             1800,
                             800,
                             true};
}

JsonObject oneField(const char* key, JsonValue value)
{
    JsonObject fields;
    fields[key] = std::move(value);
    return fields;
}

// Takes its arguments by value so that they live in the coroutine frame. The caller drops the task
// without awaiting it, and the request can then finish after the controller is gone; no member is
// touched here and a failure is discarded.
QCoro::Task<void> putSwallowed(PutOp put, QString path, JsonObject body)
{
    try {
        co_await put(path, body);
    } catch (...) { }
}

}  // namespace

QString screenSourceTitle(const TrtcScreenSource& source)
{
    const QString name = source.name.trimmed();
    if (!name.isEmpty())
        return name;
    // An unnamed source is titled by kind and id, so an unnamed screen with id 2 becomes "屏幕 2".
    // The sort in shareableScreenSources uses the same title.
    const QString id = QString::number(source.sourceId);
    switch (source.kind) {
    case TrtcScreenSourceKind::screen:
        return QStringLiteral("屏幕 ") + id;
    case TrtcScreenSourceKind::window:
        return QStringLiteral("窗口 ") + id;
    case TrtcScreenSourceKind::other:
        break;
    }
    return QStringLiteral("共享源 ") + id;
}

QString screenSourceSubtitle(const TrtcScreenSource& source)
{
    // Both sides must be positive; 1920 by 0 counts as unknown.
    if (source.width > 0 && source.height > 0)
        return QStringLiteral("%1 x %2").arg(source.width).arg(source.height);
    return QStringLiteral("尺寸未知");
}

QList<TrtcScreenSource> shareableScreenSources(const QList<TrtcScreenSource>& sources)
{
    // Compared with lowercased window titles, so these words must stay lowercase. A window named
    // "Taliro Notes" contains "taliro" and is hidden; screens are not tested against the list.
    static const QStringList kHidden
        = {QStringLiteral("taliro"), QStringLiteral("trtc 视频会议"), QStringLiteral("视频会议")};
    QList<TrtcScreenSource> kept;
    for (const TrtcScreenSource& source : sources) {
        if (source.kind == TrtcScreenSourceKind::window) {
            const QString name = source.name.toLower();
            if (std::any_of(kHidden.begin(), kHidden.end(),
                            [&](const QString& word) { return name.contains(word); }))
                continue;
        }
        kept.append(source);
    }
    // When the filter would leave nothing, the unfiltered list is offered instead, so the result
    // is empty only for empty input.
    if (kept.isEmpty())
        kept = sources;
    // Screens come first, then titles in lowercase order. The sort is stable, so sources with
    // equal titles keep the order the engine listed them in.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TrtcScreenSource& a, const TrtcScreenSource& b) {
                         const bool aScreen = a.kind == TrtcScreenSourceKind::screen;
                         const bool bScreen = b.kind == TrtcScreenSourceKind::screen;
                         if (aScreen != bScreen)
                             return aScreen;
                         return screenSourceTitle(a).toLower() < screenSourceTitle(b).toLower();
                     });
    return kept;
}

QString shareGroupTitle(const JsonObject& group)
{
    const QString name = textValue(field(group, "name"));
    return name.isEmpty() ? QStringLiteral("服务群") : name;
}

QString shareGroupSubtitle(const JsonObject& group)
{
    // A missing or non-array "memberIds" counts as 0 members.
    const JsonArray* members = arrayOrNull(field(group, "memberIds"));
    return QString::number(members ? members->size() : 0) + QStringLiteral(" 人");
}

QString meetingInviteText(const QString& entryId, const QString& roomId)
{
    return QStringLiteral("Taliro视频会议\n会议入口：") + entryId + QStringLiteral("\n房间：")
        + roomId;
}

// The engine's listener: forwards to the controller while it lives.
class NativeTrtcMeetingController::Listener : public TrtcCloudListener
{
public:
    // Each callback checks m_owner before forwarding, so an event that arrives after the
    // controller is destroyed does nothing.
    explicit Listener(NativeTrtcMeetingController* owner) : m_owner(owner) { }
    void onError(int code, const QString& message) override
    {
        if (m_owner)
            m_owner->handleError(code, message);
    }
    void onEnterRoom(qint64 result) override
    {
        if (m_owner)
            m_owner->handleEnterRoom(result);
    }
    void onExitRoom(int) override
    {
        if (m_owner)
            m_owner->handleExitRoom();
    }
    void onRemoteUserEnterRoom(const QString& userId) override
    {
        if (m_owner)
            m_owner->handleRemoteEnter(userId);
    }
    void onRemoteUserLeaveRoom(const QString& userId, int) override
    {
        if (m_owner)
            m_owner->handleRemoteLeave(userId);
    }
    void onUserVideoAvailable(const QString& userId, bool available) override
    {
        if (m_owner)
            m_owner->handleVideo(userId, available);
    }
    void onUserSubStreamAvailable(const QString& userId, bool available) override
    {
        if (m_owner)
            m_owner->handleSubStream(userId, available);
    }
    void onUserAudioAvailable(const QString& userId, bool available) override
    {
        if (m_owner)
            m_owner->handleAudio(userId, available);
    }

private:
    // Does not own the controller: the controller owns this listener, and the pointer turns null
    // when its target is destroyed.
    QPointer<NativeTrtcMeetingController> m_owner;
};

NativeTrtcMeetingController::NativeTrtcMeetingController(MeetingRoomInputs inputs,
                                                         TrtcCloudProvider* provider,
                                                         WindowPlacer* placer,
                                                         ClipboardSink* clipboard, QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_provider(provider), m_placer(placer),
      m_clipboard(clipboard), m_statusText(QStringLiteral("正在连接 TRTC..."))
{ }

NativeTrtcMeetingController::~NativeTrtcMeetingController()
{
    dispose();
}

QString NativeTrtcMeetingController::localUserId() const
{
    return textValue(field(m_inputs.credentials, "userId"));
}

QString NativeTrtcMeetingController::roomId() const
{
    return textValue(field(m_inputs.credentials, "roomId"));
}

QString NativeTrtcMeetingController::entryId() const
{
    return textValue(field(m_inputs.credentials, "meetingEntryId"));
}

QList<TrtcRemoteUserState> NativeTrtcMeetingController::remoteUsers() const
{
    // Returns a copy in the order the users first appeared, so a caller may keep it while events
    // change the list.
    return QList<TrtcRemoteUserState>(m_users.begin(), m_users.end());
}

bool NativeTrtcMeetingController::canEndMeeting() const
{
    // Only a JSON true grants this; a missing key, the text "true" or the number 1 does not.
    // canRecord reads its flag the same way.
    const JsonValue& value = field(m_inputs.credentials, "canEnd");
    return value.is_bool() && value.as_bool();
}

bool NativeTrtcMeetingController::canRecord() const
{
    const JsonValue& value = field(m_inputs.credentials, "recordingReady");
    return value.is_bool() && value.as_bool();
}

bool NativeTrtcMeetingController::canShareToGroups() const
{
    // Sharing needs a group conversation, an entry id that others can join by, and at least one
    // group other than the current one.
    if (m_inputs.conversationKind != QLatin1String("group") || entryId().isEmpty())
        return false;
    return std::any_of(m_inputs.groups.begin(), m_inputs.groups.end(),
                       [this](const JsonObject& group) {
                           return textValue(field(group, "id")) != m_inputs.conversationId;
                       });
}

void NativeTrtcMeetingController::notify()
{
    // After dispose() no more changes are announced, though a coroutine that resumes late may
    // still set the status text.
    if (!m_disposed)
        Q_EMIT changed();
}

void NativeTrtcMeetingController::setStatus(const QString& text, bool error)
{
    m_statusText = text;
    m_statusIsError = error;
    notify();
}

// Sends the session update without waiting and ignores its outcome. For callers that are not
// coroutines or must not be held up by the server.
void NativeTrtcMeetingController::markSession(JsonObject fields)
{
    const auto path = meetingSessionPath(field(m_inputs.credentials, "meetingId"));
    if (!path || !m_inputs.operations.put)
        return;
    putSwallowed(m_inputs.operations.put, *path, std::move(fields));
}

// Completes quietly when there is no session path or no put, even with reportFailure set, so a
// caller that depends on the update must check the path beforehand, as endMeeting does.
QCoro::Task<void> NativeTrtcMeetingController::markSessionAwaited(JsonObject fields,
                                                                  bool reportFailure)
{
    const auto path = meetingSessionPath(field(m_inputs.credentials, "meetingId"));
    if (!path || !m_inputs.operations.put)
        co_return;
    // A copy in the coroutine frame: the controller may be destroyed while the request runs, and
    // no member is read after the wait.
    const PutOp put = m_inputs.operations.put;
    try {
        co_await put(*path, fields);
    } catch (...) {
        if (reportFailure)
            throw;
    }
}

QCoro::Task<void> NativeTrtcMeetingController::join()
{
    // A held engine also blocks joining. It stays held after leave() and is cleared only by
    // dispose(), so a controller that obtained the engine cannot join again; if obtaining it
    // failed, join() may be retried.
    if (m_busy || m_disposed || m_cloud)
        co_return;
    QPointer<NativeTrtcMeetingController> self(this);
    m_busy = true;
    setStatus(QStringLiteral("正在进入房间 ") + roomId() + QStringLiteral("..."));
    try {
        TrtcCloud* cloud = co_await m_provider->sharedInstance();
        // The order of the two tests matters: m_disposed belongs to the controller and may be read
        // only once self is known to be alive.
        if (!self || m_disposed)
            co_return;
        m_cloud = cloud;
        // Registered before enterRoom so that the result of entering, which arrives as an event in
        // handleEnterRoom, is not missed.
        m_listener = std::make_unique<Listener>(this);
        m_cloud->registerListener(m_listener.get());
        m_cloud->setDefaultStreamRecvMode(true, true);
        TrtcParams params;
        params.sdkAppId = intValue(field(m_inputs.credentials, "sdkAppId"));
        params.userId = localUserId();
        params.userSig = textValue(field(m_inputs.credentials, "userSig"));
        params.roomId = intValue(field(m_inputs.credentials, "roomId"));
        params.role = TrtcRoleType::anchor;
        m_cloud->enterRoom(params, TrtcAppScene::videoCall);
        m_cloud->setVideoEncoderParam(cameraEncoder());
        m_cloud->startLocalAudio(TrtcAudioQuality::speech);
        m_micMuted = false;
        // Not awaited, so a slow or failing server does not hold up entering. Whether the room was
        // really entered is decided later by handleEnterRoom, not here.
        markSession(oneField("microphone", true));
    } catch (...) {
        if (!self)
            co_return;
        // Falls through to the lines below, which release m_busy after a failure as well as after
        // success.
        setStatus(failureText(std::current_exception(), FailureWording::readable), true);
    }
    if (!self)
        co_return;
    m_busy = false;
    notify();
}

void NativeTrtcMeetingController::setLocalViewId(int viewId)
{
    // Remembered even before the engine exists; handleEnterRoom applies it again later. An id of 0
    // stands for no view.
    m_localViewId = viewId;
    if (!m_cloud || m_disposed)
        return;
    m_cloud->startLocalPreview(true, viewId);
    // Repeats the current camera switch after the preview starts, so that a camera turned off
    // earlier stays muted.
    m_cloud->muteLocalVideo(TrtcVideoStreamType::big, m_cameraOff);
}

void NativeTrtcMeetingController::setRemoteViewId(const QString& userId, int viewId)
{
    auto it = m_userIndex.find(userId);
    // The view id is not kept for a user the list does not know, so the view must be set after the
    // user has appeared.
    if (it == m_userIndex.end())
        return;
    TrtcRemoteUserState& user = *it.value();
    user.viewId = viewId;
    if (!m_cloud || m_disposed)
        return;
    // A shared screen takes the view ahead of the camera picture. With neither available nothing
    // starts now, and the stored view id lets showRemoteStream begin when a stream arrives.
    if (user.subStreamAvailable)
        m_cloud->startRemoteView(userId, TrtcVideoStreamType::sub, viewId);
    else if (!user.videoMuted)
        m_cloud->startRemoteView(userId, TrtcVideoStreamType::big, viewId);
}

QCoro::Task<void> NativeTrtcMeetingController::toggleCamera()
{
    if (m_busy || m_disposed)
        co_return;
    // The switch takes effect locally at once and is not rolled back if the server update fails.
    // toggleMic works the same way.
    m_cameraOff = !m_cameraOff;
    if (m_cloud)
        m_cloud->muteLocalVideo(TrtcVideoStreamType::big, m_cameraOff);
    // The server field states what is on, the member what is off: with m_cameraOff true, "camera"
    // is sent as false.
    co_await reportSwitch("camera", !m_cameraOff, QStringLiteral("摄像头已开启"),
                          QStringLiteral("摄像头已关闭"));
}

QCoro::Task<void> NativeTrtcMeetingController::toggleMic()
{
    if (m_busy || m_disposed)
        co_return;
    m_micMuted = !m_micMuted;
    if (m_cloud)
        m_cloud->muteLocalAudio(m_micMuted);
    co_await reportSwitch("microphone", !m_micMuted, QStringLiteral("麦克风已开启"),
                          QStringLiteral("麦克风已关闭"));
}

QCoro::Task<void> NativeTrtcMeetingController::reportSwitch(const char* key, bool on,
                                                            QString onText, QString offText)
{
    QPointer<NativeTrtcMeetingController> self(this);
    // The failure is swallowed because the switch has already happened; the status text appears
    // only once the request is over.
    co_await markSessionAwaited(oneField(key, on), false);
    if (!self)
        co_return;
    setStatus(on ? onText : offText);
}

// Also reached through stopMediaAndExit when nothing is shared; restoring the window then does
// nothing, because it acts only on a compacted one. It does not notify, so callers must.
void NativeTrtcMeetingController::stopScreenShare()
{
    if (m_cloud) {
        m_cloud->stopScreenCapture();
        m_cloud->stopSystemAudioLoopback();
    }
    m_screenSharing = false;
    m_compactView = false;
    restoreMeetingWindow();
}

// Ends sharing, preview and audio before leaving the room. The engine pointer stays, since
// dispose() still needs it, and the callers' setStatus announces the new state.
void NativeTrtcMeetingController::stopMediaAndExit()
{
    stopScreenShare();
    if (m_cloud) {
        m_cloud->stopLocalPreview();
        m_cloud->stopLocalAudio();
        m_cloud->exitRoom();
    }
    m_joined = false;
    // List and index must be emptied together, because the index holds iterators into the list.
    m_users.clear();
    m_userIndex.clear();
}

QCoro::Task<void> NativeTrtcMeetingController::leave()
{
    if (m_busy || m_disposed)
        co_return;
    QPointer<NativeTrtcMeetingController> self(this);
    m_busy = true;
    notify();
    // The test is needed because recordingStep() toggles: called without a running task it would
    // start a recording instead of stopping one.
    if (!m_recordingTaskId.isEmpty()) {
        co_await recordingStep();
        if (!self)
            co_return;
    }
    // The update is sent while the room is still open, but its failure does not keep the person in
    // the meeting: the media are stopped either way.
    co_await markSessionAwaited(oneField("status", "left"), false);
    if (!self)
        co_return;
    stopMediaAndExit();
    m_busy = false;
    setStatus(QStringLiteral("已离开会议"));
}

// Gives true only when the server accepted the end and the media are stopped. A refusal, a
// cancelled dialog or a failed request gives false, which leaves the room open.
QCoro::Task<bool> NativeTrtcMeetingController::endMeeting()
{
    if (m_busy || m_disposed)
        co_return false;
    QPointer<NativeTrtcMeetingController> self(this);
    if (!canEndMeeting()) {
        setStatus(QStringLiteral("只有会议发起人、班主任或管理员可以结束会议"), true);
        co_return false;
    }
    // Without a session path markSessionAwaited would return as if it had succeeded, and the
    // meeting would seem ended though no update was sent.
    if (!meetingSessionPath(field(m_inputs.credentials, "meetingId"))) {
        setStatus(kEndDialogRefused, true);
        co_return false;
    }
    if (!m_dialogs)
        co_return false;
    const bool confirmed = co_await m_dialogs->confirmEndMeeting();
    // The busy flag is not held while the dialog is open, so another action may have started in
    // the meantime; m_busy is therefore tested again.
    if (!self || m_disposed || !confirmed || m_busy)
        co_return false;
    m_busy = true;
    notify();
    try {
        if (!m_recordingTaskId.isEmpty()) {
            co_await recordingStep();
            if (!self)
                co_return false;
        }
        // A failure here must throw: the catch below then skips stopMediaAndExit, and the person
        // stays in a meeting the server has not ended. A recording stopped just before is not
        // resumed.
        co_await markSessionAwaited(oneField("status", "ended"), true);
        if (!self)
            co_return false;
        stopMediaAndExit();
        m_busy = false;
        setStatus(QStringLiteral("会议已结束"));
        co_return true;
    } catch (...) {
        if (!self)
            co_return false;
        m_busy = false;
        setStatus(failureText(std::current_exception(), FailureWording::readable), true);
        co_return false;
    }
}

void NativeTrtcMeetingController::dispose()
{
    // The destructor calls this again after an explicit dispose(), so a second call must do
    // nothing.
    if (m_disposed)
        return;
    m_disposed = true;
    // Coroutines that resume later find no dialogs and stop instead of opening one for a closed
    // room.
    m_dialogs = nullptr;
    // Unregistering comes before exitRoom so that the exit event no longer reaches this
    // controller. The pointer is cleared only after the shared engine has been destroyed.
    if (m_cloud && m_listener)
        m_cloud->unRegisterListener(m_listener.get());
    if (m_cloud)
        m_cloud->exitRoom();
    if (m_provider)
        m_provider->destroySharedInstance();
    m_cloud = nullptr;
    // A compacted window would otherwise stay small and on top after the room is gone.
    restoreMeetingWindow();
    disconnect(this, &NativeTrtcMeetingController::changed, nullptr, nullptr);
}

// Finds or creates the user's record, since an audio or video event may arrive before the enter
// event. The reference stays usable until the user is removed.
TrtcRemoteUserState& NativeTrtcMeetingController::userState(const QString& userId)
{
    auto it = m_userIndex.find(userId);
    if (it != m_userIndex.end())
        return *it.value();
    TrtcRemoteUserState state;
    state.userId = userId;
    state.displayName = userId;
    m_users.push_back(state);
    auto added = std::prev(m_users.end());
    // The index keeps iterators, so m_users must be a container whose iterators survive adding and
    // removing other users.
    m_userIndex.insert(userId, added);
    return *added;
}

void NativeTrtcMeetingController::removeUser(const QString& userId)
{
    auto it = m_userIndex.find(userId);
    if (it == m_userIndex.end())
        return;
    // The list element goes first because its iterator is read from the index entry, which is
    // erased next.
    m_users.erase(it.value());
    m_userIndex.erase(it);
}

void NativeTrtcMeetingController::handleError(int code, const QString& message)
{
    // Only shows the error; the joined flag, the users and the media stay as they are.
    setStatus(QStringLiteral("TRTC 错误 %1：").arg(code) + message, true);
}

void NativeTrtcMeetingController::handleEnterRoom(qint64 result)
{
    // Only a positive result means the room was entered. For example, 350 sets m_joined, while 0
    // or -3301 shows the failure and is reported to the server as "left".
    m_joined = result > 0;
    if (m_joined)
        setStatus(QStringLiteral("已进入房间 ") + roomId());
    else
        setStatus(QStringLiteral("进入房间失败：%1").arg(result), true);
    // The view may have been supplied before the engine existed, when setLocalViewId could only
    // store it.
    if (m_localViewId != 0)
        setLocalViewId(m_localViewId);
    markSession(oneField("status", m_joined ? "joined" : "left"));
}

void NativeTrtcMeetingController::handleExitRoom()
{
    // The remote users are not cleared here; stopMediaAndExit does that when the person leaves by
    // an action.
    m_joined = false;
    setStatus(QStringLiteral("已离开房间 ") + roomId());
}

void NativeTrtcMeetingController::handleRemoteEnter(const QString& userId)
{
    userState(userId);
    setStatus(userId + QStringLiteral(" 已加入会议"));
}

void NativeTrtcMeetingController::handleRemoteLeave(const QString& userId)
{
    if (m_cloud) {
        // Both streams are stopped before the record goes, as it is not known here which of them
        // was being shown.
        m_cloud->stopRemoteView(userId, TrtcVideoStreamType::big);
        m_cloud->stopRemoteView(userId, TrtcVideoStreamType::sub);
    }
    removeUser(userId);
    setStatus(userId + QStringLiteral(" 已离开会议"));
}

void NativeTrtcMeetingController::handleVideo(const QString& userId, bool available)
{
    TrtcRemoteUserState& user = userState(userId);
    user.videoMuted = !available;
    // The record is updated before the stream, so the notification sent by showRemoteStream
    // already shows the new state.
    showRemoteStream(user, TrtcVideoStreamType::big, available);
}

void NativeTrtcMeetingController::handleSubStream(const QString& userId, bool available)
{
    TrtcRemoteUserState& user = userState(userId);
    user.subStreamAvailable = available;
    showRemoteStream(user, TrtcVideoStreamType::sub, available);
}

void NativeTrtcMeetingController::showRemoteStream(const TrtcRemoteUserState& user,
                                                   TrtcVideoStreamType stream, bool available)
{
    if (m_cloud) {
        // A stream without a view cannot be shown yet: with viewId 0 the stop branch runs, and
        // setRemoteViewId starts the stream once the view is known.
        if (available && user.viewId != 0)
            m_cloud->startRemoteView(user.userId, stream, user.viewId);
        else
            m_cloud->stopRemoteView(user.userId, stream);
    }
    notify();
}

void NativeTrtcMeetingController::handleAudio(const QString& userId, bool available)
{
    // Only the shown state changes; no engine call is made for remote audio.
    userState(userId).audioMuted = !available;
    notify();
}

// Screen sharing ------------------------------------------------------------------------------

QCoro::Task<std::optional<TrtcScreenSource>> NativeTrtcMeetingController::pickScreenSource()
{
    QPointer<NativeTrtcMeetingController> self(this);
    QList<TrtcScreenSource> sources;
    if (m_cloud) {
        QPointer<TrtcCloud> cloud = m_cloud;
        auto listed = co_await cloud->getScreenCaptureSources(QSize(220, 140), QSize(32, 32));
        if (!self)
            co_return std::nullopt;
        if (listed)
            sources = *listed;
    }
    sources = shareableScreenSources(sources);
    // Without an engine the list is empty too, so this is then true.
    m_noCaptureSources = sources.isEmpty();
    if (sources.isEmpty()) {
        setStatus(QStringLiteral("未找到可共享的屏幕或窗口"), true);
        co_return std::nullopt;
    }
    // Tested after the listing because dispose() clears the dialogs and may have run during that
    // wait.
    if (!m_dialogs)
        co_return std::nullopt;
    auto picked = co_await m_dialogs->pickScreenSource(sources);
    // Returns the local result without touching a member, so no check of self is needed after this
    // wait.
    co_return picked;
}

QCoro::Task<void> NativeTrtcMeetingController::toggleScreen()
{
    if (m_busy || m_disposed)
        co_return;
    QPointer<NativeTrtcMeetingController> self(this);
    if (m_screenSharing) {
        stopScreenShare();
    } else {
        const std::optional<TrtcScreenSource> source = co_await pickScreenSource();
        if (!self || m_disposed)
            co_return;
        if (!source) {
            // Cancelling the picker ends the action. The fallback question is asked only when
            // there was nothing to pick from.
            if (!m_dialogs || !m_noCaptureSources)
                co_return;
            const bool goOn = co_await m_dialogs->confirmScreenCaptureFallback();
            if (!self || m_disposed || !goOn)
                co_return;
        }
        if (m_cloud) {
            // In the fallback there is no chosen target, so the selection is skipped and capture
            // starts without one.
            if (source)
                m_cloud->selectScreenCaptureTarget(*source, QRect(0, 0, 0, 0),
                                                   TrtcScreenCaptureProperty{});
            // The screen goes out as the sub stream, so the camera can continue on the big one.
            m_cloud->startScreenCapture(m_localViewId != 0 ? std::optional<int>(m_localViewId)
                                                           : std::nullopt,
                                        TrtcVideoStreamType::sub, shareEncoder());
            m_cloud->startSystemAudioLoopback();
        }
        m_screenSharing = true;
        m_compactView = true;
        compactMeetingWindow();
    }
    notify();
    co_await markSessionAwaited(oneField("screenShare", m_screenSharing), false);
    if (!self)
        co_return;
    // Reads the flag again after the wait, so the text matches the sharing state at this moment,
    // even if it changed while the request ran.
    setStatus(m_screenSharing ? QStringLiteral("正在共享屏幕") : QStringLiteral("屏幕共享已停止"));
}

// Brings the window back to its former size while the sharing itself continues.
void NativeTrtcMeetingController::expandMeeting()
{
    restoreMeetingWindow();
    m_compactView = false;
    notify();
}

void NativeTrtcMeetingController::compactMeetingWindow()
{
    if (!m_placer || !m_placer->windowPresent())
        return;
    // Keeps the bounds from the first compaction; a second one before restoring would otherwise
    // save the small window as the size to return to.
    if (!m_savedWindowBounds)
        m_savedWindowBounds = m_placer->windowBounds();
    m_placer->place(compactWindowBounds(m_placer->screenArea()), true);
    m_windowCompacted = true;
}

void NativeTrtcMeetingController::restoreMeetingWindow()
{
    if (!m_windowCompacted)
        return;
    if (m_placer && m_placer->windowPresent())
        m_placer->place(restoredWindowBounds(m_savedWindowBounds), false);
    // Reset even when the window is absent, so that the next compaction saves fresh bounds.
    m_windowCompacted = false;
    m_savedWindowBounds.reset();
}

// Recording, invitations and sharing -------------------------------------------------------------

QCoro::Task<void> NativeTrtcMeetingController::toggleRecording()
{
    if (m_busy || m_disposed)
        co_return;
    if (!canRecord()) {
        setStatus(QStringLiteral("录制未配置：请在总后台配置腾讯云录制密钥"), true);
        co_return;
    }
    QPointer<NativeTrtcMeetingController> self(this);
    m_busy = true;
    notify();
    // Holds the busy flag around the step. leave() and endMeeting() call the step directly because
    // they are already busy, and this method would return at once.
    co_await recordingStep();
    if (!self)
        co_return;
    m_busy = false;
    notify();
}

// Starts or stops depending on m_recordingTaskId: empty means start, otherwise stop that task. A
// failed request becomes the status text and is not thrown, so leaving or ending carries on after
// it. The caller holds the busy flag.
QCoro::Task<void> NativeTrtcMeetingController::recordingStep()
{
    if (!canRecord()) {
        setStatus(QStringLiteral("录制未配置：请在总后台配置腾讯云录制密钥"), true);
        co_return;
    }
    QPointer<NativeTrtcMeetingController> self(this);
    const PostOp post = m_inputs.operations.post;
    const QString planId = textValue(field(m_inputs.credentials, "planId"));
    try {
        if (!post)
            throw StateError(QStringLiteral("没有服务器连接"));
        if (!m_recordingTaskId.isEmpty()) {
            JsonObject body;
            body["taskId"] = fromQString(m_recordingTaskId);
            body["roomId"] = fromQString(roomId());
            body["conversationKind"] = fromQString(m_inputs.conversationKind);
            body["conversationId"] = fromQString(m_inputs.conversationId);
            body["planId"] = fromQString(planId);
            co_await post(QString::fromLatin1(kMeetingRecordingStopPath), body);
            if (!self)
                co_return;
            // Cleared only after the server confirmed the stop. After a failure the id remains,
            // and the next call tries to stop the same task again.
            m_recordingTaskId.clear();
            setStatus(QStringLiteral("云端录制已停止"));
        } else {
            JsonObject body;
            body["roomType"] = "meeting";
            body["roomId"] = fromQString(roomId());
            body["conversationKind"] = fromQString(m_inputs.conversationKind);
            body["conversationId"] = fromQString(m_inputs.conversationId);
            body["planId"] = fromQString(planId);
            const JsonObject answer
                = co_await post(QString::fromLatin1(kMeetingRecordingStartPath), body);
            if (!self)
                co_return;
            m_recordingTaskId = textValue(field(answer, "taskId"));
            setStatus(QStringLiteral("云端录制已开始"));
        }
    } catch (...) {
        if (!self)
            co_return;
        setStatus(failureText(std::current_exception(), FailureWording::readable), true);
    }
}

QCoro::Task<void> NativeTrtcMeetingController::inviteMember()
{
    if (m_busy || m_disposed)
        co_return;
    if (m_inputs.contacts.empty()) {
        setStatus(QStringLiteral("暂无可邀请好友"), true);
        co_return;
    }
    if (!m_dialogs)
        co_return;
    QPointer<NativeTrtcMeetingController> self(this);
    const std::optional<JsonObject> contact = co_await m_dialogs->pickContact(m_inputs.contacts);
    // No contact means the picker was cancelled, which leaves the status as it was.
    if (!self || m_disposed || !contact)
        co_return;
    try {
        const QString entry = entryId();
        // Thrown inside the try so that a missing entry is shown in the same way as a failed
        // request.
        if (entry.isEmpty())
            throw StateError(QStringLiteral("当前会议缺少 meetingEntryId，不能邀请成员。"));
        const PostOp post = m_inputs.operations.post;
        if (!post)
            throw StateError(QStringLiteral("没有服务器连接"));
        JsonObject body;
        body["toUserId"] = fromQString(textValue(field(*contact, "id")));
        body["kind"] = "meeting";
        // This key and "meetingEntryId" are the ones MeetingEntryRef::fromMessage looks for first,
        // so the receiver's card can name the room and be joined.
        body["meetingRoomId"] = fromQString(roomId());
        body["meetingId"] = fromQString(textValue(field(m_inputs.credentials, "meetingId")));
        body["meetingEntryId"] = fromQString(entry);
        body["text"] = fromQString(QStringLiteral("邀请你加入视频会议 · 房间 ") + roomId());
        co_await post(QString::fromLatin1(kDirectMessagesPath), body);
        if (!self)
            co_return;
        setStatus(QStringLiteral("已邀请 ") + displayName(*contact) + QStringLiteral(" 入会"));
    } catch (...) {
        if (!self)
            co_return;
        setStatus(failureText(std::current_exception(), FailureWording::readable), true);
    }
}

void NativeTrtcMeetingController::copyInvite()
{
    const QString entry = entryId();
    // The room id alone is not enough to join by, so no invitation is copied without an entry.
    if (entry.isEmpty()) {
        setStatus(QStringLiteral("当前会议缺少会议入口，不能分享"), true);
        return;
    }
    if (m_clipboard)
        m_clipboard->setText(meetingInviteText(entry, roomId()));
    setStatus(QStringLiteral("邀请信息已复制"));
}

QCoro::Task<void> NativeTrtcMeetingController::shareToGroups()
{
    if (m_busy || m_disposed || !m_dialogs)
        co_return;
    QPointer<NativeTrtcMeetingController> self(this);
    std::vector<JsonObject> candidates;
    for (const JsonObject& group : m_inputs.groups) {
        // The current group is the source of the share and is not offered as a target.
        if (textValue(field(group, "id")) != m_inputs.conversationId)
            candidates.push_back(group);
    }
    const std::optional<QStringList> picked = co_await m_dialogs->pickGroups(candidates);
    // As in endMeeting, the dialog runs without the busy flag, so everything is tested again.
    // Confirming with no group picked counts as cancelling.
    if (!self || m_disposed || !picked || picked->isEmpty() || m_busy)
        co_return;
    const QString entry = entryId();
    if (entry.isEmpty()) {
        setStatus(QStringLiteral("当前会议缺少会议入口，不能分享"), true);
        co_return;
    }
    QStringList ids;
    // Drops repeated ids but keeps the order: g1, g2, g1 becomes g1, g2, and the status then
    // counts 2 groups.
    for (const QString& id : *picked) {
        if (!ids.contains(id))
            ids.append(id);
    }
    m_busy = true;
    notify();
    try {
        const PostOp post = m_inputs.operations.post;
        if (!post)
            throw StateError(QStringLiteral("没有服务器连接"));
        JsonObject body;
        body["sourceGroupId"] = fromQString(m_inputs.conversationId);
        JsonArray targets;
        for (const QString& id : ids)
            targets.push_back(jsonText(id));
        body["targetGroupIds"] = std::move(targets);
        body["roomId"] = fromQString(roomId());
        body["meetingEntryId"] = fromQString(entry);
        co_await post(QString::fromLatin1(kGroupMeetingSharePath), body);
        if (!self)
            co_return;
        // Released before setStatus so that the change it emits already shows the actions as
        // available; the failure path does the same.
        m_busy = false;
        setStatus(QStringLiteral("会议已分享至 %1 个服务群").arg(ids.size()));
    } catch (...) {
        if (!self)
            co_return;
        m_busy = false;
        setStatus(failureText(std::current_exception(), FailureWording::readable), true);
    }
}

}  // namespace taliro
