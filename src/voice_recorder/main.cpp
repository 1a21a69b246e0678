// taliro-voice-recorder: records the default microphone into a 16-bit PCM WAV file for the
// client's voice messages.
//
//   taliro-voice-recorder <wav path> <stop path>
//
// Recording runs until the stop file appears: its first line "cancel" (any case) throws the
// recording away, anything else saves it. The helper also saves by itself after 130 seconds and
// throws the recording away when its parent process ends. Failures print one line of text on
// standard error and end with exit code 1; every other end is exit code 0.
//
// Environment: TALIRO_VOICE_TEST_SOURCE=tone records a generated 440 Hz tone instead of the
// microphone, =none behaves as a machine without an input device; TALIRO_VOICE_TEST_LIMIT_MS
// replaces the 130-second limit; TALIRO_VOICE_PARENT_PID names the parent to watch.

#include "recording_session.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void onTerminate(int)
{
    taliro::voice::requestTermination();
}

// Standard error carries only the helper's own failure text, which the client shows as it
// stands: the audio backend's diagnostics are dropped.
void dropQtMessages(QtMsgType, const QMessageLogContext&, const QString&) { }

void printUsage()
{
    const QByteArray text
        = QStringLiteral("用法：taliro-voice-recorder <录音文件> <停止文件>\n").toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    // End with the client: the kernel sends SIGTERM when the parent dies.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);

    qInstallMessageHandler(dropQtMessages);
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        printUsage();
        return 1;
    }

    taliro::voice::SessionOptions options;
    options.wavPath = arguments.at(1);
    options.stopPath = arguments.at(2);
    const QString source = qEnvironmentVariable("TALIRO_VOICE_TEST_SOURCE");
    options.toneSource = source == QLatin1String("tone");
    options.noDevice = source == QLatin1String("none");
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("TALIRO_VOICE_TEST_LIMIT_MS", &ok);
    if (ok && limit > 0)
        options.limitMs = limit;
    const qint64 parent = qEnvironmentVariable("TALIRO_VOICE_PARENT_PID").toLongLong(&ok);
    if (ok && parent > 0) {
        options.parentPid = parent;
        // The parent may have died before the death signal was asked for.
        if (qint64(::getppid()) != parent)
            return 1;
    }

    taliro::voice::RecordingSession session(options);
    QMetaObject::invokeMethod(&session, &taliro::voice::RecordingSession::start,
                              Qt::QueuedConnection);
    return app.exec();
}
