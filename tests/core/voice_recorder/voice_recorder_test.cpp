// The voice recorder helper on its own (tone source, stop words, the hard limit, no microphone,
// its parent's death) and HelperVoiceRecorder driving it or a scripted stand-in (the start
// probe, the save rules, a stuck helper, cancelling while it starts, the recorder's end).

#include "core/app_exception.h"
#include "platform/helper_voice_recorder.h"
#include "wait_for.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>

using namespace taliro;
using namespace taliro::testing;

namespace {

// QStringLiteral accepts only a literal, so the macro has to expand to a quoted path.
const QString kHelper = QStringLiteral(TALIRO_VOICE_RECORDER_PROGRAM);

// A stand-in helper: waits for the stop file, then writes FAKE_BYTES zero bytes as the
// recording, prints FAKE_ERR on standard error and exits with FAKE_EXIT.
const char kFakeHelper[] = R"(#!/bin/sh
while [ ! -f "$2" ]; do sleep 0.02; done
head -c "${FAKE_BYTES:-2048}" /dev/zero > "$1"
if [ -n "$FAKE_ERR" ]; then echo "$FAKE_ERR" >&2; fi
exit "${FAKE_EXIT:-0}"
)";

// What readWav found in a file. If the file cannot be opened all fields keep their defaults; if
// its header does not fit, only size is filled in.
struct WavFacts
{
    bool valid = false;
    qint64 size = 0;
    quint32 riffSize = 0;
    quint32 dataSize = 0;
    quint16 format = 0;
    quint16 channels = 0;
    quint16 bits = 0;
    bool hasSound = false;
};

// Reads fixed offsets instead of walking the chunks, so it accepts just the plain layout: 12 bytes
// of RIFF header, 8 + 16 bytes of format chunk, "data" at 36 and samples from 44. A file with
// another chunk in between counts as not valid.
WavFacts readWav(const QString& path)
{
    WavFacts facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    const QByteArray bytes = file.readAll();
    facts.size = bytes.size();
    // The length is tested first, as the reads at fixed offsets below rely on 44 bytes being
    // there.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt "
        || bytes.mid(36, 4) != "data")
        return facts;
    facts.valid = true;
    // The RIFF size leaves out the first 8 bytes and the data size the whole 44-byte header. A
    // file of 3244 bytes should therefore state 3236 and 3200.
    facts.riffSize = qFromLittleEndian<quint32>(bytes.constData() + 4);
    facts.format = qFromLittleEndian<quint16>(bytes.constData() + 20);
    facts.channels = qFromLittleEndian<quint16>(bytes.constData() + 22);
    facts.bits = qFromLittleEndian<quint16>(bytes.constData() + 34);
    facts.dataSize = qFromLittleEndian<quint32>(bytes.constData() + 40);
    // Stops at the first sample that is not zero; the bound i + 1 keeps an odd last byte from
    // being read as half a sample.
    for (qsizetype i = 44; i + 1 < bytes.size() && !facts.hasSound; i += 2)
        facts.hasSound = qFromLittleEndian<qint16>(bytes.constData() + i) != 0;
    return facts;
}

// Writes under another name and renames at the end, so a process polling for the path sees either
// no file or all of it. With a direct write the helper could find "cancel" still empty, and an
// empty stop file means save.
void writeWhole(const QString& path, const QByteArray& bytes)
{
    const QString temporary = path + QStringLiteral(".part");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(temporary));
    file.write(bytes);
    file.close();
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    QFile::remove(path);
    QFile::rename(temporary, path);
}

// Alive and not a zombie waiting to be reaped.
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Without an entry under /proc the process is gone and already reaped.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself hold blanks or ")", so the state
    // letter is sought after the last one. In "123 (a) b) S 1" that is index 9, and the state is
    // at 11.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

// Turns the outcome of a task into a text that can be compared: the message of an AppException, or
// an empty string when the task ends normally. Other exceptions are not caught here, and an
// AppException with an empty message would look like success.
QString failureOf(QCoro::Task<void> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const AppException& error) {
        return error.message();
    }
    return {};
}

// Like failureOf, for a stop that also returns a recording. The result is written only when stop
// returns; after a failure the caller's value stays as it was.
QString stopFailureOf(HelperVoiceRecorder& recorder,
                      std::optional<VoiceRecordingResult>* result = nullptr)
{
    try {
        const auto answer = waitForTask(recorder.stop(true));
        if (result)
            *result = answer;
    } catch (const AppException& error) {
        return error.message();
    }
    return {};
}

// A recorder in a cache folder whose name has blanks and quotes, with a clock the test moves.
struct RecorderFixture
{
    // Declared before the recorder and so destroyed after it: the folder still exists while the
    // recorder's destructor runs.
    QTemporaryDir scratch;
    QString cache;
    // Microseconds. The value at the start of a recording becomes the number in its file names,
    // and moving it before stop sets the measured length.
    qint64 now = 1714557600000000;
    std::unique_ptr<HelperVoiceRecorder> recorder;

    // `startProbe` is the product's by default; a test of a helper that ends by itself gives it
    // time to do so however busy the machine is (the wait ends when the helper does).
    explicit RecorderFixture(const QString& program = kHelper,
                             std::chrono::milliseconds stopTimeout
                             = std::chrono::milliseconds(8000),
                             std::optional<std::chrono::milliseconds> startProbe = std::nullopt)
    {
        cache = scratch.filePath(QStringLiteral("voice \"cache\" 'x'"));
        HelperVoiceRecorderOptions options;
        options.program = program;
        options.cacheFolder = cache;
        options.stopTimeout = stopTimeout;
        // Without an argument the default in HelperVoiceRecorderOptions stays in force, so most
        // tests run with the real probe time.
        if (startProbe)
            options.startProbe = *startProbe;
        // The clock reads the member through this, so later changes of now reach the recorder, and
        // the fixture must stay at its address.
        options.clock = [this] { return now; };
        recorder = std::make_unique<HelperVoiceRecorder>(options);
    }

    static QString fakeHelper(const QTemporaryDir& dir)
    {
        const QString path = dir.filePath(QStringLiteral("fake helper.sh"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the fake helper");
        file.write(kFakeHelper);
        // Closed before anyone runs it, because Linux refuses to execute a file that is still open
        // for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Expects the clock value from the start of the recording. A test that moves now has to save
    // the old value first.
    QString wavOf(qint64 stamp) const
    {
        return QDir(cache).filePath(QStringLiteral("voice_%1.wav").arg(stamp));
    }
    // A folder that does not exist also gives an empty list, so an empty result says only that no
    // file was left behind.
    QStringList files() const { return QDir(cache).entryList(QDir::Files); }
};

// Selects the tone source for helpers that inherit this process's environment. It must be created
// before start(), and its destructor clears the variable even when a failed check leaves the test
// early, so later tests do not inherit it.
class ToneSource
{
public:
    ToneSource() { qputenv("TALIRO_VOICE_TEST_SOURCE", "tone"); }
    ~ToneSource() { qunsetenv("TALIRO_VOICE_TEST_SOURCE"); }
};

}  // namespace

// The first group of tests runs the helper program directly through QProcess, the second goes
// through HelperVoiceRecorder. Each data row builds its own temporary folder, so no run sees the
// files of another; variables set with qputenv are shared by the whole process and have to be
// cleared again.
class VoiceRecorderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void helperEndsOnTheStopWord_data();
    void helperEndsOnTheStopWord();
    void helperStopsItselfAtTheLimit();
    void helperWithoutMicrophone_data();
    void helperWithoutMicrophone();
    void helperEndsWithItsParent();
    void helperRecordsAMicrophoneOfAPrivateAudioServer();

    void recordsAndMeasures_data();
    void recordsAndMeasures();
    void cancelThrowsTheRecordingAway();
    void cancelWhileStartingEndsQuietly();
    void startFailures_data();
    void startFailures();
    void saveRules_data();
    void saveRules();
    void stuckHelperIsKilledAndTheRecorderReset();
    void destroyingTheRecorderEndsTheHelper();
};

void VoiceRecorderTest::helperEndsOnTheStopWord_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("saved");
    QTest::newRow("save") << QByteArray("save\n") << true;
    // A stop file without a word still ends the recording, and in favour of keeping it.
    QTest::newRow("empty stop file saves") << QByteArray() << true;
    QTest::newRow("cancel") << QByteArray("cancel") << false;
    // Blanks and case around the word do not matter, and the first line decides: the "save" on the
    // second line does not rescue the recording.
    QTest::newRow("Cancel, any case") << QByteArray("  CanCel \nsave") << false;
}

void VoiceRecorderTest::helperEndsOnTheStopWord()
{
    QFETCH(QByteArray, word);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("a b.wav"));
    const QString stop = dir.filePath(QStringLiteral("a b.stop"));
    QProcess helper;
    // The variable is set in a copy handed to this one child, so the test process's own
    // environment stays unchanged and needs no clearing.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALIRO_VOICE_TEST_SOURCE"), QStringLiteral("tone"));
    helper.setProcessEnvironment(environment);
    helper.start(kHelper, {wav, stop});
    QVERIFY(helper.waitForStarted());
    // A few tenths of a second of tone, then the stop word (a helper built with the sanitizers
    // on a loaded machine takes seconds to start, as the other helper waits here allow).
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(wav).size() > 4000, 10000);
    writeWhole(stop, word);
    QVERIFY(helper.waitForFinished(10000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    // The helper removes the stop file itself, whether it saves or cancels, so no leftover can end
    // a later recording of the same name.
    QVERIFY(!QFile::exists(stop));
    QCOMPARE(QFile::exists(wav), saved);
    if (!saved)
        return;
    const WavFacts facts = readWav(wav);
    QVERIFY(facts.valid);
    // Both sizes must match the finished file, which shows that the header was completed at the
    // end and does not still hold values from the start of the recording.
    QCOMPARE(qint64(facts.riffSize), facts.size - 8);
    QCOMPARE(qint64(facts.dataSize), facts.size - 44);
    // Format 1 is uncompressed PCM.
    QCOMPARE(facts.format, quint16(1));
    QCOMPARE(facts.channels, quint16(1));
    QCOMPARE(facts.bits, quint16(16));
    QVERIFY(facts.dataSize > 4000);
    QVERIFY(facts.hasSound);
}

void VoiceRecorderTest::helperStopsItselfAtTheLimit()
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("limit.wav"));
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALIRO_VOICE_TEST_SOURCE"), QStringLiteral("tone"));
    // Shortens the limit for this run, so that the test need not wait for the normal one.
    environment.insert(QStringLiteral("TALIRO_VOICE_TEST_LIMIT_MS"), QStringLiteral("400"));
    helper.setProcessEnvironment(environment);
    helper.start(kHelper, {wav, dir.filePath(QStringLiteral("limit.stop"))});
    // No stop file is ever written.
    QVERIFY(helper.waitForFinished(15000));
    QCOMPARE(helper.exitCode(), 0);
    const WavFacts facts = readWav(wav);
    QVERIFY(facts.valid);
    QCOMPARE(qint64(facts.dataSize), facts.size - 44);
    // 16000 samples of 2 bytes are 32 bytes per millisecond, so 400 ms need at least 12800 bytes
    // of data. There is no upper bound here.
    QVERIFY(facts.dataSize >= 400 * 32);  // 16 kHz, 2 bytes a sample: at least the 400 ms
}

void VoiceRecorderTest::helperWithoutMicrophone_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("pulseServer");
    QTest::newRow("test switch") << "none"
                                 << "";
    // Leaves the test switch unset and points PulseAudio clients at a socket that does not exist,
    // so this row takes the helper's ordinary search for a device.
    QTest::newRow("no audio server") << ""
                                     << "unix:/nonexistent/taliro-test-pulse";
}

void VoiceRecorderTest::helperWithoutMicrophone()
{
    QFETCH(QString, source);
    QFETCH(QString, pulseServer);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("none.wav"));
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed first, because a value inherited from the shell that runs the tests would choose a
    // source in the row that wants none.
    environment.remove(QStringLiteral("TALIRO_VOICE_TEST_SOURCE"));
    if (!source.isEmpty())
        environment.insert(QStringLiteral("TALIRO_VOICE_TEST_SOURCE"), source);
    if (!pulseServer.isEmpty())
        environment.insert(QStringLiteral("PULSE_SERVER"), pulseServer);
    helper.setProcessEnvironment(environment);
    helper.start(kHelper, {wav, dir.filePath(QStringLiteral("none.stop"))});
    QVERIFY(helper.waitForFinished(15000));
    QCOMPARE(helper.exitCode(), 1);
    // The text on standard error matters as much as the exit code: the recorder passes it on as
    // its own failure, as the "no microphone" row of startFailures expects.
    QCOMPARE(QString::fromUtf8(helper.readAllStandardError()).trimmed(),
             QStringLiteral("没有检测到麦克风"));
    QVERIFY(!QFile::exists(wav));
}

void VoiceRecorderTest::helperEndsWithItsParent()
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("orphan.wav"));
    // A parent that starts the helper, says its pid, and ends while the helper records.
    QProcess parent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALIRO_VOICE_TEST_SOURCE"), QStringLiteral("tone"));
    parent.setProcessEnvironment(environment);
    // With sh -c the first argument after the script is $0, so $0 is the helper, $1 the recording
    // and $2 the stop file. The helper's output goes to /dev/null, which leaves its pid as the
    // only text on the pipe. The shell leaves once the recording has bytes, so the helper loses
    // its parent while it is recording and not before.
    parent.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("\"$0\" \"$1\" \"$2\" </dev/null >/dev/null 2>&1 & echo $!; "
                                 "while [ ! -s \"$1\" ]; do sleep 0.02; done"),
                  kHelper, wav, dir.filePath(QStringLiteral("orphan.stop"))});
    QVERIFY(parent.waitForFinished(10000));
    const qint64 pid = parent.readAllStandardOutput().trimmed().toLongLong();
    // toLongLong gives 0 for anything that is not a number, and the check below would then look at
    // the wrong process.
    QVERIFY(pid > 0);
    // The recording nobody can send any more is thrown away and the helper ends.
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 10000);
    QTRY_VERIFY(!QFile::exists(wav));
}

void VoiceRecorderTest::helperRecordsAMicrophoneOfAPrivateAudioServer()
{
    // The real capture path (Qt Multimedia on PulseAudio), with a sine source as the microphone
    // of a PulseAudio server of this test's own.
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    // Skips instead of failing, as a machine without this server says nothing about the helper.
    if (pulseaudio.isEmpty())
        QSKIP("pulseaudio is not installed");
    QTemporaryDir runtime;
    const QString socket = runtime.filePath(QStringLiteral("native"));
    QProcess server;
    QProcessEnvironment serverEnvironment = QProcessEnvironment::systemEnvironment();
    // Both folders point into the temporary one, which keeps this server away from the state and
    // settings of a server the user may be running.
    serverEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    serverEnvironment.insert(QStringLiteral("HOME"), runtime.path());
    server.setProcessEnvironment(serverEnvironment);
    server.setProcessChannelMode(QProcess::MergedChannels);
    // -n leaves out the default script, so only the two modules named here are loaded and the sine
    // source is the one microphone configured. The server stays in the foreground, where QProcess
    // can kill it, and does not quit while it has no client.
    server.start(
        pulseaudio,
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
         QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
         QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
         QStringLiteral("-L"),
         QStringLiteral("module-sine-source source_name=taliro_mic frequency=440")});
    if (!server.waitForStarted())
        QSKIP("pulseaudio does not start here");
    // (When it does not come, the checks below skip the test.)
    [[maybe_unused]] const bool came = QTest::qWaitFor(
        [&] { return QFileInfo::exists(socket) || server.state() != QProcess::Running; }, 5000);
    // The wait above ends when the socket appears, when the server ends or after 5 seconds, so the
    // socket itself has to be looked for once more.
    if (!QFileInfo::exists(socket)) {
        server.kill();
        server.waitForFinished();
        QSKIP("pulseaudio does not serve here");
    }

    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("mic.wav"));
    const QString stop = dir.filePath(QStringLiteral("mic.stop"));
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TALIRO_VOICE_TEST_SOURCE"));
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    helper.setProcessEnvironment(environment);
    helper.start(kHelper, {wav, stop});
    QVERIFY(helper.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(wav).size() > 8000 || helper.state() == QProcess::NotRunning,
                             10000);
    writeWhole(stop, "save");
    QVERIFY(helper.waitForFinished(10000));
    const QString errors = QString::fromUtf8(helper.readAllStandardError());
    server.kill();
    server.waitForFinished();
    QVERIFY2(helper.exitCode() == 0, qPrintable(errors));
    const WavFacts facts = readWav(wav);
    QVERIFY(facts.valid);
    QCOMPARE(qint64(facts.riffSize), facts.size - 8);
    QCOMPARE(qint64(facts.dataSize), facts.size - 44);
    QCOMPARE(facts.bits, quint16(16));
    // The source is a steady sine, so a file of zeros would mean that the capture ran without
    // receiving it.
    QVERIFY(facts.hasSound);
}

void VoiceRecorderTest::recordsAndMeasures_data()
{
    QTest::addColumn<qint64>("elapsedMicros");
    QTest::addColumn<int>("seconds");
    // 0.3 seconds truncate to 0 and are raised to 1; 2.999999 seconds become 2; 130 seconds are
    // capped at 120.
    QTest::newRow("under a second") << qint64(300000) << 1;
    QTest::newRow("whole seconds, truncated") << qint64(2999999) << 2;
    QTest::newRow("past the limit") << qint64(130000000) << 120;
}

void VoiceRecorderTest::recordsAndMeasures()
{
    QFETCH(qint64, elapsedMicros);
    QFETCH(int, seconds);
    ToneSource tone;
    RecorderFixture f;
    // Kept because now is moved further down while the file names go on carrying the starting
    // value.
    const qint64 stamp = f.now;
    waitForTask(f.recorder->start());
    QVERIFY(f.recorder->isRecording());
    QCOMPARE(f.recorder->wavPath(), f.wavOf(stamp));
    QCOMPARE(f.recorder->stopPath(),
             QDir(f.cache).filePath(QStringLiteral("voice_%1.stop").arg(stamp)));
    // A second start while recording does nothing.
    waitForTask(f.recorder->start());
    QCOMPARE(f.recorder->wavPath(), f.wavOf(stamp));

    // The reported seconds come from this clock and not from the sound: the last row reports 120
    // although the helper recorded only for a moment.
    f.now += elapsedMicros;
    std::optional<VoiceRecordingResult> result;
    QCOMPARE(stopFailureOf(*f.recorder, &result), QString());
    QVERIFY(result);
    QCOMPARE(result->path, f.wavOf(stamp));
    QCOMPARE(result->seconds, seconds);
    QVERIFY(!f.recorder->isRecording());
    // Only the recording may remain; the stop file used to end the helper has to be gone.
    QCOMPARE(f.files(), QStringList{QStringLiteral("voice_%1.wav").arg(stamp)});
    const WavFacts facts = readWav(result->path);
    QVERIFY(facts.valid);
    QCOMPARE(qint64(facts.riffSize), facts.size - 8);
    QVERIFY(facts.size >= VoiceRecorder::kMinimumWavBytes);
    // Idle: stop returns nothing at once.
    QVERIFY(!waitForTask(f.recorder->stop(true)));
}

void VoiceRecorderTest::cancelThrowsTheRecordingAway()
{
    ToneSource tone;
    RecorderFixture f;
    waitForTask(f.recorder->start());
    // The helper writes the file once its source runs, which a busy machine may delay.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.recorder->wavPath()), 10000);
    // The file is known to exist at this point, so the empty folder checked next proves a deletion
    // and not merely that nothing had been written yet.
    waitForTask(f.recorder->cancel());
    QVERIFY(!f.recorder->isRecording());
    QCOMPARE(f.files(), QStringList());
    waitForTask(f.recorder->cancel());  // idle: nothing
    QVERIFY(!f.recorder->isRecording());
}

void VoiceRecorderTest::cancelWhileStartingEndsQuietly()
{
    ToneSource tone;
    RecorderFixture f;
    // The start runs up to its probe; the cancel comes while the microphone starts.
    QCoro::Task<void> starting = f.recorder->start();
    // A QCoro task runs at once up to its first suspension, so the recorder counts as recording
    // before anybody waits for the start.
    QVERIFY(f.recorder->isRecording());
    waitForTask(f.recorder->cancel());
    // The start that was still pending must end without an exception: a cancel is the user's wish
    // and must not surface as a microphone failure.
    QCOMPARE(failureOf(std::move(starting)), QString());
    QVERIFY(!f.recorder->isRecording());
    QCOMPARE(f.files(), QStringList());
    // And the recorder records again afterwards.
    waitForTask(f.recorder->start());
    QVERIFY(f.recorder->isRecording());
    waitForTask(f.recorder->cancel());
}

void VoiceRecorderTest::startFailures_data()
{
    QTest::addColumn<QString>(
        "script");  // a helper script, or "" for the real helper, or "missing"
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no microphone") << ""
                                   << "none"
                                   << "没有检测到麦克风";
    // Even exit code 0 is a failure when the helper ends during the probe. Having no text of its
    // own, it gets the general message.
    QTest::newRow("silent early exit") << "exit 0"
                                       << ""
                                       << "无法启动录音，请检查麦克风";
    // Only the ends are trimmed; the blanks and the arrow inside the helper's text stay as they
    // are.
    QTest::newRow("the helper's own text, trimmed")
        << "echo '  麦克风被占用 -> 设备忙  ' >&2; exit 3"
        << ""
        << "麦克风被占用 -> 设备忙";
    // Only the beginning of the message is given, because the reason that follows it depends on
    // the system.
    QTest::newRow("helper missing") << "missing"
                                    << ""
                                    << "无法启动录音：";
}

void VoiceRecorderTest::startFailures()
{
    QFETCH(QString, script);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QTemporaryDir programs;
    QString program = kHelper;
    // Tested before the general case, which would otherwise write the word "missing" into a script
    // and run it.
    if (script == QLatin1String("missing")) {
        program = programs.filePath(QStringLiteral("no such helper"));
    } else if (!script.isEmpty()) {
        program = programs.filePath(QStringLiteral("helper.sh"));
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!source.isEmpty())
        qputenv("TALIRO_VOICE_TEST_SOURCE", source.toUtf8());
    // Each of these helpers ends by itself; how soon depends on the machine, not on the rule.
    RecorderFixture f(program, std::chrono::milliseconds(8000), std::chrono::milliseconds(30000));
    const QString failure = failureOf(f.recorder->start());
    // Cleared before the first check, since a failing check returns from the function and would
    // leave the variable to later tests.
    qunsetenv("TALIRO_VOICE_TEST_SOURCE");
    if (script == QLatin1String("missing"))
        QVERIFY2(failure.startsWith(expected), qPrintable(failure));
    else
        QCOMPARE(failure, expected);
    QVERIFY(!f.recorder->isRecording());
    QCOMPARE(f.files(), QStringList());
}

void VoiceRecorderTest::saveRules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<QByteArray>("errorText");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("wavKept");
    QTest::newRow("1024 bytes are enough")
        << QByteArray("1024") << QByteArray("0") << QByteArray() << "" << true;
    // A recording that is too short is deleted, while the two failed saves below leave their file
    // on disk.
    QTest::newRow("1023 bytes are not") << QByteArray("1023") << QByteArray("0") << QByteArray()
                                        << "没有录到有效声音，请检查麦克风后重试" << false;
    QTest::newRow("failed save, no text") << QByteArray("4096") << QByteArray("2") << QByteArray()
                                          << "录音保存失败，请重新录制" << true;
    QTest::newRow("failed save, the helper's text")
        << QByteArray("4096") << QByteArray("2") << QByteArray("磁盘已满") << "磁盘已满" << true;
}

void VoiceRecorderTest::saveRules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, exitCode);
    QFETCH(QByteArray, errorText);
    QFETCH(QString, failure);
    QFETCH(bool, wavKept);
    QTemporaryDir programs;
    RecorderFixture scripted(RecorderFixture::fakeHelper(programs));
    // Set before start(), because the child receives its environment when it is launched; changing
    // the variables later would not reach it.
    qputenv("FAKE_BYTES", bytes);
    qputenv("FAKE_EXIT", exitCode);
    qputenv("FAKE_ERR", errorText);
    // Stale files of the same name go before the helper starts (a stale stop file would end
    // the stand-in at once and fail the start).
    QDir().mkpath(scripted.cache);
    // The name can be foretold because the clock has not moved: the recorder will use the same
    // number.
    writeWhole(scripted.wavOf(scripted.now), "stale");
    writeWhole(QDir(scripted.cache).filePath(QStringLiteral("voice_%1.stop").arg(scripted.now)),
               "save");
    QCOMPARE(failureOf(scripted.recorder->start()), QString());
    QVERIFY(scripted.recorder->isRecording());
    const QString wav = scripted.recorder->wavPath();
    std::optional<VoiceRecordingResult> result;
    QCOMPARE(stopFailureOf(*scripted.recorder, &result), failure);
    qunsetenv("FAKE_BYTES");
    qunsetenv("FAKE_EXIT");
    qunsetenv("FAKE_ERR");
    // A result exists exactly when there is no failure text, even where the file itself was kept.
    QCOMPARE(bool(result), failure.isEmpty());
    QCOMPARE(QFile::exists(wav), wavKept);
    QVERIFY(!scripted.recorder->isRecording());
    QVERIFY(!QFile::exists(
        QDir(scripted.cache).filePath(QStringLiteral("voice_%1.stop").arg(scripted.now))));
}

void VoiceRecorderTest::stuckHelperIsKilledAndTheRecorderReset()
{
    ToneSource tone;
    // Waits 300 ms for the helper instead of the fixture's usual 8 seconds, as this one will never
    // answer.
    RecorderFixture f(kHelper, std::chrono::milliseconds(300));
    waitForTask(f.recorder->start());
    // Remembered now, because the recorder's process id changes with the next recording.
    const qint64 pid = f.recorder->processId();
    QVERIFY(pid > 0);
    ::kill(pid_t(pid), SIGSTOP);
    // A process halted by SIGSTOP can neither read the stop file nor act on a polite request to
    // end, so the recorder has to give up after its timeout and report a failed save.
    QCOMPARE(stopFailureOf(*f.recorder), QStringLiteral("录音保存失败，请重新录制"));
    QVERIFY(!f.recorder->isRecording());
    // A halted process still counts as running here, so this passes only once it has really been
    // killed.
    QTRY_VERIFY(!processRuns(pid));
    // Not stuck for good: the next recording starts.
    f.now += 5'000'000;
    waitForTask(f.recorder->start());
    QVERIFY(f.recorder->isRecording());
    // A different pid shows that a new helper was launched and the old one was not taken up again.
    QVERIFY(f.recorder->processId() != pid);
    waitForTask(f.recorder->cancel());
}

void VoiceRecorderTest::destroyingTheRecorderEndsTheHelper()
{
    ToneSource tone;
    RecorderFixture f;
    waitForTask(f.recorder->start());
    const qint64 pid = f.recorder->processId();
    QVERIFY(processRuns(pid));
    // Destroyed while recording, with neither stop nor cancel called before. The destructor alone
    // has to end the helper and remove its files.
    f.recorder.reset();
    QTRY_VERIFY(!processRuns(pid));
    QCOMPARE(f.files(), QStringList());
}

// Runs on a QCoreApplication: the process handling and the awaited tasks need an event loop but no
// display.
QTEST_GUILESS_MAIN(VoiceRecorderTest)
#include "voice_recorder_test.moc"
