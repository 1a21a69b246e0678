// Hand editing on the canvas page against the platform simulator, driving the dialogs by their
// keys: a department and a position (role pick, empty title), a connection from two port taps,
// saving; triggering a channel (required fields), advancing and a stale action; the bundle
// inspector's run cards; renaming the identities and ending a tenure from the members dialog.

#include "canvas_demo_session.h"

#include "core/enterprise_canvas/architecture_edit_rules.h"
#include "core/enterprise_canvas/architecture_editor.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_dialog_host.h"
#include "features/enterprise/architecture_editing.h"
#include "features/enterprise/architecture_inspector.h"
#include "features/enterprise/architecture_position_dialog.h"
#include "features/enterprise/architecture_tool_panel.h"
#include "features/enterprise/organization_members_dialog.h"

#include <QCompleter>
#include <QStringListModel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace taliro;
using namespace taliro::canvas;
using namespace taliro::enterprise;
using taliro::testing::CanvasDemoSession;
using taliro::testing::waitForTask;

namespace {

QDialog* openDialog(CanvasDemoSession& s)
{
    return s.page->editing()->dialogs()->openDialog();
}

template <typename T> T* child(QWidget* parent, const QString& name)
{
    T* found = parent ? parent->findChild<T*>(name) : nullptr;
    if (!found)
        qWarning() << "missing" << name;
    return found;
}

QDialog* question(CanvasDemoSession& s)
{
    return s.page->openQuestion();
}

}  // namespace

class ArchitectureEditingPageTest : public QObject
{
    Q_OBJECT
private slots:
    void createDepartmentAndPosition();
    void connectTwoPortsAndSave();
    void triggerAndAdvanceRun();
    void bundleShowsThreeRuns();
    void renameIdentities();
    void endTenure();
};

void ArchitectureEditingPageTest::createDepartmentAndPosition()
{
    CanvasDemoSession s;
    EnterpriseCanvasController* c = s.page->controller();
    const std::size_t departments = c->departments().size();
    s.page->editing()->toolPanel()->departmentEntry()->click();
    QDialog* dialog = openDialog(s);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("创建部门"));
    child<QLineEdit>(dialog, "architecture-department-name")->setText(QStringLiteral(" 客户成功部 "));
    child<QPushButton>(dialog, "architecture-department-create")->click();
    QCOMPARE(c->departments().size(), departments + 1);
    QCOMPARE(textOf(c->departments().back(), "name"), QStringLiteral("客户成功部"));
    QVERIFY(c->isDirty());

    const std::size_t nodes = c->nodes().size();
    s.page->editing()->toolPanel()->positionEntry()->click();
    QTRY_VERIFY(qobject_cast<ArchitecturePositionDialog*>(openDialog(s)));
    auto* position = qobject_cast<ArchitecturePositionDialog*>(openDialog(s));
    QCOMPARE(position->windowTitle(), QStringLiteral("创建岗位"));
    // An empty title keeps the dialog open.
    child<QPushButton>(position, "architecture-node-confirm")->click();
    QVERIFY(position->isVisible());
    QCOMPARE(c->nodes().size(), nodes);
    // A role suggestion fills title and level.
    auto* query = child<QLineEdit>(position, "architecture-role-catalog-query");
    query->setText(QStringLiteral("教师"));
    emit query->textEdited(query->text());
    const QStringList suggestions =
        static_cast<QStringListModel*>(position->roleCompleter()->model())->stringList();
    QVERIFY(!suggestions.isEmpty());
    emit position->roleCompleter()->activated(suggestions.front());
    QVERIFY(position->model().linkedRole());
    QCOMPARE(child<QLineEdit>(position, "architecture-node-title")->text(), position->model().linkedRole()->name);
    QVERIFY(child<QWidget>(position, "architecture-role-clear")->isVisibleTo(position));
    QVERIFY(child<QListView>(position, "architecture-node-member-picker"));
    child<QPushButton>(position, "architecture-node-confirm")->click();
    QCOMPARE(c->nodes().size(), nodes + 1);
    QCOMPARE(textOf(c->nodes().back(), "roleCatalogId"), position->model().linkedRole()->id);
    QCOMPARE(c->selectedNodeId(), std::optional<QString>(idOf(c->nodes().back())));
    // The inspector shows it.
    QTRY_VERIFY(s.page->editing()->inspector()->findChild<QPushButton*>("architecture-edit-node"));
}

void ArchitectureEditingPageTest::connectTwoPortsAndSave()
{
    CanvasDemoSession s;
    EnterpriseCanvasController* c = s.page->controller();
    const QString a = idOf(c->nodes()[0]);
    const QString b = idOf(c->nodes()[1]);
    const std::size_t edges = c->edges().size();
    c->tapPort(a, QStringLiteral("bottom"));
    c->tapPort(b, QStringLiteral("top"));
    QTRY_VERIFY(openDialog(s) && openDialog(s)->objectName() == QLatin1String("architecture-connection-dialog"));
    QDialog* dialog = openDialog(s);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("设置连接关系"));
    child<QLineEdit>(dialog, "architecture-edge-label")->setText(QStringLiteral("校区汇报"));
    child<QPushButton>(dialog, "architecture-channel-save")->click();
    QCOMPARE(c->edges().size(), edges + 1);
    const JsonObject stored = c->edges().back();
    QCOMPARE(textOf(stored, "label"), QStringLiteral("校区汇报"));
    QCOMPARE(c->selectedEdgeId(), std::optional<QString>(idOf(stored)));
    QVERIFY(c->isDirty());
    QTRY_VERIFY(s.page->editing()->inspector()->findChild<QWidget*>(QStringLiteral("architecture-channel-") + idOf(stored)));
    s.page->saveButton()->click();
    QTRY_VERIFY(!c->isDirty() && !c->isSaving());
    QTRY_VERIFY(s.toasts.toasts.contains(QStringLiteral("企业架构已保存")));
    const JsonObject saved = waitForTask(s.api->get(QStringLiteral("/api/bootstrap")));
    bool found = false;
    for (const JsonObject& e : mapsOf(field(mapOf(field(saved, "enterpriseArchitecture")), "edges")))
        found = found || idOf(e) == idOf(stored);
    QVERIFY(found);
}

void ArchitectureEditingPageTest::triggerAndAdvanceRun()
{
    CanvasDemoSession s;
    EnterpriseCanvasController* c = s.page->controller();
    c->selectEdge(QStringLiteral("edge-043"));
    ArchitectureInspector* inspector = s.page->editing()->inspector();
    QTRY_VERIFY(inspector->findChild<QPushButton*>("architecture-trigger-channel-edge-043"));
    inspector->findChild<QPushButton*>("architecture-trigger-channel-edge-043")->click();
    QDialog* dialog = openDialog(s);
    QVERIFY(dialog);
    QVERIFY(dialog->windowTitle().startsWith(QStringLiteral("触发“")));
    QTest::keyClicks(child<QLineEdit>(dialog, "architecture-channel-business-id"), "STU-88");
    child<QLineEdit>(dialog, QStringLiteral("architecture-channel-field-学员编号"))->setText(QStringLiteral("S-1"));
    // A blank required field blocks the trigger.
    child<QPushButton>(dialog, "architecture-channel-submit")->click();
    QVERIFY(dialog->isVisible());
    child<QLineEdit>(dialog, QStringLiteral("architecture-channel-field-规划版本"))->setText(QStringLiteral("v3"));
    child<QPushButton>(dialog, "architecture-channel-submit")->click();
    QTRY_VERIFY(s.toasts.toasts.contains(QStringLiteral("通道已触发并生成执行记录")));
    const JsonObject run = c->channelRuns().front();
    QCOMPARE(textOf(run, "businessId"), QStringLiteral("STU-88"));
    QCOMPARE(textOf(run, "status"), QStringLiteral("waiting_acknowledgment"));
    const QString key = QStringLiteral("architecture-channel-run-") + idOf(run) + QStringLiteral("-acknowledge");
    QTRY_VERIFY(inspector->findChild<QPushButton*>(key));
    inspector->findChild<QPushButton*>(key)->click();
    QTRY_VERIFY(s.toasts.toasts.contains(QStringLiteral("执行状态已更新为执行中")));
    QCOMPARE(textOf(c->channelRuns().front(), "status"), QStringLiteral("in_progress"));
    // An action with the old version is refused by the server.
    waitForTask(s.page->editing()->editor()->runChannelAction(run, QStringLiteral("complete")));
    QTRY_VERIFY(s.toasts.toasts.last().startsWith(QStringLiteral("处理失败：")));
    QCOMPARE(textOf(c->channelRuns().front(), "status"), QStringLiteral("in_progress"));
}

void ArchitectureEditingPageTest::bundleShowsThreeRuns()
{
    CanvasDemoSession s;
    EnterpriseCanvasController* c = s.page->controller();
    c->editChannelRuns([](Records& runs) {
        for (int i = 0; i < 4; ++i)
            runs.push_back(JsonObject{{"id", fromQString(QStringLiteral("extra-%1").arg(i))}, {"channelInstanceId", "edge-001"},
                                      {"businessId", "B"}, {"status", "completed"}});
    });
    c->selectEdge(QStringLiteral("edge-001"));
    ArchitectureInspector* inspector = s.page->editing()->inspector();
    QTRY_VERIFY(inspector->findChild<QWidget*>("architecture-channel-edge-001"));
    QWidget* card = inspector->findChild<QWidget*>("architecture-channel-edge-001");
    int shown = 0;
    for (QWidget* w : card->findChildren<QWidget*>()) {
        if (w->objectName().startsWith(QLatin1String("architecture-channel-run-extra-")))
            ++shown;
    }
    QCOMPARE(shown, 3);
}

void ArchitectureEditingPageTest::renameIdentities()
{
    CanvasDemoSession s;
    QPushButton* button = s.page->editing()->identityLabelsButton();
    QVERIFY(!button->isHidden());
    button->click();
    QDialog* dialog = openDialog(s);
    QVERIFY(dialog);
    QCOMPARE(child<QLineEdit>(dialog, "architecture-identity-owner")->text(), QStringLiteral("校长"));
    child<QLineEdit>(dialog, "architecture-identity-admin")->setText(QStringLiteral(" 校长 "));
    child<QPushButton>(dialog, "architecture-identity-save")->click();
    QVERIFY(dialog->isVisible());
    QCOMPARE(s.toasts.toasts.last(), QStringLiteral("三个身份名称不能为空，也不能重复"));
    child<QLineEdit>(dialog, "architecture-identity-admin")->setText(QStringLiteral("教务长"));
    child<QPushButton>(dialog, "architecture-identity-save")->click();
    QTRY_VERIFY(s.toasts.toasts.contains(QStringLiteral("身份名称已保存并同步")));
    const JsonObject& document = *s.page->controller()->document();
    QCOMPARE(textOf(mapOf(field(mapOf(field(document, "tenantSettings")), "identityLabels")), "admin"), QStringLiteral("教务长"));
}

void ArchitectureEditingPageTest::endTenure()
{
    CanvasDemoSession s;
    s.page->editing()->membersButton()->click();
    OrganizationMembersDialog* members = s.page->editing()->membersDialog();
    QVERIFY(members);
    members->resize(720, 620);
    QTRY_VERIFY(members->findChild<QPushButton*>("terminate-member-u-1003"));
    QVERIFY(!members->findChild<QPushButton*>("terminate-member-u-admin"));
    members->findChild<QPushButton*>("terminate-member-u-1003")->click();
    // The members dialog closes when the termination starts.
    QTRY_VERIFY(!s.page->editing()->membersDialog());
    QTRY_VERIFY(question(s));
    QCOMPARE(question(s)->windowTitle(), QStringLiteral("解除企业任职"));
    question(s)->findChild<QPushButton*>("architecture-question-yes")->click();
    QTRY_VERIFY(s.toasts.toasts.contains(QStringLiteral("已解除 陈立伟 的企业任职，历史记录已保留")));
    bool disabled = false;
    for (const JsonObject& user : mapsOf(field(*s.page->controller()->document(), "users")))
        disabled = disabled || (idOf(user) == QLatin1String("u-1003") && textOf(user, "status") == QLatin1String("disabled"));
    QVERIFY(disabled);
    for (const JsonObject& node : s.page->controller()->nodes())
        QVERIFY(!listOf(field(node, "employeeIds")).contains(QStringLiteral("u-1003")));
}

QTEST_MAIN(ArchitectureEditingPageTest)
#include "architecture_editing_page_test.moc"
