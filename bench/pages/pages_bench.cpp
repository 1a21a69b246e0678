// Row models of a large workspace (10,000 notifications, 10,000 tasks, 5,000 users) and the
// in-place update of the pages after a refresh. Run: QT_QPA_PLATFORM=offscreen pages_bench

#include "core/json/json.h"
#include "core/workspace_pages/contact_rows.h"
#include "core/workspace_pages/enterprise_rows.h"
#include "core/workspace_pages/notification_rows.h"
#include "core/workspace_pages/task_rows.h"
#include "core/workspace_pages/workspace_row_model.h"
#include "shell/core_workspace_pages/contacts_workspace_page.h"
#include "shell/core_workspace_pages/notifications_workspace_page.h"
#include "shell/core_workspace_pages/tasks_workspace_page.h"
#include "shell/core_workspace_pages/workspace_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTest>

#include <cstdio>
#include <string>

using namespace taliro;

namespace {

// The revision shows up only in the title of notification 7, "审批提醒 7 r1" against "审批提醒 7 r2". Two
// revisions therefore share all ids, their order and every other field, and going from one to the
// other changes a single record.
WorkspaceDocument makeDocument(int revision)
{
    JsonArray notifications, tasks, users;
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        notifications.push_back(
            JsonObject{{"id", "n-" + n},
                       {"title", "审批提醒 " + n + (i == 7 ? " r" + std::to_string(revision) : "")},
                       {"content", "请处理第 " + n + " 条审批"},
                       {"createdAt", "2024-05-06 09:12"},
                       {"read", i % 3 == 0}});
        // Every tenth task is overdue (1,000) and every fifth has the channel kind (2,000), so
        // each overdue task is also one of the channel kind.
        tasks.push_back(JsonObject{{"id", "t-" + n},
                                   {"title", "任务 " + n},
                                   {"statusLabel", "进行中"},
                                   {"overdue", i % 10 == 0},
                                   {"summary", "本周内完成第 " + n + " 项"},
                                   {"kind", i % 5 == 0 ? "architecture_channel" : "plan"}});
    }
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        // Every seventh user is a customer: 715 of the 5,000, against 4,285 teachers.
        users.push_back(JsonObject{{"id", "u-" + n},
                                   {"name", "成员 " + n},
                                   {"departmentName", "教务中心"},
                                   {"positionName", "伴学老师"},
                                   {"roleName", "老师"},
                                   {"role", i % 7 == 0 ? "customer" : "teacher"}});
    }
    return std::make_shared<const SectionedDocument>(
        JsonObject{{"notifications", notifications}, {"tasks", tasks}, {"users", users}});
}

// Returns the shortest run in milliseconds, since interruptions by other work only lengthen a run.
// The start value is larger than any real timing; with no runs it would be returned as it is.
template<typename F>
double bestOf(int runs, F&& f)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const auto first = makeDocument(1);
    const auto second = makeDocument(2);

    std::size_t rows = 0;
    // rows is assigned, not added to, in each run, so it ends as the total of one pass over the
    // four lists.
    const double models = bestOf(5, [&] {
        rows = workspace_pages::notificationList(*first).rows.size()
            + workspace_pages::taskList(*first).rows.size()
            + workspace_pages::contactList(*first).rows.size()
            + workspace_pages::customerList(*first).rows.size();
    });

    shell::NotificationsWorkspacePage notifications;
    shell::TasksWorkspacePage tasks(nullptr);
    shell::ContactsWorkspacePage contacts;
    // The casts give the braced list one element type; three different pointer types could not be
    // deduced.
    for (QWidget* page : {static_cast<QWidget*>(&notifications), static_cast<QWidget*>(&tasks),
                          static_cast<QWidget*>(&contacts)}) {
        page->resize(1100, 760);
        page->show();
    }
    QElapsedTimer timer;
    // The windows have already been asked to show, so this covers the first inputs and one pass of
    // the event loop with the layout and painting pending in it.
    timer.start();
    notifications.setInputs(first, {}, {});
    tasks.setInputs(first, {}, {});
    contacts.setDocument(first);
    QApplication::processEvents();
    const double firstShow = timer.nsecsElapsed() / 1e6;
    (void)QTest::qWaitForWindowExposed(&notifications);
    // Handles what exposing the window left in the queue, so that late first paints are not
    // counted as part of the refresh below.
    QApplication::processEvents();

    auto* model = notifications.list()->model();
    const qint64 before = model->dataRequests();
    timer.restart();
    notifications.setInputs(second, {}, {});
    tasks.setInputs(second, {}, {});
    contacts.setDocument(second);
    // repaint() paints immediately instead of waiting for the event loop, which puts the
    // notifications painting inside the figure. The other two pages are given their new document,
    // but no repaint is forced on them.
    notifications.repaint();
    const double refresh = timer.nsecsElapsed() / 1e6;
    // Covers requests made during the model update as well as the repaint. A number far below
    // rowCount() means that most rows were not asked for again.
    const qint64 asked = model->dataRequests() - before;

    std::printf(
        "row models (10,000 notifications + 10,000 tasks + 5,000 users, %zu rows): %.1f ms\n", rows,
        models);
    std::printf("first setInputs of three pages: %.1f ms\n", firstShow);
    std::printf("refresh of three pages (model update in place + one repaint): %.1f ms\n", refresh);
    std::printf("data() calls for the notifications repaint after the refresh: %lld (of %d rows)\n",
                static_cast<long long>(asked), model->rowCount());
    return 0;
}
