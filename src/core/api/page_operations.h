#pragma once

// The operations pages get instead of the client: plain function values bound to the one
// ApiClient (or to the root, for refresh). A page holding them behaves exactly as if it called
// the client: the cookie and base URL in force at the moment of the call are used.

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace taliro {

using PostOp = std::function<QCoro::Task<JsonObject>(QString path, JsonObject body)>;
using PutOp = std::function<QCoro::Task<JsonObject>(QString path, JsonObject body)>;
using DeleteOp = std::function<QCoro::Task<JsonObject>(QString path)>;
using GetOp = std::function<QCoro::Task<JsonObject>(QString path)>;
using RefreshOp = std::function<QCoro::Task<void>()>;

struct PageOperations
{
    PostOp post;
    PutOp put;
    DeleteOp del;
    GetOp get;
};

}  // namespace taliro
