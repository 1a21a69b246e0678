// The student plans page offscreen against the platform simulator: the list and its search, the
// editor that is made once per plan id, trial plan creation without a refetch, the save with its
// sync chip, and replies that go into the document held when they arrive.

#include "core/api/api_client.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/json/lenient.h"
#include "core/plans/plans_controller.h"
#include "features/plans/automatic_metrics_panel.h"
#include "features/plans/plan_editor.h"
#include "features/plans/plans_page.h"
#include "features/plans/student_plan_list.h"
#include "features/plans/student_score_editor.h"
#include "features/plans/target_row_editor.h"
#include "demo_simulator.h"
#include "ui/row_list_view.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "recording_toasts.h"
#include "wait_for.h"
#include "wheel_at.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace taliro;
using namespace taliro::plans;

namespace {

// Of a document the page holds or of the simulator's own.
template<typename Document>
const JsonObject* planIn(const Document& document, const QString& id)
{
    // A document with no "plans" array, or with no plan of that id, gives nullptr. Otherwise the
    // result points at the plan itself and is not a copy, so it can be used only while that
    // document lives unchanged.
    if (const JsonArray* plans = arrayOrNull(field(document, "plans"))) {
        for (const JsonValue& entry : *plans) {
            if (const JsonObject* plan = objectOrNull(entry);
                plan && textValue(field(*plan, "id")) == id)
                return plan;
        }
    }
    return nullptr;
}

}  // namespace

// Each test gets its own simulator, client and page from init(), so edits one test makes on the
// server or in the form never reach the next. The tests drive the page's widgets, wait for the
// replies, then compare the widgets, m_document and the simulator's own document.
class PlansPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listSearchAndSelection();
    void createPutsThePlanFirstWithoutARefetch();
    void editorKeepsTypedTextWhenItsPlanReturns();
    void saveGoesIntoTheDocumentHeldWhenTheReplyArrives();
    void refusedSaveKeepsTheForm();
    void formControls();
    void choicesBuildTheirPopupWhenOpened();
    void filledRowsKeepTheirColumnNames();
    void longTargetIsReadWhole();
    void wheelScrollsTheFormOverItsChoices();

private:
    // Replaces m_api with a new client and m_document with what the server gives that account. The
    // page is not told, so feed() has to follow.
    void signIn(const QString& account);
    // The root's part: the page's document becomes the document, and the page gets it back.
    void feed(WorkspaceDocument document);
    QStringList shownNames() const;

    std::unique_ptr<platformsim::PlatformSimulator> m_simulator;
    std::vector<platformsim::DemoAccount> m_accounts;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<PlansPage> m_page;
    testing::RecordingToasts m_toasts;
    WorkspaceDocument m_document;
    // Each entry is the method, a space and the path, such as "PUT /api/plans/plan-3001", in the
    // order of arrival.
    QStringList m_requests;
    // Counts only the documents the page hands back. A document that a test feeds itself is not
    // counted, which lets a test tell a reply from a refresh.
    int m_changes = 0;
};

void PlansPageTest::initTestCase()
{
    // As the client applies it (the wheel rule of form fields comes with it).
    taliro::testing::setUpAsTheClient(*qApp);
}

void PlansPageTest::init()
{
    platformsim::DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    // The accounts are copied here because the next line moves the workspace into the simulator,
    // and signIn() still needs their passwords.
    m_accounts = workspace.accounts;
    m_simulator = std::make_unique<platformsim::PlatformSimulator>(std::move(workspace));
    connect(m_simulator.get(), &testing::FakePlatformServer::requestReceived, this,
            [this](const testing::RecordedRequest& request) {
                m_requests << QString::fromLatin1(request.method) + u' ' + request.path;
            });
    m_toasts.texts.clear();
    m_requests.clear();
    m_changes = 0;
    // Signing in comes before the page is made and fed, because feed() takes the post and put
    // operations from m_api and the document from m_document.
    signIn(QStringLiteral("admin"));
    m_page = std::make_unique<PlansPage>(&m_toasts);
    m_page->resize(1280, 860);
    feed(m_document);
    m_page->show();
    // Drops the login and bootstrap requests that signIn() caused, so a test can compare
    // m_requests with exactly what its own actions sent.
    m_requests.clear();
}

void PlansPageTest::cleanup()
{
    // The reverse of the order of creation: the page holds operations taken from the client, and
    // the client talks to the simulator, so each goes before what it depends on.
    m_page.reset();
    m_api.reset();
    m_simulator.reset();
}

void PlansPageTest::signIn(const QString& account)
{
    m_api = std::make_unique<ApiClient>(m_simulator->baseUrl());
    // An account that is not among the demo accounts posts no login, and the bootstrap below is
    // then requested without one.
    for (const auto& entry : m_accounts) {
        if (entry.account == account) {
            JsonObject login{{"account", fromQString(entry.account)},
                             {"password", fromQString(entry.password)}};
            testing::waitForTask(m_api->post(QStringLiteral("/api/login"), login));
        }
    }
    const JsonObject raw = testing::waitForTask(m_api->get(QStringLiteral("/api/bootstrap")));
    // The document is shared as const, so nobody edits it in place. A change is made on a copy and
    // goes in as a new document through feed().
    m_document = std::make_shared<const SectionedDocument>(normalizeWorkspaceBootstrap(raw));
}

void PlansPageTest::feed(WorkspaceDocument document)
{
    // The parameter is taken by value, so feed(m_document) is fine: the move comes from a second
    // shared pointer, not from the member itself.
    m_document = std::move(document);
    const PageOperations ops = m_api->pageOperations();
    // The callback captures this and not the document, so it reads m_document when the reply
    // arrives. Sections the page changed are laid over whatever is held by then, and a refresh
    // that came in between survives. The callback then calls feed() again, which gives the page
    // the merged document as the root would.
    m_page->setInputs(PlansInputs{{m_document, ops.post,
                                   [this](SectionedDocument next) {
                                       ++m_changes;
                                       feed(std::make_shared<const SectionedDocument>(
                                           m_document->withSectionsOf(next)));
                                   }},
                                  ops.put});
}

QStringList PlansPageTest::shownNames() const
{
    QStringList names;
    // Reads the rows of the model as it stands, in order and after the search filter, so with "初三"
    // typed it gives two names and not twelve.
    for (int row = 0; row < m_page->model()->rowCount(); ++row)
        names << m_page->model()->index(row).data().toString();
    return names;
}

void PlansPageTest::listSearchAndSelection()
{
    QCOMPARE(m_page->model()->rowCount(), 12);
    QCOMPARE(shownNames().first(), QStringLiteral("张子涵"));
    QCOMPARE(m_page->model()->index(0).data(StudentPlanListModel::SubtitleRole).toString(),
             QStringLiteral("高三 · 服务中"));
    QCOMPARE(m_page->model()->index(0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("张子涵 · 高三 · 服务中 · 已选中"));
    // The first plan is selected and edited.
    QPointer<PlanEditor> first = m_page->editor();
    QVERIFY(first);
    QCOMPARE(first->planId(), QStringLiteral("plan-3001"));
    QCOMPARE(first->titleLabel()->text(), QStringLiteral("张子涵 的规划档案"));

    // A search keeps the editor even when its plan is filtered out.
    m_page->searchField()->setText(QStringLiteral("初三"));
    QCOMPARE(shownNames(), (QStringList{"王雨桐", "周子墨"}));
    QCOMPARE(m_page->editor(), first.data());

    // Return on a row opens it: another plan gets a new editor.
    m_page->list()->setFocus();
    // Row 1 is counted in the filtered list, which now holds 王雨桐 and 周子墨, so Return opens 周子墨 with
    // the id plan-3008.
    m_page->list()->setCurrentIndex(m_page->model()->index(1));
    QTest::keyClick(m_page->list(), Qt::Key_Return);
    QCOMPARE(m_page->controller()->selectedPlanId(), std::optional<QString>("plan-3008"));
    // The first half matters on its own: a page with no editor at all would also differ from the
    // old pointer.
    QVERIFY(m_page->editor() && m_page->editor() != first.data());
    QCOMPARE(m_page->editor()->planId(), QStringLiteral("plan-3008"));
    // The old editor may be deleted only once events are processed, so this waits until the
    // QPointer has turned null.
    QTRY_VERIFY(!first);
    // Searching and opening another plan work from the document already held and send nothing to
    // the server.
    QVERIFY(m_requests.isEmpty());

    // A document without plans: the list is empty and no editor is shown.
    feed(std::make_shared<const SectionedDocument>());
    QCOMPARE(m_page->model()->rowCount(), 0);
    QVERIFY(!m_page->editor());
    QVERIFY(m_page->emptyLabel()->isVisible());
    QCOMPARE(m_page->emptyLabel()->text(), QStringLiteral("暂无学生档案"));
}

void PlansPageTest::createPutsThePlanFirstWithoutARefetch()
{
    m_page->createButton()->click();
    // Checked straight after the click, before the event loop can deliver the reply, so a second
    // click cannot create a second plan meanwhile.
    QVERIFY(!m_page->createButton()->isEnabled());
    QTRY_COMPARE(m_changes, 1);
    // Waited for separately from the change count, because the button need not be enabled yet at
    // the moment the new document is handed over.
    QTRY_VERIFY(m_page->createButton()->isEnabled());
    // One POST and no GET: the new plan enters the list from the reply itself, which takes the
    // demo's 12 rows to 13.
    QCOMPARE(m_requests, QStringList{"POST /api/plans"});
    QCOMPARE(m_page->model()->rowCount(), 13);
    QCOMPARE(shownNames().first(), QStringLiteral("新学生"));
    // The optional is read without a check, so this relies on the page having selected the plan it
    // just created.
    const QString id = *m_page->controller()->selectedPlanId();
    QVERIFY(id.startsWith(QLatin1String("plan-new-")));
    QVERIFY(m_page->editor());
    QCOMPARE(m_page->editor()->planId(), id);
    QCOMPARE(m_page->editor()->stageBox()->currentData().toString(), QStringLiteral("trial"));
    // The server holds it too, first.
    QCOMPARE(
        textValue(field(m_simulator->document().at("plans").as_array().front().as_object(), "id")),
        id);
}

void PlansPageTest::editorKeepsTypedTextWhenItsPlanReturns()
{
    PlanEditor* editor = m_page->editor();
    // end(false) puts the cursor behind the name without selecting it, so the insert appends:
    // "张子涵" becomes "张子涵同学".
    editor->nameField()->end(false);
    editor->nameField()->insert(QStringLiteral("同学"));
    QCOMPARE(editor->titleLabel()->text(), QStringLiteral("张子涵同学 的规划档案"));
    QCOMPARE(editor->metricsPanel()->values().at(1), QStringLiteral("18/60"));
    // A refresh brings the same plan with new metrics.
    JsonObject next = m_document->toObject();
    // Works on the copy from toObject(). Both the name and the metrics of the open plan change, so
    // the checks below can tell which parts of the editor follow the document and which keep the
    // user's text.
    for (JsonValue& entry : next["plans"].as_array()) {
        JsonObject& plan = entry.as_object();
        if (textValue(field(plan, "id")) == QLatin1String("plan-3001")) {
            plan["studentName"] = "服务器里的名字";
            // This replaces the whole metrics object. The two values left out of it therefore show
            // as "0%" and "0/0", while the lessons go from "18/60" to "19/60".
            plan["serviceMetrics"] = JsonObject{{"lessonCompleted", 19}, {"lessonTotal", 60}};
        }
    }
    feed(std::make_shared<const SectionedDocument>(std::move(next)));
    // The same plan id keeps the same editor object, and that is what keeps the unsaved name in
    // the field.
    QCOMPARE(m_page->editor(), editor);
    QCOMPARE(editor->nameField()->text(), QStringLiteral("张子涵同学"));
    QCOMPARE(editor->metricsPanel()->values(), (QStringList{"0%", "19/60", "0/0"}));
    // The list follows the document, so it shows the server's name while the field still holds the
    // typed one.
    QCOMPARE(shownNames().first(), QStringLiteral("服务器里的名字"));
}

void PlansPageTest::saveGoesIntoTheDocumentHeldWhenTheReplyArrives()
{
    PlanEditor* editor = m_page->editor();
    editor->nameField()->setText(QStringLiteral("张子涵（冲刺）"));
    editor->saveButton()->click();
    // The event loop has not run since the click, so the save is still unanswered and its waiting
    // state can be compared without a race.
    QCOMPARE(editor->syncChip()->text(), QStringLiteral("保存中..."));
    QCOMPARE(editor->saveButton()->text(), QStringLiteral("保存中"));
    QVERIFY(!editor->saveButton()->isEnabled());
    // A refresh lands while the save waits.
    JsonObject refreshed = m_document->toObject();
    // A key that only the refreshed document has. If the reply were merged into the document held
    // at the click, the marker would be gone afterwards.
    refreshed["marker"] = "refreshed";
    feed(std::make_shared<const SectionedDocument>(std::move(refreshed)));
    // The refresh above went through feed() directly and did not count, so the one change is the
    // save's reply.
    QTRY_COMPARE(m_changes, 1);
    QTRY_VERIFY(editor->saveButton()->isEnabled());
    QCOMPARE(m_requests, QStringList{"PUT /api/plans/plan-3001"});
    QCOMPARE(textValue(field(*m_document, "marker")), QStringLiteral("refreshed"));
    QCOMPARE(textValue(field(*planIn(*m_document, "plan-3001"), "studentName")),
             QStringLiteral("张子涵（冲刺）"));
    QCOMPARE(shownNames().first(), QStringLiteral("张子涵（冲刺）"));
    QCOMPARE(m_page->editor(), editor);
    // Only the beginning is compared, because the text after it is not fixed.
    QVERIFY(editor->syncChip()->text().startsWith(QStringLiteral("已同步 ")));
    QVERIFY(editor->syncChip()->styleSheet().contains(QStringLiteral("#DCFCE7")));
    QCOMPARE(m_toasts.texts, QStringList{"已保存到服务器"});
    // The server merged the form and kept what it does not know of.
    const JsonObject& stored = *planIn(m_simulator->document(), "plan-3001");
    QCOMPARE(textValue(field(stored, "studentName")), QStringLiteral("张子涵（冲刺）"));
    const JsonObject profile = asMap(field(stored, "studentProfile"));
    QCOMPARE(textValue(field(profile, "guardianNote")),
             QStringLiteral("家长希望每周收到一次学习简报"));
    const auto scores = listOfMaps(field(profile, "subjectScores"));
    // The form was saved with only the name changed, so all nine scores and, below, all four
    // target rows must come back from the server as they were.
    QCOMPARE(scores.size(), size_t(9));
    QCOMPARE(textValue(field(scores[1], "subjectId")), QStringLiteral("sub-math"));
    QCOMPARE(listOfMaps(field(asMap(field(stored, "targetBreakdown")), "rows")).size(), size_t(4));
}

void PlansPageTest::refusedSaveKeepsTheForm()
{
    // A plan the server does not know: the save is refused with the server's own text.
    JsonObject next = m_document->toObject();
    // The plan is added to the client's document only. The page can open and edit it, but the
    // simulator has no such id and refuses the PUT.
    next["plans"].as_array().push_back(JsonObject{{"id", "plan-ghost"}, {"studentName", "幽灵"}});
    feed(std::make_shared<const SectionedDocument>(std::move(next)));
    m_page->controller()->select(QStringLiteral("plan-ghost"));
    // Fetched after select(), since choosing another plan makes another editor and an earlier
    // pointer would be the old one.
    PlanEditor* editor = m_page->editor();
    QCOMPARE(editor->planId(), QStringLiteral("plan-ghost"));
    editor->nameField()->setText(QStringLiteral("改过的名字"));
    editor->saveButton()->click();
    QTRY_COMPARE(editor->syncChip()->text(), QStringLiteral("保存失败"));
    QVERIFY(editor->syncChip()->styleSheet().contains(QStringLiteral("#FEE2E2")));
    QCOMPARE(m_toasts.texts, QStringList{"学生档案不存在：plan-ghost"});
    QCOMPARE(editor->nameField()->text(), QStringLiteral("改过的名字"));
    QVERIFY(editor->saveButton()->isEnabled());
    // A refused save hands back no document, so the list keeps the old name while the form keeps
    // the typed one for another try.
    QCOMPARE(m_changes, 0);
}

// A shown editor has built none of its choices' popups (each a frame with a list view); a choice
// opened shows its entries.
void PlansPageTest::choicesBuildTheirPopupWhenOpened()
{
    PlanEditor* editor = m_page->editor();
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // The popup's frame is a private class of Qt that cannot be named in a cast, so it is
    // recognised by its class name among all descendants of the editor.
    const auto popups = [editor] {
        int count = 0;
        for (const QWidget* child : editor->findChildren<QWidget*>()) {
            if (qstrcmp(child->metaObject()->className(), "QComboBoxPrivateContainer") == 0)
                ++count;
        }
        return count;
    };
    // This count has to come before any call to view(), because QComboBox::view() builds the popup
    // itself and would spoil the result.
    QCOMPARE(popups(), 0);
    QComboBox* band = editor->bandBox();
    band->showPopup();
    QTRY_VERIFY(band->view()->isVisible());
    QCOMPARE(band->view()->model()->rowCount(), 2);
    band->hidePopup();
    // Hiding a popup does not destroy it, so exactly the opened one remains and the other choices
    // are still without theirs.
    QCOMPARE(popups(), 1);
}

void PlansPageTest::formControls()
{
    PlanEditor* editor = m_page->editor();
    // 张子涵: formal, 高中 with the exam track; the subject shown is the stored one.
    QCOMPARE(editor->stageBox()->currentData().toString(), QStringLiteral("formal"));
    QVERIFY(!editor->examTrackCell()->isHidden());
    QCOMPARE(editor->subjectBox()->currentData().toString(), QStringLiteral("sub-math"));
    // Changing the band also changes what depends on it: the grade moves to the first one of 初中,
    // and the exam track cell is hidden.
    editor->bandBox()->setCurrentIndex(editor->bandBox()->findData(QStringLiteral("初中")));
    QCOMPARE(editor->gradeBox()->currentText(), QStringLiteral("初一"));
    QVERIFY(editor->examTrackCell()->isHidden());
    editor->stageBox()->setCurrentIndex(editor->stageBox()->findData(QStringLiteral("trial")));
    QVERIFY(editor->subjectBox()->parentWidget()->isHidden());
    // Switching to trial does more than hide the subject: it also empties it in the draft, so a
    // hidden value is not carried along.
    QCOMPARE(editor->controller()->draft().subjectId(), QString());

    // Four rows from the plan; a new one; a single one left cannot be removed.
    QCOMPARE(editor->targetRowEditors().size(), size_t(4));
    editor->addRowButton()->click();
    QCOMPARE(editor->targetRowEditors().size(), size_t(5));
    // The front row is asked for anew each time, since the previous one has been removed. The
    // sizes run 4, 3, 2, 1 for i from 0 to 3, so one row is left at the end.
    for (int i = 0; i < 4; ++i) {
        editor->targetRowEditors().front()->removeButton()->click();
        QTRY_COMPARE(editor->targetRowEditors().size(), size_t(4 - i));
    }
    QVERIFY(!editor->targetRowEditors().front()->removeButton()->isEnabled());

    // A stored subject that is none of the workspace's shows no selection.
    m_page->controller()->select(QStringLiteral("plan-3002"));
    JsonObject next = m_document->toObject();
    // The plan changed here is not the one being shown, so its editor is made only by the select()
    // below and starts from the changed document.
    for (JsonValue& entry : next["plans"].as_array()) {
        if (textValue(field(entry.as_object(), "id")) == QLatin1String("plan-3004"))
            entry.as_object()["subjectId"] = "sub-retired";
    }
    feed(std::make_shared<const SectionedDocument>(std::move(next)));
    m_page->controller()->select(QStringLiteral("plan-3004"));
    QCOMPARE(m_page->editor()->subjectBox()->currentIndex(), -1);
    // The empty selection is only how the box shows it. The draft keeps the stored id, so opening
    // the plan does not lose it.
    QCOMPARE(m_page->editor()->controller()->draft().subjectId(), QStringLiteral("sub-retired"));
}

// Each column keeps a visible name over the filled rows, and the names stand exactly over their
// fields at any width.
void PlansPageTest::filledRowsKeepTheirColumnNames()
{
    PlanEditor* editor = m_page->editor();
    QWidget* card
        = editor->findChild<QWidget*>(QStringLiteral("plan-score-columns"))->parentWidget();
    const auto namesOf = [](QWidget* header) {
        QStringList names;
        for (QLabel* label : header->findChildren<QLabel*>())
            names << label->text();
        return names;
    };
    // Both edges are measured in the card's coordinates, because a heading and a field have
    // different parents and their own x() values cannot be compared.
    const auto leftIn = [card](QWidget* widget) { return widget->mapTo(card, QPoint(0, 0)).x(); };
    const auto rightIn
        = [card](QWidget* widget) { return widget->mapTo(card, QPoint(widget->width(), 0)).x(); };
    for (const int width : {1280, 980}) {
        m_page->resize(width, 860);
        // Lets the resize pass through the layouts first; otherwise the positions would still be
        // those of the previous width.
        QCoreApplication::processEvents();
        auto* scores = editor->findChild<QWidget*>(QStringLiteral("plan-score-columns"));
        auto* targets = editor->findChild<QWidget*>(QStringLiteral("plan-target-columns"));
        QVERIFY(scores && targets);
        // isVisibleTo() asks whether the headings would show along with the editor, so it does not
        // matter how far the form is scrolled.
        QVERIFY(scores->isVisibleTo(editor) && targets->isVisibleTo(editor));
        QCOMPARE(namesOf(scores), (QStringList{"学科", "起始分/区间", "当前分", "目标分"}));
        QCOMPARE(namesOf(targets), (QStringList{"阶段", "目标", "负责人", "检查节点", "系统进度"}));

        const auto scoreNames = scores->findChildren<QLabel*>();
        const auto scoreRows = editor->findChildren<StudentScoreEditor*>();
        QCOMPARE(scoreRows.size(), 9);
        for (StudentScoreEditor* row : scoreRows) {
            // Shifted by one because the first heading, "学科", has no counterpart in field(): field
            // 0 stands under "起始分/区间", field 2 under "目标分".
            for (int column = 0; column < 3; ++column) {
                QCOMPARE(leftIn(row->field(column)), leftIn(scoreNames[column + 1]));
                QCOMPARE(rightIn(row->field(column)), rightIn(scoreNames[column + 1]));
            }
        }
        const auto targetNames = targets->findChildren<QLabel*>();
        for (TargetRowEditor* row : editor->targetRowEditors()) {
            // Here field and heading share the index. Four of the five headings are compared; the
            // last, "系统进度", is left out.
            for (int column = 0; column < 4; ++column) {
                QCOMPARE(leftIn(row->field(column)), leftIn(targetNames[column]));
                QCOMPARE(rightIn(row->field(column)), rightIn(targetNames[column]));
            }
        }
    }
}

// A long target wraps in its field (Return adds no line) and its whole text is also the field's
// tooltip and accessible description.
void PlansPageTest::longTargetIsReadWhole()
{
    PlanEditor* editor = m_page->editor();
    TargetRowEditor* row = editor->targetRowEditors().front();
    // Column 1 is "目标". The cast gives null if the field is another kind of widget, which the next
    // check catches.
    auto* target = qobject_cast<QPlainTextEdit*>(row->field(1));
    QVERIFY(target);
    QCoreApplication::processEvents();
    // Measured after the pending layout and before the long text goes in, as the height to beat
    // once the text wraps.
    const int oneLine = target->height();
    const QString text = QStringLiteral(
        "完成入学测评，确定各科提分目标与每周学习计划，并在两周内交付首轮专题训练和错题归档");
    target->setFocus();
    target->selectAll();
    // With everything selected the insert replaces the old target, so the field holds exactly this
    // text.
    target->insertPlainText(text);
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(row->fieldText(1), text);
    // The edit must reach the draft as well as the field, since the draft is what the controller
    // holds of the form.
    QCOMPARE(editor->controller()->draft().targetRows.front().target, text);
    QTRY_VERIFY(target->height() > oneLine);
    QCOMPARE(target->verticalScrollBar()->maximum(), 0);  // every line in view
    QCOMPARE(target->accessibleDescription(), text);
    // Only the end is compared, so the tooltip may put something in front of the text.
    QVERIFY(target->toolTip().endsWith(text));
    QCOMPARE(target->accessibleName(), QStringLiteral("目标"));
}

// Scrolling the form with the pointer passing over "性别" (still "待填写") scrolls the form and
// leaves the choice, so a later save sends no gender the user never chose.
void PlansPageTest::wheelScrollsTheFormOverItsChoices()
{
    // A new trial plan: its profile is still to be filled in.
    m_page->createButton()->click();
    QTRY_COMPARE(m_changes, 1);
    PlanEditor* editor = m_page->editor();
    QVERIFY(editor);
    // A lower window than in init(), so that the form is taller than its viewport and has
    // something to scroll.
    m_page->resize(1280, 640);
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    QComboBox* gender = nullptr;
    for (QComboBox* box : editor->findChildren<QComboBox*>()) {
        if (box->accessibleName() == QStringLiteral("性别"))
            gender = box;
    }
    QVERIFY(gender);
    QCOMPARE(gender->currentText(), QStringLiteral("待填写"));
    QScrollArea* scroll = editor->scrollArea();
    // The wheel has to land on a part of the box that is in view; the check on its centre below
    // confirms it.
    scroll->ensureWidgetVisible(gender);
    QCoreApplication::processEvents();
    // The box must not have focus here: this is the case of a pointer merely passing over it.
    QVERIFY(!gender->hasFocus());
    QScrollBar* bar = scroll->verticalScrollBar();
    const int before = bar->value();
    // There must be room left below; at the end of its range the bar could not move and the last
    // check would fail for the wrong reason.
    QVERIFY(bar->maximum() > before);
    const QPoint centre = gender->mapTo(scroll->viewport(), gender->rect().center());
    QVERIFY(scroll->viewport()->rect().contains(centre));

    // 120 is one notch of an ordinary wheel, and a negative value turns towards the user, so the
    // form should move down by two notches.
    for (int notch = 0; notch < 2; ++notch)
        QVERIFY(testing::wheelAt(gender, -120));
    QCOMPARE(gender->currentText(), QStringLiteral("待填写"));
    // "待填写" is only what the box displays; the draft's gender is empty and must stay so.
    QCOMPARE(editor->controller()->draft().gender(), QString());
    QVERIFY(bar->value() > before);
}

// Creates the QApplication before the test object runs, so initTestCase() can already use qApp.
QTEST_MAIN(PlansPageTest)
#include "plans_page_test.moc"
