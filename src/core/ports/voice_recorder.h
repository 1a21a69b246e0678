#pragma once

// Records one voice message at a time from the microphone into a WAV file. The chat holds one
// recorder for as long as it lives; the recording flow calls start, stop and cancel from the UI
// thread. Failures are TextExceptions with the text to show.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace taliro {

struct VoiceRecordingResult
{
    QString path;  // the WAV file
    int seconds = 1;  // 1 to 120
};

namespace voicetext {
inline const QString kStartFailed = QStringLiteral("无法启动录音，请检查麦克风");
inline const QString kSaveFailed = QStringLiteral("录音保存失败，请重新录制");
inline const QString kNoSound = QStringLiteral("没有录到有效声音，请检查麦克风后重试");
}  // namespace voicetext

class VoiceRecorder
{
public:
    static constexpr int kMaxSeconds = 120;
    // A saved recording shorter than this holds no usable sound.
    static constexpr qint64 kMinimumWavBytes = 1024;

    virtual ~VoiceRecorder() = default;

    // Starts a recording; nothing while one runs. Fails with the recorder's text when the
    // microphone cannot record. A recording cancelled while it starts ends quietly.
    virtual QCoro::Task<void> start() = 0;
    // Ends the recording: saved (the file and its length) or thrown away (nothing). Nothing at
    // once while idle. The recorder is idle afterwards in every outcome.
    virtual QCoro::Task<std::optional<VoiceRecordingResult>> stop(bool save) = 0;
    // Throws the recording away; never fails.
    virtual QCoro::Task<void> cancel() = 0;
    // A recording runs (or is starting or stopping).
    virtual bool isRecording() const = 0;
};

// Makes a recorder when one is first needed (the app hands in the platform's).
using VoiceRecorderFactory = std::function<std::unique_ptr<VoiceRecorder>()>;

}  // namespace taliro
