#pragma once

// The meeting media engine as the meeting code sees it: the records and calls of the room
// session and screen sharing, the eight events it follows, and the provider of the one
// process-wide instance. Implementations deliver events through TrtcCallbackDispatcher
// (trtc_callback_dispatcher.h), so a listener always hears them queued on the UI thread, never
// inside one of its own calls, and never after it unregistered or the instance was destroyed.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace taliro {

enum class TrtcRoleType { anchor, audience };
enum class TrtcAppScene { videoCall, live, audioCall, voiceChatRoom };
enum class TrtcVideoStreamType { big, small, sub };
enum class TrtcAudioQuality { speech, defaultQuality, music };
enum class TrtcVideoResolution { res_1280_720, res_1920_1080 };
enum class TrtcVideoResolutionMode { landscape, portrait };
enum class TrtcScreenSourceKind { screen, window, other };

struct TrtcParams
{
    qint64 sdkAppId = 0;
    QString userId;
    QString userSig;
    qint64 roomId = 0;
    TrtcRoleType role = TrtcRoleType::anchor;
    QString strRoomId;
    QString privateMapKey;
    QString businessInfo;
    QString streamId;
    QString userDefineRecordId;
};

struct TrtcVideoEncParam
{
    TrtcVideoResolution resolution = TrtcVideoResolution::res_1280_720;
    TrtcVideoResolutionMode resolutionMode = TrtcVideoResolutionMode::landscape;
    int fps = 15;
    int bitrateKbps = 1500;
    int minBitrateKbps = 600;
    bool enableAdjustRes = true;

    friend bool operator==(const TrtcVideoEncParam&, const TrtcVideoEncParam&) = default;
};

struct TrtcScreenCaptureProperty
{
    bool captureMouse = true;
    bool highlightWindow = true;
    bool highPerformance = true;
    int highlightColor = 0;
    int highlightWidth = 0;
    bool captureChildWindows = false;
};

// A screen or window the engine can capture.
struct TrtcScreenSource
{
    TrtcScreenSourceKind kind = TrtcScreenSourceKind::screen;
    qint64 sourceId = 0;
    QString name;
    int width = 0;
    int height = 0;

    friend bool operator==(const TrtcScreenSource&, const TrtcScreenSource&) = default;
};

// What the room session hears from the engine.
class TrtcCloudListener
{
public:
    virtual ~TrtcCloudListener() = default;
    virtual void onError(int errCode, const QString& errMsg) = 0;
    virtual void onEnterRoom(qint64 result) = 0;
    virtual void onExitRoom(int reason) = 0;
    virtual void onRemoteUserEnterRoom(const QString& userId) = 0;
    virtual void onRemoteUserLeaveRoom(const QString& userId, int reason) = 0;
    virtual void onUserVideoAvailable(const QString& userId, bool available) = 0;
    virtual void onUserSubStreamAvailable(const QString& userId, bool available) = 0;
    virtual void onUserAudioAvailable(const QString& userId, bool available) = 0;
};

class TrtcCloud : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void registerListener(TrtcCloudListener* listener) = 0;
    virtual void unRegisterListener(TrtcCloudListener* listener) = 0;
    virtual void setDefaultStreamRecvMode(bool autoRecvAudio, bool autoRecvVideo) = 0;
    virtual void enterRoom(const TrtcParams& params, TrtcAppScene scene) = 0;
    virtual void exitRoom() = 0;
    virtual void setVideoEncoderParam(const TrtcVideoEncParam& param) = 0;
    virtual void startLocalAudio(TrtcAudioQuality quality) = 0;
    virtual void stopLocalAudio() = 0;
    virtual void muteLocalAudio(bool mute) = 0;
    virtual void startLocalPreview(bool frontCamera, int viewId) = 0;
    virtual void stopLocalPreview() = 0;
    virtual void muteLocalVideo(TrtcVideoStreamType stream, bool mute) = 0;
    virtual void startRemoteView(const QString& userId, TrtcVideoStreamType stream, int viewId) = 0;
    virtual void stopRemoteView(const QString& userId, TrtcVideoStreamType stream) = 0;

    // The capture sources; none when the engine could not list them.
    virtual QCoro::Task<std::optional<QList<TrtcScreenSource>>>
    getScreenCaptureSources(QSize thumbnail, QSize icon) = 0;
    virtual void selectScreenCaptureTarget(const TrtcScreenSource& source, const QRect& captureRect,
                                           const TrtcScreenCaptureProperty& property)
        = 0;
    virtual void startScreenCapture(std::optional<int> viewId, TrtcVideoStreamType stream,
                                    const TrtcVideoEncParam& param)
        = 0;
    virtual void stopScreenCapture() = 0;
    virtual void startSystemAudioLoopback() = 0;
    virtual void stopSystemAudioLoopback() = 0;
};

// Hands out the one engine instance of the process and destroys it.
class TrtcCloudProvider
{
public:
    virtual ~TrtcCloudProvider() = default;
    // The shared instance (created on first use); throws when the engine cannot start.
    virtual QCoro::Task<TrtcCloud*> sharedInstance() = 0;
    virtual void destroySharedInstance() = 0;
};

// Names used in logs and tests.
QString trtcStreamName(TrtcVideoStreamType stream);
QString trtcSceneName(TrtcAppScene scene);
QString trtcRoleName(TrtcRoleType role);

}  // namespace taliro
