#pragma once

// The AI architect of the canvas without any widget: the mode, the prompt text, the log, the busy
// flag and the draft being previewed, and the three flows. A generation builds the planning
// prompt from the canvas's working copy, asks an agent of the agent platform (through a client
// made for this generation only and released when it ends), reads, validates and previews the
// plan on copies, registers it on the server as a draft and shows its records as the canvas's
// preview. Confirming asks the server to apply the draft and takes the stored document as the
// new working copy; discarding drops the draft. Nothing of the agent's answer reaches the working
// copy before the server stored it.

#include "core/ai/ai_service.h"
#include "core/api/page_operations.h"
#include "core/enterprise_architect/enterprise_architecture_plan_executor.h"
#include "core/enterprise_canvas/canvas_geometry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace taliro {

class EnterpriseCanvasController;

// Makes the agent platform's client for one generation.
using AgentClientFactory = std::function<std::shared_ptr<AiService>()>;

class ArchitectureAiController : public QObject
{
    Q_OBJECT
public:
    ArchitectureAiController(EnterpriseCanvasController* canvas, QObject* parent = nullptr);
    ~ArchitectureAiController() override;

    void setOperations(PostOp post, RefreshOp refresh, AgentClientFactory makeAgentClient);
    // A 4-second notice.
    void setNotifier(std::function<void(const QString&)> notify) { m_notify = std::move(notify); }

    QString mode() const { return m_mode; }
    void setMode(const QString& mode);
    QString industryPackId() const;
    void setIndustryPackId(const QString& id);
    QString promptText() const { return m_promptText; }
    void setPromptText(const QString& text) { m_promptText = text; }

    // Oldest first; it only grows.
    const QStringList& log() const { return m_log; }
    bool isBusy() const { return m_busy; }
    bool hasPreview() const { return m_preview.has_value(); }
    const std::optional<EnterpriseArchitectureExecutionPreview>& preview() const
    {
        return m_preview;
    }
    const std::optional<QString>& draftPlanId() const { return m_draftPlanId; }
    QString summary() const { return m_summary; }
    // The draft card's text: the summary, else the counts of proposed positions and channels.
    QString draftCardText() const;

    // Runs a generation for `text`, or for the prompt text when none is given. Nothing while one
    // runs.
    QCoro::Task<void> sendPrompt(std::optional<QString> text = std::nullopt);
    // Confirms the previewed draft on the server; nothing without a preview or while a write of
    // the document runs.
    QCoro::Task<void> applyGhostPlan();
    // Discards the server draft and drops the preview; a failed discard keeps both.
    QCoro::Task<void> discardGhostPlan();

Q_SIGNALS:
    void logAppended(const QString& text);
    void busyChanged();
    void previewChanged();
    void modeChanged();
    // The view should frame these records.
    void focusRequested(const taliro::canvas::Records& records);

private:
    QCoro::Task<QString> generateWithKestrova(QString prompt);
    void append(const QString& text);
    void setBusy(bool busy);
    void clearPreview();
    void notify(const QString& text) const;

    QPointer<EnterpriseCanvasController> m_canvas;
    PostOp m_post;
    RefreshOp m_refresh;
    AgentClientFactory m_makeAgentClient;
    std::function<void(const QString&)> m_notify;

    QString m_mode = QStringLiteral("advisor");
    QString m_promptText;
    QStringList m_log;
    bool m_busy = false;
    std::optional<EnterpriseArchitectureExecutionPreview> m_preview;
    std::optional<QString> m_draftPlanId;
    QString m_summary;
};

}  // namespace taliro
