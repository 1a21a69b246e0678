#pragma once

// The writes of a group's member requests in the group tools: inviting a person (POST
// ".../member-requests", a request the head teacher or an administrator confirms) and a
// manager's review of a pending request (PUT ".../member-requests/<request>" with "approve" or
// "reject"). Each is followed by the chat's reload, whose failure is the write's; the outcome
// is one notice. One review at a time; invitations do not wait for anything.

#include "core/api/page_writer.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace taliro {

class MemberRequestController : public QObject
{
    Q_OBJECT
public:
    explicit MemberRequestController(QObject* parent = nullptr);

    // The chat client's operations and the chat's reload.
    void setOperations(PageOperations operations, RefreshOp reload);

    // A review runs.
    bool isBusy() const { return m_writer.isBusy(); }

    QCoro::Task<void> invite(QString groupId, JsonObject person);
    // `action` is "approve" or "reject"; nothing while a review runs.
    QCoro::Task<void> review(QString groupId, JsonObject request, QString action);

Q_SIGNALS:
    void busyChanged(bool busy);
    // For the snack bar.
    void notice(const QString& text);

private:
    PageWriter m_writer;
};

}  // namespace taliro
