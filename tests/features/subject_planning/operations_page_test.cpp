// The resource library and supervision page offscreen against the platform simulator: what the
// admin and a teacher see, search and filter across refreshes, the batch upload, an edit from the
// keyboard, the category dialogs (a category in use is refused by the server), and the alerts.

#include "core/api/api_client.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/json/lenient.h"
#include "core/ports/attachment_picker.h"
#include "features/subject_planning/alert_list_model.h"
#include "features/subject_planning/operations_dialogs.h"
#include "features/subject_planning/resource_list_model.h"
#include "features/subject_planning/resource_list_view.h"
#include "features/subject_planning/subject_planning_operations_page.h"
#include "demo_simulator.h"
#include "screenshot_harness.h"
#include "throttling_proxy.h"
#include "ui/question_dialog.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "recording_toasts.h"
#include "ui/upload_progress_view.h"
#include "upload_progress_log.h"
#include "wait_for.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace taliro;
using namespace taliro::subject_planning;

// Drives the operations page against an in-process simulator: the tests press its buttons, answer
// its dialogs and read back rows, toasts and server events. init() gives each test a new
// simulator, a new file picker and an empty toast list. signIn() makes a Session, and inputs()
// wraps its client and document in the callbacks the page works through. After a write, refresh()
// fetches the document again and hands it to the page last opened. The callbacks hold plain
// pointers into the Session, so a test declares its Session before its page.
Q_DECLARE_METATYPE(QDialog*)

namespace {

// Stands in for the file dialog: it answers at once with the files a test has set, and notes the
// title of each request. An empty titles list therefore proves that no picker was asked for.
class ListPicker : public AttachmentPicker
{
public:
    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions options) override
    {
        titles.append(options.dialogTitle);
        const QList<PickedAttachment> chosen = files;  // co_return of a member moves from it
        co_return chosen;
    }
    QList<PickedAttachment> files;
    QStringList titles;
};

// The client sits behind a unique_ptr so that its address survives a move of the Session. The
// Session itself must stay put once inputs() has been called, because the refresh callback keeps
// its address.
struct Session
{
    std::unique_ptr<ApiClient> api;
    WorkspaceDocument document;
};

// Reads the controller's listed rows, so the result already reflects the search text and the
// subject filter, in list order.
QStringList titles(const SubjectPlanningOperationsPage& page)
{
    QStringList result;
    for (const ResourceRow& row : page.controller()->listedRows())
        result << row.title;
    return result;
}

}  // namespace

class OperationsPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the first three slots by name: initTestCase() runs once, init() before each
    // test and cleanup() after each. The others run as tests in the order declared here.
    void initTestCase();
    void init();
    void cleanup();
    void managersAndOthers();
    void searchAndFilterSurviveRefreshes();
    void batchUploadThroughTheSimulator();
    void batchUploadShowsItsProgress();
    void editFromTheKeyboardAndDeleteByClick();
    void categoriesAndACategoryInUse();
    void noSubjectsOpensNoPicker();
    void supervisionCountsAndCards();
    void chosenButtonStaysOnItsResource();

private:
    Session signIn(const QString& account);
    SubjectPlanningOperationsInputs inputs(Session& session, SubjectPlanningOperationsView view);
    QCoro::Task<void> refresh(Session* session, SubjectPlanningOperationsView view);
    std::unique_ptr<SubjectPlanningOperationsPage> openPage(Session& session,
                                                            SubjectPlanningOperationsView view);

    std::unique_ptr<platformsim::PlatformSimulator> m_simulator;
    std::vector<platformsim::DemoAccount> m_accounts;
    // Shared by all tests; init() empties its texts. Within a test they pile up, which is why
    // later checks wait for a size and then look at the last text.
    testing::RecordingToasts m_toasts;
    std::shared_ptr<ListPicker> m_files;
    // Not owned: the test holds the page. It points to the page opened last, and refresh() skips
    // the update while it is null.
    SubjectPlanningOperationsPage* m_page = nullptr;
    // The dialog announced last, not owned. It keeps its value until another dialog is announced
    // or a test sets it to null, so a non-null value alone does not prove that a new dialog has
    // opened.
    QDialog* m_dialog = nullptr;
    // One folder for the whole run, removed with the test object; files from different tests share
    // it and need distinct names.
    QTemporaryDir m_dir;
};

void OperationsPageTest::initTestCase()
{
    qRegisterMetaType<QDialog*>();
}

void OperationsPageTest::init()
{
    platformsim::DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    // Copied before the workspace is moved into the simulator, as signIn() still needs the
    // accounts and their passwords afterwards.
    m_accounts = workspace.accounts;
    m_simulator = std::make_unique<platformsim::PlatformSimulator>(std::move(workspace));
    m_toasts.texts.clear();
    m_files = std::make_shared<ListPicker>();
    m_dialog = nullptr;
}

void OperationsPageTest::cleanup()
{
    m_files.reset();
    // The page was a local of the test and is gone by now, so the pointer is cleared before the
    // next test can reach it through refresh().
    m_page = nullptr;
    m_simulator.reset();
}

// Logs in and then loads the workspace over the same client, so the second request goes out as the
// signed-in account. An account missing from the demo list sends no login at all, and the
// bootstrap request is made regardless.
Session OperationsPageTest::signIn(const QString& account)
{
    Session session{std::make_unique<ApiClient>(m_simulator->baseUrl()), nullptr};
    for (const auto& entry : m_accounts) {
        if (entry.account == account) {
            JsonObject login{{"account", fromQString(entry.account)},
                             {"password", fromQString(entry.password)}};
            testing::waitForTask(session.api->post(QStringLiteral("/api/login"), login));
        }
    }
    const JsonObject raw = testing::waitForTask(session.api->get(QStringLiteral("/api/bootstrap")));
    session.document = std::make_shared<const SectionedDocument>(normalizeWorkspaceBootstrap(raw));
    return session;
}

// A coroutine that takes the Session by pointer, so the Session must outlive the wait. m_page is
// read after the wait, which means the page current at that moment gets the new document. The
// document has to be replaced before inputs() is called, because inputs() copies it.
QCoro::Task<void> OperationsPageTest::refresh(Session* session, SubjectPlanningOperationsView view)
{
    const JsonObject raw = co_await session->api->get(QStringLiteral("/api/bootstrap"));
    session->document = std::make_shared<const SectionedDocument>(normalizeWorkspaceBootstrap(raw));
    if (m_page)
        m_page->setInputs(inputs(*session, view));
}

SubjectPlanningOperationsInputs OperationsPageTest::inputs(Session& session,
                                                           SubjectPlanningOperationsView view)
{
    ApiClient* client = session.api.get();
    Session* which = &session;
    // The inner list is positional: document, post, put, delete, refresh, upload. A callback put
    // in the wrong place may still compile when the signatures match, as those of post and put do.
    return SubjectPlanningOperationsInputs{
        {session.document,
         [client](QString path, JsonObject body) { return client->post(path, body); },
         [client](QString path, JsonObject body) { return client->put(path, body); },
         [client](QString path) { return client->del(path); },
         [this, which, view] { return refresh(which, view); }, client->pageOperations().upload},
        view,
        m_files};
}

std::unique_ptr<SubjectPlanningOperationsPage>
OperationsPageTest::openPage(Session& session, SubjectPlanningOperationsView view)
{
    auto page = std::make_unique<SubjectPlanningOperationsPage>(view, &m_toasts);
    // The pointer and the dialog connection are set up before the page gets its inputs and is
    // shown, so a dialog opened from then on is recorded.
    m_page = page.get();
    connect(page.get(), &SubjectPlanningOperationsPage::dialogOpened, this,
            [this](QDialog* dialog) { m_dialog = dialog; });
    page->setInputs(inputs(session, view));
    page->resize(1100, 760);
    page->show();
    return page;
}

void OperationsPageTest::managersAndOthers()
{
    Session admin = signIn(QStringLiteral("admin"));
    auto page = openPage(admin, SubjectPlanningOperationsView::resources);
    QVERIFY(page->uploadButton()->isVisible());
    QVERIFY(page->categoryButton()->isVisible());
    QCOMPARE(page->uploadButton()->objectName(), QStringLiteral("resource-upload-button"));
    QVERIFY(titles(*page).contains(QStringLiteral("二次函数压轴题专题讲义")));
    QVERIFY(titles(*page).contains(QStringLiteral("未命名资料")));
    ResourceListModel* model = page->resourceList()->resourceModel();
    // The position in titles() serves as the model row, which relies on both listing the resources
    // in the same order. The contains() check above rules out -1.
    const int row = int(titles(*page).indexOf(QStringLiteral("二次函数压轴题专题讲义")));
    QCOMPARE(model->index(row, 0).data(ResourceListModel::KeyRole).toString(),
             QStringLiteral("resource-res-2001"));
    // The card reads its title and subtitle, describes its file; its buttons are its own controls.
    QCOMPARE(model->index(row, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("二次函数压轴题专题讲义 · 数学 · 专题 · 2026-12-14 21:05"));
    QCOMPARE(model->index(row, 0).data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("二次函数压轴题专题讲义.pdf · 2.3 MB"));
    // The edit and delete buttons are reported as controls of the row, in the order in which the
    // arrow keys reach them.
    QCOMPARE(model->index(row, 0).data(ui::RowControlsRole).toStringList(),
             (QStringList{QStringLiteral("编辑资料"), QStringLiteral("删除资料")}));
    QVERIFY(model->index(row, 0).data(ResourceListModel::ActionsRole).toBool());
    QCOMPARE(page->subjectBox()->itemText(0), QStringLiteral("全部学科"));

    // A teacher sees the list without any action.
    Session teacher = signIn(QStringLiteral("sunhaoran"));
    // This page takes over m_page while the admin's page stays open. No dialog has been opened
    // since init(), so m_dialog is still null for the check at the end.
    auto other = openPage(teacher, SubjectPlanningOperationsView::resources);
    QVERIFY(!other->uploadButton()->isVisible());
    QVERIFY(!other->categoryButton()->isVisible());
    QVERIFY(!other->resourceList()
                 ->resourceModel()
                 ->index(0, 0)
                 .data(ResourceListModel::ActionsRole)
                 .toBool());
    // Return on a row opens the edit dialog for the admin, as
    // editFromTheKeyboardAndDeleteByClick() shows. Focus and a current row are set here so that
    // the missing right to edit is what keeps the dialog away.
    other->resourceList()->setFocus();
    other->resourceList()->setCurrentIndex(other->resourceList()->model()->index(0, 0));
    QTest::keyClick(other->resourceList(), Qt::Key_Return);
    QVERIFY(!m_dialog);
}

void OperationsPageTest::searchAndFilterSurviveRefreshes()
{
    Session admin = signIn(QStringLiteral("admin"));
    auto page = openPage(admin, SubjectPlanningOperationsView::resources);
    page->searchField()->setText(QStringLiteral("真题"));
    QCOMPARE(titles(*page), QStringList{"2026 海淀一模数学真题"});
    page->subjectBox()->setCurrentIndex(
        page->subjectBox()->findData(QStringLiteral("sub-english")));
    // A combo box emits activated() when a user chooses an item, not when code sets the index, so
    // the test emits it to act as the user.
    Q_EMIT page->subjectBox()->activated(page->subjectBox()->currentIndex());
    // Search and filter apply together: "真题" matches just a maths resource, so the English filter
    // leaves nothing. Clearing the search then brings back the English one.
    QVERIFY(titles(*page).isEmpty());
    QCOMPARE(page->emptyText(), QStringLiteral("没有匹配的资料"));
    page->searchField()->clear();
    QCOMPARE(titles(*page), QStringList{"英语完形填空解题技巧"});
    // Taken before the refresh so that the difference below counts just the reads the refresh
    // caused. The limit of 20 leaves room for a few reads but not for a list that keeps being
    // rebuilt.
    const qint64 before = page->resourceList()->resourceModel()->dataCalls();
    testing::waitForTask(refresh(&admin, SubjectPlanningOperationsView::resources));
    QCOMPARE(page->controller()->subjectFilter(), QStringLiteral("sub-english"));
    QCOMPARE(page->subjectBox()->currentData().toString(), QStringLiteral("sub-english"));
    QCOMPARE(titles(*page), QStringList{"英语完形填空解题技巧"});
    // Nothing changed on screen: the row is not asked for again by a reset.
    QCOMPARE(page->resourceList()->resourceModel()->dataCalls() - before < 20, true);
}

void OperationsPageTest::batchUploadThroughTheSimulator()
{
    Session admin = signIn(QStringLiteral("admin"));
    auto page = openPage(admin, SubjectPlanningOperationsView::resources);
    // Writes a real file, since the upload goes through the real client. The QFile closes when the
    // lambda returns, so the bytes are on disk before the page opens the path.
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return PickedAttachment{name, m_dir.filePath(name), bytes.size()};
    };
    // The names try how a title is made from a file name. "期末复习.final.PDF" loses its last
    // extension alone and becomes "期末复习.final", and "README", which has none, stays whole.
    m_files->files = {write(QStringLiteral("期末复习.final.PDF"), "%PDF-1.4"),
                      write(QStringLiteral("README"), "hello")};
    const qint64 start = m_simulator->lastEventId();
    page->uploadButton()->click();
    // The picker answers through a coroutine, so the dialog may open after click() has returned;
    // the check therefore keeps the event loop running.
    QTRY_VERIFY(m_dialog);
    QCOMPARE(m_files->titles, QStringList{"批量选择资料文件"});
    auto* dialog = qobject_cast<ResourceBatchDialog*>(m_dialog);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("上传 2 份资料"));
    QCOMPARE(dialog->subjectBox()->currentText(), QStringLiteral("数学"));
    QCOMPARE(dialog->categoryBox()->currentText(), QStringLiteral("课件"));
    dialog->categoryBox()->setCurrentIndex(dialog->categoryBox()->findText(QStringLiteral("套卷")));
    // The description is typed once for the batch. The later search for "期末冲刺" finds two rows,
    // which shows that it was stored with both files.
    dialog->descriptionField()->setText(QStringLiteral(" 期末冲刺用 "));
    dialog->submitButton()->click();
    // The button is off as soon as the dialog is submitted, which blocks a second batch until the
    // first one has finished.
    QVERIFY(!page->uploadButton()->isEnabled());
    QTRY_COMPARE(m_toasts.texts, QStringList{"已上传 2 份资料"});
    QVERIFY(page->uploadButton()->isEnabled());
    // Two files went up but the counter moved by one: the batch is a single write for the server,
    // not one per file.
    QCOMPARE(m_simulator->lastEventId(), start + 1);  // the live event of the write
    QVERIFY(titles(*page).contains(QStringLiteral("期末复习.final")));
    QVERIFY(titles(*page).contains(QStringLiteral("README")));
    page->searchField()->setText(QStringLiteral("期末冲刺"));
    QCOMPARE(titles(*page).size(), 2);
    const ResourceRow& row = page->controller()->listedRows().front();
    // Sections 0 to 1 are the subject and the category; the time that follows them depends on when
    // the test runs and is left out.
    QCOMPARE(row.subtitle.section(QStringLiteral(" · "), 0, 1), QStringLiteral("数学 · 套卷"));
    QVERIFY(row.hasFile);

    // Cancelling the dialog sends nothing.
    m_dialog = nullptr;
    const qint64 before = m_simulator->lastEventId();
    page->uploadButton()->click();
    // The pointer was cleared above; otherwise the first dialog would satisfy this wait at once.
    QTRY_VERIFY(m_dialog);
    m_dialog->reject();
    // An upload would have set the page busy by now.
    taliro::testing::drainPostedEvents();
    QVERIFY(!page->controller()->busy());
    // The counter is compared with its value just before the click, so the event of the first
    // batch does not matter here.
    QCOMPARE(m_simulator->lastEventId(), before);
}

// A batch over a slow link: while it goes up the page names its files and how far it is; the
// percentage only climbs and ends at 100 once the server has it all.
void OperationsPageTest::batchUploadShowsItsProgress()
{
    Session admin = signIn(QStringLiteral("admin"));
    testing::ThrottlingProxy proxy(m_simulator->port());
    // Sign-in went straight to the simulator. From here on the same client, and with it the page's
    // callbacks, goes through the proxy.
    admin.api->setBaseUrl(proxy.baseUrl());
    auto page = openPage(admin, SubjectPlanningOperationsView::resources);
    const auto write = [this](const QString& name, qint64 size) {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, 'x'));
        return PickedAttachment{name, m_dir.filePath(name), size};
    };
    // Two files of 6 MiB make 12 MiB, so the stop after 2 MiB comes at about a sixth of the way,
    // far from both 0 and 100 percent.
    m_files->files = {write(QStringLiteral("第一章.pdf"), 6 * 1024 * 1024),
                      write(QStringLiteral("第二章.pdf"), 6 * 1024 * 1024)};
    // Attached before the upload starts, so that the climb is recorded from its beginning.
    auto* log = new testing::UploadProgressLog(page->controller()->uploadProgress());
    auto* line
        = page->findChild<ui::UploadProgressView*>(QStringLiteral("resource-upload-progress"));
    QVERIFY(line && !line->isVisible());

    page->uploadButton()->click();
    QTRY_VERIFY(m_dialog);
    // Set after sign-in and page opening but before the submit, so that the upload is what runs
    // into the limit.
    proxy.holdAfter(2 * 1024 * 1024);
    qobject_cast<ResourceBatchDialog*>(m_dialog)->submitButton()->click();
    QTRY_VERIFY(proxy.isHolding());
    // The proxy holding data does not mean that the page has heard of any progress yet, so a
    // percentage above zero is asked for separately.
    QVERIFY(
        proxy.untilReported([&] { return page->controller()->uploadProgress()->percent() > 0; }));
    QVERIFY(page->controller()->uploadProgress()->percent() < 100);
    QVERIFY(line->isVisible());
    // The pattern takes 1 to 99 percent: "16%" fits, while "0%", "05%" and "100%" do not. The
    // exact number is left open, as it depends on how much the client had handed over when the
    // link stopped. On failure the line's text is printed.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^正在上传 第一章\\.pdf、第二章\\.pdf · [1-9]\\d?%$"))
            .match(line->text())
            .hasMatch(),
        qPrintable(line->text()));
    QVERIFY(!page->uploadButton()->isEnabled());
    testing::ScreenshotHarness::whenAsked().saveNow(page.get(),
                                                    QStringLiteral("resource-upload-progress.png"));

    // The upload cannot finish while the proxy holds it, so the release has to come before the
    // wait for the toast.
    proxy.release();
    QTRY_COMPARE(m_toasts.texts, QStringList{"已上传 2 份资料"});
    QVERIFY(!line->isVisible());
    // Checked after the toast, once the upload is over and the last percentage has been recorded.
    QVERIFY2(log->climbsToHundred(), qPrintable(log->text()));
    QVERIFY(titles(*page).contains(QStringLiteral("第一章")));
}

void OperationsPageTest::editFromTheKeyboardAndDeleteByClick()
{
    Session admin = signIn(QStringLiteral("admin"));
    auto page = openPage(admin, SubjectPlanningOperationsView::resources);
    page->searchField()->setText(QStringLiteral("完形填空"));
    ResourceListView* list = page->resourceList();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    // Read without waiting: the key press has to open the dialog before keyClick() returns.
    auto* dialog = qobject_cast<ResourceEditDialog*>(m_dialog);
    QVERIFY(dialog);
    QCOMPARE(dialog->titleField()->text(), QStringLiteral("英语完形填空解题技巧"));
    QCOMPARE(dialog->statusBox()->currentData().toString(), QStringLiteral("active"));
    QVERIFY(dialog->pushSwitch()->isChecked());
    // A title made of blanks counts as empty, so the submit button goes off; the real title below
    // turns it on again.
    dialog->titleField()->setText(QStringLiteral("  "));
    QVERIFY(!dialog->submitButton()->isEnabled());
    dialog->titleField()->setText(QStringLiteral("英语完形填空五步法"));
    // Looked up by the stored value rather than by the text shown, so the test does not depend on
    // the label.
    dialog->statusBox()->setCurrentIndex(dialog->statusBox()->findData(QStringLiteral("paused")));
    dialog->submitButton()->click();
    QTRY_COMPARE(m_toasts.texts, QStringList{"资料已更新"});
    // The old title does not contain "五步法", so a hit proves that the list has received the saved
    // title. This search stays set for the delete below.
    page->searchField()->setText(QStringLiteral("五步法"));
    QCOMPARE(titles(*page), QStringList{"英语完形填空五步法"});

    // Right picks "删除资料"; a click on the delete mark asks first.
    QTest::keyClick(list, Qt::Key_Right);
    // A row starts on its edit button, so one press of Right moves the choice to delete.
    QCOMPARE(list->resourceModel()->focusedButton(0), int(ResourceListModel::deleteButton));
    m_dialog = nullptr;
    const QRect mark = list->buttonRectOf(0, ResourceListModel::deleteButton);
    // An item view takes its mouse events on the viewport, and the button's rectangle is used in
    // that widget's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, mark.center());
    auto* confirm = qobject_cast<ui::QuestionDialog*>(m_dialog);
    QVERIFY(confirm);
    QCOMPARE(confirm->windowTitle(), QStringLiteral("删除资料"));
    QCOMPARE(confirm->textLabel()->text(),
             QStringLiteral("确认删除“英语完形填空五步法”？已推送到学生的关联也会移除。"));
    QCOMPARE(confirm->noButton()->text(), QStringLiteral("取消"));
    QCOMPARE(confirm->yesButton()->text(), QStringLiteral("确认删除"));
    confirm->yesButton()->click();
    QTRY_COMPARE(m_toasts.texts.size(), 2);
    QCOMPARE(m_toasts.texts.last(), QStringLiteral("资料已删除"));
    // The search still asks for "五步法", which matched this one resource, so an empty list means
    // that it is gone.
    QVERIFY(titles(*page).isEmpty());
}

void OperationsPageTest::categoriesAndACategoryInUse()
{
    Session admin = signIn(QStringLiteral("admin"));
    auto page = openPage(admin, SubjectPlanningOperationsView::resources);
    page->categoryButton()->click();
    auto* list = qobject_cast<CategoryListDialog*>(m_dialog);
    QVERIFY(list);
    // "课件" is used by a resource: the server refuses, the page shows its text.
    auto* remove = list->findChild<QToolButton*>(QStringLiteral("resource-category-delete-0"));
    QVERIFY(remove);
    QCOMPARE(remove->accessibleName(), QStringLiteral("删除分类：课件"));
    remove->click();
    // m_dialog still points to the category list at first, so the wait asks for the type of the
    // dialog and not just for a non-null pointer.
    QTRY_VERIFY(qobject_cast<ui::QuestionDialog*>(m_dialog));
    auto* confirm = qobject_cast<ui::QuestionDialog*>(m_dialog);
    QCOMPARE(confirm->textLabel()->text(),
             QStringLiteral("确认删除“课件”？正在被资料或岗位使用的分类不能删除。"));
    confirm->yesButton()->click();
    QTRY_COMPARE(m_toasts.texts, QStringList{"分类正在使用，不能删除"});

    // Add a category, then rename it with a blank and a slash in its new name.
    page->categoryButton()->click();
    qobject_cast<CategoryListDialog*>(m_dialog)->addButton()->click();
    QTRY_VERIFY(qobject_cast<CategoryNameDialog*>(m_dialog));
    auto* name = qobject_cast<CategoryNameDialog*>(m_dialog);
    QCOMPARE(name->windowTitle(), QStringLiteral("新增资料分类"));
    // The same dialog is used again below, so an empty name must neither close it nor send
    // anything that adds a toast.
    name->submitButton()->click();  // empty: stays open
    QVERIFY(name->isVisible());
    // Blanks at both ends are cut and the one in the middle is kept: " 竞赛 拓展 " is stored as "竞赛
    // 拓展".
    name->nameField()->setText(QStringLiteral(" 竞赛 拓展 "));
    QTest::keyClick(name->nameField(), Qt::Key_Return);
    QTRY_COMPARE(m_toasts.texts.size(), 2);
    QCOMPARE(m_toasts.texts.last(), QStringLiteral("资料分类已新增"));
    QVERIFY(page->controller()->categories().contains(QStringLiteral("竞赛 拓展")));
    page->openRenameCategory(QStringLiteral("竞赛 拓展"));
    name = qobject_cast<CategoryNameDialog*>(m_dialog);
    QCOMPARE(name->nameField()->text(), QStringLiteral("竞赛 拓展"));
    name->nameField()->setText(QStringLiteral("竞赛/拓展"));
    name->submitButton()->click();
    // The toasts of this test add up: the refusal is the first, the new category the second, the
    // rename the third and the deletion the fourth.
    QTRY_COMPARE(m_toasts.texts.size(), 3);
    QCOMPARE(m_toasts.texts.last(), QStringLiteral("资料分类已重命名"));
    QVERIFY(page->controller()->categories().contains(QStringLiteral("竞赛/拓展")));
    // The delete callback takes a path and no body, so this step tries a name with a slash where
    // there is no JSON to carry it.
    page->confirmDeleteCategory(QStringLiteral("竞赛/拓展"));
    qobject_cast<ui::QuestionDialog*>(m_dialog)->yesButton()->click();
    QTRY_COMPARE(m_toasts.texts.size(), 4);
    QCOMPARE(m_toasts.texts.last(), QStringLiteral("资料分类已删除"));
    QVERIFY(!page->controller()->categories().contains(QStringLiteral("竞赛/拓展")));
}

void OperationsPageTest::noSubjectsOpensNoPicker()
{
    // Built without openPage(), so m_page stays null and no dialog is recorded. Its inputs hold a
    // document with nothing but the user's role, and no callbacks, so the click has to end before
    // any request.
    SubjectPlanningOperationsPage page(SubjectPlanningOperationsView::resources, &m_toasts);
    page.setInputs(
        SubjectPlanningOperationsInputs{{std::make_shared<const SectionedDocument>(JsonObject{
                                            {"user", JsonObject{{"role", "database"}}}})},
                                        SubjectPlanningOperationsView::resources,
                                        m_files});
    page.show();
    QVERIFY(page.uploadButton()->isVisible());
    page.uploadButton()->click();
    QCOMPARE(m_toasts.texts, QStringList{"请先在企业后台建立学科"});
    // The toast alone would not show that the page stopped there; the empty list proves that the
    // picker was not asked.
    QVERIFY(m_files->titles.isEmpty());
    // With neither categories nor categorised resources, the defaults.
    QCOMPARE(page.controller()->categories(),
             (QStringList{"专题", "真题", "课件", "技巧", "套卷"}));
}

void OperationsPageTest::supervisionCountsAndCards()
{
    Session admin = signIn(QStringLiteral("admin"));
    auto page = openPage(admin, SubjectPlanningOperationsView::supervision);
    // Each text is a label and a number joined by "|". Five alerts concern four students, so the
    // last figure is not simply the number of rows.
    QCOMPARE(page->metricTexts(), (QStringList{"全部预警|5", "高优先级|2", "关联学生|4"}));
    const QAbstractItemModel* model = page->alertList()->model();
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->index(0, 0).data(AlertListModel::KeyRole).toString(),
             QStringLiteral("supervision-alert-risk-1"));
    QCOMPARE(model->index(0, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("中 · 李明轩 · 排课预警 · 物理 · 物理正课待排课超过 3 天 · "
                            "建议动作：今天内联系调度确认首课时间"));
    // Without its own next action, the plan's.
    QCOMPARE(model->index(1, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("高 · 赵思远 · 续费预警 · 英语 · 课时即将用完，尚未续费 · "
                            "建议动作：续费沟通：英语 20 课时"));
    QVERIFY(page->emptyText().isEmpty());

    // The same page gets an empty document, so figures and cards left over from the first one
    // would show up here.
    page->setInputs(SubjectPlanningOperationsInputs{{std::make_shared<const SectionedDocument>()},
                                                    SubjectPlanningOperationsView::supervision});
    QCOMPARE(page->metricTexts(), (QStringList{"全部预警|0", "高优先级|0", "关联学生|0"}));
    QCOMPARE(page->emptyText(), QStringLiteral("当前没有需要督学介入的事项"));
}

// The keyboard's chosen button ("删除资料" on resource b) stays on b when a refresh puts another
// resource first, and is gone with b.
void OperationsPageTest::chosenButtonStaysOnItsResource()
{
    // Builds rows whose id and title are the same letter, which is enough here: the model is
    // tested alone, without page or server.
    const auto rows = [](std::initializer_list<const char*> ids) {
        std::vector<ResourceRow> made;
        for (const char* id : ids)
            made.push_back(
                ResourceRow{.id = QString::fromLatin1(id), .title = QString::fromLatin1(id)});
        return made;
    };
    ResourceListModel model;
    model.setRows(rows({"a", "b"}));
    // Row 1 is b at this point. After the next setRows() b is row 2, and a, now in row 1, must not
    // take over its choice.
    model.setFocusedButton(1, ResourceListModel::deleteButton);
    model.setRows(rows({"n", "a", "b"}));
    QCOMPARE(model.focusedButton(2), int(ResourceListModel::deleteButton));
    QCOMPARE(model.focusedButton(1), int(ResourceListModel::editButton));
    // b is gone and c stands in row 1, where b first was. Both rows are back on the edit button,
    // so the choice follows the id and not the position.
    model.setRows(rows({"a", "c"}));
    QCOMPARE(model.focusedButton(1), int(ResourceListModel::editButton));
    QCOMPARE(model.focusedButton(0), int(ResourceListModel::editButton));
}

// Written out by hand because the client's setup has to run after the application object exists
// and before the first test builds a widget. The result of qExec() becomes the exit code, which is
// zero when all tests pass.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    taliro::testing::setUpAsTheClient(app);
    OperationsPageTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "operations_page_test.moc"
