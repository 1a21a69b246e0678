/*
 * Plays the part of a media engine inside the process. Audio and room calls set flags, and room
 * results go to the listeners through the dispatcher. Preview and mute calls meet in startCamera()
 * and stopCamera(), which create and drop one camera feed whose frames go to the local view. Calls
 * for remote views, encoder settings, screen capture and system audio are accepted and do nothing.
 * The provider at the end keeps one engine at a time and makes it on demand.
 */
#include "platform/gui/local_trtc_cloud.h"

#include "platform/gui/multimedia/multimedia_module.h"
#include "platform/gui/trtc_video_view.h"
#include "platform/gui/x11_window_list.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

namespace taliro {

namespace {

const QString kNoCamera = QStringLiteral("未检测到摄像头");
const QString kCameraOff = QStringLiteral("摄像头已关闭");

// Used for both the application and the room number, which must be non-zero and fit 32 unsigned
// bits: 4294967295 passes, 0 and 4294967296 do not.
bool validRoomNumber(qint64 value)
{
    return value >= 1 && value <= 4294967295LL;
}

}  // namespace

LocalTrtcCloud::LocalTrtcCloud(QObject* parent) : TrtcCloud(parent) { }

LocalTrtcCloud::~LocalTrtcCloud()
{
    m_dispatcher.shutDown();
    stopCamera();
}

void LocalTrtcCloud::registerListener(TrtcCloudListener* listener)
{
    m_dispatcher.add(listener);
}
void LocalTrtcCloud::unRegisterListener(TrtcCloudListener* listener)
{
    m_dispatcher.remove(listener);
}
void LocalTrtcCloud::setDefaultStreamRecvMode(bool, bool) { }

void LocalTrtcCloud::enterRoom(const TrtcParams& params, TrtcAppScene)
{
    // The signature is checked for presence only and never written anywhere.
    QElapsedTimer clock;
    clock.start();
    const bool valid = validRoomNumber(params.sdkAppId) && validRoomNumber(params.roomId)
        && !params.userId.isEmpty() && !params.userSig.isEmpty();
    m_inRoom = valid;
    // A positive result is the time taken in milliseconds, -1 a refusal. These checks can finish
    // within the same millisecond, so an elapsed time of 0 is raised to 1 to stay positive.
    const qint64 result = valid ? qMax<qint64>(1, clock.elapsed()) : -1;
    m_dispatcher.post([result](TrtcCloudListener& listener) { listener.onEnterRoom(result); });
}

// m_videoMuted is left as it is, so video muted in one room is still muted when the next preview
// starts.
void LocalTrtcCloud::exitRoom()
{
    stopCamera();
    m_previewing = false;
    m_micOn = false;
    m_inRoom = false;
    m_dispatcher.post([](TrtcCloudListener& listener) { listener.onExitRoom(0); });
}

void LocalTrtcCloud::setVideoEncoderParam(const TrtcVideoEncParam&) { }
void LocalTrtcCloud::startLocalAudio(TrtcAudioQuality)
{
    m_micOn = true;
}
void LocalTrtcCloud::stopLocalAudio()
{
    m_micOn = false;
}
void LocalTrtcCloud::muteLocalAudio(bool mute)
{
    m_micOn = !mute;
}

void LocalTrtcCloud::startLocalPreview(bool, int viewId)
{
    TrtcVideoView* view = TrtcVideoView::find(viewId);
    // A feed for another view is dropped here; with the same view it keeps running, because
    // startCamera() returns early when the camera is active.
    if (view != m_localView)
        stopCamera();
    m_localView = view;
    m_previewing = true;
    if (m_videoMuted)
        showPlaceholder(kCameraOff);
    else
        startCamera();
}

void LocalTrtcCloud::stopLocalPreview()
{
    m_previewing = false;
    stopCamera();
    showPlaceholder(QString());
}

void LocalTrtcCloud::muteLocalVideo(TrtcVideoStreamType stream, bool mute)
{
    if (stream != TrtcVideoStreamType::big)
        return;
    // Stored even without a preview, so that a later startLocalPreview() shows the placeholder and
    // leaves the camera alone.
    m_videoMuted = mute;
    if (!m_previewing)
        return;
    if (mute) {
        stopCamera();
        showPlaceholder(kCameraOff);
    } else {
        startCamera();
    }
}

void LocalTrtcCloud::startCamera()
{
    if (m_camera && m_camera->isActive())
        return;
    // Nothing clears m_cameraFailed, so after one failure this engine does not try the camera
    // again. A muted preview does not get here and so does not load the module.
    const multimedia::Module* media = m_cameraFailed ? nullptr : multimedia::module();
    if (!media || !media->hasCamera()) {
        showPlaceholder(kNoCamera);
        return;
    }
    showPlaceholder(QString());
    m_camera = media->createCameraFeed({
        [this](const QImage& frame) {
            if (m_localView && !m_videoMuted)
                m_localView->setFrame(frame);
        },
        [this](const QString& text) {
            m_cameraFailed = true;
            const QString message = text;
            m_dispatcher.post(
                [message](TrtcCloudListener& listener) { listener.onError(-1301, message); });
            // stopCamera() destroys the feed that is making this call, so it is queued until the
            // callback has returned. If the engine is destroyed first, Qt drops the queued call.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    stopCamera();
                    showPlaceholder(kNoCamera);
                },
                Qt::QueuedConnection);
        },
    });
    if (!m_camera) {
        showPlaceholder(kNoCamera);
        return;
    }
    m_camera->start();
}

void LocalTrtcCloud::stopCamera()
{
    // The feed lets its camera go with deleteLater().
    m_camera.reset();
}

void LocalTrtcCloud::showPlaceholder(const QString& text)
{
    if (m_localView)
        m_localView->setPlaceholder(text);
}

void LocalTrtcCloud::startRemoteView(const QString&, TrtcVideoStreamType, int) { }
void LocalTrtcCloud::stopRemoteView(const QString&, TrtcVideoStreamType) { }

QCoro::Task<std::optional<QList<TrtcScreenSource>>> LocalTrtcCloud::getScreenCaptureSources(QSize,
                                                                                            QSize)
{
    QList<TrtcScreenSource> sources;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        const QRect geometry = screens[i]->geometry();
        // Qt gives the geometry in logical units; the ratio turns it into device pixels, so
        // 1920x1080 at 1.5 is listed as 2880x1620. Screen ids count from 1.
        sources.append(TrtcScreenSource{TrtcScreenSourceKind::screen, i + 1, screens[i]->name(),
                                        int(geometry.width() * screens[i]->devicePixelRatio()),
                                        int(geometry.height() * screens[i]->devicePixelRatio())});
    }
    sources.append(x11ClientWindows());
    co_return sources;
}

void LocalTrtcCloud::selectScreenCaptureTarget(const TrtcScreenSource&, const QRect&,
                                               const TrtcScreenCaptureProperty&)
{ }
void LocalTrtcCloud::startScreenCapture(std::optional<int>, TrtcVideoStreamType,
                                        const TrtcVideoEncParam&)
{ }
void LocalTrtcCloud::stopScreenCapture() { }
void LocalTrtcCloud::startSystemAudioLoopback() { }
void LocalTrtcCloud::stopSystemAudioLoopback() { }

QCoro::Task<TrtcCloud*> LocalTrtcCloudProvider::sharedInstance()
{
    if (!m_cloud)
        m_cloud = new LocalTrtcCloud();
    TrtcCloud* cloud = m_cloud.data();
    co_return cloud;
}

void LocalTrtcCloudProvider::destroySharedInstance()
{
    if (!m_cloud)
        return;
    // Deletion waits for the event loop, so the dispatcher is shut down now. Clearing the pointer
    // lets sharedInstance() build a new engine even while the old one is still waiting to be
    // deleted.
    m_cloud->dispatcher().shutDown();
    m_cloud->deleteLater();
    m_cloud = nullptr;
}

TrtcCloudProvider& defaultTrtcCloudProvider()
{
    static LocalTrtcCloudProvider provider;
    return provider;
}

}  // namespace taliro
