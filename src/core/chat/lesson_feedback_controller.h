#pragma once

// The writes of the after-lesson feedback form in the group tools: "生成" asks the platform for
// a draft written from the form (POST "/api/lesson-feedbacks"), "发群里" sends the edited draft
// into the group, where it counts the lesson (PUT ".../<feedback id>" with "sent"). Each is
// followed by the chat's reload, whose failure is the write's; the outcome is the form's message.
// One write at a time.

#include "core/api/page_writer.h"
#include "core/chat/group_tools_data.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace taliro {

class LessonFeedbackController : public QObject
{
    Q_OBJECT
public:
    explicit LessonFeedbackController(QObject* parent = nullptr);

    // The chat client's operations and the chat's reload.
    void setOperations(PageOperations operations, RefreshOp reload);

    bool isBusy() const { return m_writer.isBusy(); }
    // The generated draft's record until it is sent.
    const std::optional<QString>& feedbackId() const { return m_feedbackId; }
    // The form's message: how the last write went; nothing before one or while one runs.
    const std::optional<QString>& message() const { return m_message; }

    // Another plan: no draft record and no message (a write still running ends as usual).
    void startOver();
    // Nothing without a plan id or while a write runs.
    QCoro::Task<void> generate(QString planId, LessonFeedbackFields fields);
    // Sends `draft` (trimmed) as the generated record's text; nothing without a generated draft
    // or while a write runs.
    QCoro::Task<void> send(QString draft);

Q_SIGNALS:
    // Busy, the draft's record or the message changed.
    void changed();
    // The platform wrote this draft for the form.
    void draftGenerated(const QString& draft);
    // The draft went into the group: the form moves on to the next lesson.
    void sent();

private:
    void generated(const JsonObject& answer);
    void delivered();
    void setMessage(const QString& text);

    PageWriter m_writer;
    std::optional<QString> m_feedbackId;
    std::optional<QString> m_message;
};

}  // namespace taliro
