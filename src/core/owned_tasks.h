#pragma once

// The coroutines an object starts and does not await itself (a text the composer sends, a retry
// from a tap on a failed message), each held until it ends, and ended with the object.
//
// A QCoro::Task dropped where its coroutine starts leaves the coroutine to nobody: its frame lives
// on after its object for as long as what it waits for takes (a server that never answers: for
// good), kept off the object by nothing but a QPointer check. Instead the object starts such a
// coroutine with start(); the coroutine awaits what is not its object's own (a request, a dialog,
// a reload) through wait() and checks alive() after every co_await. While the holder is there,
// wait() is the plain co_await of the task. When it ends (endAll(), or its destructor) every wait
// still open returns at once, the coroutines find alive() false and return without touching their
// object, and their frames are freed; what they waited for runs on by itself, and its result is
// dropped.
//
// So a coroutine started here awaits only wait()s and coroutines of its own object that keep the
// same rules: each of its waits then ends with the holder.

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace taliro {

namespace detail {

// What one wait shares between its awaiter, the coroutine that awaits the task for it and the
// holder: whichever comes first, the task's end or the holder's, lets the waiting coroutine go on.
class OwnedWaitState
{
public:
    bool isOver() const { return m_done || m_ended; }
    bool wasEnded() const { return m_ended; }
    void suspend(std::coroutine_handle<> waiter) { m_waiter = waiter; }
    // The task ended (unless the holder did first, the waiting coroutine goes on).
    void finish();
    // The holder ended first: the waiting coroutine goes on at once.
    void end();
    void setFailure(std::exception_ptr failure) { m_failure = std::move(failure); }
    void rethrowFailure() const;

private:
    void resumeWaiter();

    std::coroutine_handle<> m_waiter;
    std::exception_ptr m_failure;
    bool m_done = false;
    bool m_ended = false;
};

template<typename T>
struct OwnedWaitValue : OwnedWaitState
{
    std::optional<T> value;
};

template<>
struct OwnedWaitValue<void> : OwnedWaitState
{ };

// Awaits `task` for its wait and hands over how it ended.
template<typename T>
QCoro::Task<void> feedOwnedWait(QCoro::Task<T> task, std::shared_ptr<OwnedWaitValue<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T value = co_await task;
            state->value.emplace(std::move(value));
        }
    } catch (...) {
        state->setFailure(std::current_exception());
    }
    state->finish();
}

}  // namespace detail

// The awaiter of OwnedTasks::wait(): the task's result (its failure rethrown), or, when the holder
// ended first, nothing (an empty optional; a Task<void> simply returns). Copies share their wait
// (GCC 12 copies an awaiter it is given by reference).
template<typename T>
class [[nodiscard]] OwnedWait
{
public:
    bool await_ready() const noexcept { return m_state->isOver(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->suspend(waiter); }
    auto await_resume()
    {
        if constexpr (std::is_void_v<T>) {
            if (!m_state->wasEnded())
                m_state->rethrowFailure();
        } else {
            if (m_state->wasEnded())
                return std::optional<T>();
            m_state->rethrowFailure();
            return std::move(m_state->value);
        }
    }

private:
    friend class OwnedTasks;
    OwnedWait(std::shared_ptr<detail::OwnedWaitValue<T>> state, QCoro::Task<void> feeder)
        : m_state(std::move(state)),
          m_feeder(std::make_shared<QCoro::Task<void>>(std::move(feeder)))
    { }

    std::shared_ptr<detail::OwnedWaitValue<T>> m_state;
    // Let go with the wait: once the holder ended it runs on until the task ends, then goes.
    std::shared_ptr<QCoro::Task<void>> m_feeder;
};

class OwnedTasks
{
    struct Shared
    {
        bool ended = false;
        std::vector<std::weak_ptr<detail::OwnedWaitState>> waits;
        // The coroutines running, each held by one that awaits it and goes when it ends.
        std::map<quint64, QCoro::Task<void>> running;
        quint64 lastId = 0;
    };

public:
    // True while the holder is there and has not ended; what a coroutine checks after each wait
    // (as it would a QPointer of its object, which still reads as set while the object's
    // destructor ends the holder).
    class Alive
    {
    public:
        explicit operator bool() const { return !m_shared->ended; }

    private:
        friend class OwnedTasks;
        explicit Alive(std::shared_ptr<const Shared> shared) : m_shared(std::move(shared)) { }
        std::shared_ptr<const Shared> m_shared;
    };

    OwnedTasks();
    // Ends every coroutine still running (endAll()).
    ~OwnedTasks();
    OwnedTasks(const OwnedTasks&) = delete;
    OwnedTasks& operator=(const OwnedTasks&) = delete;

    // Holds the task of a coroutine just started until it ends (a failure it ends with is
    // dropped, as it would be with the task).
    void start(QCoro::Task<void> task);
    // Coroutines started here that have not ended.
    int running() const { return int(m_shared->running.size()); }
    Alive alive() const { return Alive(m_shared); }
    // Every open wait returns at once and the coroutines, finding alive() false, return; the
    // holder takes no more waits.
    void endAll();

    // Awaits `task` (already started) until it ends or the holder does.
    template<typename T>
    OwnedWait<T> wait(QCoro::Task<T> task)
    {
        auto state = std::make_shared<detail::OwnedWaitValue<T>>();
        if (m_shared->ended)
            state->end();
        else
            remember(state);
        QCoro::Task<void> feeder = detail::feedOwnedWait<T>(std::move(task), state);
        return OwnedWait<T>(std::move(state), std::move(feeder));
    }

private:
    void remember(const std::shared_ptr<detail::OwnedWaitState>& state);
    static QCoro::Task<void> holdUntilEnd(QCoro::Task<void> task, std::shared_ptr<Shared> shared,
                                          quint64 id);

    std::shared_ptr<Shared> m_shared;
};

}  // namespace taliro
