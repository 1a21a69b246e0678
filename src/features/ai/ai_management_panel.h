#pragma once

// The AI management dialog's content: header with the scope's buttons, the banner, and the
// sections of the enterprise's credits, usage, grants and audit, and for platform operators
// the recharge review, model providers and platform agents. The state lives in
// AiManagementController; this view renders it and opens the forms.

#include "core/ai/ai_management_controller.h"
#include "ui/ui_forward.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

namespace taliro {
class AiManagementService;
}

namespace taliro::ui {
class Toast;
}

namespace taliro::ai {

class AiManagementTile;
class AiTileColumn;

class AiManagementPanel : public QWidget
{
    Q_OBJECT
public:
    // Loads at once; `service` may be null (the banner then says the service is missing).
    AiManagementPanel(std::shared_ptr<AiManagementService> service, WorkspaceDocument bootstrap,
                      QWidget* parent = nullptr);
    ~AiManagementPanel() override;

    AiManagementController* controller() const { return m_controller; }
    ui::Toast* toast() const { return m_toast; }

    // The forms and dialogs (also reached through the buttons).
    void openTopUp();
    void openRechargeRequest();
    void openProviderForm(const JsonObject* provider);
    void openAgentForm(const JsonObject* agent);
    void openAgentTest(const JsonObject& agent);
    void openSupplement(const JsonObject& agent);
    void openUserPolicy(const JsonObject& user);

Q_SIGNALS:
    void closeRequested();

private:
    void render();
    void renderHeader(const ai_admin::ScopeView& view);
    void renderSections();
    void fillWallet(QVBoxLayout* layout);
    void fillUsageSummary(QVBoxLayout* layout);
    void fillRecharges(QVBoxLayout* layout, const ai_admin::ScopeView& view);
    void fillProviders(QVBoxLayout* layout);
    void fillPlatformAgents(QVBoxLayout* layout);
    void fillEnterpriseAgents(QVBoxLayout* layout, const ai_admin::ScopeView& view);
    void updateSubjects(const ai_admin::ScopeView& view);
    void updateEmployees(const ai_admin::ScopeView& view);
    void fillRecentUsage(QVBoxLayout* layout);
    void fillAudit(QVBoxLayout* layout, const ai_admin::ScopeView& view);
    void showAuditedConversation(const JsonObject& result);
    void showAgentTestResult(const QString& text);
    // The switches inside an opened subject or employee tile, set to the snapshot's values.
    void fillSubjectTile(AiManagementTile* tile, const QString& type, const QString& subjectId);
    void fillEmployeeTile(AiManagementTile* tile, const JsonObject& user);

    AiManagementController* m_controller = nullptr;
    ui::Toast* m_toast = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_createAgent = nullptr;
    QPushButton* m_topUp = nullptr;
    QPushButton* m_recharge = nullptr;
    QFrame* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QStackedWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    // One container per section, in the order shown; rebuilt for each new snapshot except the
    // subject and employee sections, whose tiles are reused by id.
    QVBoxLayout* m_wallet = nullptr;
    QVBoxLayout* m_usageSummary = nullptr;
    QVBoxLayout* m_recharges = nullptr;
    QVBoxLayout* m_providers = nullptr;
    QVBoxLayout* m_platformAgents = nullptr;
    QVBoxLayout* m_enterpriseAgents = nullptr;
    QWidget* m_subjectSection = nullptr;
    QVBoxLayout* m_subjectTiles = nullptr;
    QWidget* m_employeeSection = nullptr;
    QVBoxLayout* m_employeeTiles = nullptr;
    QVBoxLayout* m_recentUsage = nullptr;
    QVBoxLayout* m_audit = nullptr;
    // Thousands of people: their tiles are made as they scroll into view.
    AiTileColumn* m_subjectColumn = nullptr;
    AiTileColumn* m_employeeColumn = nullptr;
    // The people and subjects come from the workspace document, which stays for the dialog's
    // life: their rows are set once, and a reload only refreshes the opened tiles.
    bool m_subjectRowsSet = false;
    bool m_employeeRowsSet = false;
    int m_renderedRevision = -1;
    // What each rebuilt section showed when it was last built.
    std::map<QVBoxLayout*, JsonValue> m_sectionInputs;
};

}  // namespace taliro::ai
