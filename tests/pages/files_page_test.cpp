/*
 * Runs the files page against a fake HTTP server and checks where an opened entry ends up: the
 * desktop opener, the picture viewer, a file on disk or a toast. A fresh server, recorders and
 * page are built before each test; the test registers a route, runs openFile to its end and then
 * reads what the server and recorders captured. The runtime directory is shared by the whole run,
 * so earlier downloads stay in it and a test must look at the path reported for its own file.
 */
#include "wait_for.h"
#include "core/api/api_client.h"
#include "core/api/authenticated_fetcher.h"
#include "core/json/json.h"
#include "features/enterprise/files_workspace_page.h"
#include "ui/picture_viewer_dialog.h"
#include "fake_platform_server.h"
#include "json_fixture.h"
#include "page_fakes.h"
#include "shell/core_workspace_pages/page_frame.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace taliro;
using namespace taliro::enterprise;
using namespace taliro::testing;

namespace {

// Encodes the picture at run time. A later test compares saved bytes with a second call, which
// relies on equal pixels encoding to equal bytes.
QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to derive it from.
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

class FilesPageTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    std::unique_ptr<FakePlatformServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    FilesPageInputs m_inputs;
    std::unique_ptr<RecordingToasts> m_toasts;
    std::shared_ptr<RecordingOpener> m_opener;
    std::unique_ptr<FilesWorkspacePage> m_page;

    // Takes one file record as JSON text and waits for the task, so callers can check results on
    // the next line.
    void open(const char* entry)
    {
        taliro::testing::waitForTask(m_page->openFile(fixtureObject(entry)));
    }
    QString downloads() const { return m_runtime.path() + QStringLiteral("/taliro-attachments"); }

private Q_SLOTS:
    void initTestCase()
    {
        // Lets the signal spy store the dialog pointer and value<>() get it back.
        qRegisterMetaType<ui::PictureViewerDialog*>();
        QVERIFY(m_runtime.isValid());
        // The XDG specification wants a runtime directory that its owner alone can access, mode
        // 0700.
        QFile::setPermissions(m_runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
        // Set before any page exists, so that downloads land inside the temporary directory.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }

    // The order follows the raw pointers: the toasts exist before the page that takes them, and
    // the client before the fetcher that wraps it.
    void init()
    {
        m_server = std::make_unique<FakePlatformServer>();
        m_toasts = std::make_unique<RecordingToasts>();
        m_opener = std::make_shared<RecordingOpener>();
        m_page = std::make_unique<FilesWorkspacePage>(m_toasts.get());
        m_page->resize(900, 600);
        // The base address ends in a slash here, yet the request paths checked below still start
        // with a single one.
        m_api = std::make_unique<ApiClient>(m_server->baseUrl() + "/");
        m_api->setCookie(QStringLiteral("sid=abc"));
        m_inputs.fetcher = std::make_shared<AuthenticatedFetcher>(m_api.get());
        m_inputs.document = std::make_shared<const SectionedDocument>();
        m_inputs.opener = m_opener;
        m_page->setInputs(m_inputs);
    }

    // Takes things down from user to used: the page, then the inputs with their reference to the
    // fetcher, then the client the fetcher points to. The recorders stay until the next init
    // replaces them, when the old page is already gone.
    void cleanup()
    {
        m_page.reset();
        m_inputs = {};
        m_api.reset();
        m_server.reset();
    }

    void listTitles()
    {
        // Three records go in over two sections, two of them with the id "1", and the subtitle
        // must count 2.
        m_inputs.document = std::make_shared<const SectionedDocument>(fixtureObject(
            R"({"files":[{"id":"1","name":"a"}],"sharedFiles":[{"id":"1","name":"b"},{"name":"c"}]})"));
        m_page->setInputs(m_inputs);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("文件"));
        QCOMPARE(m_page->frame()->subtitle(), QStringLiteral("2 个文件"));
    }

    void archiveIdIsEncodedAndCookieGoesToOwnServer()
    {
        m_server->on("GET", "/archive-preview/*").reply(200, "hello");
        open(R"({"name":"a:b?.txt","archiveFileId":"a b"})");
        QCOMPARE(m_server->requests().size(), 1);
        const auto request = m_server->requests().first();
        // The raw path is compared because a decoded one would look the same without the encoding:
        // "a b" has to travel as "a%20b".
        QCOMPARE(request.rawPath, QStringLiteral("/archive-preview/a%20b"));
        QCOMPARE(request.header("Cookie"), QByteArray("sid=abc"));

        // Saved as "<µs>_a_b_.txt", owner-only and not executable, then handed to the desktop.
        QCOMPARE(m_opener->opened.size(), 1);
        const QFileInfo saved(m_opener->opened.first());
        QCOMPARE(saved.absolutePath(), downloads());
        // Microseconds since 1970 have 16 digits today: 1700000000 seconds is 1700000000000000 µs.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{16,}_a_b_\\.txt$"))
                     .match(saved.fileName())
                     .hasMatch(),
                 qPrintable(saved.fileName()));
        const auto permissions = saved.permissions();
        QVERIFY(permissions.testFlag(QFileDevice::ReadOwner)
                && permissions.testFlag(QFileDevice::WriteOwner));
        // Holds the permission bits that must be clear. ReadUser and WriteUser are left out
        // because Qt also reports the owner's rights under them when the owner is the current
        // user.
        const auto othersOrRun = QFileDevice::ExeOwner | QFileDevice::ExeUser
            | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(int(permissions & othersOrRun), 0);
        QCOMPARE(int(QFileInfo(downloads()).permissions()
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther)),
                 0);
        QFile file(saved.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("hello"));
        QVERIFY(m_toasts->texts.isEmpty());
    }

    void foreignAbsoluteAddressGetsNoCookie()
    {
        FakePlatformServer other;
        other.on("GET", "/x.pdf").reply(200, "%PDF");
        m_server->on("GET", "/own.pdf").reply(200, "%PDF");
        // The record is put together here because the server's address is known only once it
        // exists.
        const QByteArray foreign
            = "{\"name\":\"x.pdf\",\"previewUrl\":\"" + other.baseUrl().toUtf8() + "/x.pdf\"}";
        open(foreign.constData());
        QCOMPARE(other.requests().size(), 1);
        QVERIFY(!other.requests().first().hasHeader("Cookie"));
        const QByteArray own = "{\"name\":\"own.pdf\",\"downloadUrl\":\""
            + m_server->baseUrl().toUtf8() + "/own.pdf\"}";
        open(own.constData());
        // A count of one also shows that the foreign download did not touch this server.
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().first().header("Cookie"), QByteArray("sid=abc"));
        QCOMPARE(m_opener->opened.size(), 2);
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        // A 200 answer without content is treated as a failure, just like an error status.
        QTest::newRow("empty body")
            << 200 << QByteArray() << QStringLiteral("文件打开失败：文件内容为空");
        QTest::newRow("not found")
            << 404 << QByteArray("missing") << QStringLiteral("文件打开失败：HTTP 404");
        QTest::newRow("redirect is not followed")
            << 302 << QByteArray("x") << QStringLiteral("文件打开失败：HTTP 302");
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        m_server->on("GET", "/uploads/7").reply(status, body);
        open(R"({"id":7,"name":"a.txt"})");
        // One request means neither a retry nor a second fetch after the 302.
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_toasts->texts, QStringList{toast});
        QVERIFY(m_opener->opened.isEmpty());
    }

    void noAddress()
    {
        // A blank resourceId leaves the entry without an address, although the id 7 on its own
        // gives /uploads/7 in the failures test.
        open(R"({"id":7,"resourceId":"  ","name":"a.txt"})");
        QCOMPARE(m_toasts->texts, QStringList{QStringLiteral("该文件没有可用的服务器地址")});
        QCOMPARE(m_server->requests().size(), 0);
    }

    // Documents go to the desktop's default application; programs are only saved.
    void whichFilesOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opened");
        QTest::newRow("markdown") << "a.md" << true;
        QTest::newRow("markdown, long suffix in capitals") << "讲义.MARKDOWN" << true;
        QTest::newRow("plain text") << "a.txt" << true;
        QTest::newRow("program") << "a.exe" << false;
        QTest::newRow("script") << "a.sh" << false;
        // The last suffix decides, so "a.md.exe" counts as a program.
        QTest::newRow("markdown name hiding a program") << "a.md.exe" << false;
        QTest::newRow("no suffix") << "md" << false;
    }
    void whichFilesOpen()
    {
        QFETCH(QString, name);
        QFETCH(bool, opened);
        // The body is the same for every row, so only the name can change the outcome.
        m_server->on("GET", "/uploads/f1").reply(200, "# 标题");
        // The signal carries the saved path and whether the file was also opened.
        QSignalSpy saved(m_page.get(), &FilesWorkspacePage::fileSaved);
        JsonObject entry{{"id", "f1"}, {"name", fromQString(name)}};
        taliro::testing::waitForTask(m_page->openFile(entry));
        QCOMPARE(saved.size(), 1);
        const QString path = saved[0][0].toString();
        QVERIFY(QFile::exists(path));
        QCOMPARE(saved[0][1].toBool(), opened);
        // The opener and the toast exclude each other: an opened file gives no toast, a file that
        // is only saved names its path in one.
        QCOMPARE(m_opener->opened, opened ? QStringList{path} : QStringList{});
        QCOMPARE(m_toasts->texts,
                 opened ? QStringList{} : QStringList{QStringLiteral("文件已保存到 ") + path});
    }

    void programIsSavedButNotOpened()
    {
        m_server->on("GET", "/uploads/setup").reply(200, "MZ\x90");
        QSignalSpy saved(m_page.get(), &FilesWorkspacePage::fileSaved);
        open(R"({"resourceId":"setup","name":"setup.exe"})");
        QCOMPARE(saved.size(), 1);
        const QString path = saved[0][0].toString();
        QCOMPARE(saved[0][1].toBool(), false);
        QVERIFY(QFile::exists(path));
        QVERIFY(path.endsWith(QStringLiteral("_setup.exe")));
        QVERIFY(!(QFileInfo(path).permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeUser)));
        QVERIFY(m_opener->opened.isEmpty());
        QCOMPARE(m_toasts->texts, QStringList{QStringLiteral("文件已保存到 ") + path});
    }

    void picturesOpenInTheViewer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("png") << pngBytes() << true;
        // The viewer opens for these bytes too, with a null image and no toast, so the name
        // selects the viewer and not the content.
        QTest::newRow("undecodable") << QByteArray("not a picture") << false;
    }
    void picturesOpenInTheViewer()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        m_server->on("GET", "/uploads/p1").reply(200, body);
        m_page->show();
        QSignalSpy opened(m_page.get(), &FilesWorkspacePage::pictureOpened);
        open(R"({"id":"p1","name":"PHOTO.PNG"})");
        QCOMPARE(opened.size(), 1);
        auto* viewer = opened[0][0].value<ui::PictureViewerDialog*>();
        QVERIFY(viewer->isVisible());
        QCOMPARE(!viewer->view()->image().isNull(), decodes);
        QCOMPARE(viewer->closeButton()->toolTip(), QStringLiteral("关闭"));
        QVERIFY(m_toasts->texts.isEmpty());
        QVERIFY(m_opener->opened.isEmpty());
        // Zoom stays within 0.5x .. 6x.
        for (int i = 0; i < 40; ++i)
            viewer->view()->zoomBy(1.5, {10, 10});
        // The scale must stop at the limit itself. From 0.5, seven steps of 1.5 would already give
        // about 8.5, so 40 steps are ample.
        QCOMPARE(viewer->view()->scale(), 6.0);
        for (int i = 0; i < 40; ++i)
            viewer->view()->zoomBy(0.5, {10, 10});
        // Halving from 6 gives 3, 1.5, 0.75 and then 0.375, which is held at 0.5.
        QCOMPARE(viewer->view()->scale(), 0.5);
        // The guard turns null only when the dialog is destroyed, so merely hiding it would not
        // pass.
        QPointer<ui::PictureViewerDialog> guard(viewer);
        viewer->closeButton()->click();
        QTRY_VERIFY(!guard);
    }

    // A picture whose page goes while it downloads has no view to open in: it is saved and handed
    // to the desktop like any other file, as the chat does with an attachment whose view went.
    void pictureOfAGonePageIsSavedAndOpened()
    {
        m_page->show();
        // The handler destroys the page while its own request is being answered, so the rest of
        // the download has to finish without touching the page.
        m_server->on("GET", "/uploads/p1").respond([this](const RecordedRequest&) {
            m_page.reset();
            FakeResponse response;
            response.body = pngBytes();
            return response;
        });
        open(R"({"id":"p1","name":"PHOTO.PNG"})");
        QVERIFY(!m_page);
        QCOMPARE(m_opener->opened.size(), 1);
        const QString path = m_opener->opened.first();
        QVERIFY(path.endsWith(QStringLiteral("_PHOTO.PNG")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), pngBytes());
        QVERIFY(m_toasts->texts.isEmpty());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(FilesPageTest)
#include "files_page_test.moc"
