/*
 * Awaits a page's write, then the refresh, and returns failures of the write as text.
 */
#include "core/api/page_write.h"

#include "core/app_exception.h"

namespace taliro {

QCoro::Task<std::optional<QString>> writeThenRefresh(QPointer<QObject> owner, PageWrite write, RefreshOp refresh)
{
    try {
        if (!write)
            throw TextException(QStringLiteral("当前无法提交"));
        co_await write();
    } catch (...) {
        co_return failureText(std::current_exception());
    }
    // Checked after the wait, since the owner may have gone meanwhile; the write still counts as
    // succeeded.
    if (owner && refresh) {
        try {
            co_await refresh();
        } catch (...) {
            // The root reports its own refresh failures.
        }
    }
    co_return std::nullopt;
}

}  // namespace taliro
