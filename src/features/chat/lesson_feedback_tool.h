#pragma once

// The after-lesson feedback form of the group tools pane: nine fields and the lesson type, "生成"
// (the platform writes a draft from the form) and "发群里" (the edited draft goes into the group
// and counts the lesson). Its texts survive every refresh; a group with another plan starts the
// draft over with that plan's next lesson number. The writes are its controller's; the pane
// hands that the chat's operations.

#include "core/json/json.h"

#include <QFrame>

#include <optional>
#include <vector>

class QBoxLayout;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace taliro {
class LessonFeedbackController;
}

namespace taliro::chat {

class LessonFeedbackTool : public QFrame
{
    Q_OBJECT
public:
    struct Inputs
    {
        std::optional<JsonObject> plan;
        std::vector<JsonObject> feedbacks;
    };

    explicit LessonFeedbackTool(QWidget* parent = nullptr);

    void setInputs(Inputs inputs);

    LessonFeedbackController* controller() const { return m_controller; }
    bool isBusy() const;
    const std::optional<QString>& feedbackId() const;
    QString message() const;
    QString lessonType() const;

    void generate();
    void send();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The "掌握度" and "进度" pair: side by side, or one above the other where the row is too
    // narrow.
    void fitPair();
    QLineEdit* lineField(const QString& label, const QString& text, const char* name);
    QPlainTextEdit* textField(const QString& label, const QString& text, const char* name,
                              int minLines, int maxLines);
    void render();
    void clearDraft();
    void nextLesson();

    LessonFeedbackController* m_controller;
    Inputs m_inputs;
    // The plan the form belongs to; nothing before the first inputs.
    std::optional<QString> m_planId;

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
    QBoxLayout* m_pair = nullptr;
    QPlainTextEdit* m_scoreValue = nullptr;
    QPlainTextEdit* m_progress = nullptr;
    QPlainTextEdit* m_encouragement = nullptr;
    QPlainTextEdit* m_draft = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_send = nullptr;
};

}  // namespace taliro::chat
