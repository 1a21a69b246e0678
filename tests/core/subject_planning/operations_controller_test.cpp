// The resource library and supervision rules, and the writes of their controller against a fake
// platform server: paths, bodies in wire order, what is never sent, failures without a prefix.

#include "core/api/api_client.h"
#include "core/attachments/file_types.h"
#include "core/json/lenient.h"
#include "core/subject_planning/operations_controller.h"
#include "fake_platform_server.h"
#include "json_fixture.h"
#include "wait_for.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::subject_planning;
using taliro::testing::FakePlatformServer;
using taliro::testing::fixtureDocument;
using taliro::testing::fixtureObject;

namespace {

// Every call gives a separate immutable document, so passing the same text to setUp() twice still
// acts as new data for the controller.
WorkspaceDocument documentOf(const char* text)
{
    return std::make_shared<const SectionedDocument>(fixtureObject(text));
}

// Holds one case for each fallback: a repeated subject id, categories that repeat or are blank or
// null, a resource with a file name but no stored file, a subject id that is not listed, and two
// entries that are not usable resources. The counts in cardsAndFilter follow from it, so a new
// entry here changes them.
const char* kLibrary = R"({
  "user": {"role": "research"},
  "subjects": [{"id": "math", "name": "数学"}, {"id": "phys", "name": "物理"}, {"id": "math", "name": "重复"}],
  "resourceCategories": ["课件", "真题", "课件", " ", null],
  "resourceLibrary": [
    {"id": "r1", "title": "函数 Kernel 讲义", "subjectId": "math", "category": "课件", "contentPreview": "含例题",
     "updatedAt": "2026-12-01", "fileStorageName": "s1", "fileOriginalName": "kernel.pdf", "fileSize": 2048},
    "not an object",
    {"id": "r2", "title": "", "subjectId": "phys", "category": "", "fileOriginalName": "only-in-file-name.pdf"},
    {"id": "r3", "title": "力学真题", "subjectId": "gone", "category": "真题", "contentPreview": "KERNEL 拓展"},
    {}
  ]
})";

}  // namespace

// Unlike a test with recorded callbacks, this one sends real HTTP requests through ApiClient, so
// escaping and body bytes are checked as the server receives them. init() runs before every test
// and data row and gives each its own server and an empty request list.
class OperationsControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void fileSizes_data();
    void fileSizes();
    void fileNames_data();
    void fileNames();
    void sharedFileHelpers();
    void categories_data();
    void categories();
    void cardsAndFilter();
    void editDialogStart();
    void supervision();
    void categoryWrites();
    void resourceWritesAndUnusableIds();
    void batchUploadSendsOneRequestOrNothing();
    void busyUntilTheRefreshEnds();

private:
    // This and refresh() are ordinary members and not slots, so Qt Test does not run them as
    // tests.
    void setUp(OperationsController& controller, WorkspaceDocument document);
    QCoro::Task<void> refresh();

    // Declared before the client, so the client is destroyed first and does not outlive the server
    // it talks to.
    std::unique_ptr<FakePlatformServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    // Counts refreshes that were started; m_refreshDone tells whether one has also ended.
    int m_refreshes = 0;
    // Stretches the refresh over a server round trip, which gives a test time to look at the busy
    // state in between.
    bool m_holdRefresh = false;
    bool m_refreshDone = false;
};

void OperationsControllerTest::init()
{
    m_server = std::make_unique<FakePlatformServer>();
    // Every write succeeds by default; a test that needs a refusal registers its own answer later.
    for (const char* method : {"POST", "PUT", "DELETE"}) {
        // The star also covers paths with an id, and the extra request that refresh() makes while
        // it is held.
        m_server->on(method, QStringLiteral("/api/resources*"))
            .replyJson(200, JsonObject{{"ok", true}});
        m_server->on(method, QStringLiteral("/api/resource-categories*"))
            .replyJson(200, JsonObject{{"ok", true}});
    }
    // The address is known once the server exists, so the client has to be created after it.
    m_api = std::make_unique<ApiClient>(m_server->baseUrl());
    m_refreshes = 0;
    m_holdRefresh = false;
    m_refreshDone = false;
}

void OperationsControllerTest::setUp(OperationsController& controller, WorkspaceDocument document)
{
    // These are the client's own operations. Calling setUp() again on the same controller delivers
    // a new document the way a refresh in the application would.
    const PageOperations ops = m_api->pageOperations();
    controller.setInputs(
        {std::move(document), ops.post, ops.put, ops.del, [this] { return refresh(); }});
}

QCoro::Task<void> OperationsControllerTest::refresh()
{
    // Counted before any waiting, so a refresh that is still held has already been counted.
    ++m_refreshes;
    if (m_holdRefresh) {
        // A refresh that takes a moment: one more round trip to the server.
        const JsonObject none;
        // A PUT, so that it does not disturb the DELETE counts in busyUntilTheRefreshEnds. The
        // body is a named local because it then lives in the coroutine frame across the wait.
        co_await m_api->put(QStringLiteral("/api/resources/refresh"), none);
    }
    m_refreshDone = true;
}

void OperationsControllerTest::fileSizes_data()
{
    // The column holds JSON text, so null, numbers and quoted texts can share one table.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("missing") << "null"
                             << "未记录大小";
    QTest::newRow("zero") << "0"
                          << "未记录大小";
    QTest::newRow("negative") << "-5"
                              << "未记录大小";
    // A text that is not a number counts as no size, while "2048" in quotes further down is read
    // as a number.
    QTest::newRow("not a number") << R"("大约 2 KB")"
                                  << "未记录大小";
    QTest::newRow("1023") << "1023"
                          << "1023 B";
    QTest::newRow("1024") << "1024"
                          << "1.0 KB";
    // The unit is chosen before rounding: the value is one byte short of a megabyte, so it stays
    // in KB, and 1023.999 rounds to 1024.0.
    QTest::newRow("1048575") << "1048575"
                             << "1024.0 KB";
    QTest::newRow("1048576") << "1048576"
                             << "1.0 MB";
    QTest::newRow("text 2048") << R"("2048")"
                               << "2.0 KB";
    // The fraction is cut off first; rounding would have given 1024 B.
    QTest::newRow("fraction truncated") << "1023.9"
                                        << "1023 B";
    // 1280 / 1024 is exactly 1.25, and the half goes up to 1.3 and not to the even digit 1.2.
    QTest::newRow("a tie rounds up") << "1280"
                                     << "1.3 KB";
    // The value is limited to the 64-bit range: 2^63 bytes divided by 2^20 is 2^43, the number
    // shown. There is no larger unit than MB here, unlike in formatBytes.
    QTest::newRow("huge") << "1e300"
                          << "8796093022208.0 MB";
}

void OperationsControllerTest::fileSizes()
{
    QFETCH(QString, value);
    const auto parsed = tryParseJson(value.toStdString());
    // A row with broken JSON ends here, before the empty optional would be dereferenced below.
    QVERIFY(parsed);
    QFETCH(QString, shown);
    QCOMPARE(fileSizeText(*parsed), shown);
}

void OperationsControllerTest::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("mime");
    // Only the last extension is removed, so an inner dot stays in the title.
    QTest::newRow("two dots") << "report.final.PDF"
                              << "report.final"
                              << "application/pdf";
    // A name that is nothing but an extension leaves an empty title, and the type is still found.
    QTest::newRow("only an extension") << ".pdf"
                                       << ""
                                       << "application/pdf";
    QTest::newRow("no extension") << "README"
                                  << "README"
                                  << "application/octet-stream";
    // A dot with nothing after it is not an extension, so the title keeps it.
    QTest::newRow("trailing dot") << "notes."
                                  << "notes."
                                  << "application/octet-stream";
    // This table knows gif and not csv; the shared helper tested in sharedFileHelpers is the other
    // way round. The two cannot replace each other.
    QTest::newRow("gif") << "chart.gif"
                         << "chart"
                         << "image/gif";
    QTest::newRow("csv not in the table") << "scores.csv"
                                          << "scores"
                                          << "application/octet-stream";
    QTest::newRow("slides")
        << "第一讲.pptx"
        << "第一讲"
        << "application/vnd.openxmlformats-officedocument.presentationml.presentation";
}

void OperationsControllerTest::fileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, mime);
    QCOMPARE(resourceTitleFromFile(name), title);
    QCOMPARE(resourceMime(name), mime);
}

void OperationsControllerTest::sharedFileHelpers()
{
    // The chat's helpers: by the name's ending, with more types than the library's table.
    QCOMPARE(mimeTypeForFile(QStringLiteral("REPORT.PDF")), QStringLiteral("application/pdf"));
    QCOMPARE(
        mimeTypeForFile(QStringLiteral("a.docx")),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    // The same ending gives image/gif in the library's own table.
    QCOMPARE(mimeTypeForFile(QStringLiteral("photo.gif")),
             QStringLiteral("application/octet-stream"));
    QCOMPARE(mimeTypeForFile(QStringLiteral("scores.csv")), QStringLiteral("text/csv"));
    QCOMPARE(mimeTypeForFile(QStringLiteral("voice.M4A")), QStringLiteral("audio/x-m4a"));
    // Backslashes separate folders on every platform, so a Windows path is also cut correctly
    // elsewhere.
    QCOMPARE(pathFileName(QStringLiteral("D:\\试卷\\数学 试卷.docx")),
             QStringLiteral("数学 试卷.docx"));
    QCOMPARE(pathFileName(QStringLiteral("/tmp/a/b.png")), QStringLiteral("b.png"));
    QCOMPARE(pathFileName(QStringLiteral("plain")), QStringLiteral("plain"));
    // A path that ends in a separator has no file name, and the result is empty rather than the
    // folder's name.
    QCOMPARE(pathFileName(QStringLiteral("folder/")), QString());
    // Here a negative count is printed as it is, while fileSizeText shows its "not recorded" text.
    // GB is the largest unit, so 2^40 bytes become 1024.0 GB.
    const QList<std::pair<qint64, QString>> sizes{{-1, "-1 B"},           {1023, "1023 B"},
                                                  {1024, "1.0 KB"},       {1280, "1.3 KB"},
                                                  {1048575, "1024.0 KB"}, {1LL << 40, "1024.0 GB"}};
    for (const auto& [count, shown] : sizes)
        QCOMPARE(formatBytes(count), shown);
}

void OperationsControllerTest::categories_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("categories");
    // The first occurrence keeps its place, so the order is that of the document.
    QTest::newRow("listed, repeats dropped")
        << R"({"resourceCategories":["课件","真题","课件"]})" << QStringList{"课件", "真题"};
    // An empty category list counts as none. The names are then collected from the resources in
    // order of appearance, without blanks or repeats.
    QTest::newRow("from the resources")
        << R"({"resourceCategories":[],"resources":[{"category":"套卷"},
                                            {"category":""},{"category":"专题"},{"category":"套卷"}]})"
        << QStringList{"套卷", "专题"};
    // Neither source helps: the category list is a text and the one resource has no category, so
    // the built-in five are used.
    QTest::newRow("defaults") << R"({"resourceCategories":"课件","resourceLibrary":[{"id":"1"}]})"
                              << QStringList{"专题", "真题", "课件", "技巧", "套卷"};
}

void OperationsControllerTest::categories()
{
    QFETCH(QString, document);
    QFETCH(QStringList, categories);
    QCOMPARE(resourceCategories(fixtureDocument(document.toUtf8().constData())), categories);
}

void OperationsControllerTest::cardsAndFilter()
{
    OperationsController controller(SubjectPlanningOperationsView::resources);
    // Created before the first document arrives, so that the first listing is counted as well.
    QSignalSpy listed(&controller, &OperationsController::listChanged);
    setUp(controller, documentOf(kLibrary));
    QVERIFY(controller.canManage());
    // The repeated, blank and null entries of the fixture are gone.
    QCOMPARE(controller.categories(), (QStringList{"课件", "真题"}));
    // Subjects are not reduced in the same way: the second "math" is still in the list.
    QCOMPARE(controller.subjects().size(), size_t(3));
    // Non-objects and empty objects are skipped.
    const auto& rows = controller.listedRows();
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0].title, QStringLiteral("函数 Kernel 讲义"));
    // Two subjects have the id "math"; the first one supplies the name.
    QCOMPARE(rows[0].subtitle, QStringLiteral("数学 · 课件 · 2026-12-01"));
    QVERIFY(rows[0].hasFile);
    QCOMPARE(rows[0].fileLine, QStringLiteral("kernel.pdf · 2.0 KB"));
    QCOMPARE(rows[1].title, QStringLiteral("未命名资料"));
    QCOMPARE(rows[1].subtitle, QStringLiteral("物理 · 未分类 · 待更新"));
    // The entry has an original file name but no storage name, and the name alone does not count
    // as a file.
    QVERIFY(!rows[1].hasFile);
    // A subject id that is not in the list is shown as unassigned, not as the bare id.
    QCOMPARE(rows[2].subtitle, QStringLiteral("未指定学科 · 真题 · 待更新"));

    // Case-insensitive over title, category and description, after the subject filter.
    controller.setSearch(QStringLiteral("  kernel "));
    // The search text is trimmed first. r1 matches by its title and r3 by its description in
    // capitals.
    QCOMPARE(controller.listedRows().size(), size_t(2));
    controller.setSubjectFilter(QStringLiteral("gone"));
    QCOMPARE(controller.listedRows().size(), size_t(1));
    // The index counts rows of the filtered list: row 0 is now r3, although it is the third
    // resource. Code that keeps an index across a filter change would reach another resource.
    QCOMPARE(textValue(field(*controller.listedResource(0), "id")), QStringLiteral("r3"));
    // An index past the end gives an empty result, so callers have to test it before use.
    QVERIFY(!controller.listedResource(1));
    // Only the file name matches: not listed.
    controller.setSubjectFilter({});
    controller.setSearch(QStringLiteral("only-in-file"));
    QVERIFY(controller.listedRows().empty());

    // A refresh keeps search and filter.
    controller.setSearch(QStringLiteral("真题"));
    setUp(controller, documentOf(kLibrary));
    QCOMPARE(controller.search(), QStringLiteral("真题"));
    QCOMPARE(controller.listedRows().size(), size_t(1));

    // "resources" is read only when "resourceLibrary" is missing or null.
    setUp(controller,
          documentOf(R"({"resourceLibrary":null,"resources":[{"id":"x","title":"真题 A"}]})"));
    QCOMPARE(controller.listedRows().size(), size_t(1));
    setUp(controller,
          documentOf(R"({"resourceLibrary":[],"resources":[{"id":"x","title":"真题 A"}]})"));
    QVERIFY(controller.listedRows().empty());
    // This document has no user, so there is no right to manage either.
    QVERIFY(!controller.canManage());
    // A lower bound, which leaves open how many signals a single change may cause.
    QVERIFY(listed.count() >= 6);
}

void OperationsControllerTest::editDialogStart()
{
    // Flags and status that are missing start as allowed and "active", so an old record without
    // them is not restricted by merely opening the dialog and saving.
    const ResourceEditPayload plain
        = editStart(fixtureObject(R"({"title":" 讲义 ","category":"旧分类"})"));
    QCOMPARE(plain.title, QStringLiteral("讲义"));
    QVERIFY(plain.canPushToParent);
    QVERIFY(plain.clientCanDownload);
    QCOMPARE(plain.status, QStringLiteral("active"));
    const ResourceEditPayload off = editStart(fixtureObject(
        R"({"canPushToParent":false,"clientCanDownload":"false","status":"archived"})"));
    QVERIFY(!off.canPushToParent);
    QVERIFY(off.clientCanDownload);  // only the boolean false turns it off
    QCOMPARE(off.status, QStringLiteral("archived"));
    // A category that is no longer one is still offered; an empty one is left out.
    QCOMPARE(editCategories({"课件", "真题"}, QStringLiteral("旧分类")),
             (QStringList{"课件", "真题", "旧分类"}));
    // The current category is already listed and must not appear twice.
    QCOMPARE(editCategories({"课件", "真题"}, QStringLiteral("课件")),
             (QStringList{"课件", "真题"}));
    QCOMPARE(editCategories({"课件"}, QString()), (QStringList{"课件"}));
}

// Each alert takes a value from its own record first, then from its plan, then from a fixed text.
// The four items cover these steps: "a" leans on the plan, "b" has its own values, the third has
// no plan and "d" names one that does not exist.
void OperationsControllerTest::supervision()
{
    OperationsController controller(SubjectPlanningOperationsView::supervision);
    setUp(controller, documentOf(R"({
      "subjects": [{"id": "math", "name": "数学"}, {"id": "chem", "name": "化学"}],
      "plans": [{"id": "p1", "studentName": "张三", "subjectId": "chem", "nextAction": "约家长面谈"},
                {"id": "p2", "studentName": "李四", "subjectId": "math"}],
      "riskItems": [
        {"id": "a", "planId": "p1", "level": "高", "type": "作业预警", "reason": "连续两次未交"},
        {"id": "b", "planId": "p1", "subjectId": "math", "studentName": "张同学", "nextAction": "电话回访"},
        {"planId": "", "level": "低"},
        {"id": "d", "planId": "p9", "level": " 高 ", "subjectId": null}
      ]})"));
    // Items without an id or with an unknown plan count too.
    QCOMPARE(controller.counts().all, 4);
    QCOMPARE(controller.counts().high, 2);  // trimmed "高" counts
    QCOMPARE(controller.counts().students, 2);  // p1 once, p9; an empty plan id not at all
    const auto& alerts = controller.alerts();
    QCOMPARE(alerts.size(), size_t(4));
    QCOMPARE(alerts[0].key, QStringLiteral("supervision-alert-a"));
    QVERIFY(alerts[0].high);
    QCOMPARE(alerts[0].title, QStringLiteral("张三 · 作业预警"));
    QCOMPARE(alerts[0].subtitle, QStringLiteral("化学 · 连续两次未交"));  // the plan's subject
    QCOMPARE(alerts[0].action, QStringLiteral("建议动作：约家长面谈"));  // the plan's next action
    // "b" has no level and gets the middle one, so it is not part of the high count.
    QCOMPARE(alerts[1].level, QStringLiteral("中"));
    QVERIFY(!alerts[1].high);
    // The plan says 张三, but the name in the item itself wins; the subject on the next line follows
    // the same rule with "math" over the plan's "chem".
    QCOMPARE(alerts[1].title, QStringLiteral("张同学 · 服务预警"));
    QCOMPARE(alerts[1].subtitle, QStringLiteral("数学 · 需要跟进"));
    QCOMPARE(alerts[1].action, QStringLiteral("建议动作：电话回访"));
    // Without an id the key is built from the position, which is 2 for the third item, counting
    // from zero.
    QCOMPARE(alerts[2].key, QStringLiteral("supervision-alert-2"));
    QCOMPARE(alerts[2].title, QStringLiteral("学生 · 服务预警"));
    QCOMPARE(alerts[2].subtitle, QStringLiteral("未指定学科 · 需要跟进"));
    QCOMPARE(alerts[2].action, QStringLiteral("建议动作：联系相关老师和学生核实进度"));
    // The plan p9 is not in the document and the subject is null, so both lookups end in the fixed
    // texts.
    QCOMPARE(alerts[3].subtitle, QStringLiteral("未指定学科 · 需要跟进"));
}

void OperationsControllerTest::categoryWrites()
{
    OperationsController controller(SubjectPlanningOperationsView::resources);
    setUp(controller, documentOf(kLibrary));
    // Attached after setUp(), so it starts with the notices of the writes below.
    QSignalSpy notices(&controller, &OperationsController::notice);

    // This category is not in the fixture: category names are not looked up before sending, unlike
    // resource ids.
    testing::waitForTask(
        controller.renameCategory(QStringLiteral("a b/c"), QStringLiteral(" 新名 ")));
    testing::waitForTask(controller.deleteCategory(QStringLiteral("课件!~*'()")));
    testing::waitForTask(controller.addCategory(QStringLiteral("  专题  ")));
    // Unchanged or empty names send nothing; "." and ".." would address another endpoint.
    testing::waitForTask(
        controller.renameCategory(QStringLiteral("课件"), QStringLiteral(" 课件 ")));
    testing::waitForTask(controller.addCategory(QStringLiteral("  ")));
    testing::waitForTask(controller.renameCategory(QStringLiteral(".."), QStringLiteral("x")));
    testing::waitForTask(controller.deleteCategory(QStringLiteral(".")));

    const auto& requests = m_server->requests();
    // Seven calls were made above and three of them reached the server.
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[0].method, QByteArray("PUT"));
    // The space and the slash are both escaped; a bare slash would address a different path.
    QCOMPARE(requests[0].rawPath, QStringLiteral("/api/resource-categories/a%20b%2Fc"));
    QCOMPARE(requests[0].body, QByteArray(R"({"name":"新名"})"));
    QCOMPARE(requests[1].method, QByteArray("DELETE"));
    // The characters !~*'() stay as they are, as in JavaScript's encodeURIComponent, while the
    // Chinese text becomes UTF-8 percent codes.
    QCOMPARE(requests[1].rawPath,
             QStringLiteral("/api/resource-categories/%E8%AF%BE%E4%BB%B6!~*'()"));
    QCOMPARE(requests[2].rawPath, QStringLiteral("/api/resource-categories"));
    QCOMPARE(requests[2].body, QByteArray(R"({"name":"专题"})"));
    // One refresh for each successful write; the rejected names caused none.
    QCOMPARE(m_refreshes, 3);
    QStringList texts;
    for (const auto& args : notices)
        texts << args.at(0).toString();
    // Five notices for seven calls: the unchanged and the blank name are passed over in silence,
    // while "." and ".." are reported.
    QCOMPARE(texts,
             (QStringList{"资料分类已重命名", "资料分类已删除", "资料分类已新增", "分类名称无效",
                          "分类名称无效"}));

    // The server's refusal, as its own text.
    m_server->on("DELETE", QStringLiteral("/api/resource-categories*"))
        .replyJson(409, JsonObject{{"error", "分类正在使用，不能删除"}});
    // The answer registered last has to win over the one from init(), otherwise this delete would
    // succeed.
    testing::waitForTask(controller.deleteCategory(QStringLiteral("真题")));
    QCOMPARE(notices.last().at(0).toString(), QStringLiteral("分类正在使用，不能删除"));
    // A refused write leaves the data as it was, so no refresh follows and the count stays at 3.
    QCOMPARE(m_refreshes, 3);
    QVERIFY(!controller.busy());
}

void OperationsControllerTest::resourceWritesAndUnusableIds()
{
    OperationsController controller(SubjectPlanningOperationsView::resources);
    // Unescaped, "r/1?x" would be cut into a path segment and a query. The id "." is really
    // present, so its refusal below is not a matter of a missing record.
    setUp(controller, documentOf(R"({"user":{"role":"research"},"resourceLibrary":[
        {"id":"r/1?x","title":"甲"},{"id":"r1","title":"乙"},{"id":".","title":"丙"}]})"));
    QSignalSpy notices(&controller, &OperationsController::notice);
    // The order is title, category, description, the two flags for parents and clients, then the
    // status. The flags differ from each other so that a swap would show in the body.
    ResourceEditPayload payload{
        QStringLiteral("新标题"), QString(), QStringLiteral("说明"), false, true,
        QStringLiteral("paused")};
    testing::waitForTask(controller.editResource(QStringLiteral("r/1?x"), payload));
    testing::waitForTask(controller.deleteResource(QStringLiteral("r1")));
    // Three unusable ids with two operations each give six notices, and with the two successes
    // above that makes the eight checked below.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        testing::waitForTask(controller.editResource(bad, payload));
        testing::waitForTask(controller.deleteResource(bad));
    }
    // A reference and not a copy, so the later size check also sees requests made after this line.
    const auto& requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].rawPath, QStringLiteral("/api/resources/r%2F1%3Fx"));
    // The empty category is sent as an empty text and not dropped.
    QCOMPARE(requests[0].body,
             QByteArray(R"({"title":"新标题","category":"","contentPreview":"说明",)"
                        R"("canPushToParent":false,"clientCanDownload":true,"status":"paused"})"));
    QCOMPARE(requests[1].method, QByteArray("DELETE"));
    QCOMPARE(requests[1].rawPath, QStringLiteral("/api/resources/r1"));
    // A DELETE carries an empty JSON object as its body, not zero bytes.
    QCOMPARE(requests[1].body, QByteArray("{}"));
    QCOMPARE(notices.count(), 8);
    QCOMPARE(notices[0].at(0).toString(), QStringLiteral("资料已更新"));
    QCOMPARE(notices[1].at(0).toString(), QStringLiteral("资料已删除"));
    QCOMPARE(notices[2].at(0).toString(), QStringLiteral("记录缺少有效编号"));

    // A resource the current document no longer holds (its dialog was open across a refresh).
    testing::waitForTask(controller.editResource(QStringLiteral("r9"), payload));
    testing::waitForTask(controller.deleteResource(QStringLiteral("r9")));
    // Still two: the missing records were noticed before anything was sent.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(notices.count(), 10);
    QCOMPARE(notices[8].at(0).toString(), QStringLiteral("该记录已不存在"));
    QCOMPARE(notices[9].at(0).toString(), QStringLiteral("该记录已不存在"));
}

void OperationsControllerTest::batchUploadSendsOneRequestOrNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The size in the result comes from the bytes written, so it agrees with the file on disk. The
    // returned path points into dir, which must therefore stay alive for the whole test.
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return PickedAttachment{name, dir.filePath(name), bytes.size()};
    };
    const PickedAttachment pdf = write(QStringLiteral("report.final.PDF"), "%PDF");
    const PickedAttachment readme = write(QStringLiteral("README"), "hi");

    OperationsController controller(SubjectPlanningOperationsView::resources);
    setUp(controller, documentOf(kLibrary));
    QSignalSpy notices(&controller, &OperationsController::notice);
    // These values apply to the whole batch; title, file name and content come from each file.
    const ResourceBatchPayload payload{QStringLiteral("math"), QStringLiteral("真题"),
                                       QStringLiteral("统一说明"), true, false};
    testing::waitForTask(controller.uploadResources({pdf, readme}, payload));
    // Two files, one request, so the server receives the batch as a whole.
    QCOMPARE(m_server->requests().size(), 1);
    const auto& sent = m_server->requests().first();
    QCOMPARE(sent.rawPath, QStringLiteral("/api/resources"));
    // The title loses its last extension while fileOriginalName keeps the full name. README has no
    // known type and gets the generic one; aGk= is the Base64 form of "hi".
    QCOMPARE(
        sent.body,
        QByteArray(
            R"({"items":[{"subjectId":"math","category":"真题","title":"report.final",)"
            R"("contentPreview":"统一说明","fileOriginalName":"report.final.PDF",)"
            R"("fileDataUrl":"data:application/pdf;base64,JVBERg==","canPushToParent":true,)"
            R"("clientCanDownload":false,"status":"active"},)"
            R"({"subjectId":"math","category":"真题","title":"README","contentPreview":"统一说明",)"
            R"("fileOriginalName":"README","fileDataUrl":"data:application/octet-stream;base64,aGk=",)"
            R"("canPushToParent":true,"clientCanDownload":false,"status":"active"}]})"));
    QCOMPARE(notices.last().at(0).toString(), QStringLiteral("已上传 2 份资料"));

    // One file gone (or a folder): nothing of the batch is sent.
    const PickedAttachment gone{QStringLiteral("gone.pdf"),
                                dir.filePath(QStringLiteral("gone.pdf")), 10};
    // The readable file comes first, which shows that nothing goes out before the whole batch has
    // been read.
    testing::waitForTask(controller.uploadResources({pdf, gone}, payload));
    // A missing file is reported with its full path, an unreadable one below with its name.
    QCOMPARE(notices.last().at(0).toString(), QStringLiteral("文件不存在：") + gone.path);
    // The path exists but is a directory, so this passes a check for existence and fails at
    // reading.
    const PickedAttachment folder{QStringLiteral("sub"), dir.path(), 0};
    testing::waitForTask(controller.uploadResources({folder, pdf}, payload));
    QCOMPARE(notices.last().at(0).toString(), QStringLiteral("无法读取文件：sub"));
    QCOMPARE(m_server->requests().size(), 1);
    // Only the first upload was followed by a refresh.
    QCOMPARE(m_refreshes, 1);
    QVERIFY(!controller.busy());

    // Without subjects the upload does not start.
    setUp(controller, documentOf(R"({"user":{"role":"admin"},"subjects":[]})"));
    // The question itself raises the notice checked on the next line, so calling mayUpload() has a
    // visible effect and does not suit a silent check.
    QVERIFY(!controller.mayUpload());
    QCOMPARE(notices.last().at(0).toString(), QStringLiteral("请先在企业后台建立学科"));
}

void OperationsControllerTest::busyUntilTheRefreshEnds()
{
    OperationsController controller(SubjectPlanningOperationsView::resources);
    setUp(controller, documentOf(kLibrary));
    // Must be set before the write starts, because refresh() reads it when it is called.
    m_holdRefresh = true;
    QSignalSpy busy(&controller, &OperationsController::busyChanged);
    // Not awaited here: a QCoro task runs at once up to its first suspension, so the controller is
    // already busy when the call returns.
    auto task = controller.deleteResource(QStringLiteral("r1"));
    QVERIFY(controller.busy());
    // A second write while one runs sends nothing.
    testing::waitForTask(controller.deleteResource(QStringLiteral("r2")));
    // Keeps the event loop turning until the held refresh has had its answer; a plain check would
    // fail at once.
    QTRY_VERIFY(m_refreshDone);
    QTRY_VERIFY(!controller.busy());
    // The task is finished before the controller goes out of scope, so no coroutine resumes on a
    // destroyed object. It is moved because a QCoro task cannot be copied.
    testing::waitForTask(std::move(task));
    QCOMPARE(m_server->count("DELETE", QStringLiteral("/api/resources/r1")), 1);
    // The second delete was dropped, not queued; it would otherwise have arrived by now.
    QCOMPARE(m_server->count("DELETE", QStringLiteral("/api/resources/r2")), 0);
    // Once on and once off. The rejected second write did not touch the state, and neither did the
    // step from write to refresh.
    QCOMPARE(busy.count(), 2);
}

// The fake server and the client need an event loop but no window, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(OperationsControllerTest)
#include "operations_controller_test.moc"
