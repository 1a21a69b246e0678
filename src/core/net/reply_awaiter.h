#pragma once

// Awaiting network replies without being resumed inside Qt's own signal emission.
//
// QCoro resumes a coroutine that awaits a QNetworkReply directly from the reply's `finished`
// emission; code that then deletes the reply or its manager makes Qt run on freed memory. These
// awaiters resume through a queued call instead, once the emission has returned. They also
// resume (instead of hanging) when the watched object is destroyed without emitting.

#include <QMetaObject>
#include <QNetworkReply>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <vector>

namespace taliro::net {

class QueuedWakeup
{
public:
    virtual ~QueuedWakeup() = default;
    bool await_ready() const noexcept { return m_ready; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}

protected:
    struct State
    {
        std::coroutine_handle<> handle;
        std::vector<QMetaObject::Connection> connections;
        bool fired = false;
    };
    // Subclasses connect their signals to `wake(state)`.
    virtual void connectSignals(const std::shared_ptr<State>& state) = 0;
    static void wake(const std::shared_ptr<State>& state);

    bool m_ready = false;
};

// Resumes once the reply has finished (or is gone).
class ReplyFinished final : public QueuedWakeup
{
public:
    explicit ReplyFinished(QNetworkReply* reply);

private:
    void connectSignals(const std::shared_ptr<State>& state) override;
    QPointer<QNetworkReply> m_reply;
};

// Resumes once the reply has bytes to read, has finished, or is gone.
class ReplyReadable final : public QueuedWakeup
{
public:
    explicit ReplyReadable(QNetworkReply* reply);

private:
    void connectSignals(const std::shared_ptr<State>& state) override;
    QPointer<QNetworkReply> m_reply;
};

// Resumes once the answer's status line is in, bytes are readable, the reply has finished or is
// gone. A streamed answer may send its headers long before its first byte, so waiting for
// bytes alone would report the answer late.
class ReplyResponded final : public QueuedWakeup
{
public:
    explicit ReplyResponded(QNetworkReply* reply);

private:
    void connectSignals(const std::shared_ptr<State>& state) override;
    QPointer<QNetworkReply> m_reply;
};

inline ReplyFinished replyFinished(QNetworkReply* reply) { return ReplyFinished(reply); }
inline ReplyReadable replyReadable(QNetworkReply* reply) { return ReplyReadable(reply); }
inline ReplyResponded replyResponded(QNetworkReply* reply) { return ReplyResponded(reply); }

// Releases a reply through deleteLater(), never inside its own signal.
struct DeleteLater
{
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};

}  // namespace taliro::net
