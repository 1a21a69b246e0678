#include "core/owned_tasks.h"

#include <algorithm>
#include <utility>

namespace taliro {

namespace detail {

void OwnedWaitState::finish()
{
    m_done = true;
    if (!m_ended)
        resumeWaiter();
}

void OwnedWaitState::end()
{
    if (m_done || m_ended)
        return;
    m_ended = true;
    resumeWaiter();
}

void OwnedWaitState::rethrowFailure() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void OwnedWaitState::resumeWaiter()
{
    if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

}  // namespace detail

OwnedTasks::OwnedTasks() : m_shared(std::make_shared<Shared>()) { }

OwnedTasks::~OwnedTasks()
{
    endAll();
}

void OwnedTasks::start(QCoro::Task<void> task)
{
    // One that has ended already goes with its task here.
    if (task.isReady())
        return;
    const quint64 id = ++m_shared->lastId;
    // It waits for the task, so it cannot end before it is held.
    QCoro::Task<void> holder = holdUntilEnd(std::move(task), m_shared, id);
    m_shared->running.emplace(id, std::move(holder));
}

QCoro::Task<void> OwnedTasks::holdUntilEnd(QCoro::Task<void> task, std::shared_ptr<Shared> shared,
                                           quint64 id)
{
    try {
        co_await task;
    } catch (...) { }
    // Lets go of its own task: this frame goes when it returns, and the task's with it.
    shared->running.erase(id);
}

void OwnedTasks::endAll()
{
    m_shared->ended = true;
    // Ending a wait runs its coroutine on, which may open or drop waits: the list is taken first.
    const std::vector<std::weak_ptr<detail::OwnedWaitState>> waits
        = std::exchange(m_shared->waits, {});
    for (const std::weak_ptr<detail::OwnedWaitState>& wait : waits) {
        if (const std::shared_ptr<detail::OwnedWaitState> state = wait.lock())
            state->end();
    }
    // The coroutines have returned; one still waiting on something else runs on by itself.
    const std::map<quint64, QCoro::Task<void>> running = std::exchange(m_shared->running, {});
}

void OwnedTasks::remember(const std::shared_ptr<detail::OwnedWaitState>& state)
{
    std::erase_if(m_shared->waits,
                  [](const std::weak_ptr<detail::OwnedWaitState>& wait) { return wait.expired(); });
    m_shared->waits.push_back(state);
}

}  // namespace taliro
