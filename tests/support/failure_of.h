#pragma once

#include "core/app_exception.h"
#include "wait_for.h"

#include <QString>

namespace taliro::testing {

// Runs `task` to its end and gives the message of the product failure it raised, or `none` when
// it ended without one.
template<typename T>
QString failureOf(QCoro::Task<T> task, QString none = QStringLiteral("no failure"))
{
    try {
        waitForTask(std::move(task));
    } catch (const AppException& error) {
        return error.message();
    }
    return none;
}

}  // namespace taliro::testing
