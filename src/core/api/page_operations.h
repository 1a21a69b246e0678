#pragma once

// The operations pages get instead of the client: plain function values bound to the one
// ApiClient (or to the root, for refresh). A page holding them behaves exactly as if it called
// the client: the cookie and base URL in force at the moment of the call are used.

#include "core/json/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace taliro {

class UploadProgress;

using PostOp = std::function<QCoro::Task<JsonObject>(QString path, JsonObject body)>;
using PutOp = std::function<QCoro::Task<JsonObject>(QString path, JsonObject body)>;
using DeleteOp = std::function<QCoro::Task<JsonObject>(QString path)>;
using GetOp = std::function<QCoro::Task<JsonObject>(QString path)>;
using RefreshOp = std::function<QCoro::Task<void>()>;
// A POST or PUT (`method`) whose body carries files: as PostOp/PutOp, reporting the body's bytes
// sent into `progress` (when not null; it is only touched before the operation's first wait, so it
// may go away while the request runs).
using UploadOp = std::function<QCoro::Task<JsonObject>(QByteArray method, QString path,
                                                       JsonObject body, UploadProgress* progress)>;

struct PageOperations
{
    PostOp post;
    PutOp put;
    DeleteOp del;
    GetOp get;
    UploadOp upload;
};

// Sends `body` with `method` ("POST" or "PUT") through the page's upload operation with
// `progress` when it has one, else through its post or put (the progress then only hears of the
// end). Fails with "当前无法提交" without either.
QCoro::Task<JsonObject> sendUpload(PageOperations operations, QByteArray method, QString path,
                                   JsonObject body, UploadProgress* progress);

}  // namespace taliro
