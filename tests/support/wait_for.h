#pragma once

// Runs a coroutine to completion in a nested event loop, returning its value or rethrowing its
// failure. (QCoro 0.8's own waitFor swallows an exception and then waits forever.)

#include <QAbstractAnimation>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QEventLoop>
#include <QTest>

#include <exception>
#include <optional>
#include <type_traits>

namespace taliro::testing {

namespace detail {

template<typename T>
QCoro::Task<void> runToEnd(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error,
                           bool* done, QEventLoop* loop)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<void> runToEndVoid(QCoro::Task<void> task, std::exception_ptr* error, bool* done,
                                      QEventLoop* loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

}  // namespace detail

template<typename T>
T waitForTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        detail::runToEndVoid(std::move(task), &error, &done, &loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        detail::runToEnd(std::move(task), &result, &error, &done, &loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Delivers every event already posted, and those they post in turn, including deferred deletes,
// until the queue is empty: what a queued call or a deleteLater() was going to do has happened
// when it returns. It waits for nothing that has not been posted yet (socket data, timers), so a
// check that something did NOT happen after a reply first waits for the reply itself.
inline void drainPostedEvents()
{
    for (int round = 0; round < 100; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher || !dispatcher->processEvents(QEventLoop::AllEvents))
            return;
    }
}

// True when no animation owned by `root` (or its children) with an end is still running: a
// scroll, fade or slide has reached where it stays. Endless ones (spinners) do not count.
inline bool animationsSettled(const QObject* root)
{
    for (const QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running && animation->loopCount() >= 0)
            return false;
    return true;
}

// What `root` shows once its pending layouts and paints are done and its scrolls and fades have
// ended (for a screenshot, or a check of what is painted).
inline void settle(const QObject* root)
{
    drainPostedEvents();
    QTRY_VERIFY_WITH_TIMEOUT(animationsSettled(root), 10000);
    drainPostedEvents();
}

}  // namespace taliro::testing
