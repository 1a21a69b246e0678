#pragma once

// The media engine of the Linux client. No vendor engine is available here, so room entry is
// answered locally (valid credentials enter, others are refused), the local camera is previewed
// through QtMultimedia when one exists (else a drawn placeholder), screens and, under X11, other
// applications' windows are offered as capture sources, and no remote media is carried. The camera
// comes through the multimedia module, loaded when a preview first asks for it.

#include "core/ports/trtc_callback_dispatcher.h"
#include "core/ports/trtc_cloud.h"

#include <QPointer>

#include <memory>

namespace taliro {

namespace multimedia {
class CameraFeed;
}

class TrtcVideoView;

class LocalTrtcCloud : public TrtcCloud
{
    Q_OBJECT
public:
    explicit LocalTrtcCloud(QObject* parent = nullptr);
    ~LocalTrtcCloud() override;

    TrtcCallbackDispatcher& dispatcher() { return m_dispatcher; }
    bool microphoneOn() const { return m_micOn; }

    void registerListener(TrtcCloudListener* listener) override;
    void unRegisterListener(TrtcCloudListener* listener) override;
    void setDefaultStreamRecvMode(bool autoRecvAudio, bool autoRecvVideo) override;
    void enterRoom(const TrtcParams& params, TrtcAppScene scene) override;
    void exitRoom() override;
    void setVideoEncoderParam(const TrtcVideoEncParam& param) override;
    void startLocalAudio(TrtcAudioQuality quality) override;
    void stopLocalAudio() override;
    void muteLocalAudio(bool mute) override;
    void startLocalPreview(bool frontCamera, int viewId) override;
    void stopLocalPreview() override;
    void muteLocalVideo(TrtcVideoStreamType stream, bool mute) override;
    void startRemoteView(const QString& userId, TrtcVideoStreamType stream, int viewId) override;
    void stopRemoteView(const QString& userId, TrtcVideoStreamType stream) override;
    QCoro::Task<std::optional<QList<TrtcScreenSource>>>
    getScreenCaptureSources(QSize thumbnail, QSize icon) override;
    void selectScreenCaptureTarget(const TrtcScreenSource& source, const QRect& captureRect,
                                   const TrtcScreenCaptureProperty& property) override;
    void startScreenCapture(std::optional<int> viewId, TrtcVideoStreamType stream,
                            const TrtcVideoEncParam& param) override;
    void stopScreenCapture() override;
    void startSystemAudioLoopback() override;
    void stopSystemAudioLoopback() override;

private:
    void startCamera();
    void stopCamera();
    void showPlaceholder(const QString& text);

    TrtcCallbackDispatcher m_dispatcher;
    QPointer<TrtcVideoView> m_localView;
    std::unique_ptr<multimedia::CameraFeed> m_camera;
    bool m_previewing = false;
    bool m_videoMuted = false;
    bool m_cameraFailed = false;
    bool m_micOn = false;
    bool m_inRoom = false;
};

// The provider the client uses: the one place that picks the engine.
class LocalTrtcCloudProvider : public TrtcCloudProvider
{
public:
    QCoro::Task<TrtcCloud*> sharedInstance() override;
    void destroySharedInstance() override;

private:
    QPointer<LocalTrtcCloud> m_cloud;
};

TrtcCloudProvider& defaultTrtcCloudProvider();

}  // namespace taliro
