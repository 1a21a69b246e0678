/*
 * Plays one clip at a time from bytes in memory and turns the engine's playback and media reports
 * into one state for listeners. play() drops the previous source, wraps the new bytes in a buffer,
 * arms the start timer and starts the engine, whose callbacks then lead to setState() or fail().
 * m_switching mutes the reports this class causes itself, m_failed mutes those that follow a
 * failure, and m_clip tells a queued decision whether its clip is still the current one.
 */
#include "platform/gui/qt_audio_clip_player.h"

#include "core/app_exception.h"

#include <QBuffer>
#include <QTimer>
#include <QUrl>

namespace taliro {

QtAudioClipPlayer::QtAudioClipPlayer(QObject* parent)
    : AudioClipPlayer(parent), m_startGuard(new QTimer(this))
{
    m_startGuard->setSingleShot(true);
    m_startGuard->setInterval(kDefaultStartTimeout);
    connect(m_startGuard, &QTimer::timeout, this, [this] { fail(kClipNotStartedText); });
}

QtAudioClipPlayer::~QtAudioClipPlayer()
{
    m_startGuard->stop();
    if (m_player) {
        // Left true for good: a stop reported from here on must not emit a signal from an object
        // being destroyed.
        m_switching = true;
        m_player->stop();
        m_player->setSource(nullptr, {});
        m_player.reset();  // before the buffer it reads from
    }
    delete m_buffer;
}

void QtAudioClipPlayer::setStartTimeout(std::chrono::milliseconds timeout)
{
    m_startGuard->setInterval(timeout);
}

bool QtAudioClipPlayer::hasAudioOutput()
{
    const multimedia::Module* media = multimedia::module();
    return media && media->hasAudioOutput();
}

QString QtAudioClipPlayer::sourceNameFor(const QString& mimeType)
{
    // Parameters are cut off and case is ignored: "Audio/WebM; codecs=opus" becomes "audio/webm"
    // and gives voice.webm. A type not matched below, the empty one included, is named as WAV.
    const QString type = mimeType.trimmed().toLower().section(u';', 0, 0).trimmed();
    if (type == QLatin1String("audio/mpeg") || type == QLatin1String("audio/mp3"))
        return QStringLiteral("voice.mp3");
    if (type == QLatin1String("audio/webm"))
        return QStringLiteral("voice.webm");
    if (type == QLatin1String("audio/ogg"))
        return QStringLiteral("voice.ogg");
    if (type == QLatin1String("audio/x-m4a") || type == QLatin1String("audio/mp4")
        || type == QLatin1String("audio/m4a"))
        return QStringLiteral("voice.m4a");
    if (type == QLatin1String("audio/aac"))
        return QStringLiteral("voice.aac");
    return QStringLiteral("voice.wav");
}

void QtAudioClipPlayer::ensurePlayer()
{
    // One engine serves all clips; only its source changes.
    if (m_player)
        return;
    // play() has loaded the module.
    m_player = multimedia::module()->createClipEngine({
        [this](multimedia::ClipEngine::Playback state) { onPlaybackState(state); },
        [this](multimedia::ClipEngine::Media status) { onMediaStatus(status); },
        [this](const QString& text) {
            fail(text.trimmed().isEmpty() ? kClipUndecodableText : text.trimmed());
        },
    });
}

void QtAudioClipPlayer::releaseSource()
{
    m_startGuard->stop();
    if (m_player) {
        m_switching = true;
        m_player->stop();
        m_player->setSource(nullptr, {});
        m_switching = false;
    }
    if (m_buffer) {
        // The engine has let go of the buffer above; keep that order, since it reads from this
        // device.
        m_buffer->deleteLater();
        m_buffer = nullptr;
    }
}

void QtAudioClipPlayer::play(QByteArray bytes, QString mimeType)
{
    // The checks that throw come before releaseSource(), so a refused play() leaves the previous
    // clip and its state untouched.
    if (!multimedia::module())
        throw TextException(kNoMediaBackendText);
    // Checked on every play: a headset may come or go between two clips.
    if (!hasAudioOutput())
        throw TextException(kNoAudioOutputText);
    ensurePlayer();
    if (!m_player->isAvailable())
        throw TextException(kNoMediaBackendText);
    releaseSource();
    m_player->useDefaultOutput();
    m_failed = false;
    // Makes a stop decision still queued for the previous clip drop out.
    ++m_clip;
    m_buffer = new QBuffer(this);
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_switching = true;
    m_player->setSource(m_buffer, QUrl(sourceNameFor(mimeType)));
    m_switching = false;
    // Armed before play(): a "playing" report given from inside play() then stops it. Armed
    // afterwards, it would run on and fail a clip that is playing.
    m_startGuard->start();
    m_player->play();
}

void QtAudioClipPlayer::pause()
{
    if (m_player && m_state == State::playing)
        m_player->pause();
}

void QtAudioClipPlayer::setState(State state)
{
    // Listeners hear changes only, so a clip that replaces a playing one need not give a second
    // "playing" signal.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void QtAudioClipPlayer::fail(const QString& message)
{
    if (m_failed)
        return;
    // Set before the engine is stopped, so one clip reports one failure however many errors
    // follow. Listeners get the stopped state first, then the text.
    m_failed = true;
    m_startGuard->stop();
    if (m_player) {
        m_switching = true;
        m_player->stop();
        m_switching = false;
    }
    setState(State::stopped);
    Q_EMIT failed(message);
}

void QtAudioClipPlayer::onPlaybackState(multimedia::ClipEngine::Playback state)
{
    using Playback = multimedia::ClipEngine::Playback;
    using Media = multimedia::ClipEngine::Media;
    if (m_switching || m_failed)
        return;
    switch (state) {
    case Playback::playing:
        m_startGuard->stop();
        setState(State::playing);
        break;
    case Playback::paused:
        setState(State::paused);
        break;
    case Playback::stopped: {
        m_startGuard->stop();
        if (m_player->media() == Media::endOfMedia) {
            setState(State::completed);
            break;
        }
        // At the end of a clip the backend stops first and tells the end of the media just
        // after: decide once both have arrived.
        const quint64 clip = m_clip;
        QMetaObject::invokeMethod(
            this,
            [this, clip] {
                // If clip 3 stops and play() starts clip 4 before this runs, the numbers differ
                // and nothing happens. A clip that is running again is left alone too.
                if (clip != m_clip || m_failed || !m_player
                    || m_player->playback() != Playback::stopped)
                    return;
                // onMediaStatus() may have set completed in the meantime; this late stop must not
                // turn it back into stopped.
                setState(m_player->media() == Media::endOfMedia || m_state == State::completed
                             ? State::completed
                             : State::stopped);
            },
            Qt::QueuedConnection);
        break;
    }
    }
}

void QtAudioClipPlayer::onMediaStatus(multimedia::ClipEngine::Media status)
{
    using Media = multimedia::ClipEngine::Media;
    if (m_switching || m_failed)
        return;
    if (status == Media::endOfMedia) {
        m_startGuard->stop();
        setState(State::completed);
    } else if (status == Media::invalid) {
        fail(m_player->errorString().trimmed().isEmpty() ? kClipUndecodableText
                                                         : m_player->errorString().trimmed());
    }
}

}  // namespace taliro
