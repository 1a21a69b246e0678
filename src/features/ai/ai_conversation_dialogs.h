#pragma once

// The assistant page's dialogs: renaming and deleting the open conversation, editing one of its
// messages to send it again, and the AI management panel. Each opens over `parent` and closes
// itself; an answer that moves the selection while one is open does not change what it acts on,
// and a controller gone by then is left alone.

#include "core/json/sectioned_document.h"

#include <QString>

#include <memory>

class QWidget;

namespace taliro {
class AiAssistantController;
class AiManagementService;
}  // namespace taliro

namespace taliro::ai {

// "重命名会话", for the conversation open now; nothing without one.
void openRenameDialog(QWidget* parent, AiAssistantController* controller);
// "删除会话？", for the conversation open now; nothing without one.
void openDeleteDialog(QWidget* parent, AiAssistantController* controller);
// "编辑并重新发送" with the message's text, where the message may be edited. Sending gives the
// focus to `composer`: the button the dialog was opened from is hidden while the message goes.
void openEditDialog(QWidget* parent, AiAssistantController* controller, const QString& messageId,
                    QWidget* composer);
// "AI管理", 1080 x 720 where the screen has room for it.
void openManagementDialog(QWidget* parent, std::shared_ptr<AiManagementService> management,
                          WorkspaceDocument document);

}  // namespace taliro::ai
