#pragma once

// Opening a notification: one that needs it is marked read on the server first (PUT
// "/api/notifications/<id>" {"read": true}, then the root's refresh), then it is shown. Marking
// read is best effort: a failure leaves the list as it was until the next refresh, and the
// notification is shown all the same. Several may be opened at once.

#include "core/api/page_writer.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace taliro::workspace_pages {

class NotificationReadController : public QObject
{
    Q_OBJECT
public:
    explicit NotificationReadController(QObject* parent = nullptr);

    void setInputs(PutOp put, RefreshOp refresh);

    // Marks `entry` read when it needs that, then raises shown(entry); at once when no request
    // is needed.
    QCoro::Task<void> open(JsonObject entry);

Q_SIGNALS:
    // Show this notification (as it was when opened).
    void shown(const taliro::JsonObject& entry);

private:
    PageWriter m_writer;
    bool m_hasPut = false;
};

}  // namespace taliro::workspace_pages
