#include "core/chat/chat_quiet_read.h"

namespace taliro {

QCoro::Task<std::optional<JsonObject>> readQuietly(GetOp get, QString path)
{
    std::optional<JsonObject> reply;
    try {
        reply = co_await get(path);
    } catch (...) {
        // Silent: the caller keeps what it has.
    }
    co_return reply;
}

}  // namespace taliro
