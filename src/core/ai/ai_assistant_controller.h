#pragma once

// The state and actions of the assistant page: connection, conversations, sending with local
// placeholders, the streamed reply applied event by event, the conversation actions and the
// attachments waiting for the next message. Widget-free; the page renders it and forwards input.
//
// The service is replaced on every feed (setService); each action takes the current one and a
// running call or reply stream keeps its own. After every wait the controller checks it still
// exists; results that arrive for a closed page are dropped.

#include "core/ai/ai_reply_stream.h"
#include "core/ai/ai_service.h"
#include "core/clock.h"
#include "core/ports/attachment_picker.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace taliro {

class AiAssistantController : public QObject
{
    Q_OBJECT
public:
    AiAssistantController(std::shared_ptr<AiService> service,
                          std::shared_ptr<AttachmentPicker> picker, Clock clock = {},
                          QObject* parent = nullptr);
    ~AiAssistantController() override;

    // Takes effect for the next action; a running call or stream keeps the service it started on.
    void setService(std::shared_ptr<AiService> service);
    const std::shared_ptr<AiService>& service() const { return m_service; }

    // State.
    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }
    bool uploading() const { return m_uploading; }
    // How far the picked files going up now are.
    UploadProgress* uploadProgress() const { return m_upload; }
    const QString& error() const { return m_error; }
    const std::vector<AiAgent>& agents() const { return m_agents; }
    const std::vector<AiModel>& models() const { return m_models; }
    const std::vector<AiConversation>& conversations() const { return m_conversations; }
    const QStringList& tools() const { return m_tools; }
    const std::vector<AiAttachment>& pendingAttachments() const { return m_pendingAttachments; }
    const std::optional<AiConversation>& selected() const { return m_selected; }
    const QString& agentId() const { return m_agentId; }
    const QString& modelId() const { return m_modelId; }
    bool toolsEnabled() const { return m_toolsEnabled; }
    bool showArchived() const { return m_showArchived; }
    qint64 credits() const { return m_credits; }
    const QString& auditNotice() const { return m_auditNotice; }
    const QString& routedModel() const { return m_routedModel; }
    const QString& routeReason() const { return m_routeReason; }
    const QStringList& scopes() const { return m_scopes; }
    const QString& composerText() const { return m_composerText; }
    const QString& searchText() const { return m_searchText; }

    // The conversations of the current view (recent or archived) whose title holds the search.
    std::vector<AiConversation> visibleConversations() const;
    // Whether `conversation` belongs in the sidebar for the current view and search.
    bool isVisible(const AiConversation& conversation) const;
    // The agent with that id, or null.
    const AiAgent* agentById(const QString& id) const;

    // Helpers of the rules.
    static std::vector<AiConversation> replaceConversation(const std::vector<AiConversation>& list,
                                                           const AiConversation& conversation);
    static QString conversationTitle(const QString& text);
    // Pinned first, then the later update first.
    static void sortPinnedFirst(std::vector<AiConversation>& list);

    // Actions. Each may be called and forgotten; the tasks exist so tests can wait for them.
    QCoro::Task<void> connectService();
    QCoro::Task<void> selectConversation(QString conversationId);
    QCoro::Task<void> newConversation();
    // Without a text the composer's text is sent (and the composer cleared).
    QCoro::Task<void> send(std::optional<QString> text = std::nullopt);
    void applyStreamEvent(const AiStreamEvent& event);
    QCoro::Task<void> refreshConversation(QString conversationId);
    void stop();
    QCoro::Task<void> retry();
    QCoro::Task<void> editAndResend(QString messageId, QString text);
    // The opened conversation's; the dialogs carry the id of the conversation they name
    // (another may be opened while they are open). A conversation gone by then is left alone.
    QCoro::Task<void> rename(QString title);
    QCoro::Task<void> renameConversation(QString conversationId, QString title);
    QCoro::Task<void> togglePin();
    QCoro::Task<void> toggleArchive();
    QCoro::Task<void> deleteSelected();
    // When the deleted one is the opened one, the first of the list is opened.
    QCoro::Task<void> deleteConversation(QString conversationId);
    QCoro::Task<void> pickFiles();

    // Whether an action may start now (what the page enables).
    bool mayEditMessage(const QString& messageId) const;

    // Small state changes made directly by controls.
    void chooseAgent(const QString& agentId);
    void setToolsEnabled(bool enabled);
    void toggleArchivedView();
    void setSearchText(const QString& text);
    void setComposerText(const QString& text) { m_composerText = text; }
    void removePendingAttachment(const QString& attachmentId);
    void clearError();

Q_SIGNALS:
    // Loading, sending, uploading, agents, models, tools, credits, route, scopes, agent choice,
    // tools switch or the archive view changed.
    void stateChanged();
    void errorChanged();
    // The list itself (membership, order, any entry) changed; the sidebar refilters.
    void conversationsChanged();
    // One entry changed in place (its update time or title); its place in the list is unchanged.
    void conversationChanged(const QString& conversationId);
    // Another conversation (or none) is open, or the open one was replaced as a whole.
    void selectionChanged();
    // Text was added at the end of a message's content.
    void messageAppended(const QString& messageId, const QString& text);
    // Anything else of one message changed (tool states).
    void messageChanged(const QString& messageId);
    void pendingAttachmentsChanged();
    // The composer was emptied by a send.
    void composerCleared();
    // The message list should move to its end.
    void scrollToBottomRequested();

private:
    QCoro::Task<void> selectTask(AiConversation conversation);
    QCoro::Task<AiConversation> ensureConversation(std::shared_ptr<AiService> service);
    QCoro::Task<void> sendTask(QString text, bool clearComposer);
    // The conversation a change sent to the service gives back, or nothing when it failed (the
    // error says why) or the controller is gone.
    QCoro::Task<std::optional<AiConversation>>
    changedConversation(QCoro::Task<AiConversation> change);
    void startReply(std::unique_ptr<AiReplyStream> stream, std::shared_ptr<AiService> service,
                    QString conversationId);
    void endReply(bool reload);
    static QCoro::Task<void> reloadAfterReply(QPointer<AiAssistantController> self,
                                              std::shared_ptr<AiService> service,
                                              QString conversationId);
    void releaseReply();
    void setError(const QString& text);
    // The opened conversation or the one in the list with that id, or null.
    const AiConversation* conversationById(const QString& id) const;
    void setSelected(std::optional<AiConversation> conversation);
    void takeAgentAndModel(const AiConversation& conversation);

    std::shared_ptr<AiService> m_service;
    std::shared_ptr<AttachmentPicker> m_picker;
    Clock m_clock;

    bool m_loading = true;
    bool m_sending = false;
    bool m_uploading = false;
    UploadProgress* m_upload;
    QString m_error;
    std::vector<AiAgent> m_agents;
    std::vector<AiModel> m_models;
    std::vector<AiConversation> m_conversations;
    QStringList m_tools;
    std::vector<AiAttachment> m_pendingAttachments;
    std::optional<AiConversation> m_selected;
    QString m_agentId;
    QString m_modelId;
    bool m_toolsEnabled = true;
    bool m_showArchived = false;
    qint64 m_credits = 0;
    QString m_auditNotice;
    QString m_routedModel;
    QString m_routeReason;
    QStringList m_scopes;
    QString m_composerText;
    QString m_searchText;

    // The running reply, the service it runs on and the conversation it answers.
    std::unique_ptr<AiReplyStream> m_reply;
    std::shared_ptr<AiService> m_replyService;
    QString m_replyConversationId;
};

}  // namespace taliro
