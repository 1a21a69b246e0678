#pragma once

// The voice recorder on this system: each recording is the helper executable
// "taliro-voice-recorder", started without a shell with the WAV path and the stop path. The
// client ends it by writing "save" or "cancel" into the stop file and reads its exit code and
// standard error. Files live in "voice_cache" of the per-user data folder, named "voice_" + the
// start time in microseconds + ".wav" / ".stop".

#include "core/clock.h"
#include "core/ports/voice_recorder.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <chrono>
#include <functional>

namespace taliro {

struct HelperVoiceRecorderOptions
{
    // The helper executable; empty: "taliro-voice-recorder" next to the client executable.
    QString program;
    // Where recordings go; empty: "voice_cache" in the per-user data folder.
    QString cacheFolder;
    // A helper that ends within this time after its start has failed to record.
    std::chrono::milliseconds startProbe{500};
    // How long a stop waits for the helper before killing it.
    std::chrono::milliseconds stopTimeout{8000};
    // Microseconds since the epoch (file names and the recording's length).
    Clock clock;
};

class HelperVoiceRecorder : public QObject, public VoiceRecorder
{
    Q_OBJECT
public:
    explicit HelperVoiceRecorder(HelperVoiceRecorderOptions options = {},
                                 QObject* parent = nullptr);
    // A recording still running is thrown away: the helper is told to cancel, killed, and its
    // files are removed.
    ~HelperVoiceRecorder() override;

    QCoro::Task<void> start() override;
    QCoro::Task<std::optional<VoiceRecordingResult>> stop(bool save) override;
    QCoro::Task<void> cancel() override;
    bool isRecording() const override { return m_process != nullptr; }

    // The files of the running recording (empty while idle).
    const QString& wavPath() const { return m_wavPath; }
    const QString& stopPath() const { return m_stopPath; }
    // The helper's process id; 0 while idle.
    qint64 processId() const;

    static QString defaultProgram();
    // "voice_cache" in the per-user data folder, created (0700) when missing; empty when it
    // cannot be created.
    static QString defaultCacheFolder();

private:
    qint64 now() const;
    void reset();
    QString takeErrorText();

    HelperVoiceRecorderOptions m_options;
    QPointer<QProcess> m_process;
    std::optional<qint64> m_startedAt;
    QString m_wavPath;
    QString m_stopPath;
    QByteArray m_errorOutput;
    // A stop (or cancel) is under way; a start still probing then ends quietly.
    bool m_stopping = false;
};

}  // namespace taliro
