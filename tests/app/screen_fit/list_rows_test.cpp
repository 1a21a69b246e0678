// The painted lists of the client's pages, as the root shows them against the demo workspace:
// with the window made wider and then narrower again, every row spans its list's viewport and no
// list can scroll sideways (a row as wide as the view was when it was measured would stay that
// wide, wider than the viewport once its scroll bar came or the window narrowed).

#include "app/module_page_switch.h"
#include "demo_client.h"
#include "platform_simulator.h"
#include "screenshot_harness.h"
#include "shell/workspace_shell_controller.h"
#include "support/client_application.h"
#include "test_classes.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Why the rows of `list` do not follow its width, or empty when they do: its sideways scroll
// range, or the first shown row whose rectangle is not the viewport's width.
QString rowsOffTheWidth(const QListView* list)
{
    if (const int range = list->horizontalScrollBar()->maximum(); range != 0)
        return QStringLiteral("scrolls sideways by %1 px").arg(range);
    const int width = list->viewport()->width() - 2 * list->spacing();
    const QRect shown = list->viewport()->rect();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        if (!rect.intersects(shown))
            continue;
        if (rect.left() != list->spacing() || rect.width() != width)
            return QStringLiteral("row %1 spans %2 px from %3 in a viewport of %4 px")
                .arg(row)
                .arg(rect.width())
                .arg(rect.left())
                .arg(list->viewport()->width());
    }
    return {};
}

}  // namespace

class ListRowsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        taliro::testing::setUpAsTheClient(*qApp);
        QVERIFY(m_client.signIn(QStringLiteral(TALIRO_SIM_DEMO_DIR), QSize(1280, 720)));
        m_app = m_client.app.get();
    }
    void cleanupTestCase() { m_client.app.reset(); }

    void rowsTakeTheListsWidth_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("list");
        const auto row = [](const char* name, const char* module, const char* list) {
            QTest::newRow(name) << QString::fromUtf8(module) << QString::fromUtf8(list);
        };
        row("chat conversations", "messages", "chat-conversation-list");
        row("chat group members", "messages", "chat-members-online");
        row("contacts", "contacts", "workspace-list");
        row("announcements", "announcements", "announcement-list");
        row("workbench plans (choice cards)", "subject_planning.workbench", "workbench-plan-list");
        row("student plans", "subject_planning.students", "plans-list");
        row("delivery orders", "subject_planning.delivery", "workbench-orders");
        row("supervision alerts", "subject_planning.supervision", "supervision-alert-list");
        row("resources", "subject_planning.resources", "resource-list");
        row("teacher reports", "subject_planning.reports", "teacher-report-list");
        row("finance orders", "subject_planning.finance", "finance-order-list");
        row("training records", "subject_planning.training", "training-record-list");
        row("NuviAI conversations", "ai_workspace", "ai-conversation-list");
    }
    void rowsTakeTheListsWidth()
    {
        QFETCH(QString, module);
        QFETCH(QString, list);
        m_app->resize(1280, 720);
        m_app->root()->shellController()->select(module);
        QWidget* page = m_app->view()->pages()->page(module);
        QVERIFY(page);
        QListView* view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = page->findChild<QListView*>(list)) && view->isVisible()
                                     && view->model() && view->model()->rowCount() > 0,
                                 10000);
        for (const QSize size :
             {QSize(1280, 720), QSize(1366, 768), QSize(1024, 768), QSize(800, 600)}) {
            m_app->resize(size);
            QTRY_COMPARE(view->window()->size(), size);
            QTRY_COMPARE(rowsOffTheWidth(view), QString());
        }
        QVERIFY(ScreenshotHarness::forTest().save(
            m_app, QStringLiteral("list_rows_") + list + "_800x600"));
    }

private:
    DemoClient m_client;
    TaliroNativeApp* m_app = nullptr;
};

int runListRowsTest(int argc, char** argv)
{
    return runAsQTestMain<QApplication, ListRowsTest>(argc, argv);
}

#include "list_rows_test.moc"
