#pragma once

// A scripted VoiceRecorder for the chat's recording flow: counts its calls, can hold a start or
// a stop until released, and answers a stop with a set result or failure.

#include "core/app_exception.h"
#include "core/ports/voice_recorder.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QPointer>

namespace taliro::testing {

// A start marks the recorder as recording before it waits or fails, and a stop is counted only
// while that mark is set, so tests steer the pair through the public fields. A held start or stop
// suspends on released(), which both release() and the destructor emit. The error texts and the
// result are read after that wait, so a test may still set them while a call is held.
class FakeVoiceRecorder : public QObject, public VoiceRecorder
{
    Q_OBJECT
public:
    int starts = 0;
    int stops = 0;
    int cancels = 0;
    bool holdStart = false;
    bool holdStop = false;
    QString startError;
    QString stopError;
    std::optional<VoiceRecordingResult> result;
    bool recording = false;

    ~FakeVoiceRecorder() override { Q_EMIT released(); }

    void release() { Q_EMIT released(); }

    QCoro::Task<void> start() override
    {
        if (recording)
            co_return;
        ++starts;
        recording = true;
        if (holdStart) {
            const QPointer<FakeVoiceRecorder> self(this);
            co_await qCoro(this, &FakeVoiceRecorder::released);
            if (!self)
                co_return;
        }
        if (!startError.isEmpty()) {
            // A failed start leaves the recorder idle, so a stop after it returns nothing and is
            // not counted.
            recording = false;
            throw TextException(startError);
        }
    }

    QCoro::Task<std::optional<VoiceRecordingResult>> stop(bool save) override
    {
        if (!recording)
            co_return std::nullopt;
        ++stops;
        if (holdStop) {
            const QPointer<FakeVoiceRecorder> self(this);
            co_await qCoro(this, &FakeVoiceRecorder::released);
            if (!self)
                co_return std::nullopt;
        }
        // Cleared before the outcome is chosen, so a discarded or failing stop ends the recording
        // too.
        recording = false;
        if (!save)
            co_return std::nullopt;
        if (!stopError.isEmpty())
            throw TextException(stopError);
        const std::optional<VoiceRecordingResult> answer = result;
        co_return answer;
    }

    QCoro::Task<void> cancel() override
    {
        ++cancels;
        recording = false;
        co_return;
    }

    bool isRecording() const override { return recording; }

Q_SIGNALS:
    void released();
};

}  // namespace taliro::testing
