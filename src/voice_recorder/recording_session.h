#pragma once

// One recording of the voice recorder helper: samples from the default microphone (or a
// generated tone for tests) into a WAV file, until the client writes the stop file, the hard
// limit is reached, or the client goes away.

#include "wav_file_writer.h"

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QAudioSource;
class QIODevice;

namespace taliro::voice {

struct SessionOptions
{
    QString wavPath;
    QString stopPath;
    // Generate a 440 Hz tone in real time instead of opening the microphone.
    bool toneSource = false;
    // Behave as on a machine without any input device.
    bool noDevice = false;
    // The recording stops itself (and is saved) after this long.
    int limitMs = 130'000;
    // The process that started the helper; when it is gone the recording is thrown away.
    qint64 parentPid = 0;
};

class RecordingSession : public QObject
{
    Q_OBJECT
public:
    explicit RecordingSession(SessionOptions options, QObject* parent = nullptr);
    ~RecordingSession() override;

    // Starts recording; on failure writes the reason to standard error and ends with exit code 1.
    void start();

private:
    void poll();
    void readMicrophone();
    void writeTone();
    void audioStateChanged();
    void writeSamples(const char* data, qint64 size);
    void save();
    void discard();
    void fail(const QString& text);
    void stopSource();
    bool parentGone() const;

    SessionOptions m_options;
    QTimer m_poll;
    QTimer m_toneTimer;
    QElapsedTimer m_clock;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_input = nullptr;
    std::unique_ptr<WavFileWriter> m_writer;
    qint64 m_toneFrames = 0;
    QByteArray m_converted;
    bool m_done = false;
};

// Set by the signal handler when the helper is asked to end (its parent died, or a terminal
// closed): the next poll throws the recording away.
void requestTermination();

}  // namespace taliro::voice
