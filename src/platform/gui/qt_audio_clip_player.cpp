#include "platform/gui/qt_audio_clip_player.h"

#include "core/app_exception.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>
#include <QUrl>

namespace taliro {

QtAudioClipPlayer::QtAudioClipPlayer(QObject* parent) : AudioClipPlayer(parent), m_startGuard(new QTimer(this))
{
    m_startGuard->setSingleShot(true);
    m_startGuard->setInterval(kDefaultStartTimeout);
    connect(m_startGuard, &QTimer::timeout, this, [this] { fail(kClipNotStartedText); });
}

QtAudioClipPlayer::~QtAudioClipPlayer()
{
    m_startGuard->stop();
    if (m_player) {
        m_switching = true;
        m_player->stop();
        m_player->setSourceDevice(nullptr);
        delete m_player;  // before the buffer it reads from
        m_player = nullptr;
    }
    delete m_buffer;
}

void QtAudioClipPlayer::setStartTimeout(std::chrono::milliseconds timeout)
{
    m_startGuard->setInterval(timeout);
}

bool QtAudioClipPlayer::hasAudioOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

QString QtAudioClipPlayer::sourceNameFor(const QString& mimeType)
{
    const QString type = mimeType.trimmed().toLower().section(u';', 0, 0).trimmed();
    if (type == QLatin1String("audio/mpeg") || type == QLatin1String("audio/mp3"))
        return QStringLiteral("voice.mp3");
    if (type == QLatin1String("audio/webm"))
        return QStringLiteral("voice.webm");
    if (type == QLatin1String("audio/ogg"))
        return QStringLiteral("voice.ogg");
    if (type == QLatin1String("audio/x-m4a") || type == QLatin1String("audio/mp4") || type == QLatin1String("audio/m4a"))
        return QStringLiteral("voice.m4a");
    if (type == QLatin1String("audio/aac"))
        return QStringLiteral("voice.aac");
    return QStringLiteral("voice.wav");
}

void QtAudioClipPlayer::ensurePlayer()
{
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(m_player);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &QtAudioClipPlayer::onPlaybackState);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtAudioClipPlayer::onMediaStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        if (error != QMediaPlayer::NoError)
            fail(text.trimmed().isEmpty() ? kClipUndecodableText : text.trimmed());
    });
}

void QtAudioClipPlayer::releaseSource()
{
    m_startGuard->stop();
    if (m_player) {
        m_switching = true;
        m_player->stop();
        m_player->setSourceDevice(nullptr);
        m_switching = false;
    }
    if (m_buffer) {
        m_buffer->deleteLater();
        m_buffer = nullptr;
    }
}

void QtAudioClipPlayer::play(QByteArray bytes, QString mimeType)
{
    // Checked on every play: a headset may come or go between two clips.
    if (!hasAudioOutput())
        throw TextException(kNoAudioOutputText);
    ensurePlayer();
    if (!m_player->isAvailable())
        throw TextException(kNoMediaBackendText);
    releaseSource();
    m_output->setDevice(QMediaDevices::defaultAudioOutput());
    m_failed = false;
    ++m_clip;
    m_buffer = new QBuffer(this);
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_switching = true;
    m_player->setSourceDevice(m_buffer, QUrl(sourceNameFor(mimeType)));
    m_switching = false;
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
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void QtAudioClipPlayer::fail(const QString& message)
{
    if (m_failed)
        return;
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

void QtAudioClipPlayer::onPlaybackState(QMediaPlayer::PlaybackState state)
{
    if (m_switching || m_failed)
        return;
    switch (state) {
    case QMediaPlayer::PlayingState:
        m_startGuard->stop();
        setState(State::playing);
        break;
    case QMediaPlayer::PausedState:
        setState(State::paused);
        break;
    case QMediaPlayer::StoppedState: {
        m_startGuard->stop();
        if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia) {
            setState(State::completed);
            break;
        }
        // At the end of a clip the backend stops first and tells the end of the media just
        // after: decide once both have arrived.
        const quint64 clip = m_clip;
        QMetaObject::invokeMethod(
            this,
            [this, clip] {
                if (clip != m_clip || m_failed || !m_player || m_player->playbackState() != QMediaPlayer::StoppedState)
                    return;
                setState(m_player->mediaStatus() == QMediaPlayer::EndOfMedia || m_state == State::completed
                             ? State::completed
                             : State::stopped);
            },
            Qt::QueuedConnection);
        break;
    }
    }
}

void QtAudioClipPlayer::onMediaStatus(QMediaPlayer::MediaStatus status)
{
    if (m_switching || m_failed)
        return;
    if (status == QMediaPlayer::EndOfMedia) {
        m_startGuard->stop();
        setState(State::completed);
    } else if (status == QMediaPlayer::InvalidMedia) {
        fail(m_player->errorString().trimmed().isEmpty() ? kClipUndecodableText : m_player->errorString().trimmed());
    }
}

}  // namespace taliro
