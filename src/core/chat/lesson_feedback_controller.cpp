/*
 * Runs a lesson feedback in two writes: generate creates the record and hands its draft text out
 * through draftGenerated, then send stores the edited draft and marks it sent. m_feedbackId links
 * the two: it is set by the first answer and cleared after delivery, and without it send does
 * nothing. Both go through the one m_writer, whose busy state keeps them from overlapping and
 * whose notices become m_message.
 */
#include "core/chat/lesson_feedback_controller.h"

#include "core/chat/chat_meeting_flow.h"
#include "core/json/lenient.h"

namespace taliro {

LessonFeedbackController::LessonFeedbackController(QObject* parent) : QObject(parent)
{
    m_writer.setFailureWording(PageWriter::FailureWording::readable);
    m_writer.setRefreshFailure(PageWriter::RefreshFailure::failsTheWrite);
    connect(&m_writer, &PageWriter::busyChanged, this, &LessonFeedbackController::changed);
    connect(&m_writer, &PageWriter::notice, this, &LessonFeedbackController::setMessage);
}

void LessonFeedbackController::setOperations(PageOperations operations, RefreshOp reload)
{
    m_writer.setOperations(std::move(operations), std::move(reload));
}

// Forgetting the id makes send a no-op until generate has been answered again.
void LessonFeedbackController::startOver()
{
    m_feedbackId.reset();
    m_message.reset();
}

QCoro::Task<void> LessonFeedbackController::generate(QString planId, LessonFeedbackFields fields)
{
    // Returns before the old message is cleared, so an ignored call leaves the shown text alone.
    if (planId.isEmpty() || isBusy())
        co_return;
    m_message.reset();
    PageWriteRequest request{.path = QString::fromLatin1(kLessonFeedbacksPath),
                             .body = lessonFeedbackCreateBody(planId, fields)};
    request.onWritten = [this](const JsonObject& answer) { generated(answer); };
    co_await m_writer.write(std::move(request));
}

void LessonFeedbackController::generated(const JsonObject& answer)
{
    // Stored before the signal, so a slot on draftGenerated already finds the id in place.
    m_feedbackId = textValue(field(answer, "id"));
    Q_EMIT draftGenerated(textValue(field(answer, "aiDraft")));
    m_message = isJsonTrue(answer, "aiGenerated")
        ? QStringLiteral("AI 已生成，可修改后发送。")
        : QStringLiteral("已生成兜底草稿；平台 AI 未就绪时也不阻塞老师发送。");
    Q_EMIT changed();
}

QCoro::Task<void> LessonFeedbackController::send(QString draft)
{
    if (!m_feedbackId || isBusy())
        co_return;
    m_message.reset();
    const std::optional<QString> path = lessonFeedbackPath(*m_feedbackId);
    // No request goes out for such an id; the writer is begun and abandoned with the text instead,
    // and the id is kept.
    if (!path) {
        m_writer.begin();
        m_writer.abandon(missingRecordIdText());
        co_return;
    }
    JsonObject body;
    body["aiDraft"] = jsonText(draft.trimmed());
    body["sent"] = true;
    PageWriteRequest request{
        .method = PageWriteMethod::put, .path = *path, .body = std::move(body)};
    request.onWritten = [this](const JsonObject&) { delivered(); };
    co_await m_writer.write(std::move(request));
}

void LessonFeedbackController::delivered()
{
    m_message = QStringLiteral("已发送到服务群，并计入有效课次。");
    // Cleared before sent is emitted, so a repeated send, even from a slot, returns at its first
    // check.
    m_feedbackId.reset();
    Q_EMIT sent();
    Q_EMIT changed();
}

void LessonFeedbackController::setMessage(const QString& text)
{
    m_message = text;
    Q_EMIT changed();
}

}  // namespace taliro
