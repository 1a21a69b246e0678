// The archive card offscreen, hosted the way the plan editor hosts it (the card, and the chips in
// the editor's other card), against the platform simulator: choosing files, the chips, the upload
// state of the buttons, and the replies going back into the plan through onSaved.

#include "core/api/api_client.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/json/lenient.h"
#include "features/plans/plan_archive_card.h"
#include "platform/gui/native_attachment_picker.h"
#include "core/net/upload_progress.h"
#include "demo_simulator.h"
#include "throttling_proxy.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "recording_toasts.h"
#include "ui/upload_progress_view.h"
#include "wait_for.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace taliro;
using namespace taliro::plans;

namespace {

class ListPicker : public AttachmentPicker
{
public:
    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions) override
    {
        const QList<PickedAttachment> chosen = files;  // co_return of a member moves from it
        co_return chosen;
    }
    QList<PickedAttachment> files;
};

}  // namespace

class PlanArchiveCardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void uploadsThroughTheSimulator();
    void eachFileShowsHowFarItIs();
    void typedPathPreviewAndEditableFields();
    void nameComesFromTheWholePath_data();
    void nameComesFromTheWholePath();

private:
    JsonObject plan(const QString& id) const;
    PickedAttachment file(const QString& name, const QByteArray& bytes);
    void feed(PlanArchiveCard& card, JsonObject shown);

    std::unique_ptr<platformsim::PlatformSimulator> m_simulator;
    std::unique_ptr<ApiClient> m_api;
    WorkspaceDocument m_document;
    std::shared_ptr<ListPicker> m_picker;
    testing::RecordingToasts m_toasts;
    QTemporaryDir m_dir;
    int m_saved = 0;
    QList<JsonObject> m_posted;  // the bodies the card posted
};

void PlanArchiveCardTest::init()
{
    platformsim::DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    QString password;
    for (const auto& account : workspace.accounts)
        if (account.account == QLatin1String("admin"))
            password = account.password;
    m_simulator = std::make_unique<platformsim::PlatformSimulator>(std::move(workspace));
    m_api = std::make_unique<ApiClient>(m_simulator->baseUrl());
    JsonObject login{{"account", "admin"}, {"password", fromQString(password)}};
    testing::waitForTask(m_api->post(QStringLiteral("/api/login"), login));
    const JsonObject raw = testing::waitForTask(m_api->get(QStringLiteral("/api/bootstrap")));
    m_document = std::make_shared<const SectionedDocument>(normalizeWorkspaceBootstrap(raw));
    m_picker = std::make_shared<ListPicker>();
    m_toasts.texts.clear();
    m_saved = 0;
    m_posted.clear();
}

void PlanArchiveCardTest::cleanup()
{
    m_simulator.reset();
}

JsonObject PlanArchiveCardTest::plan(const QString& id) const
{
    for (const JsonObject& entry : listOfMaps(field(*m_document, "plans")))
        if (textValue(field(entry, "id")) == id)
            return entry;
    return {};
}

PickedAttachment PlanArchiveCardTest::file(const QString& name, const QByteArray& bytes)
{
    QFile out(m_dir.filePath(name));
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return PickedAttachment{name, m_dir.filePath(name), bytes.size()};
}

// What the plan editor does: the plan it shows, its subject, the client's post, and an onSaved
// that puts the reply in and hands the card the new plan.
void PlanArchiveCardTest::feed(PlanArchiveCard& card, JsonObject shown)
{
    ApiClient* api = m_api.get();
    QPointer<PlanArchiveCard> guard(&card);
    const QString subject = textValue(field(shown, "subjectId"));
    QList<JsonObject>* posted = &m_posted;
    card.setInputs(PlanArchiveInputs{shown, subject,
                                     [api, posted](QString path, JsonObject body) {
                                         posted->append(body);
                                         return api->post(path, body);
                                     },
                                     [this, guard](JsonObject reply) {
                                         ++m_saved;
                                         if (guard)
                                             feed(*guard, reply);
                                     }});
}

void PlanArchiveCardTest::uploadsThroughTheSimulator()
{
    PlanArchiveCard card(&m_toasts, m_picker);
    QWidget editorCard;  // stands in for the editor's card "学生资料与目标分解"
    auto* column = new QVBoxLayout(&editorCard);
    column->addWidget(card.selectionChips());
    feed(card, plan(QStringLiteral("plan-3001")));
    card.resize(900, 600);
    card.show();
    editorCard.show();
    QCOMPARE(card.countChip()->text(), QStringLiteral("3 个资料"));
    QCOMPARE(card.tileView()->model()->rowCount(), 3);
    QCOMPARE(card.tileView()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("一模成绩单.png · 试卷图片 · 林晓"));

    m_picker->files = {file(QStringLiteral("周测.png"), QByteArray("\x89PNG", 4)),
                       file(QStringLiteral("笔记.txt"), "abc")};
    card.chooseButton()->click();
    QTRY_COMPARE(card.controller()->selectedPaths().size(), 2);
    QCOMPARE(card.pathField()->text(), m_picker->files[0].path);
    QCOMPARE(card.nameField()->text(), QStringLiteral("周测.png"));
    QCOMPARE(card.statusLabel()->text(), QStringLiteral("已选择 2 个文件 · 7 B"));
    const auto chips = card.selectionChips()->findChildren<QToolButton*>(
        QStringLiteral("plan-archive-chip-delete"));
    QCOMPARE(chips.size(), 2);
    QCOMPARE(chips[1]->accessibleName(), QStringLiteral("移除 笔记.txt"));
    card.typeBox()->setCurrentIndex(1);
    Q_EMIT card.typeBox()->activated(1);
    QCOMPARE(card.controller()->type(), QStringLiteral("错题本"));

    card.uploadButton()->click();
    // While the files go up: both buttons, the attach icon and the chips' marks are disabled; the
    // fields stay editable.
    QCOMPARE(card.uploadButton()->text(), QStringLiteral("上传中..."));
    QVERIFY(!card.uploadButton()->isEnabled());
    QVERIFY(!card.chooseButton()->isEnabled());
    QVERIFY(!card.attachButton()->isEnabled());
    for (QToolButton* mark : card.selectionChips()->findChildren<QToolButton*>(
             QStringLiteral("plan-archive-chip-delete")))
        QVERIFY(!mark->isEnabled());
    QVERIFY(card.nameField()->isEnabled() && card.pathField()->isEnabled());
    QTRY_COMPARE(m_toasts.texts, QStringList{"资料已上传并归档到学生档案"});
    QCOMPARE(m_saved, 2);
    QCOMPARE(card.countChip()->text(), QStringLiteral("5 个资料"));
    QCOMPARE(card.uploadButton()->text(), QStringLiteral("上传并归档到学生资料"));
    QVERIFY(card.uploadButton()->isEnabled());
    QVERIFY(card.selectionChips()
                ->findChildren<QToolButton*>(QStringLiteral("plan-archive-chip-delete"))
                .isEmpty());
    QVERIFY(card.nameField()->text().isEmpty());

    // The simulator kept both records on the plan, each with its own name and the chosen type.
    const JsonObject raw = testing::waitForTask(m_api->get(QStringLiteral("/api/bootstrap")));
    JsonObject stored;
    for (const JsonObject& entry : listOfMaps(field(raw, "plans")))
        if (textValue(field(entry, "id")) == QLatin1String("plan-3001"))
            stored = entry;
    const auto records = listOfMaps(field(stored, "archiveFiles"));
    QCOMPARE(records.size(), size_t(5));
    QCOMPARE(textValue(field(records[3], "name")), QStringLiteral("周测.png"));
    QCOMPARE(textValue(field(records[4], "name")), QStringLiteral("笔记.txt"));
    QCOMPARE(textValue(field(records[4], "type")), QStringLiteral("错题本"));
    QCOMPARE(textValue(field(records[4], "source")), QStringLiteral("原生客户端上传"));
}

void PlanArchiveCardTest::typedPathPreviewAndEditableFields()
{
    PlanArchiveCard card(&m_toasts, m_picker);
    feed(card, plan(QStringLiteral("plan-3003")));
    card.show();
    QCOMPARE(card.emptyLabel()->text(), QStringLiteral("当前还没有归档资料。"));
    QVERIFY(card.emptyLabel()->isVisible());
    QCOMPARE(card.countChip()->text(), QStringLiteral("0 个资料"));
    QCOMPARE(card.attachButton()->accessibleName(), QStringLiteral("选择文件"));

    // Nothing chosen: the button says so and sends nothing.
    card.uploadButton()->click();
    QCOMPARE(m_toasts.texts, QStringList{"请先选择文件"});

    const PickedAttachment pdf = file(QStringLiteral("diagnosis.pdf"), "%PDF");
    // Pasted with its quotes, as copied from a file manager.
    QApplication::clipboard()->setText(QStringLiteral("\"") + pdf.path + QStringLiteral("\""));
    card.pathField()->setFocus();
    QTest::keyClick(card.pathField(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(card.nameField()->text(), QStringLiteral("diagnosis.pdf"));
    QCOMPARE(card.statusLabel()->text(),
             QStringLiteral("已识别：diagnosis.pdf · 4 B · application/pdf"));
    card.nameField()->clear();
    // Typed (an input method's commit arrives as one edit).
    card.nameField()->setText(QStringLiteral("入学诊断"));
    Q_EMIT card.nameField()->textEdited(card.nameField()->text());
    card.uploadButton()->click();
    QTRY_COMPARE(m_toasts.texts.size(), 2);
    QCOMPARE(m_toasts.texts.last(), QStringLiteral("资料已上传并归档到学生档案"));
    QCOMPARE(card.countChip()->text(), QStringLiteral("1 个资料"));
    QCOMPARE(card.tileView()->model()->index(0, 0).data().toString(), QStringLiteral("入学诊断"));
    QVERIFY(card.pathField()->text().isEmpty());
    // The status line stays as it was after an upload.
    QCOMPARE(card.statusLabel()->text(),
             QStringLiteral("已识别：diagnosis.pdf · 4 B · application/pdf"));

    // A path typed to a missing file: the exact text.
    QTest::keyClicks(card.pathField(), m_dir.filePath(QStringLiteral("gone.docx")));
    card.uploadButton()->click();
    QTRY_COMPARE(m_toasts.texts.size(), 3);
    QCOMPARE(m_toasts.texts.last(),
             QStringLiteral("Exception: 文件不存在：")
                 + m_dir.filePath(QStringLiteral("gone.docx")));

    // A file name that looks like markup is shown and read as it stands.
    card.pathField()->clear();
    QTest::keyClicks(card.pathField(), m_dir.filePath(QStringLiteral("<b>bold.docx")));
    const QString status
        = QStringLiteral("待上传：<b>bold.docx（当前路径暂未找到文件，请确认路径完整）");
    QCOMPARE(card.statusLabel()->text(), status);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(card.statusLabel());
    QVERIFY(read);
    QCOMPARE(read->text(QAccessible::Name), status);
}

void PlanArchiveCardTest::nameComesFromTheWholePath_data()
{
    // How the path gets into the field, and how the upload then starts: "leave" (typed key by
    // key, then Tab out of the field and press the button), "press" (typed key by key, the
    // button pressed through its action, the field never left) or "paste".
    QTest::addColumn<QString>("how");
    QTest::newRow("typed, field left") << "leave";
    QTest::newRow("typed, upload pressed") << "press";
    QTest::newRow("pasted") << "paste";
}

// A path typed key by key passes "paper-scan." on its way to "paper-scan.pdf": the name is taken
// from the whole path once the field is left or the upload starts, never from a half-typed
// suffix. A pasted path fills the name at once.
void PlanArchiveCardTest::nameComesFromTheWholePath()
{
    QFETCH(QString, how);
    const PickedAttachment scan = file(QStringLiteral("paper-scan.pdf"), "%PDF-1.4");
    PlanArchiveCard card(&m_toasts, m_picker);
    feed(card, plan(QStringLiteral("plan-3003")));
    card.show();
    card.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&card));
    card.pathField()->setFocus();
    QTRY_VERIFY(card.pathField()->hasFocus());

    if (how == QLatin1String("paste")) {
        QApplication::clipboard()->setText(scan.path);
        QTest::keyClick(card.pathField(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(card.nameField()->text(), QStringLiteral("paper-scan.pdf"));
    } else {
        QTest::keyClicks(card.pathField(), scan.path);
        QCOMPARE(card.pathField()->text(), scan.path);
        // Nothing is taken from the path while it is being typed.
        QCOMPARE(card.nameField()->text(), QString());
        QCOMPARE(card.statusLabel()->text(),
                 QStringLiteral("已识别：paper-scan.pdf · 8 B · application/pdf"));
        if (how == QLatin1String("leave")) {
            QTest::keyClick(card.pathField(), Qt::Key_Tab);
            QVERIFY(!card.pathField()->hasFocus());
            QCOMPARE(card.nameField()->text(), QStringLiteral("paper-scan.pdf"));
        }
    }
    QAccessibleInterface* upload = QAccessible::queryAccessibleInterface(card.uploadButton());
    QVERIFY(upload && upload->actionInterface());
    upload->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(m_toasts.texts, QStringList{"资料已上传并归档到学生档案"});
    QCOMPARE(m_posted.size(), 1);
    QCOMPARE(textValue(field(m_posted[0], "name")), QStringLiteral("paper-scan.pdf"));
    QCOMPARE(textValue(field(m_posted[0], "fileOriginalName")), QStringLiteral("paper-scan.pdf"));
    QCOMPARE(card.tileView()->model()->index(0, 0).data().toString(),
             QStringLiteral("paper-scan.pdf"));
}

// Over a slow link the card names the file going up now and how far it is; the next file
// starts from nothing again; once all are archived the line goes away.
void PlanArchiveCardTest::eachFileShowsHowFarItIs()
{
    testing::ThrottlingProxy proxy(m_simulator->port());
    m_api->setBaseUrl(proxy.baseUrl());
    PlanArchiveCard card(&m_toasts, m_picker);
    ApiClient* api = m_api.get();
    card.setInputs(
        PlanArchiveInputs{plan(QStringLiteral("plan-3001")), QString(),
                          [api](QString path, JsonObject body) { return api->post(path, body); },
                          [](JsonObject) {}, api->pageOperations().upload});
    card.resize(900, 600);
    card.show();
    m_picker->files = {file(QStringLiteral("第一份.pdf"), QByteArray(3 * 1024 * 1024, 'x')),
                       file(QStringLiteral("第二份.pdf"), QByteArray(3 * 1024 * 1024, 'y'))};
    card.chooseButton()->click();
    QTRY_COMPARE(card.controller()->selectedPaths().size(), 2);
    auto* line
        = card.findChild<ui::UploadProgressView*>(QStringLiteral("plan-archive-upload-progress"));
    QVERIFY(line && !line->isVisible());
    QStringList names;
    connect(card.controller()->uploadProgress(), &UploadProgress::changed, &card, [&] {
        const QStringList now = card.controller()->uploadProgress()->names();
        if (card.controller()->uploadProgress()->isActive()
            && (names.isEmpty() || names.last() != now.join(u',')))
            names << now.join(u',');
    });

    proxy.holdAfter(1024 * 1024);
    card.uploadButton()->click();
    QTRY_VERIFY(proxy.isHolding());
    QVERIFY(
        proxy.untilReported([&] { return card.controller()->uploadProgress()->percent() > 0; }));
    QVERIFY(line->isVisible());
    // The loopback's buffers can take the whole file before the proxy holds it, so a held upload
    // may already wait for its answer: below 100 % all the same, until the answer comes.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^正在上传 第一份\\.pdf · [1-9]\\d?%( · 等待服务器确认)?$"))
                 .match(line->text())
                 .hasMatch(),
             qPrintable(line->text()));
    proxy.release();
    QTRY_COMPARE(m_toasts.texts, QStringList{"资料已上传并归档到学生档案"});
    QCOMPARE(names, (QStringList{QStringLiteral("第一份.pdf"), QStringLiteral("第二份.pdf")}));
    QVERIFY(!line->isVisible());
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    taliro::testing::setUpAsTheClient(app);
    PlanArchiveCardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "plan_archive_card_test.moc"
