// The plan archive against a fake platform server: files go up one after another, each reply goes
// to onSaved, a file that went up is not sent again, and what is refused sends nothing.

#include "core/api/api_client.h"
#include "core/json/lenient.h"
#include "core/plans/plan_archive_controller.h"
#include "fake_platform_server.h"
#include "json_fixture.h"
#include "wait_for.h"

#include <QDir>
#include <stdexcept>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::plans;
using taliro::testing::FakePlatformServer;
using taliro::testing::FakeResponse;
using taliro::testing::fixtureObject;
using taliro::testing::waitForTask;

namespace {

// An attachment picker without a dialog: it hands back whatever the test put in files, or throws
// when fail is set, and keeps the options of the last call for checking.
class ListPicker : public AttachmentPicker
{
public:
    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions options) override
    {
        options_ = options;
        // The notice expected in choosingFilesAndChips has no "Exception: " in front, so this
        // prefix checks that the controller strips it.
        if (fail)
            throw std::runtime_error("Exception: 对话框打不开");
        // The tests read files again after a pick, so the list must survive the call.
        const QList<PickedAttachment> chosen = files;  // co_return of a member moves from it
        co_return chosen;
    }
    QList<PickedAttachment> files;
    AttachmentPickOptions options_;
    bool fail = false;
};

// A plan with the given number of archived files. The space in its id is deliberate input for the
// request path, where it has to arrive as p%201.
JsonObject planWith(int files)
{
    JsonArray archive;
    for (int i = 0; i < files; ++i)
        archive.push_back(
            JsonObject{{"id", "af-" + std::to_string(i)}, {"name", "文件" + std::to_string(i)}});
    return JsonObject{
        {"id", "p 1"}, {"studentName", "张子涵"}, {"archiveFiles", std::move(archive)}};
}

}  // namespace

class PlanArchiveControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void tilesReadTheirFallbacks();
    void pathPreview();
    void choosingFilesAndChips();
    void partialFailureRetriesOnlyTheRest();
    void typedPathUploadsUnquoted();
    void typedNameOnlyForOneFile();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void anotherPlanStartsEmpty();

private:
    // Writes the bytes to a real file in m_dir and describes it the way a picker would.
    PickedAttachment file(const QString& name, const QByteArray& bytes);
    void setUp(PlanArchiveController& controller, JsonObject plan = planWith(1),
               QString subjectId = "sub-math");
    QStringList notices(const QSignalSpy& spy) const;

    // One folder serves the whole run, so files written by earlier tests are still there. A test
    // that needs a missing file must use a name no other test writes.
    QTemporaryDir m_dir;
    // Declared before m_api, so on destruction the client goes before the server it talks to.
    std::unique_ptr<FakePlatformServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    std::shared_ptr<ListPicker> m_picker;
    // The replies handed to onSaved, in the order they came.
    QList<JsonObject> m_saved;
};

// Qt Test calls this before each test function and each data row, so request counts and saved
// replies start from zero every time.
void PlanArchiveControllerTest::init()
{
    QVERIFY(m_dir.isValid());
    m_server = std::make_unique<FakePlatformServer>();
    // The default answer to an upload is a plan with two files; the * stands for the plan id.
    m_server->on("POST", QStringLiteral("/api/plan-archive-files/*")).replyJson(200, planWith(2));
    m_api = std::make_unique<ApiClient>(m_server->baseUrl());
    m_picker = std::make_shared<ListPicker>();
    m_saved.clear();
}

PickedAttachment PlanArchiveControllerTest::file(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return PickedAttachment{name, path, bytes.size()};
}

// Calling this again on the same controller acts as a refresh or a change of plan, depending on
// the plan's id; anotherPlanStartsEmpty relies on that.
void PlanArchiveControllerTest::setUp(PlanArchiveController& controller, JsonObject plan,
                                      QString subjectId)
{
    // The callback holds a plain pointer, valid until init() replaces m_api. The controllers are
    // locals of a test, so they are gone by then.
    ApiClient* api = m_api.get();
    controller.setInputs({std::move(plan), std::move(subjectId),
                          [api](QString path, JsonObject body) { return api->post(path, body); },
                          [this](JsonObject reply) { m_saved.append(reply); }});
}

// The first argument of each recorded signal, as text, oldest first.
QStringList PlanArchiveControllerTest::notices(const QSignalSpy& spy) const
{
    QStringList texts;
    for (const auto& args : spy)
        texts << args.at(0).toString();
    return texts;
}

// The title falls back from name to fileOriginalName to a fixed text. The second part falls back
// from source to uploadedByName to "系统", and a null counts as missing.
void PlanArchiveControllerTest::tilesReadTheirFallbacks()
{
    const auto tiles = archiveTiles(fixtureObject(R"({"archiveFiles":[
        {"name":"期中试卷","type":"试卷图片","source":"老师上传","uploadedByName":"林晓"},
        {"name":null,"fileOriginalName":"错题.docx","uploadedByName":"林晓"},
        {"type":null,"source":null},
        "not an object"]})"));
    QCOMPARE(tiles.size(), size_t(4));
    // Both source and uploadedByName are present here, and source wins.
    QCOMPARE(tiles[0], (ArchiveTile{"期中试卷", "试卷图片 · 老师上传"}));
    QCOMPARE(tiles[1], (ArchiveTile{"错题.docx", "资料 · 林晓"}));
    QCOMPARE(tiles[2], (ArchiveTile{"学生资料", "资料 · 系统"}));
    // An entry that is not an object still gets a tile, so the number of tiles equals the number
    // of entries.
    QCOMPARE(tiles[3], (ArchiveTile{"学生资料", "资料 · 系统"}));
    // archiveFiles of the wrong type counts as an empty list and is no error.
    QVERIFY(archiveTiles(fixtureObject(R"({"archiveFiles":{}})")).empty());
}

void PlanArchiveControllerTest::pathPreview()
{
    PlanArchiveController controller;
    setUp(controller);
    QCOMPARE(controller.status(), PlanArchiveController::initialStatus());
    const PickedAttachment pdf = file(QStringLiteral("月考 卷.PDF"), "%PDF");
    // Blanks outside the quotes and the quotes themselves are dropped, while the blank inside the
    // file name has to stay.
    controller.previewPath(QStringLiteral("  \"") + pdf.path + QStringLiteral("\" "));
    QCOMPARE(controller.name(), QStringLiteral("月考 卷.PDF"));
    // The size is that of the four bytes "%PDF", and the type is found although the extension is
    // in capitals.
    QCOMPARE(controller.status(), QStringLiteral("已识别：月考 卷.PDF · 4 B · application/pdf"));
    // The name field is filled only while it is empty, and only by a name with a ".".
    controller.previewPath(m_dir.filePath(QStringLiteral("other.png")));
    QCOMPARE(controller.name(), QStringLiteral("月考 卷.PDF"));
    QCOMPARE(controller.status(),
             QStringLiteral("待上传：other.png（当前路径暂未找到文件，请确认路径完整）"));
    controller.setName(QString());
    // A Windows path is cut at its backslashes on whatever system the test runs. README has no
    // ".", so the name field stays empty.
    controller.previewPath(QStringLiteral("D:\\试卷\\README"));
    QCOMPARE(controller.name(), QString());
    QCOMPARE(controller.status(),
             QStringLiteral("待上传：README（当前路径暂未找到文件，请确认路径完整）"));
    // A folder is not recognised as a file.
    controller.previewPath(m_dir.path());
    QVERIFY(controller.status().startsWith(QStringLiteral("待上传：")));
    // A pair of quotes with nothing between them counts as an empty field, which brings the first
    // status back.
    controller.previewPath(QStringLiteral(" \"\" "));
    QCOMPARE(controller.status(), PlanArchiveController::initialStatus());
    // Typing a path does not select it: the list of chosen files stayed empty through all the
    // previews.
    QVERIFY(controller.selectedPaths().isEmpty());
}

void PlanArchiveControllerTest::choosingFilesAndChips()
{
    PlanArchiveController controller;
    setUp(controller);
    QSignalSpy notes(&controller, &PlanArchiveController::notice);
    m_picker->files = {file(QStringLiteral("a.png"), QByteArray(1024, 'a')),
                       file(QStringLiteral("b.pdf"), QByteArray(256, 'b'))};
    waitForTask(controller.selectFiles(m_picker));
    QVERIFY(m_picker->options_.allowMultiple);
    QCOMPARE(m_picker->options_.dialogTitle, QStringLiteral("选择文件"));
    QCOMPARE(controller.selectedPaths(),
             (QStringList{m_picker->files[0].path, m_picker->files[1].path}));
    QCOMPARE(controller.path(), m_picker->files[0].path);
    QCOMPARE(controller.name(), QStringLiteral("a.png"));
    // 1024 + 256 = 1280 bytes, or 1.25 KB. That is exactly halfway, so the test also fixes the
    // rounding: up to 1.3, not to the even 1.2.
    QCOMPARE(controller.status(), QStringLiteral("已选择 2 个文件 · 1.3 KB"));
    // A chip's delete mark: the path field shows the first that remains; the status stays.
    controller.removeSelected(m_picker->files[0].path);
    QCOMPARE(controller.path(), m_picker->files[1].path);
    controller.removeSelected(m_picker->files[1].path);
    QCOMPARE(controller.path(), QString());
    QCOMPARE(controller.status(), QStringLiteral("已选择 2 个文件 · 1.3 KB"));
    // A cancelled dialog changes nothing; a failing one says so.
    m_picker->files.clear();
    waitForTask(controller.selectFiles(m_picker));
    QVERIFY(controller.selectedPaths().isEmpty());
    m_picker->fail = true;
    waitForTask(controller.selectFiles(m_picker));
    // This is the full list of notices, so neither the successful pick nor the cancelled one gave
    // any.
    QCOMPARE(notices(notes), QStringList{"选择文件失败：对话框打不开"});
}

void PlanArchiveControllerTest::partialFailureRetriesOnlyTheRest()
{
    const PickedAttachment first = file(QStringLiteral("一模.jpg"), "1");
    const PickedAttachment second = file(QStringLiteral("二模.docx"), "22");
    const PickedAttachment third = file(QStringLiteral("三模.xyz"), "333");
    // Only the second request fails. The first gets a plan with one file, and the two requests of
    // the retry succeed.
    m_server->on("POST", QStringLiteral("/api/plan-archive-files/*"))
        .then(FakeResponse::json(200, planWith(1)))
        .then(FakeResponse::json(500, JsonObject{{"error", "存储空间不足"}}));
    PlanArchiveController controller;
    setUp(controller, planWith(0), QString());
    QSignalSpy notes(&controller, &PlanArchiveController::notice);
    QSignalSpy uploading(&controller, &PlanArchiveController::uploadingChanged);
    m_picker->files = {first, second, third};
    waitForTask(controller.selectFiles(m_picker));
    // A source of blanks counts as not given, so the body below carries the default "原生客户端上传".
    controller.setSource(QStringLiteral("  "));
    controller.setType(QStringLiteral("错题本"));

    waitForTask(controller.upload());
    // Two requests for three files: the upload stops at the first failure and the third file is
    // not tried.
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(notices(notes), QStringList{"存储空间不足"});
    // The first is archived: its reply went to onSaved and shows; it leaves the selection.
    QCOMPARE(m_saved.size(), 1);
    // The plan began without files, so this tile can only come from the first reply.
    QCOMPARE(controller.tiles().size(), size_t(1));
    QCOMPARE(controller.selectedPaths(), (QStringList{second.path, third.path}));
    QCOMPARE(controller.path(), second.path);
    QCOMPARE(controller.name(), QStringLiteral("一模.jpg"));  // as it was
    QVERIFY(!controller.uploading());

    const auto& sent = m_server->requests().first();
    QCOMPARE(sent.rawPath, QStringLiteral("/api/plan-archive-files/p%201"));
    // Compared byte for byte, so the order of the keys matters too. "MQ==" is the base64 form of
    // the one byte "1", and image/jpeg follows from .jpg.
    QCOMPARE(sent.body,
             QByteArray(
                 R"({"name":"一模.jpg","type":"错题本","source":"原生客户端上传","subjectId":"",)"
                 R"("fileOriginalName":"一模.jpg","fileDataUrl":"data:image/jpeg;base64,MQ=="})"));

    // The retry sends the two that are left, each under its own name.
    waitForTask(controller.upload());
    QCOMPARE(m_server->requests().size(), 4);
    // The name field still says 一模.jpg from the first pick, but with two files left it is ignored
    // and each goes under its own name.
    QCOMPARE(textValue(field(m_server->requests()[2].json(), "name")), QStringLiteral("二模.docx"));
    const JsonObject last = m_server->requests()[3].json();
    QCOMPARE(textValue(field(last, "name")), QStringLiteral("三模.xyz"));
    // An extension without a known type is sent as application/octet-stream; "MzMz" is "333" in
    // base64.
    QCOMPARE(textValue(field(last, "fileDataUrl")),
             QStringLiteral("data:application/octet-stream;base64,MzMz"));
    // One reply from the first run and two from the retry; the failed request added none.
    QCOMPARE(m_saved.size(), 3);
    QCOMPARE(notices(notes).last(), QStringLiteral("资料已上传并归档到学生档案"));
    QVERIFY(controller.selectedPaths().isEmpty());
    QVERIFY(controller.path().isEmpty() && controller.name().isEmpty()
            && controller.source().isEmpty());
    // After a complete upload the path, name and source are cleared, but the type is kept for the
    // next files.
    QCOMPARE(controller.type(), QStringLiteral("错题本"));
    // Two uploads, each switching the state on and off again, the failed one included.
    QCOMPARE(uploading.count(), 4);
}

// No picker is involved: with nothing selected, the path typed into the field is what gets
// uploaded.
void PlanArchiveControllerTest::typedPathUploadsUnquoted()
{
    const PickedAttachment pdf = file(QStringLiteral("诊断 报告.pdf"), "%PDF-1");
    PlanArchiveController controller;
    setUp(controller);
    QSignalSpy notes(&controller, &PlanArchiveController::notice);
    controller.previewPath(QStringLiteral("\"") + pdf.path + QStringLiteral("\""));
    controller.setSource(QStringLiteral(" 家长提供 "));
    waitForTask(controller.upload());
    QCOMPARE(m_server->requests().size(), 1);
    // The source arrives trimmed, the type is the default as none was set, and "JVBERi0x" is
    // "%PDF-1" in base64.
    QCOMPARE(
        m_server->requests().first().body,
        QByteArray(
            R"({"name":"诊断 报告.pdf","type":"试卷图片","source":"家长提供","subjectId":"sub-math",)"
            R"("fileOriginalName":"诊断 报告.pdf","fileDataUrl":"data:application/pdf;base64,JVBERi0x"})"));
    QCOMPARE(notices(notes), QStringList{"资料已上传并归档到学生档案"});
    QVERIFY(controller.path().isEmpty());
    QCOMPARE(m_saved.size(), 1);
}

// A name typed by hand, trimmed, replaces the file's own only when a single file goes up; given to
// two files it would make them look alike.
void PlanArchiveControllerTest::typedNameOnlyForOneFile()
{
    PlanArchiveController controller;
    setUp(controller);
    m_picker->files = {file(QStringLiteral("p1.png"), "1")};
    waitForTask(controller.selectFiles(m_picker));
    controller.setName(QStringLiteral("  期中数学试卷 "));
    waitForTask(controller.upload());
    QCOMPARE(textValue(field(m_server->requests().last().json(), "name")),
             QStringLiteral("期中数学试卷"));

    m_picker->files = {file(QStringLiteral("p2.png"), "2"), file(QStringLiteral("p3.png"), "3")};
    waitForTask(controller.selectFiles(m_picker));
    controller.setName(QStringLiteral("期中数学试卷"));
    waitForTask(controller.upload());
    // One request from the first upload and two from the second, so the latter sit at indexes 1
    // and 2.
    QCOMPARE(m_server->requests().size(), 3);
    QCOMPARE(textValue(field(m_server->requests()[1].json(), "name")), QStringLiteral("p2.png"));
    QCOMPARE(textValue(field(m_server->requests()[2].json(), "name")), QStringLiteral("p3.png"));
}

void PlanArchiveControllerTest::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("planId");
    QTest::addColumn<QString>("typed");  // "<dir>" stands for the temporary folder
    QTest::addColumn<QString>("notice");
    QTest::newRow("nothing chosen") << "p1"
                                    << "  "
                                    << "请先选择文件";
    // Here the "Exception: " prefix stays in the notice, unlike in the one for a failed dialog.
    QTest::newRow("missing file") << "p1"
                                  << "<dir>/gone.pdf"
                                  << "Exception: 文件不存在：<dir>/gone.pdf";
    // A folder exists, so it passes the check for a missing file and is refused on reading; this
    // notice gives only the last part of the path.
    QTest::newRow("a folder") << "p1"
                              << "<dir>"
                              << "无法读取文件：<name>";
    // Percent-encoding leaves dots alone, so ".." would step up a level in the request path. The
    // file is missing too, yet the notice is about the id, so the id is checked first.
    QTest::newRow("dot-dot plan id") << ".."
                                     << "<dir>/gone.pdf"
                                     << "记录缺少有效编号";
    QTest::newRow("no plan id") << ""
                                << "<dir>/gone.pdf"
                                << "记录缺少有效编号";
}

void PlanArchiveControllerTest::refusedBeforeSending()
{
    QFETCH(QString, planId);
    QFETCH(QString, typed);
    QFETCH(QString, notice);
    // The expected notice repeats the path as text, so the folder is brought to its normal form
    // before it goes into both the input and the notice.
    const QString dir = QDir::cleanPath(m_dir.path());
    typed.replace(QStringLiteral("<dir>"), dir);
    notice.replace(QStringLiteral("<dir>"), dir)
        .replace(QStringLiteral("<name>"), QDir(dir).dirName());
    PlanArchiveController controller;
    setUp(controller, JsonObject{{"id", fromQString(planId)}});
    QSignalSpy notes(&controller, &PlanArchiveController::notice);
    controller.previewPath(typed);
    waitForTask(controller.upload());
    // Exactly one notice: the first refusal ends the upload.
    QCOMPARE(notices(notes), QStringList{notice});
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(!controller.uploading());
}

void PlanArchiveControllerTest::anotherPlanStartsEmpty()
{
    PlanArchiveController controller;
    setUp(controller);
    m_picker->files = {file(QStringLiteral("x.png"), "1")};
    waitForTask(controller.selectFiles(m_picker));
    controller.setType(QStringLiteral("PPT课件"));
    controller.setSource(QStringLiteral("老师上传"));
    // The same plan again (a refresh) keeps everything.
    setUp(controller, planWith(2));
    QCOMPARE(controller.selectedPaths().size(), 1);
    QCOMPARE(controller.tiles().size(), size_t(2));
    // A different id makes it another plan, which drops the selection and all the fields.
    setUp(controller, JsonObject{{"id", "p2"}});
    QVERIFY(controller.selectedPaths().isEmpty());
    QVERIFY(controller.path().isEmpty() && controller.source().isEmpty()
            && controller.name().isEmpty());
    // The type goes back to its default here, whereas a finished upload for the same plan keeps
    // it.
    QCOMPARE(controller.type(), QStringLiteral("试卷图片"));
    QCOMPARE(controller.status(), PlanArchiveController::initialStatus());
    QVERIFY(controller.tiles().empty());
}

// Supplies a main() with a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(PlanArchiveControllerTest)
#include "plan_archive_controller_test.moc"
