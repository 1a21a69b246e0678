// The module behind multimedia_module.h: Qt Multimedia's player, audio output and camera.

#include "platform/gui/multimedia/multimedia_module.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

namespace taliro::multimedia {

namespace {

// Turns the player's signals and enums into the plain ones of the interface, so that no Qt
// Multimedia type crosses to the client. Each callback may be left empty and is tested before it
// is called.
class QtClipEngine final : public ClipEngine
{
public:
    // The output takes the player as its parent, so m_player must stay declared before m_output:
    // members are initialised in the order of their declaration.
    explicit QtClipEngine(Callbacks callbacks)
        : m_callbacks(std::move(callbacks)), m_player(new QMediaPlayer),
          m_output(new QAudioOutput(m_player))
    {
        m_player->setAudioOutput(m_output);
        QObject::connect(m_player, &QMediaPlayer::playbackStateChanged, m_player,
                         [this](QMediaPlayer::PlaybackState state) {
                             if (m_callbacks.playbackChanged)
                                 m_callbacks.playbackChanged(playbackOf(state));
                         });
        QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, m_player,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (m_callbacks.mediaChanged)
                                 m_callbacks.mediaChanged(mediaOf(status));
                         });
        QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player,
                         [this](QMediaPlayer::Error error, const QString& text) {
                             if (error != QMediaPlayer::NoError && m_callbacks.failed)
                                 m_callbacks.failed(text);
                         });
    }
    // Deletes the player at once, and its child output with it. Unlike a camera feed, an engine
    // must therefore not be dropped from inside one of its own callbacks, where the player is
    // still emitting.
    ~QtClipEngine() override { delete m_player; }

    bool isAvailable() const override { return m_player->isAvailable(); }
    // Reads the default device at the moment of the call and does not follow later changes; call
    // it again to move to a new default.
    void useDefaultOutput() override { m_output->setDevice(QMediaDevices::defaultAudioOutput()); }
    void setSource(QIODevice* device, const QUrl& name) override
    {
        m_player->setSourceDevice(device, name);
    }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }
    Playback playback() const override { return playbackOf(m_player->playbackState()); }
    Media media() const override { return mediaOf(m_player->mediaStatus()); }
    QString errorString() const override { return m_player->errorString(); }

private:
    static Playback playbackOf(QMediaPlayer::PlaybackState state)
    {
        switch (state) {
        case QMediaPlayer::PlayingState:
            return Playback::playing;
        case QMediaPlayer::PausedState:
            return Playback::paused;
        case QMediaPlayer::StoppedState:
            break;
        }
        return Playback::stopped;
    }
    // Loading, buffering and the other states all become `other`, so mediaChanged can report
    // `other` several times in a row, for example for LoadingMedia and then BufferedMedia.
    static Media mediaOf(QMediaPlayer::MediaStatus status)
    {
        if (status == QMediaPlayer::EndOfMedia)
            return Media::endOfMedia;
        if (status == QMediaPlayer::InvalidMedia)
            return Media::invalid;
        return Media::other;
    }

    Callbacks m_callbacks;
    QMediaPlayer* m_player;
    QAudioOutput* m_output;  // owned by the player
};

// Ties camera and sink together through a capture session. The session is owned outright, while
// camera and sink are raw pointers without a parent because the destructor hands them to
// deleteLater().
class QtCameraFeed final : public CameraFeed
{
public:
    QtCameraFeed(const QCameraDevice& device, Callbacks callbacks)
        : m_callbacks(std::move(callbacks)), m_session(std::make_unique<QMediaCaptureSession>()),
          m_camera(new QCamera(device)), m_sink(new QVideoSink)
    {
        m_session->setCamera(m_camera);
        m_session->setVideoSink(m_sink);
        m_frames = QObject::connect(m_sink, &QVideoSink::videoFrameChanged, m_sink,
                                    [this](const QVideoFrame& frame) {
                                        // The conversion to an image is made for each delivered
                                        // frame, on the thread that runs the callback, so it is
                                        // skipped when nobody listens.
                                        if (m_callbacks.frame)
                                            m_callbacks.frame(frame.toImage());
                                    });
        m_failures = QObject::connect(m_camera, &QCamera::errorOccurred, m_camera,
                                      [this](QCamera::Error, const QString& text) {
                                          if (m_callbacks.failed)
                                              m_callbacks.failed(text);
                                      });
    }
    ~QtCameraFeed() override
    {
        // Nothing reaches the callbacks once the feed is gone.
        QObject::disconnect(m_frames);
        // Camera and sink outlive the feed until the event loop deletes them, and their lambdas
        // hold `this`. Both connections are cut before stop(), which may itself emit signals.
        QObject::disconnect(m_failures);
        m_camera->stop();
        // The session goes first, while the camera and the sink it refers to still exist.
        m_session.reset();
        m_camera->deleteLater();
        m_sink->deleteLater();
    }

    bool isActive() const override { return m_camera->isActive(); }
    void start() override { m_camera->start(); }

private:
    Callbacks m_callbacks;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QCamera* m_camera;
    QVideoSink* m_sink;
    QMetaObject::Connection m_frames;
    QMetaObject::Connection m_failures;
};

bool hasAudioOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

std::unique_ptr<ClipEngine> createClipEngine(ClipEngine::Callbacks callbacks)
{
    return std::make_unique<QtClipEngine>(std::move(callbacks));
}

bool hasCamera()
{
    return !QMediaDevices::defaultVideoInput().isNull();
}

std::unique_ptr<CameraFeed> createCameraFeed(CameraFeed::Callbacks callbacks)
{
    // Looked up again because the camera may have been unplugged since hasCamera() answered;
    // callers must still check for null. The feed comes back idle and runs only after start().
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return nullptr;
    return std::make_unique<QtCameraFeed>(device, std::move(callbacks));
}

// Filled by position, so the order must match the fields of Module. hasAudioOutput and hasCamera
// have the same type, and swapping them would still compile. Static storage keeps the pointer
// given to the client valid while the module is loaded.
const Module kModule{kModuleVersion, &hasAudioOutput, &createClipEngine, &hasCamera,
                     &createCameraFeed};

}  // namespace

}  // namespace taliro::multimedia

// The loader finds this function by the text in kModuleEntry, so the two names must change
// together. C linkage keeps the name unmangled, and the export makes it visible to QLibrary.
extern "C" Q_DECL_EXPORT const taliro::multimedia::Module* taliroMultimediaModule()
{
    return &taliro::multimedia::kModule;
}
