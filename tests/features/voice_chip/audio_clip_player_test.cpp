// The Qt Multimedia clip player against real clips, offscreen: without an audio output device
// play() fails at once with its text; with one, a short WAV plays to its end, plays again from
// its beginning, pauses, and an undecodable clip fails instead of hanging. The cases that need
// a device (or its absence) skip otherwise.

#include "core/app_exception.h"
#include "platform/gui/qt_audio_clip_player.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace taliro;
using State = AudioClipPlayer::State;

namespace {

// A mono 16-bit 16 kHz PCM WAV of a 440 Hz tone.
QByteArray toneWav(double seconds)
{
    const int rate = 16000;
    const int samples = int(seconds * rate);
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)),
                                pcm.data() + 2 * i);
    QByteArray wav;
    const auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav += "RIFF";
    u32(quint32(36 + pcm.size()));
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(quint32(pcm.size()));
    return wav + pcm;
}

QList<State> statesOf(const QSignalSpy& spy)
{
    QList<State> states;
    for (const QList<QVariant>& args : spy)
        states << args.at(0).value<State>();
    return states;
}

}  // namespace

class AudioClipPlayerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failsAtOnceWithoutAnOutputDevice();
    void playsToTheEndAndAgainFromTheStart();
    void undecodableClipFails();
};

void AudioClipPlayerTest::failsAtOnceWithoutAnOutputDevice()
{
    if (QtAudioClipPlayer::hasAudioOutput())
        QSKIP("an audio output device exists here");
    QtAudioClipPlayer player;
    QSignalSpy states(&player, &AudioClipPlayer::stateChanged);
    QString message;
    try {
        player.play(toneWav(0.2), QStringLiteral("audio/wav"));
    } catch (const AppException& error) {
        message = error.message();
    }
    QCOMPARE(message, QStringLiteral("没有可用的音频输出设备"));
    QCOMPARE(player.state(), State::stopped);
    QCOMPARE(states.count(), 0);
}

void AudioClipPlayerTest::playsToTheEndAndAgainFromTheStart()
{
    if (!QtAudioClipPlayer::hasAudioOutput())
        QSKIP("no audio output device");
    QtAudioClipPlayer player;
    QSignalSpy states(&player, &AudioClipPlayer::stateChanged);
    QSignalSpy failures(&player, &AudioClipPlayer::failed);
    const QByteArray clip = toneWav(0.4);
    player.play(clip, QStringLiteral("audio/wav"));
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), State::completed, 10000);
    QCOMPARE(statesOf(states), (QList<State>{State::playing, State::completed}));

    // Again from the start; a pause holds it; destroying a paused player is quiet.
    states.clear();
    player.play(clip, QStringLiteral("audio/wav"));
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), State::playing, 10000);
    player.pause();
    QTRY_COMPARE(player.state(), State::paused);
    QCOMPARE(statesOf(states), (QList<State>{State::playing, State::paused}));
    QCOMPARE(failures.count(), 0);
}

void AudioClipPlayerTest::undecodableClipFails()
{
    if (!QtAudioClipPlayer::hasAudioOutput())
        QSKIP("no audio output device");
    QtAudioClipPlayer player;
    player.setStartTimeout(std::chrono::milliseconds(5000));
    QSignalSpy failures(&player, &AudioClipPlayer::failed);
    player.play(QByteArray(4096, 'x'), QStringLiteral("audio/wav"));
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 10000);
    QVERIFY(!failures.first().at(0).toString().isEmpty());
    QCOMPARE(player.state(), State::stopped);
}

QTEST_MAIN(AudioClipPlayerTest)
#include "audio_clip_player_test.moc"
