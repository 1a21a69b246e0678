/*
 * Records media engine calls as text and lets a test play the engine's side. Commands on
 * FakeTrtcCloud append a line to the provider's log and trigger no event; the test calls the emit
 * methods, which post to the registered listeners through the dispatcher. FakeTrtcCloudProvider
 * creates the cloud on demand, can hold or fail a request for it, and replaces it once its
 * dispatcher has been shut down. FakeWindowPlacer logs placements in the same manner, in a log of
 * its own.
 */
#include "fake_trtc_cloud.h"

#include "core/app_exception.h"

#include <QCoro/QCoroSignal>

namespace taliro::testing {

namespace {

QString onOff(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Gives text such as "1280x720 landscape fps=15 bitrate=1200 min=0 adjust=false". Tests compare
// these lines as strings, so a change of wording or order here also changes the startScreenCapture
// lines.
QString encoderText(const TrtcVideoEncParam& p)
{
    // Any resolution other than res_1280_720 is written as 1920x1080.
    const QString resolution
        = p.resolution == TrtcVideoResolution::res_1280_720 ? "1280x720" : "1920x1080";
    return QStringLiteral("%1 %2 fps=%3 bitrate=%4 min=%5 adjust=%6")
        .arg(resolution,
             p.resolutionMode == TrtcVideoResolutionMode::landscape ? "landscape" : "portrait")
        .arg(p.fps)
        .arg(p.bitrateKbps)
        .arg(p.minBitrateKbps)
        .arg(onOff(p.enableAdjustRes));
}

}  // namespace

FakeTrtcCloud::FakeTrtcCloud(QStringList* log, QObject* parent) : TrtcCloud(parent), m_log(log) { }

void FakeTrtcCloud::emitError(int code, const QString& message)
{
    // The lambda copies its arguments, because it may run after this call has returned; captured
    // references would dangle by then. The other emit methods do the same.
    m_dispatcher.post([=](TrtcCloudListener& l) { l.onError(code, message); });
}
void FakeTrtcCloud::emitEnterRoom(qint64 result)
{
    // enterRoom only logs, so a test has to call this to report the outcome of entering.
    m_dispatcher.post([=](TrtcCloudListener& l) { l.onEnterRoom(result); });
}
void FakeTrtcCloud::emitExitRoom(int reason)
{
    // Likewise, exitRoom raises no event until the test sends this one.
    m_dispatcher.post([=](TrtcCloudListener& l) { l.onExitRoom(reason); });
}
void FakeTrtcCloud::emitRemoteUserEnter(const QString& userId)
{
    m_dispatcher.post([=](TrtcCloudListener& l) { l.onRemoteUserEnterRoom(userId); });
}
void FakeTrtcCloud::emitRemoteUserLeave(const QString& userId, int reason)
{
    m_dispatcher.post([=](TrtcCloudListener& l) { l.onRemoteUserLeaveRoom(userId, reason); });
}
void FakeTrtcCloud::emitVideoAvailable(const QString& userId, bool available)
{
    m_dispatcher.post([=](TrtcCloudListener& l) { l.onUserVideoAvailable(userId, available); });
}
void FakeTrtcCloud::emitSubStreamAvailable(const QString& userId, bool available)
{
    m_dispatcher.post([=](TrtcCloudListener& l) { l.onUserSubStreamAvailable(userId, available); });
}
void FakeTrtcCloud::emitAudioAvailable(const QString& userId, bool available)
{
    m_dispatcher.post([=](TrtcCloudListener& l) { l.onUserAudioAvailable(userId, available); });
}

void FakeTrtcCloud::registerListener(TrtcCloudListener* listener)
{
    log("registerListener");
    // Besides the log line, this decides who receives the emitted events.
    m_dispatcher.add(listener);
}
void FakeTrtcCloud::unRegisterListener(TrtcCloudListener* listener)
{
    log("unRegisterListener");
    m_dispatcher.remove(listener);
}
void FakeTrtcCloud::setDefaultStreamRecvMode(bool autoRecvAudio, bool autoRecvVideo)
{
    // The modes are only logged: the emit methods deliver availability events whatever was chosen
    // here.
    log(QStringLiteral("setDefaultStreamRecvMode audio=%1 video=%2")
            .arg(onOff(autoRecvAudio), onOff(autoRecvVideo)));
}
void FakeTrtcCloud::enterRoom(const TrtcParams& p, TrtcAppScene scene)
{
    // Each arg call fills the lowest markers left: sdkAppId takes %1, the call with two strings
    // takes %2 and %3, roomId takes %4. A new field must keep the calls in marker order.
    log(QStringLiteral("enterRoom sdkAppId=%1 userId=%2 userSig=%3 roomId=%4 role=%5 scene=%6")
            .arg(p.sdkAppId)
            .arg(p.userId, p.userSig)
            .arg(p.roomId)
            .arg(trtcRoleName(p.role), trtcSceneName(scene)));
}
void FakeTrtcCloud::exitRoom()
{
    log("exitRoom");
}
void FakeTrtcCloud::setVideoEncoderParam(const TrtcVideoEncParam& param)
{
    log("setVideoEncoderParam " + encoderText(param));
}
void FakeTrtcCloud::startLocalAudio(TrtcAudioQuality quality)
{
    // All qualities but speech share the word "other", so a test cannot tell those apart in the
    // log.
    log(QStringLiteral("startLocalAudio %1")
            .arg(quality == TrtcAudioQuality::speech ? "speech" : "other"));
}
void FakeTrtcCloud::stopLocalAudio()
{
    log("stopLocalAudio");
}
void FakeTrtcCloud::muteLocalAudio(bool mute)
{
    log("muteLocalAudio " + onOff(mute));
}
void FakeTrtcCloud::startLocalPreview(bool frontCamera, int viewId)
{
    log(QStringLiteral("startLocalPreview front=%1 %2").arg(onOff(frontCamera)).arg(viewId));
}
void FakeTrtcCloud::stopLocalPreview()
{
    log("stopLocalPreview");
}
void FakeTrtcCloud::muteLocalVideo(TrtcVideoStreamType stream, bool mute)
{
    log(QStringLiteral("muteLocalVideo %1 %2").arg(trtcStreamName(stream), onOff(mute)));
}
void FakeTrtcCloud::startRemoteView(const QString& userId, TrtcVideoStreamType stream, int viewId)
{
    log(QStringLiteral("startRemoteView %1 %2 %3").arg(userId, trtcStreamName(stream)).arg(viewId));
}
void FakeTrtcCloud::stopRemoteView(const QString& userId, TrtcVideoStreamType stream)
{
    log(QStringLiteral("stopRemoteView %1 %2").arg(userId, trtcStreamName(stream)));
}
QCoro::Task<std::optional<QList<TrtcScreenSource>>>
FakeTrtcCloud::getScreenCaptureSources(QSize thumbnail, QSize icon)
{
    // The sizes are only logged; they do not filter or scale the sources.
    log(QStringLiteral("getScreenCaptureSources %1x%2 %3x%4")
            .arg(thumbnail.width())
            .arg(thumbnail.height())
            .arg(icon.width())
            .arg(icon.height()));
    // Hands out a copy, so a later setSources does not alter a list already returned. There is
    // nothing to await, so the task completes within the call.
    auto sources = m_sources;
    co_return sources;
}
void FakeTrtcCloud::selectScreenCaptureTarget(const TrtcScreenSource& source, const QRect& rect,
                                              const TrtcScreenCaptureProperty& p)
{
    // The rectangle is written as x,y,width,height, so a full HD screen at the origin reads
    // rect=0,0,1920,1080.
    log(QStringLiteral("selectScreenCaptureTarget %1 rect=%2,%3,%4,%5 mouse=%6 highlight=%7 "
                       "fast=%8 color=%9 width=%10 "
                       "children=%11")
            .arg(source.sourceId)
            .arg(rect.x())
            .arg(rect.y())
            .arg(rect.width())
            .arg(rect.height())
            .arg(onOff(p.captureMouse), onOff(p.highlightWindow), onOff(p.highPerformance))
            .arg(p.highlightColor)
            .arg(p.highlightWidth)
            .arg(onOff(p.captureChildWindows)));
}
void FakeTrtcCloud::startScreenCapture(std::optional<int> viewId, TrtcVideoStreamType stream,
                                       const TrtcVideoEncParam& param)
{
    log(QStringLiteral("startScreenCapture %1 %2 %3")
            .arg(viewId ? QString::number(*viewId) : QStringLiteral("none"), trtcStreamName(stream),
                 encoderText(param)));
}
void FakeTrtcCloud::stopScreenCapture()
{
    log("stopScreenCapture");
}
void FakeTrtcCloud::startSystemAudioLoopback()
{
    log("startSystemAudioLoopback");
}
void FakeTrtcCloud::stopSystemAudioLoopback()
{
    log("stopSystemAudioLoopback");
}

FakeTrtcCloudProvider::FakeTrtcCloudProvider() = default;
FakeTrtcCloudProvider::~FakeTrtcCloudProvider() = default;

void FakeTrtcCloudProvider::release()
{
    // Cleared before the signal, so a waiter resumed by it can ask for the instance again without
    // blocking.
    m_held = false;
    Q_EMIT m_gate.opened();
}

// Runs in steps: log, wait while held, throw a planned failure, then return the cloud. The log
// line comes before the wait, so a test can see that a held request was made.
QCoro::Task<TrtcCloud*> FakeTrtcCloudProvider::sharedInstance()
{
    m_log.append("sharedInstance");
    if (m_held)
        co_await qCoro(&m_gate, &FakeTrtcGate::opened);
    // Looked up after the wait, so a failure set while the request is held still applies to it.
    if (auto it = m_failures.find("sharedInstance"); it != m_failures.end()) {
        // The text is copied because erase destroys the stored string. Erasing makes the failure
        // happen once; the next request succeeds.
        const QString text = it->second;
        m_failures.erase(it);
        throw TextException(text);
    }
    if (!m_cloud || m_cloud->dispatcher().isShutDown())
        m_cloud = std::make_unique<FakeTrtcCloud>(&m_log);
    co_return m_cloud.get();
}

void FakeTrtcCloudProvider::destroySharedInstance()
{
    m_log.append("destroySharedInstance");
    // Kept for the test to inspect; it delivers nothing more.
    if (m_cloud)
        m_cloud->dispatcher().shutDown();
}

void FakeWindowPlacer::place(const QRect& rect, bool topmost)
{
    // Width and height follow the position: a 420 by 270 window at 1482,18 gives "place 1482 18
    // 420 270 topmost".
    log.append(QStringLiteral("place %1 %2 %3 %4 %5")
                   .arg(rect.x())
                   .arg(rect.y())
                   .arg(rect.width())
                   .arg(rect.height())
                   .arg(topmost ? "topmost" : "normal"));
}

}  // namespace taliro::testing
