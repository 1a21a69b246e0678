/*
 * Checks how the JSON of a workspace document becomes list rows, dialog texts, request paths and
 * file links, and how a list model announces changes to such rows. Most slots come in pairs: Qt
 * Test runs the slot ending in "_data" first to fill a table, then runs its partner once for each
 * table row, where QFETCH reads the columns by name and type. Inputs are JSON text parsed by the
 * fixture helpers, so a case runs from parsed entry to final string without a server or a window.
 * Each test builds its own data, so the tests can run alone. Inside the two model tests the order
 * of the setRows calls matters, because each update is compared with the rows set before it.
 */
#include "core/json/json.h"
#include "core/modules/app_module.h"
#include "core/net/server_address.h"
#include "core/workspace_pages/contact_rows.h"
#include "core/workspace_pages/enterprise_rows.h"
#include "core/workspace_pages/file_rows.h"
#include "core/workspace_pages/module_centre_tiles.h"
#include "core/workspace_pages/notification_rows.h"
#include "core/workspace_pages/task_rows.h"
#include "core/workspace_pages/workspace_reading.h"
#include "core/workspace_pages/workspace_row_model.h"
#include "json_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;
using namespace taliro::workspace_pages;

namespace {

// Collects the titles in row order, so that one comparison with a list checks the texts, the order
// and the number of rows together.
QStringList titles(const WorkspaceListContent& content)
{
    QStringList out;
    for (const auto& row : content.rows)
        out << row.title;
    return out;
}

// An empty subtitle stays in the list as an empty string, so position i here and in titles() is
// the same row.
QStringList subtitles(const WorkspaceListContent& content)
{
    QStringList out;
    for (const auto& row : content.rows)
        out << row.subtitle;
    return out;
}

}  // namespace

// Qt Test finds the tests through the meta-object, so a new one must be a private slot of this
// class. A slot whose name ends in "_data" is not run as a test itself but supplies the table for
// the slot without that ending, so both names must change together.
class WorkspaceRowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- shared readers ----
    void displayNameFallsThroughBlankNames_data()
    {
        // The column names and types here must match the QFETCH lines of the partner slot, which
        // look them up at run time. The user column holds JSON text and not a parsed object.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name") << R"({"name":" 张三 ","account":"zs"})"
                              << "张三";
        // Three spaces count as no name, so the reader goes on to displayName. In the case above,
        // " 张三 " is not blank and comes back trimmed.
        QTest::newRow("blank name falls through") << R"({"name":"   ","displayName":"小张"})"
                                                  << "小张";
        // A null name is passed over in the same way as a blank one.
        QTest::newRow("nickname") << R"({"name":null,"nickname":"阿张"})"
                                  << "阿张";
        QTest::newRow("account") << R"({"account":"u1"})"
                                 << "u1";
        // With no usable field the reader returns a fixed label, so a caller gets a text to show
        // even for an empty object.
        QTest::newRow("none") << R"({})"
                              << "未命名用户";
    }
    void displayNameFallsThroughBlankNames()
    {
        QFETCH(QString, user);
        QFETCH(QString, expected);
        // QCOMPARE needs the same type on both sides, which is why the expected texts are fetched
        // as QString.
        QCOMPARE(displayName(fixtureObject(user.toUtf8())), expected);
    }

    void channelActionLabels_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("acknowledge") << "acknowledge"
                                     << "接收";
        QTest::newRow("reject") << "reject"
                                << "退回";
        QTest::newRow("complete") << "complete"
                                  << "提交完成";
        QTest::newRow("review") << "review"
                                << "复核通过";
        QTest::newRow("final_confirm") << "final_confirm"
                                       << "最终确认";
        QTest::newRow("escalate") << "escalate"
                                  << "升级处理";
        // A code without a label of its own comes back unchanged, so an action the table does not
        // know still has a text to show.
        QTest::newRow("unknown") << "reassign"
                                 << "reassign";
    }
    void channelActionLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(channelActionLabel(code), label);
    }

    // Lists may hold entries of the wrong type. Of the five entries in "list" only {"a":1} and
    // {"b":2} are objects, which gives 2. An object where a list is expected, and a key that does
    // not exist, both give an empty result and no error.
    void mapsSkipsNonObjects()
    {
        const auto doc
            = fixtureObject(R"({"list":[{"a":1},5,null,"x",{"b":2}],"notList":{"a":1}})");
        QCOMPARE(maps(field(doc, "list")).size(), std::size_t(2));
        QVERIFY(maps(field(doc, "notList")).empty());
        QVERIFY(maps(field(doc, "missing")).empty());
    }

    void textAndParts()
    {
        const auto entry = fixtureObject(R"({"a":"  ","b":" 甲 ","c":"乙","d":"甲","e":3})");
        // text() returns the first field that is not blank, trimmed: "a" holds two spaces and is
        // skipped, and " 甲 " gives "甲".
        QCOMPARE(text(entry, {"a", "b"}), QStringLiteral("甲"));
        // The third argument is returned as soon as no listed field has a usable text.
        QCOMPARE(text(entry, {"a", "missing"}, QStringLiteral("备选")), QStringLiteral("备选"));
        // parts() joins what is left after trimming and drops blanks and repeats. "a" is blank,
        // "d" repeats the trimmed "b", and the number 3 is written as text, so five fields give
        // three parts.
        QCOMPARE(parts(entry, {"a", "b", "c", "d", "e"}), QStringLiteral("甲 · 乙 · 3"));
        QCOMPARE(parts(entry, {"a", "missing"}), QString());
    }

    // ---- notifications ----
    void notificationRowTexts_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("title and time") << R"({"title":"审批通过","createdAt":"2024-05-01 09:00"})"
                                        << "审批通过"
                                        << "2024-05-01 09:00";
        QTest::newRow("content when no title") << R"({"content":"内容","time":"昨天"})"
                                               << "内容"
                                               << "昨天";
        QTest::newRow("nothing") << R"({})"
                                 << "通知"
                                 << "";
        // Unlike text(), the row title takes the first field that is neither missing nor null,
        // even if it is empty. "content" is therefore not used here, and the row keeps an empty
        // title.
        QTest::newRow("empty title stays empty") << R"({"title":"","content":"内容"})"
                                                 << ""
                                                 << "";
        // Only the null moves the choice on to "content", whose spaces are kept: the row texts are
        // not trimmed.
        QTest::newRow("null title falls through") << R"({"title":null,"content":" 内容 "})"
                                                  << " 内容 "
                                                  << "";
        // Numbers are shown as JSON writes them, so the real 2.0 gives "2.0" and not "2".
        QTest::newRow("number") << R"({"title":5,"createdAt":2.0})"
                                << "5"
                                << "2.0";
    }
    void notificationRowTexts()
    {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const auto e = fixtureObject(entry.toUtf8());
        const auto row = notificationRow(e);
        QCOMPARE(row.title, title);
        QCOMPARE(row.subtitle, subtitle);
        // The table has no column for these two checks, because they hold for its entries alike,
        // the empty object included.
        QVERIFY(row.tappable);
        QCOMPARE(row.icon, RowIcon::bell);
    }

    void notificationListOrderAndCount()
    {
        // "notifications" stands first in the text on purpose: the expected order 一, 二, 三 shows
        // that architecture notifications lead whatever the order of the keys. The stray 7 is no
        // object, so it gives no row and is not counted in the 3.
        const auto doc = fixtureDocument(
            R"({"notifications":[{"title":"二"},7,{"title":"三"}],"architectureNotifications":[{"title":"一"}]})");
        const auto content = notificationList(doc);
        QCOMPARE(content.title, QStringLiteral("通知"));
        QCOMPARE(content.subtitle, QStringLiteral("3 条通知"));
        QCOMPARE(titles(content), (QStringList{"一", "二", "三"}));
        // An empty document still gets a count in its subtitle. The task list further down behaves
        // differently and shows a sentence instead.
        QCOMPARE(notificationList(fixtureDocument("{}")).subtitle, QStringLiteral("0 条通知"));
    }

    void notificationReadPaths_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("path");  // empty: no request
        QTest::newRow("unread") << R"({"id":"n1"})"
                                << "/api/notifications/n1";
        QTest::newRow("read false") << R"({"id":"n1","read":false})"
                                    << "/api/notifications/n1";
        QTest::newRow("read true") << R"({"id":"n1","read":true})"
                                   << "";
        // Only the boolean true marks an entry as read. The text "true" is another type, so the
        // request is still made.
        QTest::newRow("read as text counts as unread") << R"({"id":"n1","read":"true"})"
                                                       << "/api/notifications/n1";
        // An entry of this kind gives no path even though it has an id and is unread.
        QTest::newRow("channel kind") << R"({"id":"n1","kind":"architecture_channel"})"
                                      << "";
        QTest::newRow("no id") << R"({"title":"x"})"
                               << "";
        QTest::newRow("blank id") << R"({"id":"  "})"
                                  << "";
        // A numeric id is turned into text before it enters the path, so 42 and "42" lead to the
        // same address.
        QTest::newRow("numeric id") << R"({"id":42})"
                                    << "/api/notifications/42";
        QTest::newRow("trimmed id") << R"({"id":" n2 "})"
                                    << "/api/notifications/n2";
        // The id has to stay one path segment. Left as they are, "/" would start a new segment,
        // "?" a query and "#" a fragment, and the request would reach a different address.
        QTest::newRow("slash query hash encoded") << R"({"id":"a/b?c#d"})"
                                                  << "/api/notifications/a%2Fb%3Fc%23d";
        // The percent sign is encoded too; otherwise the server could read it as the start of an
        // escape sequence.
        QTest::newRow("percent encoded") << R"({"id":"50%"})"
                                         << "/api/notifications/50%25";
        // Percent-encoding leaves dots as they are, and a segment of "." or ".." is resolved away
        // when an address is normalised. Such an id therefore gives no path at all.
        QTest::newRow("dot dot refused") << R"({"id":".."})"
                                         << "";
        QTest::newRow("dot refused") << R"({"id":"."})"
                                     << "";
    }
    void notificationReadPaths()
    {
        QFETCH(QString, entry);
        QFETCH(QString, path);
        const auto result = notificationReadPath(fixtureObject(entry.toUtf8()));
        // An absent result is turned into an empty string so that the table can express "no
        // request" in a plain text column.
        QCOMPARE(result.value_or(QString()), path);
    }

    void notificationDialog_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // In the dialog the text and the time are trimmed and joined by a blank line, whereas the
        // list row shows such values untrimmed.
        QTest::newRow("content and time")
            << R"({"title":"标题","content":" 正文 ","createdAt":" 09:00 "})"
            << "标题"
            << "正文\n\n09:00";
        QTest::newRow("message") << R"({"message":"消息","time":"昨天"})"
                                 << "通知"
                                 << "消息\n\n昨天";
        // Without a time there is no trailing blank line, because only parts that have a text are
        // joined.
        QTest::newRow("body only") << R"({"body":"内容"})"
                                   << "通知"
                                   << "内容";
        QTest::newRow("empty") << R"({"title":"空"})"
                               << "空"
                               << "";
        // The choice is made before trimming. "content" is present, so "body" is not looked at;
        // its two spaces then trim to nothing and are left out, which leaves only the time "t".
        QTest::newRow("blank content does not fall through")
            << R"({"content":"  ","body":"内容","time":"t"})"
            << "通知"
            << "t";
    }
    void notificationDialog()
    {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(QString, body);
        const auto content = notificationDialogContent(fixtureObject(entry.toUtf8()));
        QCOMPARE(content.title, title);
        QCOMPARE(content.body, body);
    }

    // ---- tasks ----
    void taskRowTexts_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("overdue");
        QTest::addColumn<bool>("tappable");
        QTest::newRow("plain")
            << R"({"title":"整理资料","statusLabel":"进行中","summary":" 本周 "})"
            << "整理资料"
            << "进行中 · 本周" << false << false;
        // An entry without any status is shown as waiting (待处理), so the subtitle of an empty task
        // is not blank.
        QTest::newRow("defaults") << R"({})"
                                  << "未命名任务"
                                  << "待处理" << false << false;
        QTest::newRow("name and status") << R"({"name":"任务","status":"open"})"
                                         << "任务"
                                         << "open" << false << false;
        QTest::newRow("overdue") << R"({"title":"t","overdue":true})"
                                 << "t"
                                 << "待处理 · 已超过处理时限" << true << false;
        // As with "read" on notifications, only a boolean counts. The text "true" neither changes
        // the icon nor adds the notice about the time limit.
        QTest::newRow("overdue as text is not") << R"({"title":"t","overdue":"true"})"
                                                << "t"
                                                << "待处理" << false << false;
        // An empty statusLabel is present, so the default 待处理 does not replace it. The empty part
        // is then dropped when the subtitle is joined, leaving "s" without a separator in front.
        QTest::newRow("empty status stays empty")
            << R"({"title":"t","statusLabel":"","summary":"s"})"
            << "t"
            << "s" << false << false;
        // The kind decides whether a task can be tapped; the other entries in this table have no
        // kind and cannot.
        QTest::newRow("channel task") << R"({"title":"t","kind":"architecture_channel"})"
                                      << "t"
                                      << "待处理" << false << true;
    }
    void taskRowTexts()
    {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, overdue);
        QFETCH(bool, tappable);
        const auto e = fixtureObject(entry.toUtf8());
        const auto row = taskRow(e);
        QCOMPARE(row.title, title);
        QCOMPARE(row.subtitle, subtitle);
        // The overdue column is checked through the icon, the same flag that adds 已超过处理时限 to the
        // subtitle.
        QCOMPARE(row.icon, overdue ? RowIcon::timerOff : RowIcon::taskDone);
        QCOMPARE(row.tappable, tappable);
    }

    void taskListOrderAndSubtitle()
    {
        // The three lists stand in the text in the reverse of the expected order, so the titles
        // prove that the order is fixed by the code: architecture tasks, then tasks, then plan
        // tasks. That places the overdue task at index 1, which the checks below rely on.
        const auto doc = fixtureDocument(
            R"({"planTasks":[{"title":"三"}],"tasks":[{"title":"二","overdue":true}],
                                   "architectureTasks":[{"title":"一"}]})");
        const auto content = taskList(doc);
        QCOMPARE(content.subtitle, QStringLiteral("3 项任务"));
        QCOMPARE(titles(content), (QStringList{"一", "二", "三"}));
        QCOMPARE(content.rows[1].icon, RowIcon::timerOff);
        QCOMPARE(content.rows[1].subtitle, QStringLiteral("待处理 · 已超过处理时限"));
        const auto empty = taskList(fixtureDocument("{}"));
        QCOMPARE(empty.subtitle, QStringLiteral("当前没有待办任务"));
        QCOMPARE(empty.emptyText, QStringLiteral("暂无数据"));
    }

    void channelTaskDialog_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        // An empty action is dropped, but a null becomes the text "null" and stays, so four
        // entries give three actions in their old order. Each detail of the body is a paragraph of
        // its own, with a blank line between them.
        QTest::newRow("full")
            << R"({"title":"交接","sourceTitle":"销售","targetTitle":"规划","summary":" 请接收 ",
                                     "businessId":"B-1","statusLabel":"待接收","dueAt":"2024-06-01",
                                     "allowedActions":["acknowledge","",null,"reject"]})"
            << "交接"
            << "销售 → 规划\n\n请接收\n\n业务编号：B-1\n\n状态：待接收\n\n处理时限：2024-06-01"
            << QStringList{"acknowledge", "null", "reject"};
        // The arrow, the business number and the status keep their lines even without a value,
        // while the summary and the time limit disappear. An allowedActions that is a text and not
        // a list gives no actions.
        QTest::newRow("bare") << R"({"allowedActions":"review"})"
                              << "岗位通道任务"
                              << " → \n\n业务编号：\n\n状态：" << QStringList{};
        // "status" is used when there is no statusLabel, and an empty dueAt is treated like a
        // missing one, so its line is left out.
        QTest::newRow("status fallback and empty due")
            << R"({"status":"open","dueAt":"","allowedActions":[]})"
            << "岗位通道任务"
            << " → \n\n业务编号：\n\n状态：open" << QStringList{};
    }
    void channelTaskDialog()
    {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        const auto content = channelTaskDialogContent(fixtureObject(entry.toUtf8()));
        QCOMPARE(content.title, title);
        QCOMPARE(content.body, body);
        QCOMPARE(content.actions, actions);
    }

    void channelActionRequest_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("path");  // empty: refused
        QTest::addColumn<QString>("body");
        QTest::newRow("plain") << R"({"runId":"run-1","version":3})"
                               << "/api/architecture-channel-runs/run-1/actions"
                               << R"({"action":"review","expectedVersion":3})";
        // The version goes back exactly as it came, 2.0 as 2.0 and not as 2. The body is compared
        // as text, so the form of the number is part of the check.
        QTest::newRow("version kept as real") << R"({"runId":7,"version":2.0})"
                                              << "/api/architecture-channel-runs/7/actions"
                                              << R"({"action":"review","expectedVersion":2.0})";
        // A missing version is sent as an explicit null; the key is not left out of the body.
        QTest::newRow("no version") << R"({"runId":"r"})"
                                    << "/api/architecture-channel-runs/r/actions"
                                    << R"({"action":"review","expectedVersion":null})";
        // With its slashes encoded, the ".." inside this id is no segment of its own, so the id is
        // accepted as one long segment. Only an id that is ".." as a whole is refused, as in the
        // next case.
        QTest::newRow("slash and query encoded")
            << R"({"runId":"r/../x?y#z"})"
            << "/api/architecture-channel-runs/r%2F..%2Fx%3Fy%23z/actions"
            << R"({"action":"review","expectedVersion":null})";
        // Path and body are built independently: the body is complete although the path is
        // refused. Whether there is a request to send can therefore be told from the path alone.
        QTest::newRow("dot dot refused") << R"({"runId":".."})"
                                         << ""
                                         << R"({"action":"review","expectedVersion":null})";
        QTest::newRow("missing refused") << R"({})"
                                         << ""
                                         << R"({"action":"review","expectedVersion":null})";
    }
    void channelActionRequest()
    {
        QFETCH(QString, task);
        QFETCH(QString, path);
        QFETCH(QString, body);
        const auto t = fixtureObject(task.toUtf8());
        QCOMPARE(channelActionPath(t).value_or(QString()), path);
        // The action is fixed to "review" for all cases, since only the run id and the version
        // vary. Comparing the serialised text also pins the order of the keys.
        QCOMPARE(QString::fromStdString(toJsonText(channelActionBody(t, QStringLiteral("review")))),
                 body);
    }

    // ---- contacts ----
    void contactRows()
    {
        // Members are listed before service groups. The blank positionName leaves no gap in the
        // first subtitle, which reads "教务部 · 老师".
        const auto doc = fixtureDocument(
            R"({"users":[{"name":"张三","departmentName":"教务部","positionName":" ","roleName":"老师"},
                                              {"account":"u2"}, {}],
                                   "serviceGroups":[{"title":"一班服务群"},{"name":""},{}]})");
        const auto content = contactList(doc);
        QCOMPARE(content.title, QStringLiteral("通讯录"));
        QCOMPARE(content.subtitle, QStringLiteral("3 位成员 · 3 个服务群"));
        // The two kinds of row treat empty names differently. A user without a name gets 未命名用户,
        // but a group whose name is an empty string keeps it as its title, and only a group with
        // neither title nor name falls back to 服务群.
        QCOMPARE(titles(content),
                 (QStringList{"张三", "u2", "未命名用户", "一班服务群", "", "服务群"}));
        QCOMPARE(subtitles(content),
                 (QStringList{"教务部 · 老师", "", "", "服务群", "服务群", "服务群"}));
        QCOMPARE(content.rows[0].icon, RowIcon::person);
        QCOMPARE(content.rows[3].icon, RowIcon::groups);
        for (const auto& row : content.rows)
            QVERIFY(!row.tappable);
    }

    // ---- module centre, personal, capability ----
    void moduleCentreColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The widths sit on both sides of each limit: 1100 and 720 already belong to the wider
        // layout, 1099 and 719 do not. However narrow the 200 case is, it keeps two columns.
        QTest::newRow("1099") << 1099 << 3;
        QTest::newRow("1100") << 1100 << 4;
        QTest::newRow("719") << 719 << 2;
        QTest::newRow("720") << 720 << 3;
        QTest::newRow("narrow") << 200 << 2;
    }
    void moduleCentreColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        // The qualification is needed: inside the class the plain name finds this test slot, which
        // hides the free function of the same name.
        QCOMPARE(workspace_pages::moduleCentreColumns(width), columns);
    }

    void moduleCentreTilesKeepNonCoreVisibleModules()
    {
        // The vector gets its full size at once because the modules below are built from the
        // addresses of its elements. Growing it later could move the elements and leave those
        // addresses dangling.
        std::vector<AppModuleDefinition> defs(5);
        defs[0] = {.id = "tasks", .label = "任务", .category = "core", .core = true};
        defs[1] = {.id = "customers",
                   .label = "客户",
                   .iconName = "people_alt_outlined",
                   .category = "enterprise"};
        defs[2] = {.id = "approvals", .label = "审批", .category = "enterprise"};
        defs[3] = {.id = "files", .label = "文件", .category = "enterprise"};
        defs[4] = {
            .id = "subject_planning.reports", .label = "周报月报", .category = "subject_planning"};
        // Five modules go in and three tiles come out. The core module is left out although it is
        // enabled, and the hidden one is left out too, while the locked one stays visible. The
        // order is kept.
        const std::vector<ResolvedAppModule> modules{
            {&defs[0], ModuleAccessState::enabled}, {&defs[1], ModuleAccessState::enabled},
            {&defs[2], ModuleAccessState::locked},  {&defs[3], ModuleAccessState::hidden},
            {&defs[4], ModuleAccessState::enabled},
        };
        const auto tiles = moduleCentreTiles(modules);
        QCOMPARE(tiles.size(), std::size_t(3));
        QCOMPARE(tiles[0],
                 (ModuleTile{"customers", "客户", "people_alt_outlined", "企业通用", false}));
        // For a locked module the caption says 暂无权限 in place of its category, and the last field
        // is true. A definition without an icon name gives an empty icon text.
        QCOMPARE(tiles[1], (ModuleTile{"approvals", "审批", "", "暂无权限", true}));
        QCOMPARE(tiles[2],
                 (ModuleTile{"subject_planning.reports", "周报月报", "", "学科规划", false}));
    }

    void categoryCaptions_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("caption");
        QTest::newRow("enterprise") << "enterprise"
                                    << "企业通用";
        QTest::newRow("subject_planning") << "subject_planning"
                                          << "学科规划";
        QTest::newRow("ai") << "ai"
                            << "AI能力";
        QTest::newRow("core") << "core"
                              << "核心能力";
        // An unknown category shares the caption of "core", so a misspelt category does not show
        // up as a blank caption.
        QTest::newRow("other") << "misc"
                               << "核心能力";
    }
    void categoryCaptions()
    {
        QFETCH(QString, category);
        QFETCH(QString, caption);
        QCOMPARE(categoryCaption(category), caption);
    }

    void personalCardTexts()
    {
        const auto anonymous = personalCard(fixtureObject("{}"));
        QCOMPARE(anonymous.name, QStringLiteral("未命名用户"));
        // The avatar is taken from the name that is displayed, so even the fallback name supplies
        // one: 未命名用户 gives 未.
        QCOMPARE(anonymous.avatar, QStringLiteral("未"));
        QCOMPARE(anonymous.details, QString());
        const auto named = personalCard(fixtureObject(
            R"({"displayName":"👩‍🏫 李老师","departmentName":"教研部","positionName":"组长"})"));
        // This emoji is several code points held together by a joiner, and its first code point
        // alone takes two UTF-16 units. The avatar must be the first visible character as a whole;
        // cutting after one QChar would leave half a surrogate pair.
        QCOMPARE(named.avatar, QStringLiteral("👩‍🏫"));
        QCOMPARE(named.details, QStringLiteral("教研部 · 组长"));
        // A single part is shown without a separator.
        QCOMPARE(personalCard(fixtureObject(R"({"positionName":"组长"})")).details,
                 QStringLiteral("组长"));
    }

    // ---- customers, approvals, schedule ----
    void handoffMatchLabels_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("label");
        QTest::newRow("accepted") << R"({"matchStatus":"accepted"})"
                                  << "已建立";
        QTest::newRow("pending") << R"({"matchStatus":"pending"})"
                                 << "待建立";
        QTest::newRow("rejected") << R"({"matchStatus":"rejected"})"
                                  << "已拒绝";
        QTest::newRow("missing") << R"({})"
                                 << "待建立";
        // An empty status is treated like a missing one and shown as 待建立.
        QTest::newRow("empty") << R"({"matchStatus":""})"
                               << "待建立";
        // Known codes are matched exactly. Other case or extra spaces make a value unknown, and an
        // unknown value is shown as it is.
        QTest::newRow("capital stays") << R"({"matchStatus":"Accepted"})"
                                       << "Accepted";
        QTest::newRow("not trimmed") << R"({"matchStatus":" accepted"})"
                                     << " accepted";
    }
    void handoffMatchLabels()
    {
        QFETCH(QString, entry);
        QFETCH(QString, label);
        QCOMPARE(handoffMatchLabel(fixtureObject(entry.toUtf8())), label);
    }

    void handoffFinanceLabels_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("label");
        // The checks run from pending to confirmed to orders, and the first count above zero
        // decides. Here 2 pending hide both the 1 confirmed and the 3 orders.
        QTest::newRow("pending")
            << R"({"financePendingCount":2,"financeConfirmedCount":1,"orderCount":3})"
            << "2 笔待确认";
        // With nothing pending, the label puts the confirmed count over the order count: 1 of 3
        // gives "1/3".
        QTest::newRow("confirmed")
            << R"({"financePendingCount":0,"financeConfirmedCount":1,"orderCount":3})"
            << "1/3 笔已确认";
        QTest::newRow("orders only") << R"({"orderCount":2})"
                                     << "2 笔处理中";
        QTest::newRow("none") << R"({})"
                              << "暂无订单";
        // Digits inside a text are accepted as a count.
        QTest::newRow("counts as text") << R"({"financePendingCount":"4"})"
                                        << "4 笔待确认";
        // A real number is not accepted as a count, even one without a fraction. Both fields
        // become 0, so the label says there are no orders.
        QTest::newRow("real 2.0 counts as 0") << R"({"financePendingCount":2.0,"orderCount":2.0})"
                                              << "暂无订单";
        // "many" cannot be read as a number and counts as 0, so the label moves on to the order
        // count, where "1" is accepted.
        QTest::newRow("words count as 0") << R"({"financeConfirmedCount":"many","orderCount":"1"})"
                                          << "1 笔处理中";
        // A missing order count is shown as 0. The label only formats the two counts and does not
        // compare them with each other.
        QTest::newRow("confirmed without orders") << R"({"financeConfirmedCount":1})"
                                                  << "1/0 笔已确认";
    }
    void handoffFinanceLabels()
    {
        QFETCH(QString, entry);
        QFETCH(QString, label);
        QCOMPARE(handoffFinanceLabel(fixtureObject(entry.toUtf8())), label);
    }

    void customersFallBackToUsersByRole()
    {
        // With no customer lists in the document, users are picked by role. The blank role of 乙
        // falls through to userType "guest". The role "teacher" of 丙 is not blank, so the userType
        // is ignored and 丙 is left out. Case does not matter, as "Customer" and "CLIENT" show.
        // Three of four users remain.
        const auto doc = fixtureDocument(
            R"({"users":[{"name":"甲","role":"Customer"},{"name":"乙","role":" ","userType":"guest"},
                                              {"name":"丙","role":"teacher","userType":"guest"},{"name":"丁","userType":"CLIENT"}]})");
        const auto content = customerList(doc);
        QCOMPARE(titles(content), (QStringList{"甲", "乙", "丁"}));
        QCOMPARE(content.subtitle, QStringLiteral("3 位客户 · 0 条邀请交接"));
        QCOMPARE(content.rows[0].icon, RowIcon::people);
    }

    void customersListedBeforeHandoffsWithoutUsers()
    {
        // The user has the role "customer" but gives no row, because users are only a fallback
        // when the document has customer records. The lists appear as customers, crmCustomers,
        // customerRecords and then handoffs, which is not the order of the text.
        const auto doc = fixtureDocument(R"({"users":[{"name":"用户","role":"customer"}],
            "crmCustomers":[{"customerName":"乙公司","phone":"139","status":"active","statusLabel":"active"}],
            "customers":[{"name":" ","account":"acc-1","companyName":"甲公司"}],
            "customerRecords":[{}],
            "customerInvitationHandoffs":[
              {"studentName":"王同学","owner":{"name":"李老师","positionName":"规划师"},"inviter":{"name":"赵"},
               "matchStatus":"accepted","financeConfirmedCount":1,"orderCount":3},
              {"owner":"not a map"}]})");
        const auto content = customerList(doc);
        QCOMPARE(content.title, QStringLiteral("客户"));
        // The empty record counts as a customer and the malformed handoff as a handoff, so the
        // numbers in the subtitle match the rows below it: 3 and 2.
        QCOMPARE(content.subtitle, QStringLiteral("3 位客户 · 2 条邀请交接"));
        QCOMPARE(content.emptyText, QStringLiteral("暂无客户记录"));
        QCOMPARE(titles(content),
                 (QStringList{"acc-1", "乙公司", "未命名客户", "邀请交接 · 王同学",
                              "邀请交接 · 未命名客户"}));
        // The second customer has the same text as status and as label, and it appears once. An
        // owner that is no object is read as if it had no fields, so each part of the last handoff
        // shows its own default instead of failing.
        QCOMPARE(subtitles(content),
                 (QStringList{
                     "甲公司", "139 · active", "",
                     "归属：李老师 · 规划师｜邀请：赵｜匹配：已建立｜财务：1/3 笔已确认",
                     "归属：待确认 · 岗位待确认｜邀请：历史邀请人｜匹配：待建立｜财务：暂无订单"}));
        QCOMPARE(content.rows[3].icon, RowIcon::tree);
        for (const auto& row : content.rows)
            QVERIFY(!row.tappable);
    }

    void approvalTitleChain()
    {
        // Template id 1 occurs twice and the later one wins, so the approval with the blank title
        // becomes 调休 and not 请假. Ids are found both as number and as text.
        const auto doc = fixtureDocument(
            R"({"approvalTemplates":[{"id":1,"name":"请假"},{"id":"2","title":"报销"},{"id":1,"name":"调休"},{}],
            "approvals":[{"title":"出差申请","requesterName":"张三","statusLabel":"审批中","status":"审批中","createdAt":"2024-05-01"},
                         {"title":" ","templateId":1},
                         {"scene":"采购"},
                         {"templateId":"2"},
                         {"templateId":"9"},
                         {}]})");
        const auto content = approvalList(doc);
        QCOMPARE(content.title, QStringLiteral("审批"));
        QCOMPARE(content.subtitle, QStringLiteral("6 条审批记录"));
        // A template without an id is stored under the empty key, which an approval without
        // "templateId" finds.
        QCOMPARE(titles(content),
                 (QStringList{"出差申请", "调休", "采购", "报销", "审批申请", "审批"}));
        // statusLabel and status are equal here, and the repeated text is shown once.
        QCOMPARE(content.rows[0].subtitle, QStringLiteral("张三 · 审批中 · 2024-05-01"));
        QCOMPARE(approvalList(fixtureDocument("{}")).emptyText, QStringLiteral("暂无审批记录"));
    }

    void scheduleListsAvailabilityFirst()
    {
        // The meeting stands first in the text but last in the list. An availability without
        // fields still makes a row, titled 日程, and counts towards the 3.
        const auto doc = fixtureDocument(
            R"({"meetingRecords":[{"roomName":"周会","startedAt":"10:00","endedAt":"11:00","status":"ended"}],
            "teacherAvailability":[{"teacherName":"王老师","date":"2024-05-02","startAt":"09:00","endAt":"12:00"},{}]})");
        const auto content = scheduleList(doc);
        QCOMPARE(content.subtitle, QStringLiteral("3 条日程"));
        QCOMPARE(titles(content), (QStringList{"王老师", "日程", "周会"}));
        QCOMPARE(subtitles(content),
                 (QStringList{"2024-05-02 · 09:00 · 12:00", "", "10:00 · 11:00 · ended"}));
        // The icon tells the two sources apart, since their rows otherwise have the same form.
        QCOMPARE(content.rows[0].icon, RowIcon::calendar);
        QCOMPARE(content.rows[2].icon, RowIcon::videoCall);
        QCOMPARE(scheduleList(fixtureDocument("{}")).emptyText, QStringLiteral("暂无日程"));
    }

    // ---- files ----
    void filesMergeByKeyInFirstPlace()
    {
        // Entries with the same key are merged: the later one replaces the content, but the row
        // stays where the key first appeared. An id identifies a file even if its name changes, as
        // f1 shows. A missing or null id lets the name serve as key, so both 手册.pdf entries meet.
        // A title is not a key, so 无键 falls back to its position.
        const auto doc = fixtureDocument(R"({
            "enterpriseFiles":[{"id":"f1","name":"旧名"},{"name":"手册.pdf"}],
            "sharedFiles":[{"fileStorageName":"s1","title":"共享"}],
            "files":[{"id":"f1","name":"新名","areaName":"教务","categoryName":"制度","mimeType":"application/pdf"},
                     {"title":"无键"}],
            "resourceLibrary":[{"id":"4","title":"与位置 4 相撞"},{"id":null,"name":"手册.pdf","updatedAt":"昨天"}]})");
        const auto content = fileList(doc);
        // Positions: f1=0, 手册=1, s1=2, f1=3, 无键=4 (keyed "4"), "4"=5 replaces it, 手册.pdf=6.
        QCOMPARE(titles(content), (QStringList{"新名", "手册.pdf", "共享", "与位置 4 相撞"}));
        // The count is taken after merging: seven entries give four files.
        QCOMPARE(content.subtitle, QStringLiteral("4 个文件"));
        QCOMPARE(content.rows[0].subtitle, QStringLiteral("教务 · 制度 · application/pdf"));
        // This text comes from the second 手册.pdf entry, which shows that the content was replaced
        // and not just the duplicate dropped.
        QCOMPARE(content.rows[1].subtitle, QStringLiteral("昨天"));
        QVERIFY(content.rows[0].tappable);
        QCOMPARE(fileList(fixtureDocument("{}")).emptyText, QStringLiteral("暂无共享文件"));
    }

    void fileLinks_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("link");
        // downloadUrl wins over url and fileUrl, and the blank previewUrl is passed over. A link
        // the entry carries itself is used before one is built from an id.
        QTest::newRow("own link first")
            << R"({"url":"/u","fileUrl":"/f","previewUrl":" ","downloadUrl":"/d","name":"a"})"
            << "a"
            << "/d";
        // The archive id comes before the resource id and leads to a different route from the
        // plain uploads. The space is encoded as %20.
        QTest::newRow("archive id encoded") << R"({"archiveFileId":"a b","resourceId":"r"})"
                                            << "附件"
                                            << "/archive-preview/a%20b";
        QTest::newRow("numeric id") << R"({"id":7,"title":"t"})"
                                    << "t"
                                    << "/uploads/7";
        // A resourceId of one space is present, so the id 7 is not tried; after trimming nothing
        // is left to build a link from. Compare the next case, where a null resourceId does give
        // way to the id.
        QTest::newRow("blank resource id wins over id") << R"({"id":7,"resourceId":" "})"
                                                        << "附件"
                                                        << "";
        QTest::newRow("null resource id gives id") << R"({"id":"x/y","resourceId":null})"
                                                   << "附件"
                                                   << "/uploads/x%2Fy";
        QTest::newRow("nothing") << R"({"name":"n"})"
                                 << "n"
                                 << "";
        // A name of bidirectional controls alone is shown as having none.
        QTest::newRow("name of controls only")
            << "{\"name\":\"\u202E\u2066 \u2069\",\"url\":\"/u\"}"
            << "附件"
            << "/u";
    }
    // The link is checked as fileOpenTarget returns it, still relative to the server. Turning such
    // a link into a full address is tested separately below.
    void fileLinks()
    {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        QFETCH(QString, link);
        const auto target = fileOpenTarget(fixtureObject(entry.toUtf8()));
        QCOMPARE(target.name, name);
        QCOMPARE(target.link, link);
    }

    void fileAddresses_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("address");  // empty: invalid
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("relative") << "/uploads/7"
                                  << "http://127.0.0.1:8080/"
                                  << "http://127.0.0.1:8080/uploads/7" << true;
        // The missing slash between host and path is added, so "uploads/7" and "/uploads/7" lead
        // to the same kind of address.
        QTest::newRow("no leading slash") << "uploads/7"
                                          << "http://h"
                                          << "http://h/uploads/7" << true;
        // An absolute link is kept as it is and not moved to the base server; it is only reported
        // as another origin.
        QTest::newRow("absolute https elsewhere") << "https://cdn.example/x.png"
                                                  << "https://app.example"
                                                  << "https://cdn.example/x.png" << false;
        // Port 443 is the default of https, so both sides name the same server although only one
        // writes the port. The address itself keeps the port as given.
        QTest::newRow("absolute same server") << "https://app.example:443/x"
                                              << "https://app.example"
                                              << "https://app.example:443/x" << true;
        QTest::newRow("other port") << "http://h:81/x"
                                    << "http://h"
                                    << "http://h:81/x" << false;
        // The same host under another scheme is another origin.
        QTest::newRow("other scheme") << "https://h/x"
                                      << "http://h"
                                      << "https://h/x" << false;
        // Without a base even an absolute link is refused, so no address is produced before a
        // server is known.
        QTest::newRow("capital scheme without a base") << "HTTPS://h/x"
                                                       << ""
                                                       << "" << false;
        QTest::newRow("no base") << "/x"
                                 << ""
                                 << "" << false;
    }
    void fileAddresses()
    {
        QFETCH(QString, link);
        QFETCH(QString, base);
        QFETCH(QString, address);
        QFETCH(bool, sameOrigin);
        const QUrl url = net::serverAddress(base, link);
        // An invalid address is compared as an empty string. In the last two cases sameOrigin is
        // then called with that invalid URL and has to answer false.
        QCOMPARE(url.isValid() ? url.toString() : QString(), address);
        QCOMPARE(net::sameOrigin(url, base), sameOrigin);
    }

    void fileNamesAndTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sanitized");
        QTest::addColumn<bool>("opensWithDesktop");
        QTest::newRow("colon and question mark") << "a:b?.txt"
                                                 << "a_b_.txt" << true;
        // Each forbidden character becomes one underscore, so nine characters give nine
        // underscores and the length of the name does not change.
        QTest::newRow("every forbidden character") << "<>:\"/\\|?*.pdf"
                                                   << "_________.pdf" << true;
        // The tab and the character 0x01 are replaced like the forbidden ones, one underscore
        // each.
        QTest::newRow("control characters") << QString("a\tb\x01.docx") << "a_b_.docx" << true;
        // Only the spaces at the ends go. The capital extension is kept in the name and still
        // recognised, so its case does not matter for opening.
        QTest::newRow("trimmed") << "  报告.XLSX  "
                                 << "报告.XLSX" << true;
        // A name with nothing left after trimming is replaced by a fixed one. It has no extension,
        // so it is not opened with the desktop.
        QTest::newRow("empty") << "   "
                               << "attachment" << false;
        // The dots stay, but without slashes the result is one plain file name and cannot point to
        // another directory.
        QTest::newRow("path separators cannot escape") << "../../.bashrc"
                                                       << ".._.._.bashrc" << false;
        QTest::newRow("program") << "setup.exe"
                                 << "setup.exe" << false;
        QTest::newRow("script") << "run.sh"
                                << "run.sh" << false;
        QTest::newRow("desktop entry") << "x.desktop"
                                       << "x.desktop" << false;
        QTest::newRow("bitmap") << "scan.bmp"
                                << "scan.bmp" << true;
        QTest::newRow("video") << "课堂.MOV"
                               << "课堂.MOV" << true;
    }
    void fileNamesAndTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, sanitized);
        QFETCH(bool, opensWithDesktop);
        QCOMPARE(sanitizedFileName(name), sanitized);
        // The decision is made on the sanitized name, because that is the name the file is to have
        // when the desktop opens it.
        QCOMPARE(mayOpenWithDesktop(sanitizedFileName(name)), opensWithDesktop);
    }

    void pictures()
    {
        // With an empty type the extension decides, in either case of letters.
        QVERIFY(isPictureFile({}, QStringLiteral("PHOTO.PNG")));
        // An image type is enough by itself, whatever the name, and is matched without regard to
        // case.
        QVERIFY(isPictureFile(QStringLiteral("Image/HEIC"), QStringLiteral("x")));
        QVERIFY(isPictureFile({}, QStringLiteral("a.jpeg")));
        QVERIFY(!isPictureFile(QStringLiteral("application/pdf"), QStringLiteral("a.pdf")));
        // "png" without a dot is the whole name and not an extension.
        QVERIFY(!isPictureFile({}, QStringLiteral("png")));
    }

    // ---- the list model ----
    void modelUpdatesInPlace()
    {
        // The rows carry pointers into the document they were made from, so document and rows are
        // handed over together. The document is shared so that it can live as long as its rows are
        // in use.
        auto first = std::make_shared<const SectionedDocument>(
            fixtureObject(R"({"tasks":[{"title":"a"},{"title":"b"},{"title":"c"}]})"));
        WorkspaceRowModel model;
        model.setRows(first, taskList(*first).rows);
        QCOMPARE(model.rowCount(), 3);

        // The spies are attached after the first fill, so they record only the updates below. The
        // one for resets is left running through all three updates and read at the end: a reset
        // would make a view drop its selection and scroll position.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        // One changed row: one dataChanged of that row.
        auto second = std::make_shared<const SectionedDocument>(
            fixtureObject(R"({"tasks":[{"title":"a"},{"title":"B"},{"title":"c"}]})"));
        model.setRows(second, taskList(*second).rows);
        QCOMPARE(changed.size(), 1);
        // The arguments of dataChanged are the first and the last index of the range, so equal
        // rows mean that exactly one row was announced.
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QCOMPARE(changed[0][1].toModelIndex().row(), 1);
        QCOMPARE(model.data(model.index(1), WorkspaceRowModel::TitleRole).toString(),
                 QStringLiteral("B"));
        // Every row points into the new document, also the unchanged ones.
        QCOMPARE(model.rowAt(0)->entry, &field(*second, "tasks").get_array()[0].get_object());

        // Two appended rows: inserted at the end, nothing else.
        changed.clear();
        auto third = std::make_shared<const SectionedDocument>(fixtureObject(
            R"({"tasks":[{"title":"a"},{"title":"B"},{"title":"c"},{"title":"d"},{"title":"e"}]})"));
        model.setRows(third, taskList(*third).rows);
        QCOMPARE(inserted.size(), 1);
        // Argument 0 of rowsInserted is the parent, so the first and last new rows are arguments 1
        // and 2. Three rows were there before, and the two new ones are rows 3 and 4.
        QCOMPARE(inserted[0][1].toInt(), 3);
        QCOMPARE(inserted[0][2].toInt(), 4);
        QCOMPARE(changed.size(), 0);

        // The first row removed.
        auto fourth = std::make_shared<const SectionedDocument>(fixtureObject(
            R"({"tasks":[{"title":"B"},{"title":"c"},{"title":"d"},{"title":"e"}]})"));
        model.setRows(fourth, taskList(*fourth).rows);
        QCOMPARE(removed.size(), 1);
        // First and last are both 0: only "a" is taken out and the other four rows move up, so "B"
        // is then found at row 0.
        QCOMPARE(removed[0][1].toInt(), 0);
        QCOMPARE(removed[0][2].toInt(), 0);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.data(model.index(0), WorkspaceRowModel::TitleRole).toString(),
                 QStringLiteral("B"));
        QCOMPARE(reset.size(), 0);
    }

    // A changed row is announced with the roles a view reads of what changed (the texts also
    // change what assistive technology reads); changed rows side by side are one range with
    // every role changed in it.
    void modelNamesTheChangedRoles_data()
    {
        QTest::addColumn<QStringList>("after");  // per row: title|subtitle|icon|tappable
        QTest::addColumn<QStringList>("expected");  // per dataChanged: first-last:roles
        const int title = WorkspaceRowModel::TitleRole;
        const int subtitle = WorkspaceRowModel::SubtitleRole;
        const int icon = WorkspaceRowModel::IconRole;
        const int tappable = WorkspaceRowModel::TappableRole;
        const int accessible = Qt::AccessibleTextRole;
        // Builds the expected text in the same form in which the partner slot records a signal.
        // The roles are joined in the given order, so their order in the signal is checked as
        // well.
        const auto range = [](int first, int last, std::initializer_list<int> roles) {
            QStringList names;
            for (int role : roles)
                names << QString::number(role);
            return QStringLiteral("%1-%2:%3").arg(first).arg(last).arg(names.join(','));
        };
        QTest::newRow("title") << QStringList{"A|a1|0|0", "b|b1|0|0", "c|c1|0|0"}
                               << QStringList{range(0, 0, {title, accessible})};
        QTest::newRow("subtitle") << QStringList{"a|a1|0|0", "b|B1|0|0", "c|c1|0|0"}
                                  << QStringList{range(1, 1, {subtitle, accessible})};
        // The 3 is the numeric value of a RowIcon. The icon has no text, so the accessible role is
        // not announced with it.
        QTest::newRow("icon") << QStringList{"a|a1|0|0", "b|b1|0|0", "c|c1|3|0"}
                              << QStringList{range(2, 2, {icon})};
        QTest::newRow("tappable") << QStringList{"a|a1|0|1", "b|b1|0|0", "c|c1|0|0"}
                                  << QStringList{range(0, 0, {tappable})};
        // Row 0 changed its title and row 1 its tappable flag. They are neighbours, so one signal
        // covers 0 to 1 with the roles of both, although neither row changed in all of them.
        QTest::newRow("side by side") << QStringList{"A|a1|0|0", "b|b1|0|1", "c|c1|0|0"}
                                      << QStringList{range(0, 1, {title, accessible, tappable})};
        // The unchanged row 1 separates the two changes, so each gets its own signal with only its
        // own roles.
        QTest::newRow("apart") << QStringList{"a|a1|3|0", "b|b1|0|0", "c|C1|0|0"}
                               << QStringList{range(0, 0, {icon}),
                                              range(2, 2, {subtitle, accessible})};
    }

    void modelNamesTheChangedRoles()
    {
        QFETCH(QStringList, after);
        QFETCH(QStringList, expected);
        const auto rows = [](const QStringList& specs) {
            std::vector<WorkspaceRow> out;
            for (const QString& spec : specs) {
                // A row text needs all four fields, because they are read by position without a
                // check of their number.
                const QStringList parts = spec.split('|');
                WorkspaceRow row;
                row.title = parts[0];
                row.subtitle = parts[1];
                row.icon = RowIcon(parts[2].toInt());
                row.tappable = parts[3] == QLatin1String("1");
                // The key is the title in lower case, so "a" and "A" are the same row to the
                // model. That lets a case change the title without looking like one row removed
                // and another added.
                row.key = parts[0].toLower();
                out.push_back(row);
            }
            return out;
        };
        WorkspaceRowModel model;
        // These rows are made by hand and point to no entry, so there is no document to pass
        // along.
        model.setRows(nullptr, rows({"a|a1|0|0", "b|b1|0|0", "c|c1|0|0"}));
        QStringList seen;
        // The connection is made after the first fill, so only the second setRows is recorded.
        // Model and test live in one thread, so the lambda runs inside that call and the list is
        // complete when it is compared.
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                    QStringList names;
                    // In Qt an empty role list means that anything may have changed. Here it would
                    // leave nothing after the colon and fail the comparison, so the model has to
                    // name its roles.
                    for (int role : roles)
                        names << QString::number(role);
                    seen << QStringLiteral("%1-%2:%3")
                                .arg(first.row())
                                .arg(last.row())
                                .arg(names.join(','));
                });
        model.setRows(nullptr, rows(after));
        // The whole list is compared, so a surplus signal or a different order of ranges fails
        // too.
        QCOMPARE(seen, expected);
    }
};

// Runs the tests with a core application only, so no display is needed. The class is declared in a
// source file, which is why the moc output has to be included below it.
QTEST_GUILESS_MAIN(WorkspaceRowsTest)
#include "workspace_rows_test.moc"
