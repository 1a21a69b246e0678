// File-type rules, download paths, the authenticated downloads and sending picked files, the
// conversation menu's rows, information lines, history rows and materials sections, and file
// names that try to lie about their type.

#include "core/api/api_client.h"
#include "core/api/authenticated_fetcher.h"
#include "core/app_exception.h"
#include "core/attachments/file_types.h"
#include "core/chat/chat_conversation_menu.h"
#include "core/chat/chat_derived.h"
#include "core/chat/chat_files.h"
#include "core/json/lenient.h"
#include "core/net/network.h"
#include "core/plans/plan_archive_controller.h"
#include "core/subject_planning/classroom_rules.h"
#include "core/subject_planning/operations_rules.h"
#include "core/workspace_pages/file_rows.h"
#include "core/chat/chat_test_support.h"
#include "fake_platform_server.h"
#include "json_fixture.h"
#include "failure_of.h"
#include "wait_for.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QtTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Checks the chat's file rules at two levels: plain functions that turn names, sizes and JSON into
// text, links and rows, and coroutine tasks that talk to a fake HTTP server. The plain ones mostly
// run from data tables or small JSON literals. The network tests register their replies first, run
// the task to its end, and then compare both the result and the requests the server recorded, so a
// refusal also has to show that nothing was sent. The helpers here parse JSON literals, put files
// of a chosen size on disk and push picked files through the composer's sends.
JsonObject object(const char* text)
{
    return boost::json::parse(text).as_object();
}

// Returns the path of a new file with exactly `size` bytes, or an empty string when it cannot be
// opened. The file is closed when the local QFile goes out of scope, so the caller gets a path it
// can open again.
QString writeFile(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Growing an empty file with resize fills it with zero bytes. Expected uploads depend on that:
    // three zero bytes encode to "AAAA" in base64. It also makes a file above 20 MB without
    // building a buffer.
    file.resize(size);
    return path;
}

// A group and two contacts the picked files go to.
const char* kFilesDocument = R"({
  "serviceGroups":[{"id":"g1","name":"一班"}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u7","name":"李老师"}]
})";

// The chat's status line once `files` went up to `kind`/`id` through the composer's sends
// (empty when every file went up).
QString statusAfterSending(ChatFixture& f, QList<PickedAttachment> files, const QString& kind,
                           const QString& id)
{
    // The text is read only after the task has ended, so it describes the outcome of the whole
    // batch.
    waitForTask(f.chat->sends().sendFiles(std::move(files), kind, id));
    return f.chat->sends().statusText();
}

}  // namespace

// Qt Test pairs a slot ending in _data with the slot of the same name and runs that slot once per
// row. The class has no fields: each slot builds the server, files and fixtures it needs, so slots
// can be added or reordered freely.
class ChatFilesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mimeTypes_data();
    void mimeTypes();
    void fileNamesAndAudio();
    void shownNamesKeepTheRealSuffix_data();
    void shownNamesKeepTheRealSuffix();
    void byteSizes_data();
    void byteSizes();
    void downloadPaths_data();
    void downloadPaths();
    void downloadsCarryTheCookieToTheEncodedPath();
    void downloadFailures();
    void voiceDownloadTakesAnyTwoHundredBody();
    void sendsPickedFilesInTurnToTheFixedTarget();
    void refusesAnOversizedFileBeforeSending();
    void stopsAtAMissingSecondFile();
    void menuRows();
    void informationLines();
    void historyRows();
    void materialSections();
};

// The type follows from the last suffix without regard to case. A suffix the table lacks, or no
// suffix, gives the generic binary type instead of a failure.
void ChatFilesTest::mimeTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("upper-case pdf") << "REPORT.PDF"
                                    << "application/pdf";
    // "doc" is a prefix of "docx", so the lookup has to match the whole suffix; a prefix match
    // would answer application/msword here.
    QTest::newRow("docx is not msword")
        << "a.docx"
        << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    QTest::newRow("doc") << "a.doc"
                         << "application/msword";
    // GIF has a well-known image type, but the expected answer is still the generic one. Adding it
    // to the table changes this row.
    QTest::newRow("gif is not in the table") << "photo.gif"
                                             << "application/octet-stream";
    // Backslashes in the path must not disturb the lookup: the suffix of this name is "XLSX",
    // which matches in upper case too.
    QTest::newRow("whole windows path")
        << "C:\\x\\sheet.XLSX"
        << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    QTest::newRow("m4a") << "memo.m4a"
                         << "audio/x-m4a";
    QTest::newRow("no suffix") << "README"
                               << "application/octet-stream";
}

void ChatFilesTest::mimeTypes()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QCOMPARE(mimeTypeForFile(name), type);
}

void ChatFilesTest::fileNamesAndAudio()
{
    QVERIFY(looksLikeAudioFile(QStringLiteral("memo.M4A")));
    // Only the last suffix counts, so ".wav" in the middle of a name does not make it audio.
    QVERIFY(!looksLikeAudioFile(QStringLiteral("voice.wav.txt")));
    QCOMPARE(pathFileName(QStringLiteral("C:\\Users\\a\\report.pdf")),
             QStringLiteral("report.pdf"));
    // A path that ends in a separator has no file name, so the result is empty and not the
    // folder's name "dir".
    QCOMPARE(pathFileName(QStringLiteral("/tmp/dir/")), QString());
    QCOMPARE(pathFileName(QStringLiteral("plain.txt")), QStringLiteral("plain.txt"));
    // Both kinds of slash separate, even mixed in one path: the name starts after the last of
    // either, which is the backslash before "c.wav".
    QCOMPARE(pathFileName(QStringLiteral("a/b\\c.wav")), QStringLiteral("c.wav"));
}

// Each row gives a name as stored, the name as it must be shown, and the suffix of the shown name.
// The shown name differs from the stored one only by the removed direction controls; visible
// characters keep their stored order.
void ChatFilesTest::shownNamesKeepTheRealSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("suffix");
    // U+202E makes the text after it display from right to left, so "fdp.exe" would appear as
    // "exe.pdf" and the name would seem to end in pdf. With the control removed, the stored order
    // shows and the suffix reads exe.
    QTest::newRow("right-to-left override")
        << QStringLiteral("invoice\u202Efdp.exe") << QStringLiteral("invoicefdp.exe") << "exe";
    QTest::newRow("left-to-right override and pop")
        << QStringLiteral("\u202Dreport\u202C.pdf") << QStringLiteral("report.pdf") << "pdf";
    QTest::newRow("embeddings") << QStringLiteral("\u202A\u202Bnotes\u202C.txt")
                                << QStringLiteral("notes.txt") << "txt";
    // Controls stand between the dot and "scr" here. They have to go before the suffix is taken,
    // or the suffix would begin with invisible characters.
    QTest::newRow("isolates LRI RLI FSI PDI")
        << QStringLiteral("\u2066报告\u2069\u2067fdp.\u2069\u2068scr")
        << QStringLiteral("报告fdp.scr") << "scr";
    QTest::newRow("marks LRM RLM")
        << QStringLiteral("\u200Ebudget\u200F.xlsx") << QStringLiteral("budget.xlsx") << "xlsx";
    QTest::newRow("Arabic letter mark")
        << QStringLiteral("عقد\u061C.docx") << QStringLiteral("عقد.docx") << "docx";
    QTest::newRow("plain CJK") << QStringLiteral("期中质量分析报告.pdf")
                               << QStringLiteral("期中质量分析报告.pdf") << "pdf";
    // The emoji lie outside the 16-bit range and are stored as surrogate pairs, the second one
    // with a skin tone modifier. A filter working on single QChars must leave these units alone.
    QTest::newRow("emoji") << QStringLiteral("📎资料👍🏽.docx")
                           << QStringLiteral("📎资料👍🏽.docx") << "docx";
}

// Takes one name through the functions that show it and expects the same shown text from each.
// Stripping in withoutBidiControls alone would not be enough: each of these functions has to apply
// it to the name it reads from JSON.
void ChatFilesTest::shownNamesKeepTheRealSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QString, suffix);
    QCOMPARE(withoutBidiControls(name), shown);
    // QFileInfo takes the suffix from the text after the last dot; no file with this name has to
    // exist.
    QCOMPARE(QFileInfo(shown).suffix(), suffix);
    // Testing single UTF-16 units is enough, because the Unicode direction controls all fit into
    // one unit.
    const auto clean = [](const QString& text) {
        return std::none_of(text.cbegin(), text.cend(),
                            [](QChar ch) { return isBidiControl(ch.unicode()); });
    };
    // Saved under the name it was shown with.
    QCOMPARE(workspace_pages::sanitizedFileName(name), shown);

    // Everywhere the name from the server is shown: the chat's previews and materials ...
    JsonObject message{{"id", "m1"}, {"groupId", "g1"}, {"by", "张三"}, {"fileStorageName", "s1"}};
    // The name goes into the message twice, as the file's name and inside the text, because the
    // previews may take it from either place and both copies have to be stripped.
    message["fileOriginalName"] = fromQString(name);
    message["text"] = fromQString(QStringLiteral("上传文件：") + name);
    QCOMPARE(chatSidebarPreview(&message), QStringLiteral("上传了 ") + shown);
    // This preview joins the message text and the file name with " · ", so the shown name is
    // expected twice.
    QCOMPARE(chatMessagePreview(message),
             QStringLiteral("上传文件：") + shown + QStringLiteral(" · ") + shown);
    // The search preview is pinned down only in part: it must hold no control and end with the
    // shown name, whatever stands in front.
    QVERIFY(clean(chatSearchPreview(message)) && chatSearchPreview(message).endsWith(shown));
    QCOMPARE(chatShownText(message), QStringLiteral("上传文件：") + shown);
    const JsonObject context{
        {"archiveFiles",
         JsonArray{JsonObject{{"id", "a1"}, {"fileOriginalName", fromQString(name)}}}}};
    // The context holds only archive files, so section 0 comes from the chat message and section 1
    // from the archive.
    const auto sections
        = chatmenu::materialSections(MessageList{message}, &context, QStringLiteral("http://h"));
    QCOMPARE(sections.at(0).rows.at(0).title, shown);
    QCOMPARE(sections.at(1).rows.at(0).title, shown);
    // ... the files page, the plan archive, the resource library and the classroom's assignments.
    const SectionedDocument document(JsonObject{
        {"files", JsonArray{JsonObject{{"id", "f1"}, {"fileOriginalName", fromQString(name)}}}}});
    QCOMPARE(workspace_pages::fileList(document).rows.at(0).title, shown);
    // The open target carries a name of its own apart from the row's title, so it is checked
    // separately.
    QCOMPARE(
        workspace_pages::fileOpenTarget(field(document, "files").as_array().at(0).as_object()).name,
        shown);
    const JsonObject plan{
        {"archiveFiles", JsonArray{JsonObject{{"fileOriginalName", fromQString(name)}}}}};
    QCOMPARE(plans::archiveTiles(plan).at(0).title, shown);
    const JsonObject resource{
        {"id", "r1"}, {"fileStorageName", "s"}, {"fileOriginalName", fromQString(name)}};
    // The entries are built from pointers to the resources, which is why `resource` is a named
    // local that outlives the call.
    const auto resources = subject_planning::resourceEntries({&resource}, {});
    QVERIFY(resources.at(0).row.fileLine.startsWith(shown));
    QCOMPARE(subject_planning::attachmentName(JsonObject{{"name", fromQString(name)}}), shown);
}

// The unit is chosen from the raw byte count in steps of 1024; only then is the quotient rounded
// to one decimal. Plain bytes have no decimal.
void ChatFilesTest::byteSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("below a kilobyte") << qint64(1023) << "1023 B";
    QTest::newRow("one kilobyte") << qint64(1024) << "1.0 KB";
    // 1280 / 1024 is exactly 1.25, a true tie at one decimal. The expected 1.3 means that ties go
    // up; rounding half to even would print 1.2.
    QTest::newRow("tie rounds up") << qint64(1280) << "1.3 KB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    // 1048575 is one byte short of a megabyte, so the unit stays KB. The quotient of about
    // 1023.999 then rounds to 1024.0 and is not moved on to "1.0 MB".
    QTest::newRow("unit before rounding") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("one megabyte") << qint64(1024 * 1024) << "1.0 MB";
    QTest::newRow("one gigabyte") << qint64(1024) * 1024 * 1024 << "1.0 GB";
    // 2^40 bytes divided by 2^30 is 1024. The shift needs a 64-bit operand, because 1 << 40 does
    // not fit a 32-bit int.
    QTest::newRow("no unit above gigabytes") << (qint64(1) << 40) << "1024.0 GB";
    // A negative count is below 1024, so it falls into the plain byte case and is printed as it
    // stands.
    QTest::newRow("negative") << qint64(-1) << "-1 B";
    // 2^63 - 1 divided by 2^30 is a hair below 2^33 = 8589934592, which rounds to this text. The
    // row shows that the largest input does not overflow on the way.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "8589934592.0 GB";
}

void ChatFilesTest::byteSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(formatBytes(bytes), text);
}

// A groupId selects the group-uploads path and its absence the direct-uploads path. A link also
// needs a fileStorageName and a usable id; without either the result is an empty string.
void ChatFilesTest::downloadPaths_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("url");
    // The slash becomes %2F and the question mark %3F. Left raw, the slash would start another
    // path segment and the question mark would start the query, so the request would name
    // something else.
    QTest::newRow("group file, id encoded as one segment")
        << R"({"id":"m/1?x","groupId":"g1","fileStorageName":"s"})"
        << "http://h/group-uploads/m%2F1%3Fx";
    QTest::newRow("direct file") << R"({"id":"d1","fileStorageName":"s"})"
                                 << "http://h/direct-uploads/d1";
    // An original name says only what the file was called. Without fileStorageName there is
    // nothing to fetch, so there is no link.
    QTest::newRow("no stored file") << R"({"id":"d1","fileOriginalName":"a.pdf"})"
                                    << "";
    // Percent-encoding leaves dots unchanged, and URL handling resolves a ".." segment by going up
    // one level. Such an id therefore cannot be made into a segment and has to be refused.
    QTest::newRow("dot-dot id gives no link")
        << R"({"id":"..","groupId":"g","fileStorageName":"s"})"
        << "";
    QTest::newRow("empty id gives no link") << R"({"groupId":"g","fileStorageName":"s"})"
                                            << "";
}

void ChatFilesTest::downloadPaths()
{
    QFETCH(QString, message);
    QFETCH(QString, url);
    // The temporary byte array from toUtf8 lives until the end of the full expression, so the
    // pointer stays valid while object() parses it.
    QCOMPARE(
        chatfiles::messageFileUrl(QStringLiteral("http://h"), object(message.toUtf8().constData())),
        url);
    // These two checks do not use the row; they run again with each one. The space becomes %20 and
    // the slash %2F, so the id stays a single segment.
    QCOMPARE(chatfiles::archivePreviewUrl(QStringLiteral("http://h"), QStringLiteral("a b/1")),
             QStringLiteral("http://h/archive-preview/a%20b%2F1"));
    // A single dot is refused like "..", because URL handling drops such a segment.
    QCOMPARE(chatfiles::pushedResourceUrl(QStringLiteral("http://h"), QStringLiteral(".")),
             QString());
}

// Follows one link from messageFileUrl through the fetcher to the server and checks that neither
// the encoded id nor the session cookie gets lost on the way.
void ChatFilesTest::downloadsCarryTheCookieToTheEncodedPath()
{
    FakePlatformServer server;
    server.on("GET", QStringLiteral("/group-uploads/m%2F1%3Fx")).reply(200, "%PDF-1.4");
    ApiClient api(server.baseUrl());
    api.setCookie(QStringLiteral("sid=abc"));
    // The fetcher is given the address of `api`, so `api` is declared first and is destroyed after
    // it.
    const auto fetcher = std::make_shared<AuthenticatedFetcher>(&api);
    const QString url = chatfiles::messageFileUrl(
        server.baseUrl(), object(R"({"id":"m/1?x","groupId":"g","fileStorageName":"s"})"));
    const QByteArray bytes = waitForTask(chatfiles::downloadAuthenticatedAttachment(fetcher, url));
    QCOMPARE(bytes, QByteArray("%PDF-1.4"));
    QCOMPARE(server.requests().size(), 1);
    // The raw path is compared because a decoded one would read "m/1?x" and hide whether the slash
    // had been sent encoded.
    QCOMPARE(server.requests().first().rawPath, QStringLiteral("/group-uploads/m%2F1%3Fx"));
    QCOMPARE(server.requests().first().header("Cookie"), QByteArray("sid=abc"));
}

void ChatFilesTest::downloadFailures()
{
    FakePlatformServer server;
    server.on("GET", QStringLiteral("/direct-uploads/gone")).reply(404, "{}");
    server.on("GET", QStringLiteral("/direct-uploads/empty")).reply(200, "");
    server.on("GET", QStringLiteral("/direct-uploads/moved"))
        .reply(302, "")
        .header("Location", "http://example.com/x");
    ApiClient api(server.baseUrl());
    api.setCookie(QStringLiteral("sid=1"));
    const auto fetcher = std::make_shared<AuthenticatedFetcher>(&api);
    // Downloads one id and returns the text of the failure, so the cases below differ only in the
    // id they pass.
    const auto fetch = [&](const char* id) {
        return failureOf(chatfiles::downloadAuthenticatedAttachment(
            fetcher, server.baseUrl() + QStringLiteral("/direct-uploads/") + QLatin1String(id)));
    };
    QCOMPARE(fetch("gone"), QStringLiteral("附件读取失败：HTTP 404"));
    // Status 200 is not enough for an attachment: an empty body is a failure too. Voice downloads,
    // tested further down, accept it.
    QCOMPARE(fetch("empty"), QStringLiteral("附件内容为空"));
    // Redirects are not followed: the cookie never travels on to another place.
    QCOMPARE(fetch("moved"), QStringLiteral("附件读取失败：HTTP 302"));
    // One request for each of the three ids: nothing was tried again.
    QCOMPARE(server.requests().size(), 3);
    // An empty link sends nothing.
    QCOMPARE(failureOf(chatfiles::downloadAuthenticatedAttachment(fetcher, QString())),
             QStringLiteral("附件地址无效"));
    // The count is still 3, so the empty link was refused before any request.
    QCOMPARE(server.requests().size(), 3);
}

// Voice downloads have rules of their own: the status alone decides, an empty body is a valid
// result, and the failure texts speak of voice files.
void ChatFilesTest::voiceDownloadTakesAnyTwoHundredBody()
{
    FakePlatformServer server;
    server.on("GET", QStringLiteral("/group-uploads/v1")).reply(200, "");
    server.on("GET", QStringLiteral("/group-uploads/v2")).reply(500, "{}");
    ApiClient api(server.baseUrl());
    const auto fetcher = std::make_shared<AuthenticatedFetcher>(&api);
    QCOMPARE(waitForTask(chatfiles::downloadVoiceBytes(
                 fetcher, server.baseUrl() + QStringLiteral("/group-uploads/v1"))),
             QByteArray());
    // No cookie was set on this client, so the header has to be absent altogether and not sent
    // with an empty value.
    QVERIFY(!server.requests().first().hasHeader("Cookie"));
    QCOMPARE(failureOf(chatfiles::downloadVoiceBytes(
                 fetcher, server.baseUrl() + QStringLiteral("/group-uploads/v2"))),
             QStringLiteral("语音文件读取失败：HTTP 500"));
    // A link that names no address sends nothing.
    QCOMPARE(failureOf(chatfiles::downloadVoiceBytes(fetcher, QString())),
             QStringLiteral("语音地址无效"));
    // This link is well formed but its scheme is ftp, and it gets the same refusal as an empty
    // link.
    QCOMPARE(
        failureOf(chatfiles::downloadVoiceBytes(fetcher, QStringLiteral("ftp://elsewhere/v3"))),
        QStringLiteral("语音地址无效"));
    // Only v1 and v2 reached the server; the two refused links added nothing.
    QCOMPARE(server.requests().size(), 2);
}

// The test selects no conversation: kind and id passed to the send decide the endpoint and the
// target field, groupId for a group and toUserId for a contact.
void ChatFilesTest::sendsPickedFilesInTurnToTheFixedTarget()
{
    ChatFixture f(kFilesDocument);
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(200, object(R"({"id":"m1"})"));
    f.start();
    QTemporaryDir dir;
    QFile a(dir.filePath(QStringLiteral("a.pdf")));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write("PDF!");
    // Closing flushes QFile's buffer. The send opens the file by its path and might otherwise read
    // it before the bytes are on disk.
    a.close();
    const QString b = writeFile(dir, QStringLiteral("b.txt"), 3);
    QCOMPARE(statusAfterSending(
                 f, {{QStringLiteral("a.pdf"), a.fileName(), 4}, {QStringLiteral("b.txt"), b, 3}},
                 QStringLiteral("group"), QStringLiteral("g1")),
             QString());
    const auto posts = f.server.requestsTo("POST", QStringLiteral("/api/group-messages"));
    QCOMPARE(posts.size(), 2);
    // The whole body is compared as bytes, so key order matters as well as the values. "PDF!"
    // encodes to UERGIQ==, and the type in the data URL follows from the .pdf suffix.
    QCOMPARE(posts[0].body,
             QByteArray(R"({"text":"上传文件：a.pdf","fileOriginalName":"a.pdf",)"
                        R"("fileDataUrl":"data:application/pdf;base64,UERGIQ==","groupId":"g1"})"));
    // b.txt consists of three zero bytes, which give exactly four base64 characters and no
    // padding.
    QCOMPARE(textValue(field(posts[1].json(), "fileDataUrl")),
             QStringLiteral("data:text/plain;base64,AAAA"));

    f.server.on("POST", QStringLiteral("/api/direct-messages"))
        .replyJson(200, object(R"({"id":"m2"})"));
    QCOMPARE(statusAfterSending(f, {{QStringLiteral("b.txt"), b, 3}}, QStringLiteral("direct"),
                                QStringLiteral("u7")),
             QString());
    QCOMPARE(textValue(field(
                 f.server.requestsTo("POST", QStringLiteral("/api/direct-messages")).first().json(),
                 "toUserId")),
             QStringLiteral("u7"));
}

void ChatFilesTest::refusesAnOversizedFileBeforeSending()
{
    ChatFixture f(kFilesDocument);
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(200, object(R"({"id":"m1"})"));
    f.start();
    QTemporaryDir dir;
    // One byte over the limit: 20 * 1024 * 1024 = 20971520, so the file has 20971521 bytes.
    const QString big = writeFile(dir, QStringLiteral("big.zip"), 20LL * 1024 * 1024 + 1);
    // The picked entry claims a size of 0. The refusal can therefore come only from the size of
    // the file on disk, not from what the picker reported.
    QCOMPARE(statusAfterSending(f, {{QStringLiteral("big.zip"), big, 0}}, QStringLiteral("group"),
                                QStringLiteral("g1")),
             QStringLiteral("文件超过 20 MB，无法上传：big.zip"));
    QCOMPARE(f.server.count("POST", QStringLiteral("/api/group-messages")), 0);
    // A folder is not a regular file.
    QVERIFY(statusAfterSending(f, {{QStringLiteral("dir"), dir.path(), 0}}, QStringLiteral("group"),
                               QStringLiteral("g1"))
                .startsWith(QStringLiteral("无法读取文件")));
    QCOMPARE(f.server.count("POST", QStringLiteral("/api/group-messages")), 0);
}

void ChatFilesTest::stopsAtAMissingSecondFile()
{
    ChatFixture f(kFilesDocument);
    f.server.on("POST", QStringLiteral("/api/direct-messages"))
        .replyJson(200, object(R"({"id":"m1"})"));
    f.start();
    QTemporaryDir dir;
    const QString first = writeFile(dir, QStringLiteral("first.csv"), 10);
    // Only the path is made; no file is ever written there.
    const QString missing = dir.filePath(QStringLiteral("missing.csv"));
    const QString third = writeFile(dir, QStringLiteral("third.csv"), 10);
    // The files go one after another and the first failure ends the batch. The message names the
    // full path of the missing file, while the size refusal names only the file.
    QCOMPARE(statusAfterSending(f,
                                {{QStringLiteral("first.csv"), first, 10},
                                 {QStringLiteral("missing.csv"), missing, 10},
                                 {QStringLiteral("third.csv"), third, 10}},
                                QStringLiteral("direct"), QStringLiteral("u7")),
             QStringLiteral("文件不存在：") + missing);
    // Exactly one post: first.csv stays sent although the batch failed, and third.csv was never
    // tried even though it exists.
    QCOMPARE(f.server.count("POST", QStringLiteral("/api/direct-messages")), 1);
}

// The last two arguments are the present pinned and muted states, and the rows offer the opposite
// action. Not pinned and muted gives "置顶聊天" and "取消免打扰"; the contact below has both flags the
// other way round and gets the opposite texts.
void ChatFilesTest::menuRows()
{
    const auto group = chatmenu::conversationMenuRows(true, QStringLiteral("三年级"), false, true);
    QCOMPARE(group.size(), std::size_t(4));
    QCOMPARE(group[0].title, QStringLiteral("群资料"));
    QCOMPARE(group[0].subtitle, QStringLiteral("三年级"));
    QCOMPARE(group[1].title, QStringLiteral("置顶聊天"));
    QCOMPARE(group[2].title, QStringLiteral("取消免打扰"));
    QCOMPARE(group[3].title, QStringLiteral("清空本机聊天记录"));
    QCOMPARE(group[3].subtitle, QStringLiteral("只清理当前设备显示，不删除云端记录"));
    const auto contact
        = chatmenu::conversationMenuRows(false, QStringLiteral("李老师"), true, false);
    QCOMPARE(contact[0].title, QStringLiteral("查看资料"));
    QCOMPARE(int(contact[0].icon), int(chatmenu::MenuIcon::person));
    QCOMPARE(contact[1].title, QStringLiteral("取消置顶"));
    QCOMPARE(contact[2].title, QStringLiteral("消息免打扰"));
    QVERIFY(contact[1].subtitle.isEmpty());
}

void ChatFilesTest::informationLines()
{
    const auto contact
        = chatmenu::contactInfo(object(R"({"id":"u1","name":"王芳","role":"teacher"})"));
    QCOMPARE(contact.title, QStringLiteral("王芳"));
    // Label and value are joined before comparing, so the check does not depend on which of them
    // holds the colon. The object has no department or account, so both lines show their fallback
    // text.
    QCOMPARE(contact.lines[1].label + contact.lines[1].value, QStringLiteral("部门：未分组"));
    QCOMPARE(contact.lines[2].label + contact.lines[2].value, QStringLiteral("账号：-"));
    QCOMPARE(chatmenu::contactInfo(JsonObject()).title,
             QStringLiteral("用户"));  // the name of an empty map
    const auto group = chatmenu::groupInfo(object(R"({"id":"g1","name":"数学群"})"), 3);
    QCOMPARE(group.lines[1].label + group.lines[1].value, QStringLiteral("成员：3 人"));
    // A group without a status counts as active; the next check shows that a given status is
    // passed through as it is.
    QCOMPARE(group.lines[2].label + group.lines[2].value, QStringLiteral("状态：active"));
    QCOMPARE(chatmenu::groupInfo(object(R"({"status":"archived"})"), 0).lines[2].value,
             QStringLiteral("archived"));
    QCOMPARE(chatmenu::groupInfo(JsonObject(), 0).title, QStringLiteral("会话资料"));
}

void ChatFilesTest::historyRows()
{
    // The three messages cover the alternatives for each field: the sender from `by` or
    // `fromName`, the time from `at` or `createdAt`, and a message with nothing but a kind.
    MessageList messages{
        object(R"({"by":"张三","text":"你好","at":"09:30"})"),
        object(
            R"({"fromName":"李四","fileOriginalName":"a.pdf","createdAt":"2026-12-01T08:00:00Z"})"),
        object(R"({"kind":"payment_order"})")};
    const auto rows = chatmenu::groupHistoryRows(messages);
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(rows[0].title, QStringLiteral("张三"));
    QCOMPARE(rows[0].time, QStringLiteral("09:30"));
    QCOMPARE(rows[1].title, QStringLiteral("李四"));
    QCOMPARE(rows[1].subtitle, QStringLiteral("上传了 a.pdf"));
    // The time is copied as text; the ISO value is neither shortened nor converted to local time.
    QCOMPARE(rows[1].time, QStringLiteral("2026-12-01T08:00:00Z"));
    // With neither sender field present the title falls back to "成员", and the subtitle is made
    // from the kind because there is no text.
    QCOMPARE(rows[2].title, QStringLiteral("成员"));
    QCOMPARE(rows[2].subtitle, QStringLiteral("课程收费待处理"));
}

void ChatFilesTest::materialSections()
{
    QVERIFY(chatmenu::materialSections({}, nullptr, QStringLiteral("http://h")).empty());
    // The first message has a stored file, the second only a file name, and the third no file at
    // all. The third must not appear, which is why the first section ends up with two rows.
    MessageList messages{
        object(
            R"({"id":"m1","groupId":"g","by":"张三","createdAt":"t1","fileOriginalName":"a.pdf","fileStorageName":"s"})"),
        object(
            R"({"id":"m2","groupId":"g","fromName":"李四","createdAt":"t2","fileOriginalName":"b.png"})"),
        object(R"({"id":"m3","text":"plain"})")};
    // Each list leads to one section. The second archive entry has canPreview as the text "true",
    // and the assignment has no title, so both reach the fallbacks checked below.
    const JsonObject context = object(R"({
        "archiveFiles":[{"id":"a1","name":"期中试卷","fileOriginalName":"exam.pdf","examSubject":"数学","archivedAt":"2026-11-01","canPreview":true},
                        {"id":"a2","fileOriginalName":"locked.pdf","canPreview":"true"}],
        "resources":[{"id":"r 1","title":"讲义","category":"课件","fileOriginalName":"n.pptx"}],
        "assignments":[{"status":"进行中","dueAt":"12-20"}]})");
    const auto sections
        = chatmenu::materialSections(messages, &context, QStringLiteral("http://h"));
    // The sections come in a fixed order: chat files, archive, resources, assignments. The indexes
    // below rely on it.
    QCOMPARE(sections.size(), std::size_t(4));
    QCOMPARE(sections[0].title, QStringLiteral("群聊文件"));
    QCOMPARE(sections[0].rows.size(), std::size_t(2));
    QCOMPARE(sections[0].rows[0].subtitle, QStringLiteral("张三 · t1"));
    QCOMPARE(sections[0].rows[0].url, QStringLiteral("http://h/group-uploads/m1"));
    QVERIFY(sections[0].rows[1].url.isEmpty());  // not stored: listed, not opened
    QCOMPARE(int(sections[0].rows[1].icon), int(chatmenu::MaterialIcon::open));
    QCOMPARE(sections[1].rows[0].subtitle, QStringLiteral("数学 · 2026-11-01"));
    QCOMPARE(sections[1].rows[0].url, QStringLiteral("http://h/archive-preview/a1"));
    // This entry has no `name`, so its file name serves as the title.
    QCOMPARE(sections[1].rows[1].title, QStringLiteral("locked.pdf"));
    QCOMPARE(int(sections[1].rows[1].icon),
             int(chatmenu::MaterialIcon::lock));  // only the boolean true counts
    QVERIFY(sections[1].rows[1].url.isEmpty());
    // The space in the id becomes %20. The entry has neither canPreview nor a stored name, so a
    // resource gets its link without them.
    QCOMPARE(sections[2].rows[0].url, QStringLiteral("http://h/uploads/r%201"));
    QCOMPARE(sections[3].rows[0].title, QStringLiteral("未命名作业"));
    QCOMPARE(sections[3].rows[0].subtitle, QStringLiteral("进行中 · 12-20"));
}

// This main creates a QCoreApplication, which gives the network code its event loop without
// needing a display. The .moc include below is required because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(ChatFilesTest)
#include "chat_files_test.moc"
