/*
 * Drives the workspace pages by mouse, keyboard and accessible action, and checks the dialogs,
 * requests, toasts and refresh calls that follow. A row test turns JSON text into a document,
 * hands it to a page through setInputs with an operation and a refresh callback, shows the page,
 * waits for its window and then presses a row. The page announces a dialog through a signal, and a
 * spy on that signal gives the test its pointer. Pages, servers and clients are locals of their
 * test, so only the registrations made in initTestCase are shared.
 */
#include "core/api/api_client.h"
#include "core/json/json.h"
#include "core/workspace_pages/workspace_row_model.h"
#include "page_fakes.h"
#include "fake_platform_server.h"
#include "json_fixture.h"
#include "shell/core_workspace_pages/capability_workspace_page.h"
#include "shell/core_workspace_pages/module_center_workspace_page.h"
#include "shell/core_workspace_pages/notifications_workspace_page.h"
#include "shell/core_workspace_pages/page_frame.h"
#include "shell/core_workspace_pages/personal_workspace_page.h"
#include "shell/core_workspace_pages/tasks_workspace_page.h"
#include "shell/core_workspace_pages/workspace_list_view.h"
#include "shell/core_workspace_pages/workspace_text_dialog.h"
#include "ui/accessibility.h"
#include "wait_for.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QStyleHints>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace taliro;
using namespace taliro::shell;
using namespace taliro::testing;

namespace {

// Parses the text into a read-only document the page can share. A page is updated by handing it
// another document, not by changing this one.
WorkspaceDocument document(const char* text)
{
    return std::make_shared<const SectionedDocument>(fixtureObject(text));
}

// visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
// view. The row has to be laid out and scrolled into sight, or the centre of its rectangle is no
// place to click.
void clickRow(QListView* view, int row)
{
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

// The refresh lambdas only forward to this coroutine. Its frame then holds a copy of the pointer,
// not a reference into a lambda that might be gone before the task ends. The counter itself must
// outlive the task.
QCoro::Task<void> countRefresh(int* count)
{
    ++*count;
    co_return;
}

// A press (and release) as the window system delivers it, on `widget`'s window at `at`.
void pressOnWindow(QWidget* widget, QPoint at)
{
    // The event goes to the native window, so Qt picks the receiving widget and respects a modal
    // dialog or popup. A click sent straight to a widget would skip that choice. The widget must
    // have been shown, otherwise there is no window handle.
    QWindow* window = widget->window()->windowHandle();
    const QPoint inWindow = widget->mapTo(widget->window(), at);
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
}

// Tests press right after a dialog opens; the second half of a double click does not count.
class NoDoubleClickWindow
{
public:
    // The old interval is read in the initializer, before the body overwrites it.
    NoDoubleClickWindow() : m_saved(QGuiApplication::styleHints()->mouseDoubleClickInterval())
    {
        // With an interval of zero, two quick presses are not joined into a double click.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    }
    // Style hints belong to the whole application, so the old value is put back for the tests that
    // follow. The object needs a name in the test; a temporary would restore the value at once.
    ~NoDoubleClickWindow() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_saved); }

private:
    int m_saved;
};

}  // namespace

class WorkspacePagesWidgetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Without the registration the spies could not hand back the dialog pointer.
        qRegisterMetaType<WorkspaceTextDialog*>();
        // Done before any view is queried, because Qt caches the accessible interface it first
        // creates for an object.
        ui::installAccessibility();
    }

    // A tappable row opens from the keyboard and through its accessible action exactly as with a
    // click; a row that is not tappable offers nothing and opens nothing.
    void rowsOpenFromKeysAndAccessibleAction_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("opens");
        // Four ways times two rows give eight cases. Row 0 is the channel task that opens, row 1
        // the plain one that does not.
        for (const char* how : {"Return", "Enter", "Space", "Press"}) {
            QTest::addRow("%s on a channel task", how) << QString::fromLatin1(how) << 0 << true;
            QTest::addRow("%s on a plain task", how) << QString::fromLatin1(how) << 1 << false;
        }
    }

    void rowsOpenFromKeysAndAccessibleAction()
    {
        QFETCH(QString, how);
        QFETCH(int, row);
        QFETCH(bool, opens);
        RecordingToasts toasts;
        TasksWorkspacePage page(&toasts);
        page.resize(900, 600);
        // The first task has a kind of architecture_channel and a run id, which makes it tappable;
        // the second has neither.
        page.setInputs(document(R"({"tasks":[
            {"title":"接收方案","kind":"architecture_channel","statusLabel":"待接收","runId":"r1"},
            {"title":"整理资料","statusLabel":"进行中","overdue":true,"summary":"本周内"}]})"),
                       {}, {});
        page.show();
        // Row rectangles and visibility mean something only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy opened(&page, &TasksWorkspacePage::dialogOpened);
        ui::RowListView* view = page.list()->listView();
        const QModelIndex index = view->model()->index(row, 0);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(list->childCount(), 2);
        QAccessibleInterface* item = list->child(row);
        // A plain row has an action interface too; what it lacks is the press action in the list
        // of names.
        QVERIFY(item && item->actionInterface());
        QCOMPARE(item->role(), QAccessible::ListItem);
        QVERIFY(!item->state().invisible);
        QCOMPARE(item->actionInterface()->actionNames().contains(
                     QAccessibleActionInterface::pressAction()),
                 opens);
        if (how == QLatin1String("Press")) {
            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            // Keys act on the current row of the focused view, so both are set first. The
            // accessible action above needs neither, since it names its row itself.
            view->setFocus();
            view->setCurrentIndex(index);
            const Qt::Key key = how == QLatin1String("Return") ? Qt::Key_Return
                : how == QLatin1String("Enter")                ? Qt::Key_Enter
                                                               : Qt::Key_Space;
            QTest::keyClick(view, key);
        }
        // There is no waiting here: the key or action has to open the dialog before it returns.
        QCOMPARE(opened.size(), opens ? 1 : 0);
        if (opens)
            opened[0][0].value<WorkspaceTextDialog*>()->close();
    }

    // A row says what a sighted user reads on its card; a hidden page's rows are not showing.
    void rowsReadAsTheyLookAndHideWithTheirPage()
    {
        // The page accepts a null toast sink, and nothing in this test raises a toast.
        TasksWorkspacePage page(nullptr);
        page.resize(900, 600);
        page.setInputs(
            document(
                R"({"tasks":[{"title":"整理资料","statusLabel":"进行中","overdue":true,"summary":"本周内"},
            {"title":"无副标题"}]})"),
            {}, {});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page.list()->listView());
        // The name joins title, status, overdue note and summary in the order of the card, with "
        // · " between them.
        QCOMPARE(list->child(0)->text(QAccessible::Name),
                 QStringLiteral("整理资料 · 进行中 · 已超过处理时限 · 本周内"));
        // A task without a status reads as 待处理, and absent parts leave no stray separator behind.
        QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("无副标题 · 待处理"));
        QVERIFY(!list->child(0)->rect().isEmpty());
        // The empty-state text is hidden while rows exist.
        QVERIFY(
            QAccessible::queryAccessibleInterface(page.list()->emptyLabel())->state().invisible);
        // The accessible objects outlive the hiding, so they have to report it: the state turns
        // invisible, the rectangle empty, and a lookup by position finds no row.
        page.hide();
        QVERIFY(list->child(0)->state().invisible);
        QVERIFY(list->child(0)->rect().isEmpty());
        QVERIFY(!list->childAt(10, 10));
    }

    void clickingUnreadNotificationSendsEncodedPutThenOpensDialog()
    {
        FakePlatformServer server;
        server.on("PUT", "/api/notifications/*").replyJson(200, JsonObject{{"ok", true}});
        ApiClient client(server.baseUrl());
        int refreshes = 0;
        NotificationsWorkspacePage page;
        page.resize(900, 600);
        page.setInputs(
            document(
                R"({"notifications":[{"id":"a/b?c","title":"审批提醒","content":"请处理","createdAt":"09:00"}]})"),
            client.pageOperations().put, [&refreshes] { return countRefresh(&refreshes); });
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy opened(&page, &NotificationsWorkspacePage::dialogOpened);

        clickRow(page.list()->listView(), 0);
        // Waiting is needed because the dialog comes after the PUT has been answered, not straight
        // from the click.
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(server.requests().size(), 1);
        const auto request = server.requests().last();
        // The raw path shows the encoding: "a/b?c" becomes "a%2Fb%3Fc", a single segment.
        QCOMPARE(request.rawPath, QStringLiteral("/api/notifications/a%2Fb%3Fc"));
        QCOMPARE(QString::fromStdString(toJsonText(request.json())),
                 QStringLiteral(R"({"read":true})"));
        // Marking one notification as read asks for exactly one refresh.
        QCOMPARE(refreshes, 1);
        auto* dialog = opened[0][0].value<WorkspaceTextDialog*>();
        QCOMPARE(dialog->title(), QStringLiteral("审批提醒"));
        // The body is the content, a blank line and the time.
        QCOMPARE(dialog->text(), QStringLiteral("请处理\n\n09:00"));
        QVERIFY(dialog->isVisible());
        auto* close = dialog->findChild<QPushButton*>();
        QCOMPARE(close->text(), QStringLiteral("关闭"));
        close->click();
        QTRY_VERIFY(!dialog->isVisible());
    }

    void readOrFailingNotificationStillOpens()
    {
        FakePlatformServer server;
        // The server answers 500, so the second click shows that a failed PUT does not keep the
        // dialog from opening.
        server.on("PUT", "/api/notifications/*").replyJson(500, JsonObject{{"error", "boom"}});
        ApiClient client(server.baseUrl());
        NotificationsWorkspacePage page;
        page.resize(900, 600);
        page.setInputs(
            document(
                R"({"notifications":[{"id":"n1","read":true,"title":"已读"},{"id":"n2","title":"失败"}]})"),
            client.pageOperations().put, {});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy opened(&page, &NotificationsWorkspacePage::dialogOpened);
        clickRow(page.list()->listView(), 0);
        QTRY_COMPARE(opened.size(), 1);
        // The first notification is already read, so its click sends nothing.
        QCOMPARE(server.requests().size(), 0);
        // Closed before the next click, so that the second row is not pressed beneath an open
        // dialog.
        opened[0][0].value<WorkspaceTextDialog*>()->close();
        clickRow(page.list()->listView(), 1);
        QTRY_COMPARE(opened.size(), 2);
        // The count is one after both clicks, and the path below ties that request to n2.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().last().rawPath, QStringLiteral("/api/notifications/n2"));
    }

    void notificationDialogClosesOnPressOutside()
    {
        // The presses below follow each other quickly and must each count as a single click.
        const NoDoubleClickWindow noDoubleClick;
        NotificationsWorkspacePage page;
        page.resize(900, 600);
        // The notification is already read, so opening it needs no operation and the empty one is
        // enough.
        page.setInputs(
            document(
                R"({"notifications":[{"id":"n1","read":true,"title":"已读","content":"正文"}]})"),
            {}, {});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy opened(&page, &NotificationsWorkspacePage::dialogOpened);
        clickRow(page.list()->listView(), 0);
        QTRY_COMPARE(opened.size(), 1);
        // The dialog may delete itself when it closes. The guarded pointer turns null then, which
        // is why the checks below accept either null or hidden.
        QPointer<WorkspaceTextDialog> dialog = opened[0][0].value<WorkspaceTextDialog*>();
        // The press goes through the dialog's window handle, so the window has to be up first.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        // A press inside the dialog leaves it open.
        pressOnWindow(dialog->findChild<QLabel*>(QStringLiteral("dialog-text")), {2, 2});
        QVERIFY(dialog->isVisible());
        // A press on the page outside its frame dismisses it and does not reach the list.
        QSignalSpy rowClicks(page.list()->listView(), &QAbstractItemView::clicked);
        const QRect row
            = page.list()->listView()->visualRect(page.list()->listView()->model()->index(0, 0));
        // The press lands on the row that opened the dialog. If it reached the list, the row would
        // be clicked and a second dialog would open, and the two counts below would show it.
        pressOnWindow(page.list()->listView()->viewport(), row.center());
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QCOMPARE(rowClicks.size(), 0);
        QCOMPARE(opened.size(), 1);

        // Escape dismisses it too.
        clickRow(page.list()->listView(), 0);
        QTRY_COMPARE(opened.size(), 2);
        QPointer<WorkspaceTextDialog> second = opened[1][0].value<WorkspaceTextDialog*>();
        QTest::keyClick(second, Qt::Key_Escape);
        QTRY_VERIFY(!second || !second->isVisible());
    }

    void channelTaskDialogStaysWhileItsActionRuns()
    {
        const NoDoubleClickWindow noDoubleClick;
        FakePlatformServer server;
        // The route starts an answer and leaves it open, which keeps the action running for as
        // long as the test needs.
        server.on("POST", "/api/architecture-channel-runs/*").stream(200);
        ApiClient client(server.baseUrl());
        RecordingToasts toasts;
        TasksWorkspacePage page(&toasts);
        page.resize(900, 600);
        page.setInputs(
            document(
                R"({"architectureTasks":[{"title":"交接任务","kind":"architecture_channel","runId":"r1","version":1,"allowedActions":["acknowledge"]}]})"),
            client.pageOperations().post, {});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy opened(&page, &TasksWorkspacePage::dialogOpened);
        clickRow(page.list()->listView(), 0);
        QTRY_COMPARE(opened.size(), 1);
        QPointer<WorkspaceTextDialog> dialog = opened[0][0].value<WorkspaceTextDialog*>();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        // The button is found by its object name, "channel-action-" followed by the action's key,
        // so the test does not depend on the label.
        dialog->findChild<QPushButton*>(QStringLiteral("channel-action-acknowledge"))->click();
        // The page must be busy as soon as the click returns, with no gap in which a second action
        // could start.
        QVERIFY(page.isBusy());
        // Waits until the request has reached the server, so the attempts to close happen while
        // the action is truly in flight.
        QTRY_VERIFY(server.lastStream());
        // While the action runs neither a press outside nor Escape closes the dialog.
        pressOnWindow(page.list()->listView()->viewport(), {5, 5});
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Gives a close that was only queued the chance to take effect before the dialog is
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(dialog && dialog->isVisible());

        // The action fails (an answer that is not JSON): the dialog stays open, and is
        // dismissible again.
        server.lastStream()->send("not json");
        server.lastStream()->close();
        // The text cannot be parsed as JSON, so the action ends as a failure although the status
        // was 200.
        QTRY_VERIFY(!page.isBusy());
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(toasts.texts.size(), 1);
        // The same press that was ignored during the action now dismisses the dialog, so the lock
        // has been lifted after the failure.
        pressOnWindow(page.list()->listView()->viewport(), {5, 5});
        QTRY_VERIFY(!dialog || !dialog->isVisible());
    }

    void refreshKeepsScrollAndUpdatesInPlace()
    {
        JsonArray list;
        // 200 rows are far more than a 600 pixel high page can show, so there is something to
        // scroll.
        for (int i = 0; i < 200; ++i)
            list.push_back(JsonObject{{"title", "通知 " + std::to_string(i)}});
        JsonObject doc{{"notifications", list}};
        NotificationsWorkspacePage page;
        page.resize(900, 600);
        page.setInputs(std::make_shared<const SectionedDocument>(doc), {}, {});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* view = page.list()->listView();
        view->verticalScrollBar()->setValue(3000);
        // Read back instead of assuming 3000, because the scroll bar limits the value to its
        // range.
        const int before = view->verticalScrollBar()->value();
        QVERIFY(before > 0);
        // Created after the first fill, so it sees only the update.
        QSignalSpy reset(page.list()->model(), &QAbstractItemModel::modelReset);
        // Only row 5 changes. The row count stays at 200, which allows an update without a model
        // reset; a reset would throw away the view's scroll position.
        doc["notifications"].as_array()[5] = JsonObject{{"title", "已更新"}};
        page.setInputs(std::make_shared<const SectionedDocument>(doc), {}, {});
        QCOMPARE(view->verticalScrollBar()->value(), before);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(page.list()->rowAt(5)->title, QStringLiteral("已更新"));
        QCOMPARE(page.frame()->subtitle(), QStringLiteral("200 条通知"));
    }

    // A long list's rows are made a share per turn of the event loop: until all are made the
    // rows and count shown before stay (the scroll place too); a newer document meanwhile wins.
    void longListsAreMadeInTurns()
    {
        // The ids are n0, n1 and so on in every list, so two lists differ in their titles and
        // length but share ids.
        const auto many = [](int count, const char* title) {
            JsonArray list;
            for (int i = 0; i < count; ++i)
                list.push_back(JsonObject{{"id", "n" + std::to_string(i)},
                                          {"title", std::string(title) + std::to_string(i)}});
            return std::make_shared<const SectionedDocument>(JsonObject{{"notifications", list}});
        };
        // Three full shares and seven rows more, so the list cannot be made in one share and the
        // last share is a partial one. With a share of 100 it would be 307 rows.
        const int rows = int(WorkspaceListView::kRowsPerTurn) * 3 + 7;
        NotificationsWorkspacePage page;
        page.resize(900, 600);
        page.setInputs(many(200, "通知 "), {}, {});
        // Checked before any event is processed, so the 200 rows must be there when setInputs
        // returns.
        QCOMPARE(page.list()->model()->rowCount(), 200);  // a short list at once
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.list()->listView()->verticalScrollBar()->setValue(500);

        // Replaced at once by the next call. Its rows must never show, even though work on them
        // may have begun.
        page.setInputs(many(rows, "旧 "), {}, {});
        page.setInputs(many(rows, "新 "), {}, {});
        QCOMPARE(page.list()->model()->rowCount(), 200);
        QCOMPARE(page.frame()->subtitle(), QStringLiteral("200 条通知"));
        QCOMPARE(page.list()->rowAt(0)->title, QStringLiteral("通知 0"));
        int turns = 0;
        // Stops at the first change of the row count, so the check below also proves that the rows
        // appear all together and not share by share. The limit of 100 turns keeps a list that
        // never arrives from hanging the test.
        while (page.list()->model()->rowCount() == 200 && turns < 100) {
            QCoreApplication::processEvents();
            ++turns;
        }
        // A single turn would mean that all rows were made in one go.
        QVERIFY2(turns >= 2, qPrintable(QString::number(turns)));  // in shares, not at once
        QCOMPARE(page.list()->model()->rowCount(), rows);
        QCOMPARE(page.list()->rowAt(rows - 1)->title, "新 " + QString::number(rows - 1));
        QCOMPARE(page.frame()->subtitle(), QString::number(rows) + QStringLiteral(" 条通知"));
        QCOMPARE(page.list()->listView()->verticalScrollBar()->value(), 500);
        // One more turn lets leftover work for the dropped list run; the first title must still
        // come from the newer one.
        QCoreApplication::processEvents();
        QCOMPARE(page.list()->rowAt(0)->title, QStringLiteral("新 0"));  // nothing later
    }

    void channelTaskActionFailureKeepsDialogOpenWithToast()
    {
        FakePlatformServer server;
        // The answers are used in order: the first request gets the 409, the next one the 200.
        server.on("POST", "/api/architecture-channel-runs/*")
            .then(FakeResponse::json(409, JsonObject{{"error", "版本已变化，请刷新"}}))
            .replyJson(200, JsonObject{{"ok", true}});
        ApiClient client(server.baseUrl());
        RecordingToasts toasts;
        int refreshes = 0;
        TasksWorkspacePage page(&toasts);
        page.resize(900, 600);
        // The run id is "r#1". The literal is split after \x23 because a hex escape takes in every
        // hex digit that follows, and would swallow the 1.
        page.setInputs(document("{\"architectureTasks\":[{\"title\":\"交接任务\",\"kind\":"
                                "\"architecture_channel\",\"runId\":\"r\x23"
                                "1\",\"version\":4,\"allowedActions\":[\"acknowledge\",\"custom_"
                                "step\"]},{\"title\":\"普通任务\"}]}"),
                       client.pageOperations().post,
                       [&refreshes] { return countRefresh(&refreshes); });
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy opened(&page, &TasksWorkspacePage::dialogOpened);

        clickRow(page.list()->listView(), 1);  // not a channel task
        // Lets pending events run, so a dialog opened late for the plain task would be counted.
        taliro::testing::drainPostedEvents();
        QCOMPARE(opened.size(), 0);
        clickRow(page.list()->listView(), 0);
        QTRY_COMPARE(opened.size(), 1);
        auto* dialog = opened[0][0].value<WorkspaceTextDialog*>();
        QStringList labels;
        for (auto* button : dialog->findChildren<QPushButton*>())
            labels << button->text();
        // The close button comes first, then the actions in the order of allowedActions. A known
        // action gets its label, acknowledge reading 接收, while an unknown one shows its raw key.
        QCOMPARE(labels, (QStringList{"关闭", "接收", "custom_step"}));

        auto* accept
            = dialog->findChild<QPushButton*>(QStringLiteral("channel-action-acknowledge"));
        // Two signals are expected for one action: busy turning on and turning off again.
        QSignalSpy busy(&page, &TasksWorkspacePage::busyChanged);
        accept->click();
        QVERIFY(page.isBusy());
        QVERIFY(!accept->isEnabled());
        QTRY_COMPARE(busy.size(), 2);
        // The toast repeats the server's own error text.
        QCOMPARE(toasts.texts, QStringList{QStringLiteral("版本已变化，请刷新")});
        QVERIFY(dialog->isVisible());
        QVERIFY(accept->isEnabled());
        // A failed action asks for no refresh; the dialog and its button stay usable for another
        // try.
        QCOMPARE(refreshes, 0);
        const auto failed = server.requests().last();
        // The "#" is sent as %23, since unencoded it would begin a fragment and cut the path
        // short.
        QCOMPARE(failed.rawPath, QStringLiteral("/api/architecture-channel-runs/r%231/actions"));
        // The expected version is the task's version from the document, 4, so the server can tell
        // when the task has changed meanwhile.
        QCOMPARE(QString::fromStdString(toJsonText(failed.json())),
                 QStringLiteral(R"({"action":"acknowledge","expectedVersion":4})"));

        // The second try succeeds: the dialog closes and the root refreshes.
        QPointer<WorkspaceTextDialog> guard(dialog);
        accept->click();
        QTRY_VERIFY(!guard || !guard->isVisible());
        QTRY_VERIFY(!page.isBusy());
        QCOMPARE(refreshes, 1);
        // Still the one toast from the first try: success is silent.
        QCOMPARE(toasts.texts.size(), 1);
    }

    // The channel task's dialog stays open while a refresh changes the task list: its action
    // goes to the task's run wherever the task now stands, and nowhere once the task is gone.
    void channelTaskActionFollowsItsTaskAcrossRefreshes_data()
    {
        QTest::addColumn<QString>(
            "tasks");  // the refreshed document's architecture tasks, by run id
        QTest::addColumn<bool>("sent");
        // The dialog was opened on row 0 for r1. After the refresh r0 stands there, so an action
        // that went by row number would reach the wrong run.
        QTest::newRow("a new task first") << "r0 r1" << true;
        QTest::newRow("the task gone") << "r0" << false;
    }

    void channelTaskActionFollowsItsTaskAcrossRefreshes()
    {
        QFETCH(QString, tasks);
        QFETCH(bool, sent);
        FakePlatformServer server;
        server.on("POST", "/api/architecture-channel-runs/*")
            .replyJson(200, JsonObject{{"ok", true}});
        ApiClient client(server.baseUrl());
        RecordingToasts toasts;
        // Makes one channel task for each run id in a list separated by spaces, so "r0 r1" gives
        // two tasks.
        const auto tasksDocument = [](const QString& runIds) {
            QStringList entries;
            // The single arg() call fills both places marked %1, the title and the run id.
            for (const QString& runId : runIds.split(QLatin1Char(' ')))
                entries
                    << QStringLiteral(
                           R"({"title":"任务%1","kind":"architecture_channel","runId":"%1","version":1,"allowedActions":["acknowledge"]})")
                           .arg(runId);
            // The temporary byte array lives until the end of the full expression, so the pointer
            // is valid while document() parses it.
            return document(QStringLiteral(R"({"architectureTasks":[%1]})")
                                .arg(entries.join(QLatin1Char(',')))
                                .toUtf8()
                                .constData());
        };
        TasksWorkspacePage page(&toasts);
        page.resize(900, 600);
        page.setInputs(tasksDocument(QStringLiteral("r1")), client.pageOperations().post, {});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy opened(&page, &TasksWorkspacePage::dialogOpened);
        clickRow(page.list()->listView(), 0);
        QTRY_COMPARE(opened.size(), 1);
        auto* dialog = opened[0][0].value<WorkspaceTextDialog*>();

        // The list is exchanged while the dialog is open; the dialog pointer must remain usable
        // afterwards.
        page.setInputs(tasksDocument(tasks), client.pageOperations().post, {});
        dialog->findChild<QPushButton*>(QStringLiteral("channel-action-acknowledge"))->click();
        if (sent) {
            QTRY_COMPARE(server.requests().size(), 1);
            QCOMPARE(server.requests()[0].rawPath,
                     QStringLiteral("/api/architecture-channel-runs/r1/actions"));
            QTRY_VERIFY(!page.isBusy());
        } else {
            // The toast is there as soon as the click returns, with no wait, and the page has not
            // become busy.
            QCOMPARE(toasts.texts, QStringList{QStringLiteral("该记录已不存在")});
            QVERIFY(!page.isBusy());
            server.fence();
            QVERIFY(server.requests().isEmpty());
        }
    }

    void moduleCentreTiles()
    {
        // The modules below point into this vector, so it is sized once at the start and declared
        // ahead of the page.
        std::vector<AppModuleDefinition> defs(3);
        defs[0] = {.id = "contacts", .label = "通讯录", .category = "core", .core = true};
        defs[1] = {.id = "customers",
                   .label = "客户",
                   .iconName = "people_alt_outlined",
                   .category = "enterprise"};
        defs[2] = {.id = "approvals", .label = "审批", .category = "enterprise"};
        RecordingToasts toasts;
        QStringList selected;
        ModuleCenterWorkspacePage page(&toasts);
        page.resize(1100, 700);
        page.setInputs({{&defs[0], ModuleAccessState::enabled},
                        {&defs[1], ModuleAccessState::enabled},
                        {&defs[2], ModuleAccessState::locked}},
                       [&selected](const QString& id, bool replace) {
                           // Records how the module is to be opened along with its id; a click on
                           // a tile must ask for a push, not a replace.
                           selected << id + (replace ? "/replace" : "/push");
                       });
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.frame()->title(), QStringLiteral("模块中心"));
        QCOMPARE(page.frame()->subtitle(),
                 QStringLiteral("模块由平台授权、企业启用和员工权限共同决定。"));
        const auto tiles = page.tiles();
        // Three modules give two tiles: the one marked as core gets none. That makes tile 0 the
        // customers module and tile 1 the locked approvals module.
        QCOMPARE(tiles.size(), std::size_t(2));
        QTest::mouseClick(tiles[1], Qt::LeftButton);
        QCOMPARE(toasts.texts, QStringList{QStringLiteral("暂无权限，请联系企业管理员。")});
        // A locked tile explains itself with a toast and selects nothing.
        QVERIFY(selected.isEmpty());
        QTest::mouseClick(tiles[0], Qt::LeftButton);
        QCOMPARE(selected, QStringList{QStringLiteral("customers/push")});
        // Tiles are 1.55 times as wide as high.
        QVERIFY(qAbs(double(tiles[0]->width()) / tiles[0]->height() - 1.55) < 0.05);
    }

    // Every tile of the full module table shows an icon of its own.
    void moduleCentreTilesHaveDistinctIcons()
    {
        std::vector<ResolvedAppModule> modules;
        for (const auto& definition : appModuleDefinitions())
            modules.push_back({&definition, ModuleAccessState::enabled});
        ModuleCenterWorkspacePage page(nullptr);
        page.resize(1100, 900);
        page.setInputs(modules, {});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const auto tiles = page.tiles();
        // The fixed number makes sure that the loop below really compares tiles; it has to change
        // together with the module table.
        QCOMPARE(tiles.size(), std::size_t(18));
        QList<QPair<QString, QImage>> icons;
        for (auto* tile : tiles) {
            // The icon sits in the upper left corner, above the label.
            const int side = int(tile->height() * 0.45);
            const QImage icon = tile->grab(QRect(0, 0, side, side)).toImage();
            // Each icon is compared pixel by pixel with all earlier ones, and a match names both
            // tiles in the message.
            for (const auto& [label, seen] : std::as_const(icons))
                QVERIFY2(
                    seen != icon,
                    qPrintable(tile->tile().label + QStringLiteral(" has the icon of ") + label));
            icons.append({tile->tile().label, icon});
        }
    }

    void personalAndCapability()
    {
        int logouts = 0;
        PersonalWorkspacePage personal;
        // The user object has no name, so the page must fall back to 未命名用户 and take the avatar
        // letter from that text.
        personal.setInputs(JsonObject{{"positionName", "组长"}}, QStringLiteral("Taliro"),
                           [&logouts] { ++logouts; });
        QCOMPARE(personal.frame()->title(), QStringLiteral("个人中心"));
        QCOMPARE(personal.frame()->subtitle(), QStringLiteral("Taliro"));
        QCOMPARE(personal.avatarText(), QStringLiteral("未"));
        QCOMPARE(personal.nameText(), QStringLiteral("未命名用户"));
        QCOMPARE(personal.detailsText(), QStringLiteral("组长"));
        QCOMPARE(personal.logoutButton()->text(), QStringLiteral("退出登录"));
        personal.logoutButton()->click();
        // The callback runs within the click, so the count is checked without waiting.
        QCOMPARE(logouts, 1);

        AppModuleDefinition definition{.id = "future", .label = "新模块", .category = "ai"};
        CapabilityWorkspacePage capability;
        // The module is in no table. The page takes its title from the definition's label and its
        // subtitle from the category, "ai" reading AI能力.
        capability.setModule({&definition, ModuleAccessState::enabled});
        QCOMPARE(capability.frame()->title(), QStringLiteral("新模块"));
        QCOMPARE(capability.frame()->subtitle(), QStringLiteral("AI能力"));
        QCOMPARE(capability.bodyText(),
                 QStringLiteral("该模块已授权，原生工作台正在加载服务器数据。"));
    }
};

// Supplies main() with the application object the widgets need, then runs the private slots of the
// class.
QTEST_MAIN(WorkspacePagesWidgetTest)
#include "workspace_pages_widget_test.moc"
