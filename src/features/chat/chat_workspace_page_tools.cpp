// The chat page's hooks into ChatConversationTools: the "更多" button, the attach button, the
// payment card's delivery link and the file chips of the message list (a voice chip toggles its
// playback instead).

#include "core/api/authenticated_fetcher.h"
#include "core/chat/chat_controller.h"
#include "core/chat/voice_message_playback.h"
#include "core/json/lenient.h"
#include "features/chat/chat_conversation_tools.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/group_tools_pane.h"
#include "features/chat/message_bubble_delegate.h"

#include <QPushButton>
#include <QToolButton>

namespace taliro::chat {

void ChatWorkspacePage::installConversationTools()
{
    m_tools = new ChatConversationTools(m_chat, m_toast, this);
    connect(m_moreButton, &QToolButton::clicked, m_tools,
            &ChatConversationTools::showConversationMenu);
    connect(m_attach, &QPushButton::clicked, m_tools, &ChatConversationTools::sendFile);
    // The group tools pane's "群文件" and "聊天记录".
    if (m_toolsPane) {
        QPointer<ChatConversationTools> tools(m_tools);
        m_toolsPane->setGroupFilesHandler([tools] {
            if (tools)
                tools->openGroupFilesDialog();
        });
        m_toolsPane->setHistoryHandler([tools] {
            if (tools)
                tools->openGroupHistoryDialog();
        });
    }
    // Pins and mutes change the header's badges as well as the sidebar.
    connect(m_chat, &ChatController::sidebarChanged, this, &ChatWorkspacePage::rebuildHeader);
    connect(m_chat, &ChatController::selectionChanged, this, &ChatWorkspacePage::rebuildComposer);
    connect(m_tools, &ChatConversationTools::openingChanged, this, [this] {
        refreshBlockContext();
        m_messages->viewport()->update();
    });
    connect(m_messages, &ChatMessageView::blockActivated, this, [this](int row, int target) {
        const JsonObject* message = m_messageModel->message(row);
        if (!message)
            return;
        switch (MessageBubbleDelegate::BlockTarget(target)) {
        case MessageBubbleDelegate::BlockTarget::deliveryLink:
            m_tools->openDelivery(*message);
            break;
        case MessageBubbleDelegate::BlockTarget::file:
            m_tools->openMessageFile(*message);
            break;
        case MessageBubbleDelegate::BlockTarget::voice:
            m_voicePlayback->toggle(*message);
            break;
        case MessageBubbleDelegate::BlockTarget::none:
            break;
        }
    });
}

void ChatWorkspacePage::refreshBlockContext()
{
    if (!m_tools)
        return;
    const ChatWorkspaceInputs& inputs = m_chat->inputs();
    // A change of row heights reaches the list through the delegate's heightsInvalidated.
    m_bubbles->setBlockContext(inputs.fetcher ? inputs.fetcher->baseUrl() : QString(),
                               bool(inputs.onOpenDelivery), m_tools->openingIds());
    m_messages->viewport()->update();
}

}  // namespace taliro::chat
