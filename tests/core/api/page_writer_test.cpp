// The page writer: a write and the refresh after it with their one notice (success text, or
// prefix + failure text), the hooks in their place, the busy flag that refuses a second write,
// the flag taken before a write and given back, a write beside the others, and a writer
// destroyed while its write or its refresh runs.

#include "core/api/page_writer.h"
#include "core/app_exception.h"
#include "core/json/lenient.h"
#include "wait_for.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace taliro;
using taliro::testing::waitForTask;

namespace {

// The fake operations: what they saw, how they fail, and a gate that holds them open.
class Backend : public QObject
{
    Q_OBJECT
public:
    QStringList calls;  // "POST /path {body}", "written", "refresh", "done"
    QString writeFailure;
    QString refreshFailure;
    bool holdWrites = false;
    bool holdRefresh = false;

    void release() { Q_EMIT opened(); }

    PageOperations operations()
    {
        PageOperations ops;
        ops.post = [this](QString path, JsonObject body) { return write(this, QStringLiteral("POST"), path, body); };
        ops.put = [this](QString path, JsonObject body) { return write(this, QStringLiteral("PUT"), path, body); };
        ops.del = [this](QString path) { return write(this, QStringLiteral("DELETE"), path, JsonObject()); };
        return ops;
    }
    RefreshOp refresh()
    {
        return [this] { return refreshOf(this); };
    }

Q_SIGNALS:
    void opened();

private:
    static QCoro::Task<JsonObject> write(Backend* backend, QString method, QString path, JsonObject body)
    {
        backend->calls.append(method + u' ' + path + u' ' + QString::fromStdString(toJsonText(body)));
        if (backend->holdWrites)
            co_await qCoro(backend, &Backend::opened);
        if (!backend->writeFailure.isEmpty())
            throw std::runtime_error(backend->writeFailure.toStdString());
        JsonObject answer;
        answer["id"] = "answer-1";
        co_return answer;
    }
    static QCoro::Task<void> refreshOf(Backend* backend)
    {
        backend->calls.append(QStringLiteral("refresh"));
        if (backend->holdRefresh)
            co_await qCoro(backend, &Backend::opened);
        if (!backend->refreshFailure.isEmpty())
            throw TextException(backend->refreshFailure);
    }
};

// A request whose hooks log into the backend's calls.
PageWriteRequest loggedRequest(Backend* backend, PageWriteMethod method = PageWriteMethod::post)
{
    JsonObject body;
    body["name"] = "a";
    PageWriteRequest request{.method = method,
                             .path = QStringLiteral("/api/items/1"),
                             .body = std::move(body),
                             .success = QStringLiteral("已保存"),
                             .failurePrefix = QStringLiteral("保存失败：")};
    request.onWritten = [backend](const JsonObject& answer) {
        backend->calls.append(QStringLiteral("written ") + textValue(field(answer, "id")));
    };
    request.onDone = [backend] { backend->calls.append(QStringLiteral("done")); };
    return request;
}

// Runs a write the test does not wait for, noting how it ended.
QCoro::Task<void> writeToEnd(PageWriter* writer, PageWriteRequest request, bool* result, bool* ended)
{
    *result = co_await writer->write(std::move(request));
    *ended = true;
}

}  // namespace

class PageWriterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writeThenRefreshWithOneNotice_data();
    void writeThenRefreshWithOneNotice();
    void secondWriteWhileBusySendsNothing();
    void flagTakenBeforeTheWriteAndGivenBack();
    void writeBesideTheOthersKeepsTheFlag();
    void writerGoneMidWriteEndsQuietly_data();
    void writerGoneMidWriteEndsQuietly();
};

void PageWriterTest::writeThenRefreshWithOneNotice_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("hasOperations");
    QTest::addColumn<QString>("writeFailure");
    QTest::addColumn<QString>("refreshFailure");
    QTest::addColumn<bool>("refreshFailsTheWrite");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("written");

    const QString post = QStringLiteral(R"(POST /api/items/1 {"name":"a"})");
    const QString put = QStringLiteral(R"(PUT /api/items/1 {"name":"a"})");
    const QStringList wentThrough{QStringLiteral("written answer-1"), QStringLiteral("refresh"), QStringLiteral("done")};
    QTest::newRow("post, then refresh, then the success text")
        << int(PageWriteMethod::post) << true << QString() << QString() << false << false << QStringList{post} + wentThrough
        << QStringLiteral("已保存") << true;
    QTest::newRow("put goes through put")
        << int(PageWriteMethod::put) << true << QString() << QString() << false << false << QStringList{put} + wentThrough
        << QStringLiteral("已保存") << true;
    QTest::newRow("delete sends the path alone")
        << int(PageWriteMethod::del) << true << QString() << QString() << false << false
        << QStringList{QStringLiteral("DELETE /api/items/1 {}")} + wentThrough << QStringLiteral("已保存") << true;
    QTest::newRow("a failed write: prefix + its text, no refresh")
        << int(PageWriteMethod::post) << true << QStringLiteral("Exception: 网络中断") << QString() << false << false
        << QStringList{post} << QStringLiteral("保存失败：Exception: 网络中断") << false;
    QTest::newRow("the readable wording drops the exception's label")
        << int(PageWriteMethod::post) << true << QStringLiteral("Exception: 网络中断") << QString() << false << true
        << QStringList{post} << QStringLiteral("保存失败：网络中断") << false;
    QTest::newRow("no operation for the method")
        << int(PageWriteMethod::put) << false << QString() << QString() << false << false << QStringList{}
        << QStringLiteral("保存失败：当前无法提交") << false;
    QTest::newRow("a failed root refresh is the root's to report")
        << int(PageWriteMethod::post) << true << QString() << QStringLiteral("刷新失败") << false << false
        << QStringList{post} + wentThrough << QStringLiteral("已保存") << true;
    QTest::newRow("a failed chat reload fails the write")
        << int(PageWriteMethod::post) << true << QString() << QStringLiteral("刷新失败") << true << false
        << QStringList{post, QStringLiteral("written answer-1"), QStringLiteral("refresh")}
        << QStringLiteral("保存失败：刷新失败") << false;
}

void PageWriterTest::writeThenRefreshWithOneNotice()
{
    QFETCH(int, method);
    QFETCH(bool, hasOperations);
    QFETCH(QString, writeFailure);
    QFETCH(QString, refreshFailure);
    QFETCH(bool, refreshFailsTheWrite);
    QFETCH(bool, readable);
    QFETCH(QStringList, calls);
    QFETCH(QString, notice);
    QFETCH(bool, written);

    Backend backend;
    backend.writeFailure = writeFailure;
    backend.refreshFailure = refreshFailure;
    PageWriter writer;
    PageOperations ops = backend.operations();
    if (!hasOperations)
        ops.put = {};
    writer.setOperations(ops, backend.refresh());
    if (refreshFailsTheWrite)
        writer.setRefreshFailure(PageWriter::RefreshFailure::failsTheWrite);
    if (readable)
        writer.setFailureWording(PageWriter::FailureWording::readable);
    // Busy and notices in the order they happen: the notice comes while the page is still busy.
    QStringList events;
    connect(&writer, &PageWriter::busyChanged, &writer, [&events](bool busy) { events << (busy ? "busy" : "idle"); });
    connect(&writer, &PageWriter::notice, &writer, [&events](const QString& text) { events << text; });

    QCOMPARE(waitForTask(writer.write(loggedRequest(&backend, PageWriteMethod(method)))), written);
    QCOMPARE(backend.calls, calls);
    QCOMPARE(events, (QStringList{QStringLiteral("busy"), notice, QStringLiteral("idle")}));
    QVERIFY(!writer.isBusy());
}

void PageWriterTest::secondWriteWhileBusySendsNothing()
{
    Backend backend;
    backend.holdWrites = true;
    PageWriter writer;
    writer.setOperations(backend.operations(), backend.refresh());
    QSignalSpy notices(&writer, &PageWriter::notice);
    QSignalSpy busy(&writer, &PageWriter::busyChanged);

    (void)writer.write(loggedRequest(&backend));
    QVERIFY(writer.isBusy());
    PageWriteRequest second = loggedRequest(&backend);
    second.path = QStringLiteral("/api/items/2");
    // Refused at once, without waiting for the first.
    bool ended = false;
    bool result = true;
    (void)writeToEnd(&writer, second, &result, &ended);
    QVERIFY(ended);
    QVERIFY(!result);
    QVERIFY(!writer.begin());
    QCOMPARE(backend.calls.size(), 1);
    QVERIFY(writer.isBusy());

    backend.release();
    QTRY_VERIFY(!writer.isBusy());
    QCOMPARE(notices.size(), 1);
    QCOMPARE(busy.size(), 2);
    QCOMPARE(backend.calls.last(), QStringLiteral("done"));

    // Free again: the next write goes out.
    backend.holdWrites = false;
    QVERIFY(waitForTask(writer.write(second)));
    QCOMPARE(backend.calls.filter(QStringLiteral("/api/items/2")).size(), 1);
}

void PageWriterTest::flagTakenBeforeTheWriteAndGivenBack()
{
    Backend backend;
    PageWriter writer;
    writer.setOperations(backend.operations(), backend.refresh());
    QStringList events;
    connect(&writer, &PageWriter::busyChanged, &writer, [&events](bool busy) { events << (busy ? "busy" : "idle"); });
    connect(&writer, &PageWriter::notice, &writer, [&events](const QString& text) { events << text; });

    // Given back without a write: the notice first, then the flag.
    QVERIFY(writer.begin());
    QVERIFY(writer.isBusy());
    writer.abandon(QStringLiteral("文件过大"));
    QCOMPARE(events, (QStringList{"busy", "文件过大", "idle"}));
    // Nothing to give back without a flag taken.
    writer.abandon(QStringLiteral("不应出现"));
    QCOMPARE(events.size(), 3);

    // Taken for the write that follows: that write goes out, busy only once.
    events.clear();
    QVERIFY(writer.begin());
    QVERIFY(waitForTask(writer.write(loggedRequest(&backend))));
    QCOMPARE(events, (QStringList{"busy", "已保存", "idle"}));
    QCOMPARE(backend.calls.size(), 4);
}

void PageWriterTest::writeBesideTheOthersKeepsTheFlag()
{
    Backend backend;
    backend.holdWrites = true;
    PageWriter writer;
    writer.setOperations(backend.operations(), backend.refresh());
    QSignalSpy notices(&writer, &PageWriter::notice);
    QSignalSpy busy(&writer, &PageWriter::busyChanged);

    (void)writer.write(loggedRequest(&backend));
    (void)writer.send(loggedRequest(&backend, PageWriteMethod::put));
    QCOMPARE(backend.calls.size(), 2);
    backend.release();
    QTRY_COMPARE(notices.size(), 2);
    QTRY_VERIFY(!writer.isBusy());
    QCOMPARE(busy.size(), 2);  // only the page's write set it

    // Alone, a write beside the others never touches the flag.
    backend.holdWrites = false;
    busy.clear();
    QVERIFY(waitForTask(writer.send(loggedRequest(&backend))));
    QCOMPARE(busy.size(), 0);
}

void PageWriterTest::writerGoneMidWriteEndsQuietly_data()
{
    QTest::addColumn<bool>("duringRefresh");
    QTest::addColumn<QStringList>("calls");
    const QString post = QStringLiteral(R"(POST /api/items/1 {"name":"a"})");
    QTest::newRow("while the write runs") << false << QStringList{post};
    QTest::newRow("while the refresh runs")
        << true << QStringList{post, QStringLiteral("written answer-1"), QStringLiteral("refresh")};
}

void PageWriterTest::writerGoneMidWriteEndsQuietly()
{
    QFETCH(bool, duringRefresh);
    QFETCH(QStringList, calls);
    Backend backend;
    backend.holdWrites = !duringRefresh;
    backend.holdRefresh = duringRefresh;
    auto writer = std::make_unique<PageWriter>();
    writer->setOperations(backend.operations(), backend.refresh());
    int notices = 0;
    int idle = 0;
    connect(writer.get(), &PageWriter::notice, &backend, [&notices] { ++notices; });
    connect(writer.get(), &PageWriter::busyChanged, &backend, [&idle](bool busy) { idle += busy ? 0 : 1; });

    bool ended = false;
    bool result = true;
    (void)writeToEnd(writer.get(), loggedRequest(&backend), &result, &ended);
    QTRY_COMPARE(backend.calls.size(), calls.size());
    writer.reset();
    backend.release();
    QTRY_VERIFY(ended);
    QVERIFY(!result);
    QCOMPARE(backend.calls, calls);
    QCOMPARE(notices, 0);
    QCOMPARE(idle, 0);
}

QTEST_GUILESS_MAIN(PageWriterTest)
#include "page_writer_test.moc"
