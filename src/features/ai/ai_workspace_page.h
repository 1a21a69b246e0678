#pragma once

// The page of the "ai_workspace" module: the assistant with its conversation sidebar, the chat
// with streamed replies and the agent panel. A long-lived page: every feed hands it a new
// service, made by its inputs' factory for the fed document; the state lives in
// AiAssistantController.

#include "core/ai/ai_assistant_controller.h"
#include "core/ai/ai_service_factory.h"
#include "core/json/json.h"
#include "ui/ui_forward.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QVariantAnimation;

namespace taliro::ui {
class ElidedLabel;
class UploadProgressView;
}  // namespace taliro::ui

namespace taliro {

class AttachmentPicker;

// "ai_workspace"
struct AiWorkspaceInputs
{
    WorkspaceDocument document;
    // Makes the service of each feed, for its document.
    AiServiceFactory aiService;
    // The files attached to the next message.
    std::shared_ptr<AttachmentPicker> picker;
};

}  // namespace taliro

namespace taliro::ai {

class AiConversationListModel;
class AiMessageBubble;

// The time label of a conversation: "刚刚", "N 分钟前", "N 小时前", else "M月D日".
QString relativeTime(const QDateTime& time, const QDateTime& now);

class AiWorkspacePage : public QWidget
{
    Q_OBJECT
public:
    explicit AiWorkspacePage(ui::ToastHost* toast, QWidget* parent = nullptr);
    ~AiWorkspacePage() override;

    // The first call connects (attaching files through the inputs' picker); later calls only
    // hand the next action a new service. Nothing happens without a service factory.
    void setInputs(const AiWorkspaceInputs& inputs);

    AiAssistantController* controller() const { return m_controller.get(); }
    // Whether the agent panel is part of the layout (the page is wide enough).
    bool agentPanelShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page below the header and its parts, made after the page's first frame or when the
    // connection is first made.
    QWidget* mainView();
    void showAssistant();
    void buildMainView(QWidget* main);
    void fitAgentPanel(int width);
    // Each part is made in its parent.
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildSidebar(QWidget* parent);
    QWidget* buildChat(QWidget* parent);
    QWidget* buildAgentPanel(QWidget* parent);

    QWidget* connectionView();
    void showPageState();
    void showBanner();
    void updateListHeading();
    void updateHeader();
    void fitHeader();
    void updateControls();
    void keepFocusInComposer(bool sending);
    void updateAgentPanel();
    void makeAgentCards(QStringList madeFrom);
    void updatePendingAttachments();
    void showMessagesOrPrompt();
    QWidget* emptyPrompt();
    void syncMessages();
    void updateComposerHeight();
    void scrollToBottomSoon();

    void copyMessage(const QString& messageId);

    ui::ToastHost* m_toast;
    std::unique_ptr<AiAssistantController> m_controller;
    WorkspaceDocument m_document;
    // The sections the controller's service was made from: a document with the same ones keeps
    // it (and its connection).
    SectionStamp m_serviceSections{aiIntegrationSections()};

    QStackedWidget* m_stack = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_mainView = nullptr;  // see mainView()
    QVBoxLayout* m_mainLayout = nullptr;
    QHBoxLayout* m_body = nullptr;
    // Made when first shown:
    QWidget* m_connectionView = nullptr;
    QLabel* m_connectionMessage = nullptr;

    // Header
    QWidget* m_header = nullptr;
    QPushButton* m_managementButton = nullptr;
    QBoxLayout* m_selectorBox = nullptr;  // the drop-down's label and the drop-down
    QLabel* m_selectorLabel = nullptr;
    QComboBox* m_agentSelector = nullptr;
    ui::ElidedLabel* m_routeChip = nullptr;
    QLabel* m_creditsChip = nullptr;
    // Banner (made for the first error)
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    // Sidebar
    QPushButton* m_newButton = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_listHeading = nullptr;
    QToolButton* m_archiveViewButton = nullptr;
    AiConversationListModel* m_model = nullptr;
    ui::RowListView* m_list = nullptr;
    QLabel* m_emptyList = nullptr;
    // Chat
    ui::ElidedLabel* m_chatTitle = nullptr;
    QToolButton* m_pinButton = nullptr;
    QToolButton* m_archiveButton = nullptr;
    QToolButton* m_renameButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QStackedWidget* m_messageStack = nullptr;
    QWidget* m_emptyPrompt = nullptr;  // made when first shown
    QScrollArea* m_messageList = nullptr;
    QVBoxLayout* m_messageColumn = nullptr;
    std::map<QString, AiMessageBubble*> m_bubbles;
    QVariantAnimation* m_scrollAnimation = nullptr;
    bool m_scrollQueued = false;
    // Composer
    QVBoxLayout* m_composerLayout = nullptr;
    QWidget* m_pendingRow = nullptr;  // made for the first picked files
    ui::UploadProgressView* m_uploadView = nullptr;
    QHBoxLayout* m_pendingLayout = nullptr;
    QToolButton* m_attachButton = nullptr;
    QPlainTextEdit* m_composer = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    bool m_showsSending = false;  // what the composer's controls show
    QLabel* m_auditNotice = nullptr;
    // Agent panel (made when the page is first wide enough for it)
    QWidget* m_divider = nullptr;
    QScrollArea* m_agentPanel = nullptr;
    QVBoxLayout* m_agentCards = nullptr;
    // What the cards and the tool list were made from: they are made again only when it changes.
    std::optional<QStringList> m_cardsMadeFrom;
    std::optional<QStringList> m_toolsMadeFrom;
    std::vector<std::pair<QString, QPushButton*>> m_cards;  // by agent id
    QLabel* m_chosenAgent = nullptr;
    QLabel* m_capabilities = nullptr;
    QCheckBox* m_toolsToggle = nullptr;
    QLabel* m_routeReason = nullptr;
    QVBoxLayout* m_toolList = nullptr;
};

}  // namespace taliro::ai
