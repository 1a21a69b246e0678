#pragma once

// CPU time of the UI thread for what an action costs the client: the action itself and what it
// queued (posted events, layouts, paints) until a pass of the event loop finds nothing to do.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <ctime>
#include <functional>

namespace taliro::bench {

// CPU time of the calling thread, in milliseconds.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Delivers what is queued until a pass of the event loop finds nothing to do (at most 8 passes).
inline void drainEvents()
{
    for (int pass = 0; pass < 8; ++pass) {
        QCoreApplication::sendPostedEvents();
        if (!QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents))
            break;
    }
}

// UI thread CPU of `action` and of what it queued, until a pass of the event loop is idle.
inline double uiCpuOf(const std::function<void()>& action)
{
    const double start = threadCpuMs();
    action();
    drainEvents();
    return threadCpuMs() - start;
}

}  // namespace taliro::bench
