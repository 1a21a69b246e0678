/*
 * Suspends a coroutine on reply signals or a timer and resumes it later from the event loop.
 * Suspending puts the handle in a shared State, enters it in the owner's list and in a
 * process-wide one, then connects the signals; the first signal to fire drops the connections and
 * queues the resume. Ending a list resumes its waits directly instead, and the two flags in State
 * keep a queued call and a direct one from both resuming the handle. The lists hold weak pointers,
 * so a State lives through the lambdas that captured it.
 */
#include "core/net/reply_awaiter.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace taliro::net {

namespace {

// Every wait of the process. When the application object goes, the event loop that would resume
// them runs no more: they end then, so no coroutine frame outlives the application (by then
// every owner is gone, and the resumed code sees it and returns).
OwnedWaits& applicationWaits()
{
    static OwnedWaits waits;
    return waits;
}

void endApplicationWaits()
{
    applicationWaits().endAll();
}

// Registers the end routine when the first wait under an application object begins; later waits
// find the same pointer and add nothing.
void watchForApplicationEnd()
{
    static const QCoreApplication* watched = nullptr;
    if (QCoreApplication* app = QCoreApplication::instance(); app && app != watched) {
        watched = app;
        qAddPostRoutine(&endApplicationWaits);
    }
}

}  // namespace

void QueuedWakeup::await_suspend(std::coroutine_handle<> handle)
{
    auto state = std::make_shared<State>();
    state->handle = handle;
    if (m_owner)
        m_owner->add(state);
    watchForApplicationEnd();
    applicationWaits().add(state);
    // If the reply is already gone this wakes at once, but a wake only queues the resume, so the
    // coroutine does not continue before await_suspend has returned.
    connectSignals(state);
}

void QueuedWakeup::wake(const std::shared_ptr<State>& state)
{
    if (state->fired)
        return;
    // A second signal, such as finished right after readyRead, finds this set and queues nothing
    // more.
    state->fired = true;
    for (const auto& connection : state->connections)
        QObject::disconnect(connection);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [state] { resume(state); }, Qt::QueuedConnection);
}

void QueuedWakeup::resume(const std::shared_ptr<State>& state)
{
    // endAll() may have resumed the handle while this call was queued; a second resume could touch
    // a frame that is already destroyed.
    if (state->resumed)
        return;
    state->resumed = true;
    state->handle.resume();
}

void OwnedWaits::add(const std::shared_ptr<QueuedWakeup::State>& state)
{
    // Entries of completed waits are dropped here, so the list does not grow with each wait ever
    // made.
    std::erase_if(m_waits,
                  [](const std::weak_ptr<QueuedWakeup::State>& wait) { return wait.expired(); });
    m_waits.push_back(state);
}

void OwnedWaits::endAll()
{
    // A resumed coroutine may begin another wait of this owner: those end too.
    while (!m_waits.empty()) {
        // The list is taken out first because a resumed coroutine may call add(), which would
        // change m_waits under the loop.
        const std::vector<std::weak_ptr<QueuedWakeup::State>> waits = std::exchange(m_waits, {});
        for (const auto& wait : waits) {
            // The locked pointer keeps the state alive while disconnecting destroys the lambdas
            // that hold it.
            const std::shared_ptr<QueuedWakeup::State> state = wait.lock();
            if (!state || state->resumed)
                continue;
            state->fired = true;
            for (const auto& connection : state->connections)
                QObject::disconnect(connection);
            QueuedWakeup::resume(state);
        }
    }
}

template<typename... Signals>
void QueuedWakeup::wakeOnReply(QNetworkReply* reply, const std::shared_ptr<State>& state,
                               Signals... events)
{
    // The reply may be destroyed between building the awaiter and awaiting it; no signal would
    // come then, so the wait is woken here.
    if (!reply) {
        wake(state);
        return;
    }
    (state->connections.push_back(QObject::connect(reply, events, [state] { wake(state); })), ...);
    state->connections.push_back(
        QObject::connect(reply, &QObject::destroyed, [state] { wake(state); }));
}

ReplyFinished::ReplyFinished(QNetworkReply* reply, OwnedWaits* owner)
    : QueuedWakeup(owner), m_reply(reply)
{
    // A reply that has already finished will not emit finished again, so the coroutine must not
    // suspend for it.
    m_ready = !reply || reply->isFinished();
}

void ReplyFinished::connectSignals(const std::shared_ptr<State>& state)
{
    wakeOnReply(m_reply.data(), state, &QNetworkReply::finished);
}

ReplyReadable::ReplyReadable(QNetworkReply* reply, OwnedWaits* owner)
    : QueuedWakeup(owner), m_reply(reply)
{
    m_ready = !reply || reply->isFinished() || reply->bytesAvailable() > 0;
}

void ReplyReadable::connectSignals(const std::shared_ptr<State>& state)
{
    wakeOnReply(m_reply.data(), state, &QIODevice::readyRead, &QNetworkReply::finished);
}

ReplyResponded::ReplyResponded(QNetworkReply* reply, OwnedWaits* owner)
    : QueuedWakeup(owner), m_reply(reply)
{
    m_ready = !reply || reply->isFinished() || reply->bytesAvailable() > 0
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

void ReplyResponded::connectSignals(const std::shared_ptr<State>& state)
{
    wakeOnReply(m_reply.data(), state, &QNetworkReply::metaDataChanged, &QIODevice::readyRead,
                &QNetworkReply::finished);
}

TimerElapsed::TimerElapsed(std::chrono::milliseconds delay, OwnedWaits* owner)
    : QueuedWakeup(owner), m_delay(delay)
{ }

void TimerElapsed::connectSignals(const std::shared_ptr<State>& state)
{
    // This timer is not among the state's connections, so it still runs out after endAll();
    // `fired` then makes wake() return at once.
    QTimer::singleShot(m_delay, QCoreApplication::instance(), [state] { wake(state); });
}

}  // namespace taliro::net
