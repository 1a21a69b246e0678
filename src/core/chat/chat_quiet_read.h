#pragma once

// A read of the chat's background loads, whose failures are silent: the answer, or nothing when
// the read failed in any way (what was loaded before stays).

#include "core/api/page_operations.h"
#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace taliro {

QCoro::Task<std::optional<JsonObject>> readQuietly(GetOp get, QString path);

}  // namespace taliro
