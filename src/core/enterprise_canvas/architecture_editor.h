#pragma once

// The hand-editing flows of the architecture canvas: creating departments and positions,
// editing and deleting positions, connecting two ports through a catalog channel, editing and
// deleting channels, triggering channel runs and advancing them, renaming the organisation's
// identities and ending a member's tenure. The working copy lives in EnterpriseCanvasController;
// the dialogs are shown through ArchitectureDialogs, so the flows run headless in tests.

#include "core/clock.h"
#include "core/enterprise_canvas/connection_dialog_model.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "core/enterprise_canvas/position_dialog_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace taliro {

// What the trigger dialog closes with.
struct TriggerInput
{
    QString businessId;
    QString summary;
    std::vector<std::pair<QString, QString>> fields;  // required field name, value
};

// The dialogs of the flows. Each calls `done` exactly once: with the result, or with nothing
// when the dialog was closed otherwise (also when it is destroyed unfinished).
class ArchitectureDialogs
{
public:
    virtual ~ArchitectureDialogs() = default;
    virtual void departmentName(std::function<void(std::optional<QString>)> done) = 0;
    virtual void positionDialog(QString title, std::shared_ptr<canvas::PositionDialogModel> model,
                                std::function<void(std::optional<JsonObject>)> done)
        = 0;
    // `done(true)` when saved; the model holds the values.
    virtual void connectionDialog(std::shared_ptr<canvas::ConnectionDialogModel> model,
                                  PortSelection from, PortSelection to,
                                  std::function<void(bool)> done)
        = 0;
    virtual void triggerDialog(JsonObject edge,
                               std::function<void(std::optional<TriggerInput>)> done)
        = 0;
    // The three names in the order owner, admin, member.
    virtual void identityLabelsDialog(QStringList names,
                                      std::function<void(std::optional<QStringList>)> done)
        = 0;
};

class ArchitectureEditor : public QObject
{
    Q_OBJECT
public:
    ArchitectureEditor(EnterpriseCanvasController* controller, ArchitectureDialogs* dialogs,
                       QObject* parent = nullptr);

    // Injectable clock (microseconds since the epoch) and identifier factory.
    void setClock(Clock now) { m_now = std::move(now); }
    void setIdFactory(std::function<QString(const QString&)> ids) { m_ids = std::move(ids); }
    // Catalog searches; empty: over the controller's loaded catalog.
    using RoleSearch
        = std::function<std::vector<EnterpriseRoleDefinition>(const QString& query, int limit)>;
    using ChannelSearch = std::function<std::vector<EnterpriseChannelDefinition>(
        const QString& query, int limit, const QString& sourcePort, const QString& targetPort)>;
    std::vector<EnterpriseRoleDefinition> searchRoles(const QString& query, int limit = 20) const;
    std::vector<EnterpriseChannelDefinition> searchChannels(const QString& query, int limit,
                                                            const QString& sourcePort,
                                                            const QString& targetPort) const;

    EnterpriseCanvasController* controller() const { return m_controller; }
    const SectionedDocument& document() const;
    bool channelBusy() const { return m_channelBusy; }

    void createDepartment();
    QCoro::Task<void> createNode(bool headquarters = false);
    QCoro::Task<void> editNode(QString nodeId);
    void deleteNode(QString nodeId);

    // `existing`: the edited edge; nothing for a new channel.
    QCoro::Task<void> createConnection(PortSelection from, PortSelection to,
                                       std::optional<JsonObject> existing = {});
    void deleteEdge(QString edgeId);

    void triggerChannel(JsonObject edge);
    QCoro::Task<void> runChannelAction(JsonObject run, QString action);

    bool canEditIdentityLabels() const;
    void editIdentityLabels();
    void terminateMember(JsonObject user);

Q_SIGNALS:
    // Bring this canvas rectangle into view.
    void focusRequested(const QRectF& rect);
    void channelBusyChanged();

private:
    QString newId(const QString& prefix) const;
    void notify(const QString& text) const;
    void ask(CanvasQuestion question, std::function<void(bool)> answer) const;
    void setChannelBusy(bool busy);
    void storeNewNode(bool headquarters, JsonObject result);
    void storeConnection(const canvas::ConnectionDialogModel& model, const PortSelection& from,
                         const PortSelection& to, const std::optional<QString>& replacedId);
    QCoro::Task<void> sendTrigger(JsonObject edge, TriggerInput input);
    QCoro::Task<void> saveIdentityLabels(QStringList names);
    QCoro::Task<void> sendTermination(QString id, QString name);

    QPointer<EnterpriseCanvasController> m_controller;
    ArchitectureDialogs* m_dialogs;
    Clock m_now;
    std::function<QString(const QString&)> m_ids;
    bool m_channelBusy = false;
};

}  // namespace taliro
