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

#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

namespace taliro::net {

class OwnedWaits;

class QueuedWakeup
{
public:
    virtual ~QueuedWakeup() = default;
    bool await_ready() const noexcept { return m_ready; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept { }

protected:
    explicit QueuedWakeup(OwnedWaits* owner = nullptr) : m_owner(owner) { }

    struct State
    {
        std::coroutine_handle<> handle;
        std::vector<QMetaObject::Connection> connections;
        bool fired = false;  // a resume is queued (or done)
        bool resumed = false;  // the coroutine went on; nothing may resume it again
    };
    // Subclasses connect their signals to `wake(state)`.
    virtual void connectSignals(const std::shared_ptr<State>& state) = 0;
    static void wake(const std::shared_ptr<State>& state);
    // Wakes on each of the signals `events` of `reply` and when it is destroyed; at once when it is
    // gone.
    template<typename... Signals>
    static void wakeOnReply(QNetworkReply* reply, const std::shared_ptr<State>& state,
                            Signals... events);

    bool m_ready = false;

private:
    friend class OwnedWaits;
    static void resume(const std::shared_ptr<State>& state);

    OwnedWaits* m_owner;
};

// The waits of one object's coroutines, ended together when the object goes away.
//
// A suspended wait resumes through a queued call. An object destroyed while its coroutines wait
// would leave their frames to an event loop that may never run again (at the end of the
// program), suspended for good. Such an object passes its OwnedWaits to each wait and, having
// marked itself stopped, calls endAll() in its destructor: every wait resumes at once, directly,
// the coroutines find their object stopped and end, and the queued calls that come later do
// nothing. (Whatever still waits when the application object goes ends the same way then.)
class OwnedWaits
{
public:
    OwnedWaits() = default;
    OwnedWaits(const OwnedWaits&) = delete;
    OwnedWaits& operator=(const OwnedWaits&) = delete;

    void endAll();

private:
    friend class QueuedWakeup;
    void add(const std::shared_ptr<QueuedWakeup::State>& state);

    std::vector<std::weak_ptr<QueuedWakeup::State>> m_waits;
};

// Resumes once the reply has finished (or is gone).
class ReplyFinished final : public QueuedWakeup
{
public:
    explicit ReplyFinished(QNetworkReply* reply, OwnedWaits* owner = nullptr);

private:
    void connectSignals(const std::shared_ptr<State>& state) override;
    QPointer<QNetworkReply> m_reply;
};

// Resumes once the reply has bytes to read, has finished, or is gone.
class ReplyReadable final : public QueuedWakeup
{
public:
    explicit ReplyReadable(QNetworkReply* reply, OwnedWaits* owner = nullptr);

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
    explicit ReplyResponded(QNetworkReply* reply, OwnedWaits* owner = nullptr);

private:
    void connectSignals(const std::shared_ptr<State>& state) override;
    QPointer<QNetworkReply> m_reply;
};

// Resumes after `delay` (from the event loop), or when its owner ends its waits.
class TimerElapsed final : public QueuedWakeup
{
public:
    explicit TimerElapsed(std::chrono::milliseconds delay, OwnedWaits* owner = nullptr);

private:
    void connectSignals(const std::shared_ptr<State>& state) override;
    std::chrono::milliseconds m_delay;
};

inline ReplyFinished replyFinished(QNetworkReply* reply, OwnedWaits* owner = nullptr)
{
    return ReplyFinished(reply, owner);
}
inline ReplyReadable replyReadable(QNetworkReply* reply, OwnedWaits* owner = nullptr)
{
    return ReplyReadable(reply, owner);
}
inline ReplyResponded replyResponded(QNetworkReply* reply, OwnedWaits* owner = nullptr)
{
    return ReplyResponded(reply, owner);
}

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
