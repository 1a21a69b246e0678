#pragma once

// One message of the open conversation, reused by id while the conversation changes: author
// line, attachment chips, the text, the progress indicator of an empty reply, tool states and
// the copy, edit and retry controls.

#include "core/ai/ai_service.h"

#include <QFrame>
#include <QString>

class QLabel;
class QProgressBar;
class QToolButton;
class QPushButton;
class QVBoxLayout;

namespace taliro::ai {

class AiMarkdownText;

class AiMessageBubble : public QWidget
{
    Q_OBJECT
public:
    AiMessageBubble(const QString& messageId, bool fromUser, QWidget* parent = nullptr);

    void setMessage(const AiMessage& message, const QString& author);
    void appendText(const QString& text);
    void setToolStates(const QStringList& states);
    void setSending(bool sending);

    AiMarkdownText* textView() const { return m_text; }

Q_SIGNALS:
    void copyRequested(const QString& messageId);
    void editRequested(const QString& messageId);
    void retryRequested();

private:
    void updateControls();

    QString m_id;
    bool m_user;
    bool m_sending = false;
    bool m_hasContent = false;
    QFrame* m_box;
    QVBoxLayout* m_layout;
    QLabel* m_author;
    // Made when first needed:
    QWidget* m_attachments = nullptr;
    QVBoxLayout* m_attachmentLayout = nullptr;
    AiMarkdownText* m_text;
    QProgressBar* m_progress = nullptr;
    QWidget* m_tools = nullptr;
    QVBoxLayout* m_toolLayout = nullptr;
    QWidget* m_actions;
    QToolButton* m_copy;
    QToolButton* m_edit = nullptr;
    QPushButton* m_retry = nullptr;
    QStringList m_toolStates;
    std::vector<AiAttachment> m_shownAttachments;
};

}  // namespace taliro::ai
