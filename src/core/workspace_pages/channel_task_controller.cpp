/*
 * Sends one action of a channel task through a PageWriter, which holds the busy state and whose
 * signals are passed on as the controller's own. setInputs has to supply a post operation before
 * runAction can send anything.
 */
#include "core/workspace_pages/channel_task_controller.h"

#include "core/workspace_pages/task_rows.h"

namespace taliro::workspace_pages {

ChannelTaskController::ChannelTaskController(QObject* parent) : QObject(parent)
{
    m_writer.setFailureWording(PageWriter::FailureWording::readable);
    connect(&m_writer, &PageWriter::busyChanged, this, &ChannelTaskController::busyChanged);
    connect(&m_writer, &PageWriter::notice, this, &ChannelTaskController::failed);
}

void ChannelTaskController::setInputs(PostOp post, RefreshOp refresh)
{
    // Tested before the move below, after which post no longer tells whether one was given.
    m_hasPost = bool(post);
    m_writer.setOperations(PageOperations{.post = std::move(post)}, std::move(refresh));
}

QCoro::Task<void> ChannelTaskController::runAction(JsonObject task, QString action)
{
    if (!m_writer.begin())
        co_return;
    // begin() has succeeded by now, so each early exit gives abandon() its reason.
    const auto path = channelActionPath(task);
    if (!path) {
        m_writer.abandon(QStringLiteral("任务缺少有效的运行编号"));
        co_return;
    }
    if (!m_hasPost) {
        m_writer.abandon(QStringLiteral("当前无法提交任务操作"));
        co_return;
    }
    PageWriteRequest request{.path = *path, .body = channelActionBody(task, action)};
    request.onWritten = [this](const JsonObject&) { Q_EMIT actionSent(); };
    co_await m_writer.write(std::move(request));
}

}  // namespace taliro::workspace_pages
