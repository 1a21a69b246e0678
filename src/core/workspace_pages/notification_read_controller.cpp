/*
 * Sends the read mark for a notification where one is due, waits for the write to end, and then
 * raises shown whatever the outcome.
 */
#include "core/workspace_pages/notification_read_controller.h"

#include "core/workspace_pages/notification_rows.h"

#include <QPointer>

namespace taliro::workspace_pages {

NotificationReadController::NotificationReadController(QObject* parent) : QObject(parent) { }

void NotificationReadController::setInputs(PutOp put, RefreshOp refresh)
{
    // Read before the move below, which leaves `put` unusable for this test.
    m_hasPut = bool(put);
    m_writer.setOperations(PageOperations{.put = std::move(put)}, std::move(refresh));
}

QCoro::Task<void> NotificationReadController::open(JsonObject entry)
{
    if (const auto path = notificationReadPath(entry); path && m_hasPut) {
        // The controller may be destroyed while the write is awaited; emitting would then touch a
        // dead object.
        QPointer<NotificationReadController> self(this);
        JsonObject body;
        body["read"] = true;
        const PageWriteRequest request{.method = PageWriteMethod::put, .path = *path, .body = body};
        co_await m_writer.send(request);
        if (!self)
            co_return;
    }
    Q_EMIT shown(entry);
}

}  // namespace taliro::workspace_pages
