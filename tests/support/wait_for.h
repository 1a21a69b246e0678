#pragma once

// Runs a coroutine to completion in a nested event loop, returning its value or rethrowing its
// failure. (QCoro 0.8's own waitFor swallows an exception and then waits forever.)

#include <QCoro/QCoroTask>
#include <QEventLoop>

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

}  // namespace taliro::testing
