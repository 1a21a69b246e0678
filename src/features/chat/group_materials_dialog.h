#pragma once

// The group materials dialog ("<group> · 群资料"): a 620 x 500 scrolling list of sections (chat
// files, archive files, pushed resources, assignments) with one row per entry, or "暂无群资料".
// Rows with a download open it (click, Enter, Space); locked archive files and assignments do
// nothing. Opened with openDismissibleDialog; deletes itself when closed.

#include "core/chat/chat_conversation_menu.h"

#include <QDialog>

class QScrollArea;

namespace taliro::chat {

class GroupMaterialsDialog : public QDialog
{
    Q_OBJECT
public:
    GroupMaterialsDialog(const QString& title, QWidget* parent);
    // Replaces the content (the materials context may arrive after the dialog opened).
    void setSections(const std::vector<chatmenu::MaterialSection>& sections);

Q_SIGNALS:
    void rowOpened(const QString& fileName, const QString& mimeType, const QString& url);

private:
    QScrollArea* m_content;
};

}  // namespace taliro::chat
