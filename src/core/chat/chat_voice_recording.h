#pragma once

// The chat's voice message in progress: the microphone starting, the recording (a ticker counts
// its seconds, at most up to the limit), finishing (stopping and sending), and the conversation
// it was started in. Every start and cancel opens a new session, so a start that returns into
// another session knows it is no longer wanted. The recording flow itself is ChatController's.

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QTimer;

namespace taliro {

class ChatVoiceRecording : public QObject
{
    Q_OBJECT
public:
    explicit ChatVoiceRecording(int limitSeconds, QObject* parent = nullptr);

    void setTickInterval(std::chrono::milliseconds interval) { m_tickInterval = interval; }
    bool isStarting() const { return m_starting; }
    bool isRecording() const { return m_recording; }
    bool isFinishing() const { return m_finishing; }
    bool isActive() const { return m_starting || m_recording || m_finishing; }
    int seconds() const { return m_seconds; }
    const std::optional<QString>& targetKind() const { return m_targetKind; }
    const std::optional<QString>& targetId() const { return m_targetId; }
    quint64 session() const { return m_session; }

    // A new recording for (kind, id), its microphone starting at 0 seconds; returns its session.
    quint64 begin(QString kind, std::optional<QString> id);
    // The microphone runs: recording, with the ticker started.
    void recordingStarted();
    // Recording stopped to be sent: finishing, the ticker stopped.
    void finishing();
    // Opens a new session (a start still under way is no longer wanted) and stops the ticker.
    void cancel();
    // One second more, at most the limit; true when the limit is reached while not finishing.
    bool tick();
    // No voice message in progress.
    void end();

Q_SIGNALS:
    // The ticker's interval passed while recording.
    void ticked();

private:
    void stopTicker();

    int m_limitSeconds;
    QTimer* m_ticker = nullptr;
    std::chrono::milliseconds m_tickInterval{1000};
    bool m_starting = false;
    bool m_recording = false;
    bool m_finishing = false;
    int m_seconds = 0;
    std::optional<QString> m_targetKind;
    std::optional<QString> m_targetId;
    quint64 m_session = 0;
};

}  // namespace taliro
