/*
 * Drives the hand edits of the canvas: a flow gathers input through a dialog or a question, and
 * the callback then applies the change to the controller's working copy or sends a request through
 * the controller's services. Flows that need the catalog are coroutines that wait for it before
 * building a dialog model. The editor or controller may vanish while a dialog is open or a call is
 * awaited, so code resuming there tests a QPointer to the editor before touching members. Channel
 * triggers and run actions share one busy flag, which admits a single run request at a time.
 */
#include "core/enterprise_canvas/architecture_editor.h"

#include "core/api/page_writer.h"
#include "core/app_exception.h"
#include "core/enterprise_canvas/architecture_edit_rules.h"
#include "core/enterprise_canvas/channel_run_rules.h"
#include "core/enterprise_canvas/organization_member_rules.h"
#include "core/enterprise_catalog/enterprise_catalog_repository.h"

#include <algorithm>
#include <exception>

namespace taliro {

using namespace canvas;

// The controller is held in a QPointer and reads as null once destroyed, which is why the methods
// keep testing it. The dialogs pointer is plain and not owned, so that object has to stay alive as
// long as flows can be started. Clock and id factory begin with the system versions and can be
// swapped through the setters.
ArchitectureEditor::ArchitectureEditor(EnterpriseCanvasController* controller,
                                       ArchitectureDialogs* dialogs, QObject* parent)
    : QObject(parent), m_controller(controller), m_dialogs(dialogs), m_now(systemNow),
      m_ids(nextClientId)
{ }

const SectionedDocument& ArchitectureEditor::document() const
{
    // Being static, the empty document can be returned by reference when there is no controller or
    // no loaded document, so callers need no null check.
    static const SectionedDocument kEmpty;
    return m_controller && m_controller->document() ? *m_controller->document() : kEmpty;
}

std::vector<EnterpriseRoleDefinition> ArchitectureEditor::searchRoles(const QString& query,
                                                                      int limit) const
{
    // A search does not start loading the catalog; until one is there the result is simply empty.
    if (!m_controller || !m_controller->catalog())
        return {};
    return searchCatalogRoles(*m_controller->catalog(), query, limit);
}

std::vector<EnterpriseChannelDefinition>
ArchitectureEditor::searchChannels(const QString& query, int limit, const QString& sourcePort,
                                   const QString& targetPort) const
{
    if (!m_controller || !m_controller->catalog())
        return {};
    // Both ports go into the filter, the same way createConnection picks its candidates, so the
    // search and the initial choice follow the same port rules.
    EnterpriseChannelSearchFilter filter;
    filter.sourcePort = sourcePort;
    filter.targetPort = targetPort;
    return searchCatalogChannels(*m_controller->catalog(), query, limit, filter);
}

QString ArchitectureEditor::newId(const QString& prefix) const
{
    return m_ids(prefix);
}

void ArchitectureEditor::notify(const QString& text) const
{
    if (m_controller && m_controller->services().notify)
        m_controller->services().notify(text);
}

// Without an ask service the answer is false at once, so a deletion or termination is not carried
// out unconfirmed. In that case the callback runs before this method returns.
void ArchitectureEditor::ask(CanvasQuestion question, std::function<void(bool)> answer) const
{
    if (m_controller && m_controller->services().ask)
        m_controller->services().ask(std::move(question), std::move(answer));
    else
        answer(false);
}

void ArchitectureEditor::setChannelBusy(bool busy)
{
    // The signal goes out only on a real change, and after the field is set, so a slot reading
    // channelBusy() sees the new value.
    if (m_channelBusy == busy)
        return;
    m_channelBusy = busy;
    Q_EMIT channelBusyChanged();
}

// ---- departments and positions -------------------------------------------------------------

void ArchitectureEditor::createDepartment()
{
    QPointer<ArchitectureEditor> self(this);
    m_dialogs->departmentName([self](std::optional<QString> name) {
        // A cancelled dialog and a name of blanks alone both end here without an edit. Otherwise
        // the trimmed name is stored, so "  Sales " becomes "Sales".
        if (!self || !self->m_controller || !name || name->trimmed().isEmpty())
            return;
        // Declared outside the edit because the focus rectangle below is computed from the record
        // that the edit fills in.
        JsonObject department;
        self->m_controller->editRecords([&](Records& departments, Records&, Records&) {
            // The size is read before the push, so it counts the other departments. With 4 present
            // the new one gets index 4, the second place in the second row of three.
            department = newDepartment(self->newId(QStringLiteral("architecture_department")),
                                       name->trimmed(), departments.size());
            departments.push_back(department);
        });
        Q_EMIT self->focusRequested(departmentRect(department));
    });
}

QCoro::Task<void> ArchitectureEditor::createNode(bool headquarters)
{
    // Taken before the first co_await: after resuming, `this` may already be destroyed, and only
    // this local in the coroutine frame can tell.
    QPointer<ArchitectureEditor> self(this);
    if (!m_controller || !co_await m_controller->ensureCatalog())
        co_return;
    // The order matters: m_controller is a member, so it may be read only once `self` has shown
    // that the editor still exists.
    if (!self || !m_controller)
        co_return;
    // These are only the starting values of the dialog; nothing is stored until it closes with a
    // result.
    JsonObject initial;
    initial["title"] = headquarters ? "总部负责人岗" : "";
    initial["level"] = headquarters ? "A1" : "B1";
    initial["capacity"] = 1;
    initial["departmentId"] = "";
    const auto catalog = m_controller->catalog();
    auto model = std::make_shared<PositionDialogModel>(
        m_controller->document(), catalog ? &*catalog : nullptr, m_controller->departments(),
        !headquarters, initial);
    // The coroutine ends while the dialog is still open. The callback therefore holds just the
    // guarded pointer and the flag, and the model is kept alive by its shared_ptr.
    m_dialogs->positionDialog(headquarters ? QStringLiteral("创建总部岗位")
                                           : QStringLiteral("创建岗位"),
                              model, [self, headquarters](std::optional<JsonObject> result) {
                                  if (self && result)
                                      self->storeNewNode(headquarters, std::move(*result));
                              });
}

// Turns the dialog result into a stored card. Place and department name are worked out from the
// records as they are before the insertion, and the department is fitted afterwards, when the new
// card is among its members.
void ArchitectureEditor::storeNewNode(bool headquarters, JsonObject result)
{
    if (!m_controller)
        return;
    const QString id = newId(QStringLiteral("architecture_node"));
    EnterpriseCanvasController* c = m_controller;
    const QString departmentId = textOf(result, "departmentId");
    // -1 means no department matched. The index is kept beside the pointer because editDepartment
    // takes an index.
    int departmentIndex = -1;
    for (std::size_t i = 0; i < c->departments().size(); ++i) {
        if (idOf(c->departments()[i]) == departmentId) {
            departmentIndex = static_cast<int>(i);
            break;
        }
    }
    const JsonObject* department = departmentIndex < 0
        ? nullptr
        : &c->departments()[static_cast<std::size_t>(departmentIndex)];
    // Counted before the insertion, so the new card does not count itself: a department with 2
    // members yields 2, the third slot counting from zero.
    const std::size_t members
        = department ? static_cast<std::size_t>(c->memberCount(departmentId)) : 0;
    // Without a department the number of all positions decides. With 7 positions the card takes
    // slot 7 counted from zero, the second place in the second row of six.
    const QPointF place = newPositionPlace(headquarters, c->nodes().size(), members, department);
    const JsonObject node = newPosition(id, result, departmentNameOf(department), place);
    // In place: the new card, then its department grown around it.
    c->insertNode(static_cast<int>(c->nodes().size()), node);
    if (departmentIndex >= 0) {
        // Asked for only after insertNode, so that the list can include the new card; an earlier
        // list would leave it out of the fitting.
        const std::vector<int> all = c->membersOf(departmentId);
        c->editDepartment(departmentIndex, [&](JsonObject& d) {
            fitDepartmentToMembers(d, c->nodes(), all, false);
        });
    }
    // Selects the new card and passes the current edge selection through unchanged.
    m_controller->setSelection(id, m_controller->selectedEdgeId());
    Q_EMIT focusRequested(nodeRect(node));
}

QCoro::Task<void> ArchitectureEditor::editNode(QString nodeId)
{
    // `nodeId` is a by-value parameter for the same reason this guard exists: a reference could
    // dangle once the coroutine has been suspended.
    QPointer<ArchitectureEditor> self(this);
    if (!m_controller || !co_await m_controller->ensureCatalog())
        co_return;
    if (!self || !m_controller)
        co_return;
    // Looked up after the wait, since positions may have been added or removed meanwhile. An id no
    // longer present ends the flow without a dialog.
    const int index = m_controller->nodeIndex(nodeId);
    if (index < 0)
        co_return;
    const auto catalog = m_controller->catalog();
    auto model = std::make_shared<PositionDialogModel>(
        m_controller->document(), catalog ? &*catalog : nullptr, m_controller->departments(), true,
        m_controller->nodes()[static_cast<std::size_t>(index)]);
    m_dialogs->positionDialog(
        QStringLiteral("编辑岗位"), model, [self, nodeId](std::optional<JsonObject> result) {
            if (!self || !self->m_controller || !result)
                return;
            // The position is found again by id when the dialog closes, because the index from
            // opening time may have shifted. The department name is derived afresh from the chosen
            // id, as the record stores both and they have to agree.
            EnterpriseCanvasController* c = self->m_controller;
            // The first position of that id, as the dialog was opened for it.
            const QString departmentName = departmentNameOf(
                departmentById(c->departments(), textOf(*result, "departmentId")));
            c->editNode(c->nodeIndex(nodeId), [&](JsonObject& node) {
                applyPositionResult(node, *result, departmentName);
            });
        });
}

void ArchitectureEditor::deleteNode(QString nodeId)
{
    // Nothing is removed until the question is answered with yes; the callback carries the id, not
    // an index, because the list can change while the question is open.
    QPointer<ArchitectureEditor> self(this);
    ask({QStringLiteral("删除岗位？"),
         QStringLiteral("岗位相关的画布连线会一起删除，但不会删除员工或业务数据。"),
         QStringLiteral("取消"), QStringLiteral("删除")},
        [self, nodeId](bool yes) {
            if (!yes || !self || !self->m_controller)
                return;
            EnterpriseCanvasController* c = self->m_controller;
            // Remembered before the removal, so the later clearing depends on the state at the
            // time of the answer. A pending port on another position is left alone.
            const bool pendingHere = c->pendingPort() && c->pendingPort()->nodeId == nodeId;
            // Every position of that id, each with the channels that end at it.
            for (int at = c->nodeIndex(nodeId); at >= 0; at = c->nodeIndex(nodeId))
                c->removeNode(at);
            // The loop above searches anew after each removal because indices shift, and stops
            // when the id is no longer found. Then the node selection is dropped and the edge
            // selection passed on as it stands.
            c->setSelection(std::nullopt, c->selectedEdgeId());
            if (pendingHere)
                c->clearPendingPort();
        });
}

// ---- channels ------------------------------------------------------------------------------

QCoro::Task<void> ArchitectureEditor::createConnection(PortSelection from, PortSelection to,
                                                       std::optional<JsonObject> existing)
{
    // Serves both new and edited channels; `existing` tells them apart. Once the catalog wait is
    // over, each way out clears the pending port as long as editor and controller exist, so a
    // half-made connection does not linger.
    QPointer<ArchitectureEditor> self(this);
    if (!m_controller)
        co_return;
    const bool loaded = co_await m_controller->ensureCatalog();
    if (!self || !m_controller)
        co_return;
    if (!loaded) {
        m_controller->clearPendingPort();
        co_return;
    }
    // A local copy, so the search and the choice below work on one consistent catalog.
    const EnterpriseCatalogSnapshot catalog = *m_controller->catalog();
    QString wanted;
    // The presence of the key decides, not its content: an edge with "channelCatalogId" uses that
    // value even when it is blank, and "templateCode" is read only when the key is absent.
    if (existing)
        wanted = (existing->contains("channelCatalogId") ? textOf(*existing, "channelCatalogId")
                                                         : textOf(*existing, "templateCode"));
    EnterpriseChannelSearchFilter filter;
    filter.sourcePort = from.port;
    filter.targetPort = to.port;
    const auto candidates = searchCatalogChannels(catalog, {}, 120, filter);
    // The wanted id is looked up among all channels, not just the at most 120 candidates, so an
    // edited edge can keep a channel that the port filter left out.
    const auto channel = chooseCatalogChannel(catalog, candidates, wanted, from.port, to.port);
    if (!channel) {
        notify(QStringLiteral("词典中没有适配当前实体和端口的通道"));
        m_controller->clearPendingPort();
        co_return;
    }
    const QString version = catalog.manifest.catalog_version;
    // Filled by one of the two branches below; the branch that fails to do so returns, so the
    // dereference further down always has a value.
    std::optional<EnterpriseChannelInstance> start;
    if (existing) {
        // A stored edge may not convert to an instance. The flow then stops with a message before
        // any dialog opens, and the edge stays as it was.
        try {
            start = EnterpriseChannelInstance::fromJson(*existing);
        } catch (...) {
            notify(QStringLiteral("通道数据无法读取：") + failureText(std::current_exception()));
            m_controller->clearPendingPort();
            co_return;
        }
    } else {
        // The colour depends on channels running in the same direction between the same two
        // positions. If two such channels hold the first two palette colours, the new one starts
        // with the third.
        const QString color = nextChannelColor(m_controller->edges(), from.nodeId, to.nodeId);
        start = EnterpriseChannelInstance::fromDefinition(
            {*channel, newId(QStringLiteral("architecture_edge")), from.nodeId, to.nodeId,
             from.port, to.port, color, version});
    }
    auto model
        = std::make_shared<ConnectionDialogModel>(*channel, *start, version, existing.has_value());
    // Only the id of the edited edge is kept, to find its place again on saving; an empty optional
    // marks a new channel.
    const std::optional<QString> replaced
        = existing ? std::optional<QString>(idOf(*existing)) : std::nullopt;
    // The dialog writes its values into the shared model and reports just saved or not, so the
    // callback holds the model too and reads the result from it.
    m_dialogs->connectionDialog(model, from, to, [self, model, from, to, replaced](bool saved) {
        if (!self || !self->m_controller)
            return;
        if (!saved) {
            self->m_controller->clearPendingPort();
            return;
        }
        self->storeConnection(*model, from, to, replaced);
    });
}

// Builds the whole edge record anew, with the ends taken from the two port selections and the rest
// from the model. It is then appended or put in the replaced edge's place, which keeps the list
// order.
void ArchitectureEditor::storeConnection(const ConnectionDialogModel& model,
                                         const PortSelection& from, const PortSelection& to,
                                         const std::optional<QString>& replacedId)
{
    JsonObject edge = storedEdge(from.nodeId, from.port, to.nodeId, to.port, model.result());
    // Read before the edge is moved into the controller; afterwards the record can no longer be
    // relied on for its id.
    const QString id = idOf(edge);
    EnterpriseCanvasController* c = m_controller;
    if (!replacedId) {
        c->insertEdge(static_cast<int>(c->edges().size()), std::move(edge));
    } else {
        const Records& edges = c->edges();
        const auto found = std::find_if(edges.begin(), edges.end(), [&](const JsonObject& e) {
            return textOf(e, "id") == *replacedId;
        });
        if (found != edges.end())
            c->replaceEdge(static_cast<int>(found - edges.begin()), std::move(edge));
        else
            c->editRecords([](Records&, Records&, Records&) {
            });  // gone meanwhile: stored nowhere, still an edit
    }
    // Selects the edge by its id and drops the node selection, so the two are not selected
    // together.
    m_controller->setSelection(std::nullopt, id);
    m_controller->clearPendingPort();
}

void ArchitectureEditor::deleteEdge(QString edgeId)
{
    if (!m_controller)
        return;
    const Records& edges = m_controller->edges();
    // This lookup ends the flow for an unknown id and supplies the label for the question; the
    // removal itself does not use it.
    const auto found = std::find_if(edges.begin(), edges.end(),
                                    [&](const JsonObject& e) { return idOf(e) == edgeId; });
    if (found == edges.end())
        return;
    QPointer<ArchitectureEditor> self(this);
    ask({QStringLiteral("删除通道？"),
         QStringLiteral("将删除“") + channelLabel(*found)
             + QStringLiteral("”，不会删除岗位或业务数据。"),
         QStringLiteral("取消"), QStringLiteral("删除")},
        [self, edgeId](bool yes) {
            if (!yes || !self || !self->m_controller)
                return;
            EnterpriseCanvasController* c = self->m_controller;
            // Collected again after the answer, since the list may have changed while the question
            // was open. All edges with the id are gathered, not just the first.
            std::vector<int> matching;
            for (std::size_t i = 0; i < c->edges().size(); ++i) {
                if (idOf(c->edges()[i]) == edgeId)
                    matching.push_back(static_cast<int>(i));
            }
            // The indices go over in one call because single removals would shift the later ones:
            // with matches 2 and 5, removing 2 first would turn 5 into 4.
            c->removeEdges(std::move(matching));
            c->setSelection(c->selectedNodeId(), std::nullopt);
        });
}

// ---- runs ----------------------------------------------------------------------------------

void ArchitectureEditor::triggerChannel(JsonObject edge)
{
    // Keeps the dialog from opening during a run request. sendTrigger tests the flag again,
    // because another request may have started while the dialog was open.
    if (m_channelBusy)
        return;
    QPointer<ArchitectureEditor> self(this);
    m_dialogs->triggerDialog(edge, [self, edge](std::optional<TriggerInput> input) {
        if (self && input)
            self->sendTrigger(edge, std::move(*input));
    });
}

// The caller does not await this task, so failures are caught here and shown as a message. The
// parameters are values because they must outlive the callback that starts it.
QCoro::Task<void> ArchitectureEditor::sendTrigger(JsonObject edge, TriggerInput input)
{
    if (m_channelBusy || !m_controller || !m_controller->services().post)
        co_return;
    QPointer<ArchitectureEditor> self(this);
    setChannelBusy(true);
    // Copied into the coroutine frame, so the function object remains even if the controller is
    // destroyed during the request.
    const PostOp post = m_controller->services().post;
    const JsonObject body
        = triggerBody(input.businessId, input.summary, input.fields, idOf(edge), m_now());
    const QString path = QStringLiteral("/api/architecture-channel-runs");
    std::exception_ptr failure;
    try {
        const JsonObject reply = co_await post(path, body);
        if (!self)
            co_return;
        // The editor can outlive the controller; the reply is then dropped, as there is no list
        // left to put it in.
        if (m_controller)
            m_controller->editChannelRuns([&](Records& runs) { putRunFirst(runs, reply); });
        notify(QStringLiteral("通道已触发并生成执行记录"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        notify(QStringLiteral("触发失败：") + failureText(failure));
    // Reached after success and failure alike. The returns in between happen only when the editor
    // is gone, so a living editor does not stay busy.
    setChannelBusy(false);
}

QCoro::Task<void> ArchitectureEditor::runChannelAction(JsonObject run, QString action)
{
    if (m_channelBusy || !m_controller || !m_controller->services().post)
        co_return;
    // An id that yields no path is refused before the busy flag is set, so this exit has nothing
    // to undo.
    const auto path = runActionPath(idOf(run));
    if (!path) {
        notify(QStringLiteral("处理失败：执行记录编号无效"));
        co_return;
    }
    QPointer<ArchitectureEditor> self(this);
    setChannelBusy(true);
    const PostOp post = m_controller->services().post;
    const JsonObject body = runActionBody(action, run);
    std::exception_ptr failure;
    try {
        const JsonObject reply = co_await post(*path, body);
        if (!self)
            co_return;
        // The reply replaces the run it belongs to, whereas a newly triggered run is put first in
        // the list.
        if (m_controller)
            m_controller->editChannelRuns([&](Records& runs) { replaceRun(runs, reply); });
        // The label comes from the status in the reply, not from the requested action, so the
        // message shows what the server reported.
        notify(QStringLiteral("执行状态已更新为") + channelRunStatusLabel(textOf(reply, "status")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        notify(QStringLiteral("处理失败：") + failureText(failure));
    setChannelBusy(false);
}

// ---- identities and tenure -----------------------------------------------------------------

bool ArchitectureEditor::canEditIdentityLabels() const
{
    // The qualification is needed: inside the class the bare name finds this member, which takes
    // no argument, and hides the free function.
    return canvas::canEditIdentityLabels(document());
}

void ArchitectureEditor::editIdentityLabels()
{
    if (!canEditIdentityLabels())
        return;
    const SectionedDocument& doc = document();
    QPointer<ArchitectureEditor> self(this);
    // The order owner, admin, member is fixed: saveIdentityLabels reads the returned names by
    // position.
    m_dialogs->identityLabelsDialog({identityLabel(doc, QStringLiteral("owner")),
                                     identityLabel(doc, QStringLiteral("admin")),
                                     identityLabel(doc, QStringLiteral("member"))},
                                    [self](std::optional<QStringList> names) {
                                        // The count is tested because names[0] to names[2] are
                                        // read without a further check.
                                        if (self && names && names->size() == 3)
                                            self->saveIdentityLabels(*names);
                                    });
}

QCoro::Task<void> ArchitectureEditor::saveIdentityLabels(QStringList names)
{
    if (!m_controller || !m_controller->services().put)
        co_return;
    QPointer<ArchitectureEditor> self(this);
    const PutOp put = m_controller->services().put;
    const RefreshOp refresh = m_controller->services().refresh;
    const JsonObject body = identityLabelsBody(names[0], names[1], names[2]);
    const QString path = QStringLiteral("/api/tenant-settings/identity-labels");
    std::exception_ptr failure;
    try {
        // No guard is needed between the two waits, as only locals are used there. `self` is
        // tested before notify, the first use of the editor.
        co_await put(path, body);
        if (refresh)
            co_await refresh();
        if (!self)
            co_return;
        notify(QStringLiteral("身份名称已保存并同步"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        notify(QStringLiteral("保存失败：") + failureText(failure));
}

void ArchitectureEditor::terminateMember(JsonObject user)
{
    const QString id = idOf(user);
    const QString name = memberDisplayName(user);
    // The owner is identified by the id in the tenant settings, not by a role on the user record.
    // A user without an id is refused with the same message.
    const QString owner = textOf(mapOf(field(document(), "tenantSettings")), "ownerUserId");
    if (id.isEmpty() || id == owner) {
        notify(QStringLiteral("企业总负责人不能解除任职"));
        return;
    }
    QPointer<ArchitectureEditor> self(this);
    ask({QStringLiteral("解除企业任职"),
         QStringLiteral("确定解除“") + name
             + QStringLiteral("”在本企业的任职吗？\n\n该账号会立即停止访问本企业，并退出当前岗位和"
                              "服务群；历史聊天、课程、审批与审计记录会完整保留。若企业已连接 "
                              "Kestrova，同一企业成员关系也会同步停用。"),
         QStringLiteral("取消"), QStringLiteral("确认解除")},
        [self, id, name](bool yes) {
            if (yes && self)
                self->sendTermination(id, name);
        });
}

QCoro::Task<void> ArchitectureEditor::sendTermination(QString id, QString name)
{
    if (!m_controller || !m_controller->services().put)
        co_return;
    // An id that gives no valid path is reported and nothing is sent.
    const auto path = userPath(id);
    if (!path) {
        notify(QStringLiteral("解除任职失败：人员编号无效"));
        co_return;
    }
    // The question may have been open while a refresh removed the member.
    const Records members = organizationMembers(document());
    if (std::none_of(members.begin(), members.end(),
                     [&id](const JsonObject& member) { return idOf(member) == id; })) {
        notify(QString::fromUtf16(kRecordGoneText));
        co_return;
    }
    QPointer<ArchitectureEditor> self(this);
    const PutOp put = m_controller->services().put;
    const RefreshOp refresh = m_controller->services().refresh;
    const JsonObject body = terminationBody();
    std::exception_ptr failure;
    try {
        co_await put(*path, body);
        if (!self || !m_controller)
            co_return;
        // The member is taken out of the positions only after the server has accepted the change,
        // and before the refresh, so the working copy is updated even when no refresh function is
        // set.
        m_controller->editRecords(
            [&](Records&, Records& nodes, Records&) { removeMemberFromPositions(nodes, id); },
            false);
        if (refresh)
            co_await refresh();
        if (!self)
            co_return;
        notify(QStringLiteral("已解除 ") + name + QStringLiteral(" 的企业任职，历史记录已保留"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        notify(QStringLiteral("解除任职失败：") + failureText(failure));
}

}  // namespace taliro
