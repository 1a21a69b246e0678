/*
 * Builds each member request write as a page request and hands it to one shared writer, whose busy
 * changes and notices are passed on as this object's own signals. A review claims the writer first
 * and then finishes through either the write or an abandon, while an invitation is sent without
 * that claim.
 */
#include "core/chat/member_request_controller.h"

#include "core/chat/group_tools_data.h"
#include "core/json/lenient.h"

namespace taliro {

MemberRequestController::MemberRequestController(QObject* parent) : QObject(parent)
{
    m_writer.setFailureWording(PageWriter::FailureWording::readable);
    m_writer.setRefreshFailure(PageWriter::RefreshFailure::failsTheWrite);
    connect(&m_writer, &PageWriter::busyChanged, this, &MemberRequestController::busyChanged);
    connect(&m_writer, &PageWriter::notice, this, &MemberRequestController::notice);
}

void MemberRequestController::setOperations(PageOperations operations, RefreshOp reload)
{
    m_writer.setOperations(std::move(operations), std::move(reload));
}

QCoro::Task<void> MemberRequestController::invite(QString groupId, JsonObject person)
{
    const std::optional<QString> path = memberRequestsPath(groupId);
    // No claim on the writer is held here, so the notice is emitted directly.
    if (!path) {
        Q_EMIT notice(missingRecordIdText());
        co_return;
    }
    JsonObject body;
    body["invitedUserId"] = field(person, "id");
    body["note"] = "从原生聊天群工具发起邀请";
    const PageWriteRequest request{.path = *path,
                                   .body = std::move(body),
                                   .success = QStringLiteral("已邀请 ") + displayName(person)
                                       + QStringLiteral("，等待班主任/管理员确认")};
    co_await m_writer.send(request);
}

QCoro::Task<void> MemberRequestController::review(QString groupId, JsonObject request,
                                                  QString action)
{
    // Claiming comes before any other work, so a second review ends here without a notice.
    if (!m_writer.begin())
        co_return;
    const std::optional<QString> path = memberRequestPath(groupId, textValue(field(request, "id")));
    if (!path) {
        // The claim is already held, so this exit has to go through the writer instead of emitting
        // the notice itself.
        m_writer.abandon(missingRecordIdText());
        co_return;
    }
    JsonObject body;
    body["action"] = jsonText(action);
    // The action goes out unchanged, but any value other than exactly "approve" gets the rejection
    // wording.
    const PageWriteRequest write{.method = PageWriteMethod::put,
                                 .path = *path,
                                 .body = std::move(body),
                                 .success = action == QLatin1String("approve")
                                     ? QStringLiteral("已通过入群邀请")
                                     : QStringLiteral("已驳回入群邀请")};
    co_await m_writer.write(write);
}

}  // namespace taliro
