#pragma once

#include "core/ai/ai_service.h"
#include "core/app_exception.h"

#include <QObject>

#include <memory>

namespace taliro {

// One streamed reply of the assistant. Nothing happens until start(); the events then arrive
// through `eventReceived` in the order of the answer, and the stream ends with exactly one of
// `finished` (after the done event) or `failed`. After cancel() (or once the stream is
// destroyed) no signal is emitted any more and the reading stops.
//
// A small object rather than a coroutine generator: cancelling a QCoro 0.8 generator while its
// consumer waits inside it is unsafe.
class AiReplyStream : public QObject
{
    Q_OBJECT
public:
    ~AiReplyStream() override;

    // Starts the reading; later calls do nothing.
    void start();
    // Stops the reading and releases the answer; no signal follows. Does nothing once ended.
    void cancel();

    bool isStarted() const { return m_started; }
    bool isCancelled() const { return m_cancelled; }
    // True once `finished` or `failed` was emitted.
    bool isEnded() const { return m_ended; }

Q_SIGNALS:
    void eventReceived(const taliro::AiStreamEvent& event);
    void finished();
    void failed(std::shared_ptr<const taliro::AppException> error);

protected:
    explicit AiReplyStream(QObject* parent = nullptr);

    // Called once by start().
    virtual void begin() = 0;
    // Called once by cancel() while the stream runs.
    virtual void halt() { }

    // For implementations: hand on an event, end or fail. They do nothing once the stream is
    // cancelled or ended, and return whether the stream still runs (a receiver may have
    // cancelled it; an implementation must not touch `this` when the stream was destroyed,
    // so it checks a QPointer taken before the call).
    bool deliver(const AiStreamEvent& event);
    void finish();
    void fail(std::shared_ptr<const AppException> error);
    bool isRunning() const { return m_started && !m_cancelled && !m_ended; }

private:
    bool m_started = false;
    bool m_cancelled = false;
    bool m_ended = false;
};

}  // namespace taliro

Q_DECLARE_METATYPE(taliro::AiStreamEvent)
Q_DECLARE_METATYPE(std::shared_ptr<const taliro::AppException>)
