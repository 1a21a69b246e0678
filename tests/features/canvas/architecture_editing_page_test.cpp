// Hand editing on the canvas page against the platform simulator, driving the dialogs by their
// keys: a department and a position (role pick, empty title), a connection from two port taps,
// saving; triggering a channel (required fields), advancing and a stale action; the bundle
// inspector's run cards; renaming the identities and ending a tenure from the members dialog.
// Every dialog of the canvas fits a 1280 x 800 and a 1366 x 768 screen with its buttons in view;
// the member picker draws one check box per row; the rows' own buttons ("回滚", "解除任职") are
// named pressable controls that assistive technology and the Tab key reach. The position dialog
// opens on its role search and Tab runs through it in reading order, also after its capability
// section is made again; the catalog suggestions show on the dialogs' dark colours.

#include "canvas_demo_session.h"

#include "accessibility_walker.h"
#include "offscreen_screens.h"
#include "screenshot_harness.h"
#include "tab_walk.h"

#include "core/enterprise_canvas/architecture_edit_rules.h"
#include "core/enterprise_canvas/architecture_editor.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_dialog_host.h"
#include "features/enterprise/architecture_editing.h"
#include "features/enterprise/architecture_inspector.h"
#include "features/enterprise/architecture_member_picker_delegate.h"
#include "features/enterprise/architecture_position_dialog.h"
#include "features/enterprise/architecture_tool_panel.h"
#include "features/enterprise/architecture_version_dialog.h"
#include "features/enterprise/organization_members_dialog.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QStringListModel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <tuple>

using namespace taliro;
using namespace taliro::canvas;
using namespace taliro::enterprise;
using taliro::testing::CanvasDemoSession;
using taliro::testing::waitForTask;

namespace {

// Asks the dialog host afresh on each call, so tests can poll it while a dialog is still being
// prepared. The result is null when nothing is open, and callers check it or wait for it before
// going on.
QDialog* openDialog(CanvasDemoSession& s)
{
    return s.page->editing()->dialogs()->openDialog();
}

// Searches the whole subtree, not just direct children. A null parent, an unknown name, or a
// widget of that name with another class than T all give null after a warning. Many callers chain
// a call straight onto the result, so the warning is what names the widget when an object name has
// changed.
template<typename T>
T* child(QWidget* parent, const QString& name)
{
    T* found = parent ? parent->findChild<T*>(name) : nullptr;
    if (!found)
        qWarning() << "missing" << name;
    return found;
}

// Confirmation questions are held by the page and not by the dialog host, so openDialog() is not
// the way to reach them. Tests that end a tenure poll this after the members dialog has closed.
QDialog* question(CanvasDemoSession& s)
{
    return s.page->openQuestion();
}

using DialogOpener = std::function<QDialog*(CanvasDemoSession&)>;

// The dialog `open` makes visible, once it is (some open after the catalog or a reply).
template<typename Open>
QDialog* waitForDialog(Open open)
{
    QDialog* dialog = nullptr;
    // The predicate runs again and again with events processed in between, for at most 10 seconds.
    // On a timeout `dialog` may still point to one that exists but is hidden, so the outcome of
    // the wait decides what is returned.
    const bool shown = QTest::qWaitFor(
        [&] {
            dialog = open();
            return dialog && dialog->isVisible();
        },
        10000);
    return shown ? dialog : nullptr;
}

// Names are compared exactly, as in "1280x800", the form that everyDialogFitsTheScreen_data() puts
// in its rows. Null means no such screen, which the test reports by name.
QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// Climbs from the widget's parent and stops before the dialog itself. Content of a scroll area can
// be scrolled into view, so it may lie outside the visible dialog without being cut off. Testing
// for QAbstractScrollArea covers list views and text edits as well as QScrollArea.
bool insideScrollArea(const QWidget* widget, const QWidget* dialog)
{
    for (const QWidget* w = widget->parentWidget(); w && w != dialog; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(w))
            return true;
    }
    return false;
}

// The position dialog of a new position, shown and active.
ArchitecturePositionDialog* openPositionDialog(CanvasDemoSession& s)
{
    s.page->show();
    s.page->editing()->toolPanel()->positionEntry()->click();
    auto* dialog = qobject_cast<ArchitecturePositionDialog*>(
        waitForDialog([&] { return qobject_cast<ArchitecturePositionDialog*>(openDialog(s)); }));
    // Keyboard focus belongs to the active window, so QApplication::focusWidget() tells nothing
    // about this dialog before it is activated. A dialog that never becomes active counts as not
    // opened.
    if (dialog && !QTest::qWaitForWindowActive(dialog))
        return nullptr;
    return dialog;
}

// The controls of the dialog that Tab may stop at, in the order a person reads them: the
// scrolling fields top to bottom and left to right, then the buttons below them.
QStringList readingOrder(QDialog* dialog, QWidget* body)
{
    struct Stop
    {
        // False sorts before true, so controls of the scrolling body come ahead of those outside
        // it whatever their coordinates are.
        bool below;
        QPoint at;
        QString name;
    };
    std::vector<Stop> stops;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // Leaves out widgets that take focus by click only and those in hidden sections. A widget
        // with a focus proxy passes its focus on, so the proxy is the real stop and is listed in
        // its own right.
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !w->isVisibleTo(dialog)
            || w->focusProxy())
            continue;
        // Body controls are measured in the body's own coordinates, which do not change with the
        // scroll position. The two coordinate systems are never mixed in the sort, because `below`
        // is compared first.
        const bool inBody = body->isAncestorOf(w);
        stops.push_back({!inBody, w->mapTo(inBody ? body : dialog, QPoint(0, 0)), w->objectName()});
    }
    // Body stops at (200,40), (10,90) and (10,40) come out as (10,40), (200,40), (10,90), and a
    // button outside the body at (10,5) still follows them. Tops are compared exactly: a control
    // at y 40 precedes one at y 42 even when it stands further right.
    std::sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        return std::tuple(a.below, a.at.y(), a.at.x()) < std::tuple(b.below, b.at.y(), b.at.x());
    });
    QStringList names;
    for (const Stop& stop : stops)
        names << stop.name;
    return names;
}

// The names of the stops Tab reaches from the focused one, once round.
QStringList tabRound(QWidget* window)
{
    // Collects names, not pointers, so the round can be compared with readingOrder() as a plain
    // list. A stop without an object name gives an empty string in both lists and so still counts
    // in its place.
    QStringList names;
    taliro::testing::walkTab(window, 80, [&](QWidget* stop) {
        names << stop->objectName();
        return true;
    });
    return names;
}

// Text for failure messages: a rectangle at (10,20) that is 300 wide and 40 high reads "10,20
// 300x40".
QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

// Lets Qt Test keep a DialogOpener in a data row and QFETCH take it out again, since row values
// pass through the meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(DialogOpener)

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
    // Qt Test calls the slot ending in `_data` first and then runs the test of the same name once
    // per row. Ten dialogs on two screens make 20 runs here. The two names must stay in step or
    // the test gets no data.
    void everyDialogFitsTheScreen_data();
    void everyDialogFitsTheScreen();
    void memberPickerRowsDrawOneCheckBox();
    void rowButtonsAreNamedPressableControls();
    void positionDialogTabOrder();
    void suggestionsAreDark_data();
    void suggestionsAreDark();
};

void ArchitectureEditingPageTest::createDepartmentAndPosition()
{
    CanvasDemoSession s;
    EnterpriseCanvasController* c = s.page->controller();
    // Counts are taken before each step and compared afterwards, so the test does not depend on
    // how many departments or positions the demo data holds.
    const std::size_t departments = c->departments().size();
    s.page->editing()->toolPanel()->departmentEntry()->click();
    QDialog* dialog = openDialog(s);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("创建部门"));
    // The spaces around the name are deliberate: the stored department must be "客户成功部" without
    // them.
    child<QLineEdit>(dialog, "architecture-department-name")
        ->setText(QStringLiteral(" 客户成功部 "));
    child<QPushButton>(dialog, "architecture-department-create")->click();
    QCOMPARE(c->departments().size(), departments + 1);
    QCOMPARE(textOf(c->departments().back(), "name"), QStringLiteral("客户成功部"));
    // Creating a department changes only the edited architecture, which stays unsaved until the
    // save button is pressed.
    QVERIFY(c->isDirty());

    const std::size_t nodes = c->nodes().size();
    s.page->editing()->toolPanel()->positionEntry()->click();
    // The position dialog may appear later than the click, so it is awaited. The cast also tells
    // it apart from any other dialog the host could have open.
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
    // setText() does not emit textEdited, which QLineEdit sends only for a person's edits. Without
    // this line the role search would not hear of the new text.
    Q_EMIT query->textEdited(query->text());
    // The cast is unchecked: it relies on the completer using a QStringListModel. If the dialog
    // moves to another kind of model, this line has to move with it.
    const QStringList suggestions
        = static_cast<QStringListModel*>(position->roleCompleter()->model())->stringList();
    QVERIFY(!suggestions.isEmpty());
    // Stands for picking the entry from the popup. The signal carries the text of the suggestion,
    // from which the dialog finds the role and links it.
    Q_EMIT position->roleCompleter()->activated(suggestions.front());
    QVERIFY(position->model().linkedRole());
    QCOMPARE(child<QLineEdit>(position, "architecture-node-title")->text(),
             position->model().linkedRole()->name);
    QVERIFY(child<QWidget>(position, "architecture-role-clear")->isVisibleTo(position));
    QVERIFY(child<QListView>(position, "architecture-node-member-picker"));
    child<QPushButton>(position, "architecture-node-confirm")->click();
    QCOMPARE(c->nodes().size(), nodes + 1);
    // The new position is the last node, and it keeps the id of the catalog role besides the title
    // copied from it. The dialog's model is read after the confirming click, so this comparison
    // relies on the dialog object outliving that click.
    QCOMPARE(textOf(c->nodes().back(), "roleCatalogId"), position->model().linkedRole()->id);
    // Creating a position also selects it, and this selection is what makes the inspector show its
    // edit button below.
    QCOMPARE(c->selectedNodeId(), std::optional<QString>(idOf(c->nodes().back())));
    // The inspector shows it.
    QTRY_VERIFY(s.page->editing()->inspector()->findChild<QPushButton*>("architecture-edit-node"));
}

void ArchitectureEditingPageTest::connectTwoPortsAndSave()
{
    CanvasDemoSession s;
    EnterpriseCanvasController* c = s.page->controller();
    // Any two different positions will do. Their ids are copied out first, so nothing here holds
    // on to the node list while the taps change the canvas.
    const QString a = idOf(c->nodes()[0]);
    const QString b = idOf(c->nodes()[1]);
    const std::size_t edges = c->edges().size();
    // The first tap marks one end and the second, on another position, completes the pair. The
    // connection dialog opens only then, and no edge exists until it is saved.
    c->tapPort(a, QStringLiteral("bottom"));
    c->tapPort(b, QStringLiteral("top"));
    // The null test has to come first, because the poll starts before the dialog may exist. The
    // object name makes sure it is the connection dialog that opened.
    QTRY_VERIFY(openDialog(s)
                && openDialog(s)->objectName() == QLatin1String("architecture-connection-dialog"));
    QDialog* dialog = openDialog(s);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("设置连接关系"));
    child<QLineEdit>(dialog, "architecture-edge-label")->setText(QStringLiteral("校区汇报"));
    child<QPushButton>(dialog, "architecture-channel-save")->click();
    QCOMPARE(c->edges().size(), edges + 1);
    // A copy, so the id and label stay at hand while saving goes on and the controller's edge list
    // may change.
    const JsonObject stored = c->edges().back();
    QCOMPARE(textOf(stored, "label"), QStringLiteral("校区汇报"));
    QCOMPARE(c->selectedEdgeId(), std::optional<QString>(idOf(stored)));
    QVERIFY(c->isDirty());
    // The inspector names each channel's card after its edge: "architecture-channel-" followed by
    // the id. It is built after the selection changes, hence the wait.
    QTRY_VERIFY(s.page->editing()->inspector()->findChild<QWidget*>(
        QStringLiteral("architecture-channel-") + idOf(stored)));
    s.page->saveButton()->click();
    // Both flags must be down together: the changes are taken as stored and no save is still
    // running. Only then are the toast and the server's copy looked at.
    QTRY_VERIFY(!c->isDirty() && !c->isSaving());
    QTRY_VERIFY(s.toasts.texts.contains(QStringLiteral("企业架构已保存")));
    // Reads the architecture back through the API instead of asking the controller, which would
    // hold the edge whether or not the server had received it.
    const JsonObject saved = waitForTask(s.api->get(QStringLiteral("/api/bootstrap")));
    bool found = false;
    for (const JsonObject& e :
         mapsOf(field(mapOf(field(saved, "enterpriseArchitecture")), "edges")))
        found = found || idOf(e) == idOf(stored);
    QVERIFY(found);
}

void ArchitectureEditingPageTest::triggerAndAdvanceRun()
{
    CanvasDemoSession s;
    EnterpriseCanvasController* c = s.page->controller();
    // This demo channel has a trigger form with at least two required fields, "学员编号" and "规划版本".
    // The test fills them one at a time, so another edge would need other field names below.
    c->selectEdge(QStringLiteral("edge-043"));
    ArchitectureInspector* inspector = s.page->editing()->inspector();
    QTRY_VERIFY(inspector->findChild<QPushButton*>("architecture-trigger-channel-edge-043"));
    inspector->findChild<QPushButton*>("architecture-trigger-channel-edge-043")->click();
    QDialog* dialog = openDialog(s);
    QVERIFY(dialog);
    QVERIFY(dialog->windowTitle().startsWith(QStringLiteral("触发“")));
    // Typed key by key, so the edit signals fire as they do for a person. The form's own fields
    // are simply set, and their object names end with the field's label.
    QTest::keyClicks(child<QLineEdit>(dialog, "architecture-channel-business-id"), "STU-88");
    child<QLineEdit>(dialog, QStringLiteral("architecture-channel-field-学员编号"))
        ->setText(QStringLiteral("S-1"));
    // A blank required field blocks the trigger.
    child<QPushButton>(dialog, "architecture-channel-submit")->click();
    // "规划版本" is still blank here, so the first submit must leave the dialog open. Once it is
    // filled in, the same button goes through.
    QVERIFY(dialog->isVisible());
    child<QLineEdit>(dialog, QStringLiteral("architecture-channel-field-规划版本"))
        ->setText(QStringLiteral("v3"));
    child<QPushButton>(dialog, "architecture-channel-submit")->click();
    QTRY_VERIFY(s.toasts.texts.contains(QStringLiteral("通道已触发并生成执行记录")));
    // The newest run stands first in the list. `run` is a copy made before the acknowledgment, so
    // it keeps the version from then; the stale action at the end depends on that.
    const JsonObject run = c->channelRuns().front();
    QCOMPARE(textOf(run, "businessId"), QStringLiteral("STU-88"));
    QCOMPARE(textOf(run, "status"), QStringLiteral("waiting_acknowledgment"));
    // Action buttons are named from the run id and the action: a run "r1" would have
    // "architecture-channel-run-r1-acknowledge".
    const QString key
        = QStringLiteral("architecture-channel-run-") + idOf(run) + QStringLiteral("-acknowledge");
    QTRY_VERIFY(inspector->findChild<QPushButton*>(key));
    inspector->findChild<QPushButton*>(key)->click();
    QTRY_VERIFY(s.toasts.texts.contains(QStringLiteral("执行状态已更新为执行中")));
    QCOMPARE(textOf(c->channelRuns().front(), "status"), QStringLiteral("in_progress"));
    // An action with the old version is refused by the server.
    waitForTask(s.page->editing()->editor()->runChannelAction(run, QStringLiteral("complete")));
    // The refusal must be the latest toast, because the earlier ones report success. The prefix
    // alone is compared, as the reason after it comes with the reply.
    QTRY_VERIFY(s.toasts.texts.last().startsWith(QStringLiteral("处理失败：")));
    // The refused "complete" must leave the run as the acknowledgment had set it.
    QCOMPARE(textOf(c->channelRuns().front(), "status"), QStringLiteral("in_progress"));
}

void ArchitectureEditingPageTest::bundleShowsThreeRuns()
{
    CanvasDemoSession s;
    EnterpriseCanvasController* c = s.page->controller();
    // Puts the runs straight into the controller's list without a server call. Four is one more
    // than the card shows, so a card without the limit would count 4 and fail.
    c->editChannelRuns([](Records& runs) {
        for (int i = 0; i < 4; ++i)
            runs.push_back(JsonObject{{"id", fromQString(QStringLiteral("extra-%1").arg(i))},
                                      {"channelInstanceId", "edge-001"},
                                      {"businessId", "B"},
                                      {"status", "completed"}});
    });
    c->selectEdge(QStringLiteral("edge-001"));
    ArchitectureInspector* inspector = s.page->editing()->inspector();
    QTRY_VERIFY(inspector->findChild<QWidget*>("architecture-channel-edge-001"));
    QWidget* card = inspector->findChild<QWidget*>("architecture-channel-edge-001");
    int shown = 0;
    // Counts by name prefix over the whole subtree. An action button inside a run's row would
    // carry the same prefix and be counted too, so the expected 3 also relies on completed runs
    // offering no such buttons.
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
    // isHidden() reports only an explicit hide, so this holds whether or not the page itself is on
    // screen. isVisible() would be false on a page that was not shown.
    QVERIFY(!button->isHidden());
    button->click();
    QDialog* dialog = openDialog(s);
    QVERIFY(dialog);
    QCOMPARE(child<QLineEdit>(dialog, "architecture-identity-owner")->text(),
             QStringLiteral("校长"));
    // With its spaces trimmed this equals the owner's name "校长", so it must be refused as a
    // duplicate. The dialog stays open with the message, and the next name is entered in the same
    // field.
    child<QLineEdit>(dialog, "architecture-identity-admin")->setText(QStringLiteral(" 校长 "));
    child<QPushButton>(dialog, "architecture-identity-save")->click();
    QVERIFY(dialog->isVisible());
    QCOMPARE(s.toasts.texts.last(), QStringLiteral("三个身份名称不能为空，也不能重复"));
    child<QLineEdit>(dialog, "architecture-identity-admin")->setText(QStringLiteral("教务长"));
    child<QPushButton>(dialog, "architecture-identity-save")->click();
    QTRY_VERIFY(s.toasts.texts.contains(QStringLiteral("身份名称已保存并同步")));
    // Looked up after the success toast, so the document already contains the saved names.
    const SectionedDocument& document = *s.page->controller()->document();
    QCOMPARE(
        textOf(mapOf(field(mapOf(field(document, "tenantSettings")), "identityLabels")), "admin"),
        QStringLiteral("教务长"));
}

void ArchitectureEditingPageTest::endTenure()
{
    CanvasDemoSession s;
    s.page->editing()->membersButton()->click();
    OrganizationMembersDialog* members = s.page->editing()->membersDialog();
    QVERIFY(members);
    members->resize(720, 620);
    // The member rows are filled in after the dialog opens. Waiting for this button also gives the
    // next check its meaning: before the rows exist, the administrator's button would be absent
    // anyway.
    QTRY_VERIFY(members->findChild<QPushButton*>("terminate-member-u-1003"));
    QVERIFY(!members->findChild<QPushButton*>("terminate-member-u-admin"));
    members->findChild<QPushButton*>("terminate-member-u-1003")->click();
    // The members dialog closes when the termination starts.
    QTRY_VERIFY(!s.page->editing()->membersDialog());
    // The question comes up only once the members dialog has gone, so the two waits follow that
    // order.
    QTRY_VERIFY(question(s));
    QCOMPARE(question(s)->windowTitle(), QStringLiteral("解除企业任职"));
    question(s)->findChild<QPushButton*>("architecture-question-yes")->click();
    QTRY_VERIFY(
        s.toasts.texts.contains(QStringLiteral("已解除 陈立伟 的企业任职，历史记录已保留")));
    bool disabled = false;
    // The user record has to remain with the status "disabled". A user removed from the list would
    // leave `disabled` false and fail the test, since ending a tenure keeps the history.
    for (const JsonObject& user : mapsOf(field(*s.page->controller()->document(), "users")))
        disabled = disabled
            || (idOf(user) == QLatin1String("u-1003")
                && textOf(user, "status") == QLatin1String("disabled"));
    QVERIFY(disabled);
    // The record stays, but the member must no longer be assigned to any position.
    for (const JsonObject& node : s.page->controller()->nodes())
        QVERIFY(!listOf(field(node, "employeeIds")).contains(QStringLiteral("u-1003")));
}

void ArchitectureEditingPageTest::everyDialogFitsTheScreen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<DialogOpener>("open");
    // Each entry opens one dialog in a fresh session and returns it once visible, or null if it
    // does not appear. Openers only drive the page and check nothing, so a failure is reported by
    // the test that calls them.
    const std::vector<std::pair<const char*, DialogOpener>> dialogs{
        {"department",
         [](CanvasDemoSession& s) {
             s.page->editing()->toolPanel()->departmentEntry()->click();
             return waitForDialog([&] { return openDialog(s); });
         }},
        {"new position",
         [](CanvasDemoSession& s) {
             s.page->editing()->toolPanel()->positionEntry()->click();
             return waitForDialog(
                 [&] { return qobject_cast<ArchitecturePositionDialog*>(openDialog(s)); });
         }},
        {"position with a capability template",
         [](CanvasDemoSession& s) -> QDialog* {
             // Opens an existing position by its id, where the entry before it starts a new one
             // from the tool panel.
             s.page->editing()->editor()->editNode(QStringLiteral("pos-sales-director"));
             auto* dialog = qobject_cast<ArchitecturePositionDialog*>(waitForDialog(
                 [&] { return qobject_cast<ArchitecturePositionDialog*>(openDialog(s)); }));
             // The template's modules, actions, subjects and categories grow the content after
             // opening.
             auto* templates = dialog
                 ? dialog->findChild<QComboBox*>("architecture-capability-template")
                 : nullptr;
             if (templates) {
                 // Picks the last template. setCurrentIndex() does not emit activated, which
                 // QComboBox sends only for a person's choice, so the signal is emitted by hand to
                 // make the dialog build its capability section.
                 templates->setCurrentIndex(templates->count() - 1);
                 Q_EMIT templates->activated(templates->count() - 1);
             }
             return dialog;
         }},
        {"connection",
         [](CanvasDemoSession& s) {
             s.page->controller()->tapPort(QStringLiteral("pos-ceo"), QStringLiteral("bottom"));
             s.page->controller()->tapPort(QStringLiteral("pos-sales-director"),
                                           QStringLiteral("top"));
             return waitForDialog([&] { return openDialog(s); });
         }},
        {"trigger",
         [](CanvasDemoSession& s) -> QDialog* {
             s.page->controller()->selectEdge(QStringLiteral("edge-043"));
             ArchitectureInspector* inspector = s.page->editing()->inspector();
             const QString key = QStringLiteral("architecture-trigger-channel-edge-043");
             // (A trigger that never shows leaves no dialog, which the test reports.)
             [[maybe_unused]] const bool shown
                 = QTest::qWaitFor([&] { return inspector->findChild<QPushButton*>(key); });
             if (auto* trigger = inspector->findChild<QPushButton*>(key))
                 trigger->click();
             return waitForDialog([&] { return openDialog(s); });
         }},
        {"identity names",
         [](CanvasDemoSession& s) {
             s.page->editing()->identityLabelsButton()->click();
             return waitForDialog([&] { return openDialog(s); });
         }},
        {"members",
         [](CanvasDemoSession& s) {
             s.page->editing()->membersButton()->click();
             // The members dialog, the version dialog and the questions each have their own
             // accessor, so these entries do not go through openDialog().
             return waitForDialog([&] { return s.page->editing()->membersDialog(); });
         }},
        {"versions",
         [](CanvasDemoSession& s) {
             s.page->showVersionHistory();
             return waitForDialog([&] { return s.page->versionDialog(); });
         }},
        {"clear question",
         [](CanvasDemoSession& s) {
             s.page->clearButton()->click();
             return waitForDialog([&] { return question(s); });
         }},
        {"tenure question",
         [](CanvasDemoSession& s) -> QDialog* {
             s.page->editing()->membersButton()->click();
             OrganizationMembersDialog* members = s.page->editing()->membersDialog();
             [[maybe_unused]] const bool shown = QTest::qWaitFor([&] {
                 return members && members->findChild<QPushButton*>("terminate-member-u-1003");
             });
             if (auto* terminate
                 = members ? members->findChild<QPushButton*>("terminate-member-u-1003") : nullptr)
                 terminate->click();
             // Pressing the row's button closes the members dialog, so the one returned and
             // measured is the question that follows it.
             return waitForDialog([&] { return question(s); });
         }},
    };
    // The screen goes both into the row name, such as "department 1280x800", and into a column.
    // That name picks out a single dialog and screen on the command line.
    for (const char* screen : {"1280x800", "1366x768"}) {
        for (const auto& [name, open] : dialogs)
            QTest::newRow(
                qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name), QLatin1String(screen))))
                << QString::fromLatin1(screen) << open;
    }
}

// The page fills the screen's available geometry; each dialog opens over it, wholly on that
// screen, and every button outside the dialog's scrolling content lies inside the dialog.
void ArchitectureEditingPageTest::everyDialogFitsTheScreen()
{
    QFETCH(QString, screen);
    QFETCH(DialogOpener, open);
    QScreen* target = screenNamed(screen);
    QVERIFY2(target, qPrintable(QStringLiteral("no screen ") + screen));
    CanvasDemoSession s;
    // The screen is set before the geometry, which is in the coordinates of the whole desktop and
    // so already includes the screen's offset.
    s.page->setScreen(target);
    s.page->setGeometry(target->availableGeometry());
    s.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.page.get()));
    // Makes sure the page itself is on the wanted screen. Otherwise the dialog check below would
    // blame the dialog for a page in the wrong place.
    QCOMPARE(s.page->screen(), target);
    QDialog* dialog = open(s);
    QVERIFY(dialog);
    QCOMPARE(dialog->screen(), target);
    const QRect available = target->availableGeometry();
    // frameGeometry() includes the window frame, so a title bar sticking out at the top would fail
    // as well. Both rectangles are in desktop coordinates.
    QVERIFY2(available.contains(dialog->frameGeometry()),
             qPrintable(rectText(dialog->frameGeometry()) + QStringLiteral(" outside ")
                        + rectText(available)));
    int buttons = 0;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(dialog) || insideScrollArea(button, dialog))
            continue;
        ++buttons;
        // Brings the button into the dialog's coordinates. A 100 x 32 button at (600,500) ends at
        // column 699 and row 531, so it just fits a 700 x 532 dialog; one pixel further it fails.
        const QRect at(button->mapTo(dialog, QPoint()), button->size());
        QVERIFY2(dialog->rect().contains(at),
                 qPrintable(button->text() + u' ' + rectText(at) + QStringLiteral(" outside ")
                            + rectText(dialog->rect())));
    }
    // Without this, a dialog with all its buttons hidden or in scrolling content would pass with
    // nothing measured.
    QVERIFY(buttons > 0);
    dialog->reject();
}

// One check box per row, left of the name: nothing of the box's accent colour is drawn over the
// texts; a click on the row and Space tick the member, Toggle does for assistive technology.
void ArchitectureEditingPageTest::memberPickerRowsDrawOneCheckBox()
{
    CanvasDemoSession s;
    s.page->show();
    s.page->editing()->toolPanel()->positionEntry()->click();
    auto* dialog = qobject_cast<ArchitecturePositionDialog*>(
        waitForDialog([&] { return qobject_cast<ArchitecturePositionDialog*>(openDialog(s)); }));
    QVERIFY(dialog);
    auto* picker = child<QListView>(dialog, "architecture-node-member-picker");
    QVERIFY(picker);
    // The first row needs a laid-out height. Before that its rectangle is empty, and the pictures
    // grabbed below would show nothing.
    QTRY_VERIFY(picker->viewport()->isVisible()
                && picker->visualRect(picker->model()->index(0, 0)).height() > 0);
    // A plain index does not follow changes of the model, so it stays valid only while the rows
    // are neither reset nor moved. Ticking a member changes the row's data alone.
    const QModelIndex first = picker->model()->index(0, 0);
    const auto accentIn = [&](const QRect& area) {
        const QImage image = picker->viewport()->grab(area).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds 1 for each pixel with red below 112, green above 192 and blue above 224.
                // (56,220,255) counts, while white fails on red and dark backgrounds fail on green
                // and blue, so ordinary text and background stay at zero.
                count += c.red() < 0x70 && c.green() > 0xC0 && c.blue() > 0xE0;
            }
        }
        return count;
    };
    // The same checks run on the unticked row and again after the click that ends the first pass.
    // The first comparison in the second pass is therefore also the proof that the click ticked
    // the member.
    for (const bool ticked : {false, true}) {
        const QRect row = picker->visualRect(first);
        // Takes the box's place from the delegate itself, so the test follows when the delegate's
        // spacing changes.
        const QRect box = ArchitectureMemberPickerDelegate::boxRect(row);
        QCOMPARE(picker->model()->data(first, Qt::CheckStateRole).toInt() == Qt::Checked, ticked);
        // The accent colour is expected in both states. One extra pixel on each side takes in an
        // outline drawn along the edge.
        QVERIFY(accentIn(box.adjusted(-1, -1, 1, 1)) > 0);
        // From beside the box to the row's end: the texts only.
        QCOMPARE(accentIn(QRect(box.right() + 3, row.top(), row.right() - box.right() - 3,
                                row.height())),
                 0);
        // The strip before the box, ending one pixel short of it. With the row starting at 0 and
        // the box at 12, the width is 11, which covers columns 0 to 10 and leaves out the
        // outline's margin at 11.
        QCOMPARE(accentIn(QRect(row.left(), row.top(), box.left() - row.left() - 1, row.height())),
                 0);
        // Clicks 60 pixels right of the row's centre, on the texts and not on the box. It happens
        // in the first pass only, since a second click would take the tick away again.
        if (!ticked)
            QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, row.center() + QPoint(60, 0));
    }
    picker->setFocus();
    // Space acts on the current row, so both the focus and the current index have to be set before
    // the key is sent.
    picker->setCurrentIndex(first);
    QTest::keyClick(picker, Qt::Key_Space);
    QCOMPARE(picker->model()->data(first, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Taken after Space, so the state recorded in it is the unticked one. The tree is kept in a
    // variable because `row` is a pointer to one of its nodes.
    const auto nodes = taliro::testing::accessibleTree(picker);
    const auto* row
        = taliro::testing::findAccessible(nodes, [&](const taliro::testing::AccessibleNode& node) {
              return node.role == QAccessible::ListItem
                  && node.name == first.data(Qt::AccessibleTextRole).toString();
          });
    QVERIFY(row);
    QVERIFY(row->state.checkable);
    QVERIFY(!row->state.checked);
    QVERIFY(taliro::testing::doAccessibleAction(*row, QAccessibleActionInterface::toggleAction()));
    QCOMPARE(picker->model()->data(first, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Asks the live interface, because `row->state` was recorded with the tree, before the toggle.
    QVERIFY(row->iface->state().checked);
    dialog->reject();
}

// "回滚" on the version rows and "解除任职" on the member rows: buttons under their rows for
// assistive technology, pressed by their Press action, and next in the Tab order after the list.
void ArchitectureEditingPageTest::rowButtonsAreNamedPressableControls()
{
    CanvasDemoSession s;
    s.page->show();
    using taliro::testing::AccessibleNode;
    // A match needs the name, the button role, a Press action and a path through a list item. The
    // last one keeps out the dialog's own buttons, which do not belong to a row.
    const auto namedButton = [](const std::vector<AccessibleNode>& nodes, const QString& name) {
        return taliro::testing::findAccessible(nodes, [&](const AccessibleNode& node) {
            return node.name == name && node.role == QAccessible::PushButton && node.showing()
                && node.actions.contains(QAccessibleActionInterface::pressAction())
                && node.path.contains(QStringLiteral("/ListItem["));
        });
    };

    // Versions: the page's version is the newest; the older rows offer "回滚".
    const qint64 version = s.page->controller()->version();
    s.page->showVersionHistory();
    ArchitectureVersionDialog* versions = s.page->versionDialog();
    QVERIFY(versions);
    QTRY_VERIFY(versions->isVisible());
    const auto versionNodes = taliro::testing::accessibleTree(versions);
    const AccessibleNode* rollback = namedButton(versionNodes, QStringLiteral("回滚"));
    QVERIFY2(rollback, qPrintable(taliro::testing::showingNames(versionNodes).join(u'|')));
    // Follows the accessible node back to its widget, so it has to be a real QPushButton and not
    // merely a painted area with a name.
    QCOMPARE(qobject_cast<QPushButton*>(rollback->iface->object())->text(), QStringLiteral("回滚"));
    QCOMPARE(taliro::testing::unnamedControls(versionNodes), QStringList());
    // Tab from the list reaches a row's button first.
    versions->list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(versions->list(), Qt::Key_Tab);
    // The dialog's own focusWidget() is used, which gives its focused child even when the window
    // is not the active one.
    QVERIFY(versions->focusWidget());
    QVERIFY2(
        versions->focusWidget()->objectName().startsWith(QStringLiteral("architecture-rollback-")),
        qPrintable(versions->focusWidget()->objectName()));
    QVERIFY(
        taliro::testing::doAccessibleAction(*rollback, QAccessibleActionInterface::pressAction()));
    // A successful rollback closes the version dialog, so `rollback` and the tree it came from are
    // not used after this.
    QTRY_VERIFY(!s.page->versionDialog());
    // A rollback adds a version instead of returning to an old number: from version 7 the toast
    // names 8. value(0) gives an empty string while there are no toasts yet, so it can be polled.
    QTRY_COMPARE(s.toasts.texts.value(0), QStringLiteral("已生成回滚版本 %1").arg(version + 1));

    // Members: "解除任职" on the rows of members in tenure.
    s.page->editing()->membersButton()->click();
    OrganizationMembersDialog* members = s.page->editing()->membersDialog();
    QVERIFY(members);
    QTRY_VERIFY(members->findChild<QPushButton*>("terminate-member-u-1003"));
    const auto memberNodes = taliro::testing::accessibleTree(members);
    const AccessibleNode* terminate = namedButton(memberNodes, QStringLiteral("解除任职"));
    QVERIFY2(terminate, qPrintable(taliro::testing::showingNames(memberNodes).join(u'|')));
    QCOMPARE(taliro::testing::unnamedControls(memberNodes), QStringList());
    members->list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(members->list(), Qt::Key_Tab);
    QWidget* focusedButton = members->focusWidget();
    QVERIFY(focusedButton);
    // Accepts any member's button, because which row comes first depends on the demo data.
    QVERIFY2(focusedButton->objectName().startsWith(QStringLiteral("terminate-member-")),
             qPrintable(focusedButton->objectName()));
    // Space on the focused button asks about that member.
    const QString focused = focusedButton->accessibleDescription();
    // The member's name was read from the button beforehand, as the dialog closes and takes its
    // buttons along once this key is handled.
    QTest::keyClick(focusedButton, Qt::Key_Space);
    QTRY_VERIFY(question(s));
    QCOMPARE(question(s)->windowTitle(), QStringLiteral("解除企业任职"));
    bool named = false;
    // Looks for the name inside its quotation marks, so a longer name that merely contains it does
    // not match.
    for (const QLabel* label : question(s)->findChildren<QLabel*>())
        named
            = named || label->text().contains(QStringLiteral("“") + focused + QStringLiteral("”"));
    QVERIFY2(named, qPrintable(focused));
    // Declining leaves the tenure as it was, so the same rows are there when the dialog is opened
    // again below.
    question(s)->reject();
    // The accessible Press action of a row's button does the same.
    s.page->editing()->membersButton()->click();
    // The earlier pointer belonged to the dialog that closed, so it is fetched anew, and the
    // accessible tree is taken again for the same reason.
    members = s.page->editing()->membersDialog();
    QTRY_VERIFY(members && members->findChild<QPushButton*>("terminate-member-u-1003"));
    const auto again = taliro::testing::accessibleTree(members);
    const AccessibleNode* press = namedButton(again, QStringLiteral("解除任职"));
    QVERIFY(press);
    QVERIFY(taliro::testing::doAccessibleAction(*press, QAccessibleActionInterface::pressAction()));
    QTRY_VERIFY(question(s));
    QCOMPARE(question(s)->windowTitle(), QStringLiteral("解除企业任职"));
    question(s)->reject();
}

// The dialog opens on the role search; Tab then reads the dialog top to bottom to its buttons,
// the capability section that a template makes included, and again after a module chip pressed
// from the keyboard has made the section anew (the focus stays on that chip).
void ArchitectureEditingPageTest::positionDialogTabOrder()
{
    CanvasDemoSession s;
    ArchitecturePositionDialog* dialog = openPositionDialog(s);
    QVERIFY(dialog);
    auto* query = child<QLineEdit>(dialog, "architecture-role-catalog-query");
    // The focus may arrive after activation, so it is awaited. `query` is also the starting point
    // of both Tab rounds below.
    QTRY_COMPARE(QApplication::focusWidget(), query);
    auto* scroll = dialog->findChild<QScrollArea*>();
    QVERIFY(scroll && scroll->widget());
    QWidget* body = scroll->widget();

    auto* templates = child<QComboBox>(dialog, "architecture-capability-template");
    QVERIFY(templates && templates->count() > 1);
    // Chooses the second entry, which the check above guarantees. The activated signal has to be
    // emitted by hand, as setting the index does not send it.
    templates->setCurrentIndex(1);
    Q_EMIT templates->activated(1);
    QVERIFY(child<QWidget>(dialog, "architecture-data-scope"));
    // readingOrder() works from positions, so the layout of the newly made section has to be
    // finished before anything is measured.
    taliro::testing::settle(dialog);
    const QStringList order = readingOrder(dialog, body);
    // These checks tie the expected order to known controls at its start, in the capability
    // section and at its end. Comparing two lists alone would pass if both lacked the section. For
    // 20 names, mid(18) gives the last two.
    QCOMPARE(order.first(), QStringLiteral("architecture-role-catalog-query"));
    QVERIFY(order.contains("architecture-student-ids"));
    QCOMPARE(order.mid(order.size() - 2),
             (QStringList{"architecture-node-cancel", "architecture-node-confirm"}));
    // The walk begins at the focused widget. From any other stop the round would list the same
    // names shifted, and the comparison would fail.
    query->setFocus(Qt::TabFocusReason);
    QCOMPARE(tabRound(dialog), order);

    // Space on the first module chip takes the module away; the section is made again.
    const QString module = dialog->model().templateModules().first();
    // The chip is deleted when the section is made again: held by a guard, compared by name.
    QPointer<QPushButton> chip = child<QPushButton>(dialog, "architecture-module-" + module);
    QVERIFY(chip && chip->isChecked());
    // The name is copied while the chip exists, since it is needed after the chip may have been
    // deleted.
    const QString chipName = chip->objectName();
    chip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip, Qt::Key_Space);
    QVERIFY(!dialog->model().hasModule(module));
    // The guard turns null when the old chip is deleted. A focused widget with the same name but
    // another address is therefore the new chip, which shows that the focus was carried over to
    // it.
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != chip.data()
                && QApplication::focusWidget()->objectName() == chipName);
    taliro::testing::settle(dialog);
    QVERIFY(!qobject_cast<QPushButton*>(QApplication::focusWidget())->isChecked());
    // Computed again instead of reusing `order`, because the section may hold other controls once
    // the module is gone.
    const QStringList again = readingOrder(dialog, body);
    query->setFocus(Qt::TabFocusReason);
    QCOMPARE(tabRound(dialog), again);
    dialog->reject();
}

void ArchitectureEditingPageTest::suggestionsAreDark_data()
{
    // Each row gives the object name of the dialog, that of its search field, and a text for which
    // the catalog has suggestions.
    QTest::addColumn<QString>("dialogName");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("role search") << "architecture-node-dialog"
                                 << "architecture-role-catalog-query" << QStringLiteral("教师");
    QTest::newRow("channel search")
        << "architecture-connection-dialog"
        << "architecture-channel-catalog-query" << QStringLiteral("审批");
}

// The suggestions of a catalog search open on the dialog's dark field colour with light text,
// not on the light list of the rest of the client.
void ArchitectureEditingPageTest::suggestionsAreDark()
{
    QFETCH(QString, dialogName);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    CanvasDemoSession s;
    s.page->show();
    EnterpriseCanvasController* c = s.page->controller();
    if (dialogName == QLatin1String("architecture-node-dialog")) {
        s.page->editing()->toolPanel()->positionEntry()->click();
    } else {
        // Two taps on different positions open the connection dialog, which holds the channel
        // search.
        c->tapPort(idOf(c->nodes()[0]), QStringLiteral("right"));
        c->tapPort(idOf(c->nodes()[1]), QStringLiteral("left"));
    }
    // Returns null until the dialog with the wanted name is open, so another one is not taken for
    // it.
    QDialog* dialog = waitForDialog([&] {
        QDialog* open = openDialog(s);
        return open && open->objectName() == dialogName ? open : nullptr;
    });
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    auto* query = child<QLineEdit>(dialog, field);
    QVERIFY(query && query->completer());
    query->setFocus(Qt::TabFocusReason);
    query->clear();
    // Typed (as an input method hands over its text).
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, typed);
    // One key event carries both characters, and the line edit inserts its text as typed input.
    // Unlike setText() this emits textEdited and starts the completer. sendEvent() delivers at
    // once, so the text can be compared straight away.
    QApplication::sendEvent(query, &key);
    QCOMPARE(query->text(), typed);
    QAbstractItemView* popup = query->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    QVERIFY(popup->model()->rowCount() > 0);
    const QImage shown = popup->grab().toImage();
    // The picture is kept for people to look at. The dialog's name is part of the file name, so
    // the two rows do not overwrite each other.
    QVERIFY(shown.save(taliro::testing::screenshotDir() + u'/' + dialogName
                       + QStringLiteral("_suggestions.png")));
    // Counts how often each colour occurs. The most frequent one is taken as the list's
    // background, because the texts cover far fewer pixels.
    QHash<QRgb, int> counts;
    double lightest = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            ++counts[pixel.rgb()];
            lightest = std::max(lightest, double(pixel.lightnessF()));
        }
    }
    // Zero is transparent black, which QColor::rgb() never returns because it sets the alpha to
    // 255. Its count is therefore 0 and the first entry replaces it. With 9000 dark and 400 light
    // pixels the result is the dark colour.
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(most))
            most = it.key();
    }
    // Compared as "#rrggbb" text, so a failure shows both colours in readable form.
    QCOMPARE(QColor(most).name(), ui::theme::color(ui::theme::canvas::kControl).name());
    // The suggestions are drawn light on it.
    QVERIFY(lightest > 0.75);
    dialog->reject();
}

// Written out instead of using QTEST_MAIN, because the simulated screens have to be arranged
// before the application object exists: the platform reads its screens when QApplication is
// constructed.
int main(int argc, char** argv)
{
    // Two laptop screens side by side: the canvas's dialogs must fit either.
    taliro::testing::useOffscreenScreens({QSize(1280, 800), QSize(1366, 768)});
    QApplication app(argc, argv);
    // Runs before any session creates widgets, so they are all built with the client's setup; the
    // colour checks depend on it.
    taliro::testing::setUpAsTheClient(app);
    ArchitectureEditingPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "architecture_editing_page_test.moc"
