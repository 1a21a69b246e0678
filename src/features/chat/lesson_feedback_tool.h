#pragma once

// The after-lesson feedback form of the group tools pane: nine fields and the lesson type, "生成"
// (the platform writes a draft from the form) and "发群里" (the edited draft goes into the group
// and counts the lesson). Its texts survive every refresh; a group with another plan starts the
// draft over with that plan's next lesson number.

#include "core/json/json.h"
#include "features/chat/group_invite_review_list.h"

#include <QFrame>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace taliro {
class ApiClient;
}

namespace taliro::chat {

class LessonFeedbackTool : public QFrame
{
    Q_OBJECT
public:
    struct Inputs
    {
        QPointer<ApiClient> api;
        std::optional<JsonObject> plan;
        std::vector<JsonObject> feedbacks;
        ChatReloadOp reload;
    };

    explicit LessonFeedbackTool(QWidget* parent = nullptr);

    void setInputs(Inputs inputs);

    bool isBusy() const { return m_busy; }
    const std::optional<QString>& feedbackId() const { return m_feedbackId; }
    QString message() const;
    QString lessonType() const;

    void generate();
    void send();

private:
    QLineEdit* lineField(const QString& label, const QString& text, const char* name);
    QPlainTextEdit* textField(const QString& label, const QString& text, const char* name, int minLines, int maxLines);
    void render();
    void setMessage(std::optional<QString> text);
    QCoro::Task<void> runGenerate(QString planId);
    QCoro::Task<void> runSend(QString feedbackId);

    Inputs m_inputs;
    std::optional<QString> m_planId;  // the plan the form belongs to; nothing before the first inputs
    std::optional<QString> m_feedbackId;
    std::optional<QString> m_message;
    bool m_busy = false;

    QLabel* m_student = nullptr;
    QLabel* m_noPlan = nullptr;
    QWidget* m_form = nullptr;
    QLineEdit* m_lessonNo = nullptr;
    QButtonGroup* m_type = nullptr;
    QRadioButton* m_companion = nullptr;
    QRadioButton* m_planning = nullptr;
    QPlainTextEdit* m_focusPoint = nullptr;
    QPlainTextEdit* m_performance = nullptr;
    QPlainTextEdit* m_gains = nullptr;
    QPlainTextEdit* m_training = nullptr;
    QPlainTextEdit* m_scoreValue = nullptr;
    QPlainTextEdit* m_progress = nullptr;
    QPlainTextEdit* m_encouragement = nullptr;
    QPlainTextEdit* m_draft = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_send = nullptr;
};

}  // namespace taliro::chat
