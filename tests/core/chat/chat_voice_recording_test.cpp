/*
 * Steps a voice recording through its states by hand: begin(), recordingStarted(), finishing() and
 * end(), with cancel() as the way out. The tests of the count call tick() themselves, so no real
 * time passes; the last one lets the real ticker run at a short interval. Each test builds its own
 * recording, so no state carries over between them.
 */
#include "core/chat/chat_voice_recording.h"

#include <QSignalSpy>
#include <QTest>

using namespace taliro;

class ChatVoiceRecordingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void countsUpToTheLimitOnce();
    void tellsEachStepAndForgetsTheTargetAtTheEnd();
    void startsAndCancelsOpenNewSessions();
    void theTickerRunsWhileRecording();
};

void ChatVoiceRecordingTest::countsUpToTheLimitOnce()
{
    ChatVoiceRecording voice(3);
    voice.begin(QStringLiteral("group"), QStringLiteral("g1"));
    voice.recordingStarted();
    QVERIFY(!voice.tick());
    QVERIFY(!voice.tick());
    QCOMPARE(voice.seconds(), 2);
    QVERIFY(voice.tick());  // the third second reaches the limit
    QCOMPARE(voice.seconds(), 3);
    QVERIFY(voice.tick());  // still at the limit, never beyond
    QCOMPARE(voice.seconds(), 3);
    // Once it is being sent, the limit asks for nothing more.
    voice.finishing();
    // tick() is the signal to stop, so it goes quiet while finishing, yet the count stays at 3 and
    // is not cleared until later.
    QVERIFY(!voice.tick());
    QCOMPARE(voice.seconds(), 3);
}

void ChatVoiceRecordingTest::tellsEachStepAndForgetsTheTargetAtTheEnd()
{
    ChatVoiceRecording voice(120);
    QVERIFY(!voice.isActive());
    voice.begin(QStringLiteral("direct"), QStringLiteral("u2"));
    // The three step flags exclude each other, while isActive() covers all of them.
    QVERIFY(voice.isStarting() && !voice.isRecording() && !voice.isFinishing() && voice.isActive());
    QCOMPARE(voice.targetKind(), std::optional<QString>(QStringLiteral("direct")));
    QCOMPARE(voice.targetId(), std::optional<QString>(QStringLiteral("u2")));
    voice.recordingStarted();
    QVERIFY(!voice.isStarting() && voice.isRecording() && !voice.isFinishing());
    voice.tick();
    voice.finishing();
    QVERIFY(!voice.isStarting() && !voice.isRecording() && voice.isFinishing() && voice.isActive());
    QCOMPARE(voice.seconds(), 1);
    voice.end();
    QVERIFY(!voice.isActive());
    QCOMPARE(voice.seconds(), 0);
    QVERIFY(!voice.targetKind());
    QVERIFY(!voice.targetId());

    // A new recording starts from nothing.
    voice.begin(QStringLiteral("group"), QStringLiteral("g1"));
    QCOMPARE(voice.seconds(), 0);
    QCOMPARE(voice.targetId(), std::optional<QString>(QStringLiteral("g1")));
}

void ChatVoiceRecordingTest::startsAndCancelsOpenNewSessions()
{
    ChatVoiceRecording voice(120);
    const quint64 first = voice.begin(QStringLiteral("group"), QStringLiteral("g1"));
    QCOMPARE(voice.session(), first);
    voice.cancel();
    // A caller can keep the number begin() returned and compare it with session() later to see
    // that its start was cancelled.
    QVERIFY(voice.session() != first);  // the start under way is no longer wanted
    const quint64 afterCancel = voice.session();
    const quint64 second = voice.begin(QStringLiteral("group"), QStringLiteral("g1"));
    // The second begin() must open a number of its own and not take over the one cancel() left.
    QVERIFY(second != first && second != afterCancel);
    QCOMPARE(voice.session(), second);
}

void ChatVoiceRecordingTest::theTickerRunsWhileRecording()
{
    ChatVoiceRecording voice(120);
    voice.setTickInterval(std::chrono::milliseconds(5));
    QSignalSpy ticked(&voice, &ChatVoiceRecording::ticked);
    voice.begin(QStringLiteral("group"), QStringLiteral("g1"));
    voice.recordingStarted();
    // The 5000 ms are an upper bound; wait() returns at the first tick.
    QVERIFY(ticked.wait(5000));
    // A second recording starts its ticker again.
    voice.finishing();
    voice.end();
    voice.begin(QStringLiteral("group"), QStringLiteral("g1"));
    voice.recordingStarted();
    ticked.clear();
    QVERIFY(ticked.wait(5000));
    // The seconds are counted by whoever listens, not by the ticker.
    QCOMPARE(voice.seconds(), 0);
}

int runChatVoiceRecordingTest(int argc, char** argv)
{
    ChatVoiceRecordingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_voice_recording_test.moc"
