// The page writer: a write and the refresh after it with their one notice (success text, or
// prefix + failure text), the hooks in their place, the busy flag that refuses a second write,
// the flag taken before a write and given back, a write beside the others, and a writer
// destroyed while its write or its refresh runs. Then the writes of pages that put the answer
// into the document themselves: no refresh, the answer handed on also when the page is gone,
// an answer the page refuses, several writes under one flag, and a page that moved on to
// another record while its write ran.

#include "core/api/page_writer.h"
#include "core/net/upload_progress.h"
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
    // One log takes the operations, the refresh and the request hooks alike, so a single list
    // comparison checks both what ran and in which order.
    QStringList calls;  // "POST /path {body}", "written", "refresh", "done"
    // Empty means success. Otherwise write() throws this text as a std::runtime_error, after the
    // gate if the write was held.
    QString writeFailure;
    QString refreshFailure;
    // Read when an operation reaches its gate. Clearing it later does not free a coroutine that
    // already waits; that takes release().
    bool holdWrites = false;
    bool holdRefresh = false;

    // One emission resumes every operation waiting at that moment. It is not remembered: an
    // operation that reaches the gate afterwards needs another release.
    void release() { Q_EMIT opened(); }

    // With an upload operation that reports half of the body sent before it writes.
    PageOperations operationsWithUpload()
    {
        // The plain operations stay set beside upload, so the logged label shows which route the
        // writer chose.
        PageOperations ops = operations();
        ops.upload = [this](QByteArray method, QString path, JsonObject body,
                            UploadProgress* progress) {
            // A caller may pass no progress object. With one, 50 of 100 bytes gives the 50 that
            // uploadReportsItsProgress expects between start and end.
            if (progress)
                progress->report(50, 100);
            return write(this, QStringLiteral("UPLOAD ") + QString::fromLatin1(method), path, body);
        };
        return ops;
    }

    PageOperations operations()
    {
        PageOperations ops;
        // The lambda is not a coroutine itself. It hands the pointer to a static one, whose frame
        // keeps its own copies of the arguments; a coroutine lambda would reach its captures
        // through the closure, which may be gone after a suspension.
        ops.post = [this](QString path, JsonObject body) {
            return write(this, QStringLiteral("POST"), path, body);
        };
        ops.put = [this](QString path, JsonObject body) {
            return write(this, QStringLiteral("PUT"), path, body);
        };
        ops.del = [this](QString path) {
            // A delete takes no body, so the empty object stands in and the log reads "DELETE
            // /api/items/1 {}" even when the request carried one.
            return write(this, QStringLiteral("DELETE"), path, JsonObject());
        };
        return ops;
    }
    RefreshOp refresh()
    {
        return [this] { return refreshOf(this); };
    }

Q_SIGNALS:
    void opened();

private:
    // Logs, waits at the gate if held, then throws or answers. The parameters are taken by value
    // so that they outlive the suspension; the backend is a bare pointer and must outlive the
    // coroutine.
    static QCoro::Task<JsonObject> write(Backend* backend, QString method, QString path,
                                         JsonObject body)
    {
        // Logged before the first suspension, so a held write already shows in calls while it
        // waits.
        backend->calls.append(method + u' ' + path + u' '
                              + QString::fromStdString(toJsonText(body)));
        if (backend->holdWrites)
            co_await qCoro(backend, &Backend::opened);
        // Read after the gate, so the value at the time of release decides how a held write ends.
        if (!backend->writeFailure.isEmpty())
            throw std::runtime_error(backend->writeFailure.toStdString());
        JsonObject answer;
        // The hooks log this id again, as in "written answer-1", which proves that they were given
        // the backend's answer.
        answer["id"] = "answer-1";
        co_return answer;
    }
    static QCoro::Task<void> refreshOf(Backend* backend)
    {
        // Logged before the gate and before the throw, so a refresh that is held or fails still
        // leaves its line.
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
    // Serialises to {"name":"a"}, the text that the expected POST and PUT lines repeat.
    JsonObject body;
    body["name"] = "a";
    PageWriteRequest request{.method = method,
                             .path = QStringLiteral("/api/items/1"),
                             .body = std::move(body),
                             .success = QStringLiteral("已保存"),
                             .failurePrefix = QStringLiteral("保存失败：")};
    // onWritten and onDone are the only hooks set here, so a failed write leaves nothing in the
    // log after its own call.
    request.onWritten = [backend](const JsonObject& answer) {
        backend->calls.append(QStringLiteral("written ") + textValue(field(answer, "id")));
    };
    request.onDone = [backend] { backend->calls.append(QStringLiteral("done")); };
    return request;
}

// Runs a write the test does not wait for, noting how it ended.
QCoro::Task<void> writeToEnd(PageWriter* writer, PageWriteRequest request, bool* result,
                             bool* ended)
{
    *result = co_await writer->write(std::move(request));
    *ended = true;
}

}  // namespace

// Each test makes its own Backend before its writer. Locals are destroyed in reverse, so the
// writer goes first and the backend pointer inside the operations stays valid for as long as the
// writer can use it.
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
    void answerIntoTheDocument_data();
    void answerIntoTheDocument();
    void answerReachesTheDocumentWhenTheWriterIsGone();
    void severalWritesUnderOneFlag();
    void resetLetsTheRunningWriteGo();
    void uploadReportsItsProgress_data();
    void uploadReportsItsProgress();
};

// The columns up to readable set the scene; calls, notice and written are what must come out. Rows
// differ from the first one in as little as possible, so a failing row points at one rule.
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
    // What follows the call in the log when a write goes through: the answer hook, the refresh,
    // then the final hook.
    const QStringList wentThrough{QStringLiteral("written answer-1"), QStringLiteral("refresh"),
                                  QStringLiteral("done")};
    QTest::newRow("post, then refresh, then the success text")
        << int(PageWriteMethod::post) << true << QString() << QString() << false << false
        << QStringList{post} + wentThrough << QStringLiteral("已保存") << true;
    QTest::newRow("put goes through put")
        << int(PageWriteMethod::put) << true << QString() << QString() << false << false
        << QStringList{put} + wentThrough << QStringLiteral("已保存") << true;
    // The request still has its body {"name":"a"}, but the delete operation has no parameter for
    // it, hence the {} in the log.
    QTest::newRow("delete sends the path alone")
        << int(PageWriteMethod::del) << true << QString() << QString() << false << false
        << QStringList{QStringLiteral("DELETE /api/items/1 {}")} + wentThrough
        << QStringLiteral("已保存") << true;
    // The default wording passes the exception text on whole, so its "Exception: " label appears
    // after the prefix.
    QTest::newRow("a failed write: prefix + its text, no refresh")
        << int(PageWriteMethod::post) << true << QStringLiteral("Exception: 网络中断") << QString()
        << false << false << QStringList{post} << QStringLiteral("保存失败：Exception: 网络中断")
        << false;
    QTest::newRow("the readable wording drops the exception's label")
        << int(PageWriteMethod::post) << true << QStringLiteral("Exception: 网络中断") << QString()
        << false << true << QStringList{post} << QStringLiteral("保存失败：网络中断") << false;
    // The test empties ops.put alone, so this row has to use put. Nothing is logged, yet the busy,
    // notice and idle events still come.
    QTest::newRow("no operation for the method")
        << int(PageWriteMethod::put) << false << QString() << QString() << false << false
        << QStringList{} << QStringLiteral("保存失败：当前无法提交") << false;
    // The refresh throws, but "done" still follows and the notice is the success text: by default
    // a refresh failure does not change the outcome of the write.
    QTest::newRow("a failed root refresh is the root's to report")
        << int(PageWriteMethod::post) << true << QString() << QStringLiteral("刷新失败") << false
        << false << QStringList{post} + wentThrough << QStringLiteral("已保存") << true;
    // The same failure under failsTheWrite. onWritten has already run because the backend accepted
    // the write, but onDone is skipped and the result is false.
    QTest::newRow("a failed chat reload fails the write")
        << int(PageWriteMethod::post) << true << QString() << QStringLiteral("刷新失败") << true
        << false << QStringList{post, QStringLiteral("written answer-1"), QStringLiteral("refresh")}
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
    connect(&writer, &PageWriter::busyChanged, &writer,
            [&events](bool busy) { events << (busy ? "busy" : "idle"); });
    connect(&writer, &PageWriter::notice, &writer,
            [&events](const QString& text) { events << text; });

    QCOMPARE(waitForTask(writer.write(loggedRequest(&backend, PageWriteMethod(method)))), written);
    QCOMPARE(backend.calls, calls);
    // The same three events hold for every row, including the one that sends nothing: the flag
    // goes up, one notice comes, the flag goes down.
    QCOMPARE(events, (QStringList{QStringLiteral("busy"), notice, QStringLiteral("idle")}));
    QVERIFY(!writer.isBusy());
}

// Holds a first write at the gate and tries both ways of taking the flag against it, write() and
// begin(). Both must refuse, and the writer must accept work again after the release.
void PageWriterTest::secondWriteWhileBusySendsNothing()
{
    Backend backend;
    backend.holdWrites = true;
    PageWriter writer;
    writer.setOperations(backend.operations(), backend.refresh());
    QSignalSpy notices(&writer, &PageWriter::notice);
    QSignalSpy busy(&writer, &PageWriter::busyChanged);

    (void)writer.write(loggedRequest(&backend));
    // True with no event loop in between: write() takes the flag before it first suspends.
    QVERIFY(writer.isBusy());
    PageWriteRequest second = loggedRequest(&backend);
    second.path = QStringLiteral("/api/items/2");
    // Refused at once, without waiting for the first.
    bool ended = false;
    // Starts as true, so the check below proves that write() returned false and not merely that
    // nothing was assigned.
    bool result = true;
    (void)writeToEnd(&writer, second, &result, &ended);
    // No waiting macro here on purpose. The refused write has to finish inside the call, while the
    // first still stands at the gate.
    QVERIFY(ended);
    QVERIFY(!result);
    QVERIFY(!writer.begin());
    // The one line is the first POST; the refused write never reached an operation.
    QCOMPARE(backend.calls.size(), 1);
    QVERIFY(writer.isBusy());

    backend.release();
    QTRY_VERIFY(!writer.isBusy());
    QCOMPARE(notices.size(), 1);
    // Busy and idle of the first write. The refused write and the refused begin() emit no change,
    // and the single notice above shows that they say nothing either.
    QCOMPARE(busy.size(), 2);
    QCOMPARE(backend.calls.last(), QStringLiteral("done"));

    // Free again: the next write goes out.
    backend.holdWrites = false;
    // The earlier call received a copy of second, so the request is still whole and can be sent
    // again.
    QVERIFY(waitForTask(writer.write(second)));
    QCOMPARE(backend.calls.filter(QStringLiteral("/api/items/2")).size(), 1);
}

// begin() takes the flag ahead of a write, for work that must come first. It ends in one of two
// ways: abandon() gives the flag back with a notice, or the next write() takes it over.
void PageWriterTest::flagTakenBeforeTheWriteAndGivenBack()
{
    Backend backend;
    PageWriter writer;
    writer.setOperations(backend.operations(), backend.refresh());
    QStringList events;
    connect(&writer, &PageWriter::busyChanged, &writer,
            [&events](bool busy) { events << (busy ? "busy" : "idle"); });
    connect(&writer, &PageWriter::notice, &writer,
            [&events](const QString& text) { events << text; });

    // Given back without a write: the notice first, then the flag.
    QVERIFY(writer.begin());
    QVERIFY(writer.isBusy());
    writer.abandon(QStringLiteral("文件过大"));
    QCOMPARE(events, (QStringList{"busy", "文件过大", "idle"}));
    // Nothing to give back without a flag taken.
    writer.abandon(QStringLiteral("不应出现"));
    // Still the three events from before: on a free writer abandon() emits neither its text nor a
    // change.
    QCOMPARE(events.size(), 3);

    // Taken for the write that follows: that write goes out, busy only once.
    events.clear();
    QVERIFY(writer.begin());
    QVERIFY(waitForTask(writer.write(loggedRequest(&backend))));
    // begin() and write() both ran, yet there is one busy and one idle, because the write adopts
    // the flag already taken instead of being refused by it.
    QCOMPARE(events, (QStringList{"busy", "已保存", "idle"}));
    // The POST, "written answer-1", "refresh" and "done".
    QCOMPARE(backend.calls.size(), 4);
}

// Runs write() and send() at the same gate. send() neither asks for the flag nor changes it, but
// it still gives its own notice.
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
    // Both calls are in the log while held, so the flag taken by write() did not stop send().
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

// calls serves twice: it is the expected log, and its length tells the test when the wanted point
// has been reached.
void PageWriterTest::writerGoneMidWriteEndsQuietly_data()
{
    QTest::addColumn<bool>("duringRefresh");
    QTest::addColumn<QStringList>("calls");
    const QString post = QStringLiteral(R"(POST /api/items/1 {"name":"a"})");
    QTest::newRow("while the write runs") << false << QStringList{post};
    QTest::newRow("while the refresh runs")
        << true << QStringList{post, QStringLiteral("written answer-1"), QStringLiteral("refresh")};
}

// Destroys the writer at one of its two suspension points. The coroutine must then end with false,
// without a notice, a busy change or a further hook.
void PageWriterTest::writerGoneMidWriteEndsQuietly()
{
    QFETCH(bool, duringRefresh);
    QFETCH(QStringList, calls);
    Backend backend;
    // Exactly one gate is closed in each row, so the coroutine stops either in the write or in the
    // refresh.
    backend.holdWrites = !duringRefresh;
    backend.holdRefresh = duringRefresh;
    auto writer = std::make_unique<PageWriter>();
    writer->setOperations(backend.operations(), backend.refresh());
    int notices = 0;
    int idle = 0;
    connect(writer.get(), &PageWriter::notice, &backend, [&notices] { ++notices; });
    // The change to busy at the start is expected, so the counter takes changes to idle alone;
    // destroying the writer must not cause one.
    connect(writer.get(), &PageWriter::busyChanged, &backend,
            [&idle](bool busy) { idle += busy ? 0 : 1; });

    bool ended = false;
    bool result = true;
    (void)writeToEnd(writer.get(), loggedRequest(&backend), &result, &ended);
    // One line for the write row, three for the refresh row. Once they are there, the coroutine
    // stands at the closed gate.
    QTRY_COMPARE(backend.calls.size(), calls.size());
    // The writer has to go before the gate opens; the other way round the write could finish
    // normally and the test would prove nothing.
    writer.reset();
    backend.release();
    QTRY_VERIFY(ended);
    QVERIFY(!result);
    // No new lines after the release: in the first row the answer hook is skipped, in the second
    // "done".
    QCOMPARE(backend.calls, calls);
    QCOMPARE(notices, 0);
    QCOMPARE(idle, 0);
}

// A request of a page that puts the answer into the document: every hook logs.
PageWriteRequest documentRequest(Backend* backend,
                                 const QString& path = QStringLiteral("/api/plans/1"))
{
    // No body is given, so the logged call ends in {}.
    PageWriteRequest request{.method = PageWriteMethod::put,
                             .path = path,
                             .success = QStringLiteral("已保存到服务器"),
                             .failurePrefix = QStringLiteral("保存失败：")};
    // This hook logs apart from onWritten because their rules differ: the answer still reaches
    // this one when the writer is gone or was reset, while onWritten then stays silent.
    request.intoDocument = [backend](const JsonObject& answer) {
        backend->calls.append(QStringLiteral("into ") + textValue(field(answer, "id")));
    };
    request.onWritten
        = [backend](const JsonObject&) { backend->calls.append(QStringLiteral("written")); };
    request.onDone = [backend] { backend->calls.append(QStringLiteral("done")); };
    request.onFailed = [backend] { backend->calls.append(QStringLiteral("failed")); };
    return request;
}

void PageWriterTest::answerIntoTheDocument_data()
{
    QTest::addColumn<QString>("writeFailure");
    QTest::addColumn<bool>("refuseTheAnswer");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("written");

    const QString put = QStringLiteral("PUT /api/plans/1 {}");
    QTest::newRow("the answer goes on, no refresh, then the success text")
        << QString() << false << QStringList{put, "into answer-1", "written", "done"}
        << "已保存到服务器" << true;
    // The answer is handed on before onWritten throws, so "into answer-1" stays in the log.
    // "failed" then takes the place of "done", and the thrown text follows the prefix.
    QTest::newRow("an answer the page cannot use fails the write with its text")
        << QString() << true << QStringList{put, "into answer-1", "failed"}
        << "保存失败：服务器没有返回新的学生档案" << false;
    QTest::newRow("a failed write hands nothing on")
        << QStringLiteral("无权修改该档案") << false << QStringList{put, "failed"}
        << "保存失败：无权修改该档案" << false;
}

void PageWriterTest::answerIntoTheDocument()
{
    QFETCH(QString, writeFailure);
    QFETCH(bool, refuseTheAnswer);
    QFETCH(QStringList, calls);
    QFETCH(QString, notice);
    QFETCH(bool, written);

    Backend backend;
    backend.writeFailure = writeFailure;
    PageWriter writer;
    // The refresh operation is empty. A write without one must still run its hooks and count as
    // written.
    writer.setOperations(backend.operations(), {});
    QStringList events;
    connect(&writer, &PageWriter::busyChanged, &writer,
            [&events](bool busy) { events << (busy ? "busy" : "idle"); });
    connect(&writer, &PageWriter::notice, &writer,
            [&events](const QString& text) { events << text; });
    PageWriteRequest request = documentRequest(&backend);
    // The replacement throws instead of logging, which is why this row's expected calls have no
    // "written".
    if (refuseTheAnswer) {
        request.onWritten = [](const JsonObject&) {
            throw TextException(QStringLiteral("服务器没有返回新的学生档案"));
        };
    }

    QCOMPARE(waitForTask(writer.write(std::move(request))), written);
    QCOMPARE(backend.calls, calls);
    QCOMPARE(events, (QStringList{QStringLiteral("busy"), notice, QStringLiteral("idle")}));
}

void PageWriterTest::answerReachesTheDocumentWhenTheWriterIsGone()
{
    // The user opened another plan while the save ran: its editor is gone, its answer is not lost.
    Backend backend;
    backend.holdWrites = true;
    auto writer = std::make_unique<PageWriter>();
    writer->setOperations(backend.operations(), {});
    int notices = 0;
    connect(writer.get(), &PageWriter::notice, &backend, [&notices] { ++notices; });
    bool ended = false;
    bool result = true;
    (void)writeToEnd(writer.get(), documentRequest(&backend), &result, &ended);
    // No wait is needed first, since the task ran up to the gate within the call above. From here
    // on the hook may touch nothing that belonged to the writer; this one uses the backend.
    writer.reset();
    backend.release();
    QTRY_VERIFY(ended);
    // False although the answer was handed on: the result tells whether the writer saw the write
    // through.
    QVERIFY(!result);
    QCOMPARE(backend.calls, (QStringList{"PUT /api/plans/1 {}", "into answer-1"}));
    QCOMPARE(notices, 0);
}

// With holdBusy a successful write leaves the flag taken, so a chain of writes is one piece of
// work to the page. The flag goes with the last write, a failure, or abandon().
void PageWriterTest::severalWritesUnderOneFlag()
{
    Backend backend;
    PageWriter writer;
    writer.setOperations(backend.operations(), {});
    QStringList events;
    connect(&writer, &PageWriter::busyChanged, &writer,
            [&events](bool busy) { events << (busy ? "busy" : "idle"); });
    connect(&writer, &PageWriter::notice, &writer,
            [&events](const QString& text) { events << text; });

    // Three files: the first two hold the flag and say nothing, the last one ends the work.
    QVERIFY(writer.begin());
    for (int i = 1; i <= 3; ++i) {
        PageWriteRequest request
            = documentRequest(&backend, QStringLiteral("/api/files/%1").arg(i));
        // Files 1 and 2 keep the flag, file 3 lets it go, which is what the isBusy() check in this
        // loop follows.
        request.holdBusy = i < 3;
        if (i < 3)
            request.success.clear();
        QVERIFY(waitForTask(writer.write(std::move(request))));
        QCOMPARE(writer.isBusy(), i < 3);
    }
    // Three writes, one notice: an empty success text emits none, so the first two stay silent.
    QCOMPARE(events, (QStringList{"busy", "已保存到服务器", "idle"}));
    QCOMPARE(backend.calls.filter(QStringLiteral("PUT")).size(), 3);

    // A failure of a held write ends the work; the flag goes.
    events.clear();
    backend.writeFailure = QStringLiteral("存储空间不足");
    // Passed by copy below, so the same request can first fail and later succeed.
    PageWriteRequest held = documentRequest(&backend);
    held.holdBusy = true;
    QVERIFY(!waitForTask(writer.write(held)));
    QCOMPARE(events, (QStringList{"busy", "保存失败：存储空间不足", "idle"}));
    QVERIFY(!writer.isBusy());

    // Work that stops between two writes (the next file cannot be read) gives the flag back.
    events.clear();
    backend.writeFailure.clear();
    QVERIFY(waitForTask(writer.write(held)));
    QVERIFY(writer.isBusy());
    // No write is running now, yet begin() refuses, because the held flag counts as busy. A
    // further write() would be let through, as in the loop above.
    QVERIFY(!writer.begin());
    writer.abandon(QStringLiteral("无法读取文件：b.pdf"));
    QCOMPARE(events, (QStringList{"busy", "已保存到服务器", "无法读取文件：b.pdf", "idle"}));
    QVERIFY(!writer.isBusy());
}

// reset() cuts the writer loose from a running write without stopping the write. The two requests
// come from different helpers, so most of their log lines can be told apart.
void PageWriterTest::resetLetsTheRunningWriteGo()
{
    Backend backend;
    backend.holdWrites = true;
    PageWriter writer;
    writer.setOperations(backend.operations(), backend.refresh());
    QStringList notices;
    connect(&writer, &PageWriter::notice, &writer,
            [&notices](const QString& text) { notices << text; });
    QSignalSpy busy(&writer, &PageWriter::busyChanged);

    bool firstEnded = false;
    // Each result starts as the opposite of what is expected, so an unassigned one fails the test.
    bool firstResult = true;
    (void)writeToEnd(&writer, documentRequest(&backend, QStringLiteral("/api/plans/1")),
                     &firstResult, &firstEnded);
    QVERIFY(writer.isBusy());
    // Another record: free at once, and a write for it goes out while the first still runs.
    writer.reset();
    QVERIFY(!writer.isBusy());
    bool secondEnded = false;
    bool secondResult = false;
    PageWriteRequest second = loggedRequest(&backend);
    (void)writeToEnd(&writer, second, &secondResult, &secondEnded);
    QVERIFY(writer.isBusy());
    // The PUT and the POST, both waiting at the gate; the single release below resumes them
    // together.
    QCOMPARE(backend.calls.size(), 2);

    backend.release();
    QTRY_VERIFY(firstEnded && secondEnded);
    QVERIFY(!firstResult);
    QVERIFY(secondResult);
    // The first handed its answer on and nothing else: no refresh, hooks or notice of its own,
    // and it did not clear the second's flag.
    QCOMPARE(backend.calls.filter(QStringLiteral("into")), QStringList{"into answer-1"});
    QCOMPARE(backend.calls.filter(QStringLiteral("refresh")).size(), 1);
    QVERIFY(!backend.calls.contains(QStringLiteral("failed")));
    // contains() on a string list compares whole entries, so the "written answer-1" of the second
    // request does not match the bare "written" of the first.
    QVERIFY(!backend.calls.contains(QStringLiteral("written")));
    // Both helpers log the same "done", so the count has to show that one of the two was left out.
    QCOMPARE(backend.calls.count(QStringLiteral("done")), 1);
    QCOMPARE(notices, QStringList{"已保存"});
    QVERIFY(!writer.isBusy());
    QCOMPARE(busy.size(), 4);  // busy, idle (reset), busy, idle
}

void PageWriterTest::uploadReportsItsProgress_data()
{
    QTest::addColumn<bool>("withUpload");
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QList<int>>("percents");  // as reported, in order
    const auto post = int(PageWriteMethod::post);
    const auto put = int(PageWriteMethod::put);
    // 0 before anything is sent, 50 from the backend's report, 100 once the write is through.
    QTest::newRow("post through the upload")
        << true << post << false << "UPLOAD POST" << QList<int>{0, 50, 100};
    QTest::newRow("put through the upload")
        << true << put << false << "UPLOAD PUT" << QList<int>{0, 50, 100};
    // The plain operations get no progress object, so nothing comes between 0 and 100.
    QTest::newRow("no upload: the post") << false << post << false << "POST" << QList<int>{0, 100};
    QTest::newRow("no upload: the put") << false << put << false << "PUT" << QList<int>{0, 100};
    // A failed upload ends where it was; it never reads as all sent.
    QTest::newRow("refused") << true << post << true << "UPLOAD POST" << QList<int>{0, 50, 50};
}

void PageWriterTest::uploadReportsItsProgress()
{
    QFETCH(bool, withUpload);
    QFETCH(int, method);
    QFETCH(bool, fails);
    QFETCH(QString, call);
    QFETCH(QList<int>, percents);
    Backend backend;
    if (fails)
        backend.writeFailure = QStringLiteral("存储空间不足");
    PageWriter writer;
    writer.setOperations(withUpload ? backend.operationsWithUpload() : backend.operations(),
                         backend.refresh());
    UploadProgress progress;
    QList<int> seen;
    // The signal is counted even when the percentage did not move. That is how the refused row
    // ends in 50, 50: the backend's report, then the end of the failed upload.
    connect(&progress, &UploadProgress::changed, this, [&] { seen << progress.percent(); });
    PageWriteRequest request = loggedRequest(&backend, PageWriteMethod(method));
    request.progress = &progress;
    // Started after the connection above, so the first signal is seen too.
    progress.start(QStringList{QStringLiteral("a.pdf")});
    QCOMPARE(waitForTask(writer.write(std::move(request))), !fails);
    // value(0) gives an empty string for an empty log, so a missing call fails here with a
    // message. Matching from the start keeps "POST" from accepting "UPLOAD POST".
    QVERIFY2(backend.calls.value(0).startsWith(call + QStringLiteral(" /api/items/1 ")),
             qPrintable(backend.calls.value(0)));
    QCOMPARE(seen, percents);
    // Holds for the failed row as well: a refused upload must not leave the progress running.
    QVERIFY(!progress.isActive());
}

// Provides a QCoreApplication, enough for the event loop that the waits need. The moc output is
// included below because Q_OBJECT classes are defined in this .cpp.
QTEST_GUILESS_MAIN(PageWriterTest)
#include "page_writer_test.moc"
