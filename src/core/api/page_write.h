#pragma once

// One write of a page followed by the root's refresh, as every tutoring page sends it.

#include "core/api/page_operations.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace taliro {

using PageWrite = std::function<QCoro::Task<JsonObject>()>;

// Sends `write`; when it succeeds and `owner` still exists, awaits `refresh` (its failures are
// the root's to report). Gives the write's failure as its own display text (`failureText`), or
// nothing when it succeeded. An empty `write` fails with "当前无法提交".
QCoro::Task<std::optional<QString>> writeThenRefresh(QPointer<QObject> owner, PageWrite write, RefreshOp refresh);

}  // namespace taliro
