#pragma once

// What the client takes from Qt Multimedia: the player of voice clips and the camera preview of
// the meeting room. It lives in a module of its own (libtaliro-multimedia.so, beside the client
// executable), loaded the first time a clip plays or a camera is asked for, so that start-up
// loads neither Qt Multimedia nor its sound server and codec libraries. The module and the
// client share only this header: plain interfaces and callbacks, no symbol of either side.
// Everything runs on the UI thread; callbacks are called directly from Qt Multimedia's signals.

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QIODevice;

namespace taliro::multimedia {

// One QMediaPlayer playing to a QAudioOutput.
class ClipEngine
{
public:
    enum class Playback { stopped, playing, paused };
    enum class Media { other, endOfMedia, invalid };
    struct Callbacks
    {
        std::function<void(Playback)> playbackChanged;
        std::function<void(Media)> mediaChanged;
        // A failure of the player (never called with Qt's NoError); `text` as Qt words it.
        std::function<void(QString text)> failed;
    };

    virtual ~ClipEngine() = default;
    // Whether a media backend is there to play at all.
    virtual bool isAvailable() const = 0;
    // The output goes to the default audio output device as it is now.
    virtual void useDefaultOutput() = 0;
    // Reads the clip from `device` (which must outlive its use; null drops the source); `name`
    // is the backend's hint for the format ("voice.wav").
    virtual void setSource(QIODevice* device, const QUrl& name) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual Playback playback() const = 0;
    virtual Media media() const = 0;
    virtual QString errorString() const = 0;
};

// The default camera, its frames as images.
class CameraFeed
{
public:
    struct Callbacks
    {
        std::function<void(const QImage&)> frame;
        std::function<void(QString text)> failed;
    };

    // Stops the camera; its objects go with deleteLater(), so a feed may be dropped from inside
    // one of its own callbacks.
    virtual ~CameraFeed() = default;
    virtual bool isActive() const = 0;
    virtual void start() = 0;
};

// The module's entry, the one symbol it exports.
struct Module
{
    int version;
    bool (*hasAudioOutput)();
    std::unique_ptr<ClipEngine> (*createClipEngine)(ClipEngine::Callbacks callbacks);
    bool (*hasCamera)();
    // Null when there is no camera.
    std::unique_ptr<CameraFeed> (*createCameraFeed)(CameraFeed::Callbacks callbacks);
};

// Raised whenever this header changes what the module and the client share.
inline constexpr int kModuleVersion = 1;
inline constexpr char kModuleEntry[] = "taliroMultimediaModule";
using ModuleEntry = const Module* (*)();

// The module, loaded on the first call (and kept); null when it cannot be loaded or is of
// another version, which is logged once. Defined in the client (multimedia_loader.cpp).
const Module* module();

}  // namespace taliro::multimedia
