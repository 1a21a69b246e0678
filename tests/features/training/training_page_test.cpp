/*
 * Tests the training page against a local fake server: what the record cards show, who may create
 * and edit, and what the two dialogs send. The card cases read JSON fixtures through trainingView
 * without a page. The others show a page, and those that submit a dialog then check the toasts,
 * the refresh count or the requests the server received. Writes finish in the event loop, so a
 * case waits for the toast before it reads the results. Server, client, toasts and count start
 * afresh in init(), which Qt Test runs before each case and each data row.
 */
#include "core/api/api_client.h"
#include "features/training/training_dialogs.h"
#include "features/training/training_record_list.h"
#include "features/training/training_workspace_page.h"
#include "ui/row_list_view.h"
#include "recording_toasts.h"

#include "fake_platform_server.h"
#include "json_fixture.h"
#include "screenshot_harness.h"
#include "wait_for.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace taliro;
using namespace taliro::training;
using taliro::testing::FakePlatformServer;
using taliro::testing::FakeResponse;
using taliro::testing::fixtureDocument;
using taliro::testing::fixtureObject;

namespace {

// The cases pick these records by row: 0 has an id with a slash, 1 an unknown user and fractional
// hours, 2 the id ".". The default users put u1 first, the teacher the create dialog preselects.
WorkspaceDocument documentWithRole(const QString& role,
                                   const char* users
                                   = R"([{"id":"u1","name":"周敏"},{"id":"u2","name":"李想"}])")
{
    const QByteArray text = QStringLiteral(R"({"user":{"role":"%1"},"users":%2,
        "subjects":[{"id":"math","name":"数学"}],
        "trainingRecords":[
            {"id":"r/1","userId":"u2","intendedSubjectId":"math","stage":"试讲","status":"待考核",
             "day1":"通过","day2":"补训中","day3":"需补训","writtenExam":"通过","demoLesson":"不通过","teachingHours":"12.7"},
            {"id":"r2","userId":"ghost","teachingHours":12.9},
            {"id":".","userId":"u1"}]})")
                                .arg(role, QString::fromUtf8(users))
                                .toUtf8();
    return std::make_shared<const SectionedDocument>(fixtureObject(text.constData()));
}

template<typename T>
T* lastDialog(QWidget* page)
{
    // An earlier dialog may still be a child of the page, so the last match is taken as the
    // newest. Null means that none was opened, which managers() relies on for roles that may not
    // edit.
    const auto dialogs = page->findChildren<T*>();
    return dialogs.isEmpty() ? nullptr : dialogs.last();
}

}  // namespace

class TrainingPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cardsReadRecordsWithFallbacks();
    void cardsMatchStoredTextsAsTheyRead_data();
    void cardsMatchStoredTextsAsTheyRead();
    void managers_data();
    void managers();
    void editSendsStoredValuesBackAndEncodesTheId();
    void hoursMustBeAWholeNumber_data();
    void hoursMustBeAWholeNumber();
    void createSendsEmptySubjectAndFailuresHaveNoPrefix();
    void unusableIdSendsNothing();
    void editFollowsItsRecordAcrossRefreshes_data();
    void editFollowsItsRecordAcrossRefreshes();
    void startedTrainingIsScrolledIntoViewAndCurrent();

private:
    void setUpPage(const QString& role);
    // The root's refresh: the page gets `document`.
    QCoro::Task<void> refreshWith(WorkspaceDocument document);
    TrainingInputs inputsWith(WorkspaceDocument shown, WorkspaceDocument refreshed);

    std::unique_ptr<FakePlatformServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<TrainingWorkspacePage> m_page;
    testing::RecordingToasts m_toasts;
    int m_refreshes = 0;
};

void TrainingPageTest::init()
{
    // The old page goes first, while the client and server behind its operations still exist.
    m_page.reset();
    m_server = std::make_unique<FakePlatformServer>();
    m_server->on("POST", QStringLiteral("/api/training-records"))
        .replyJson(200, JsonObject{{"ok", true}});
    m_server->on("PUT", QStringLiteral("/api/training-records/*"))
        .replyJson(200, JsonObject{{"ok", true}});
    m_api = std::make_unique<ApiClient>(m_server->baseUrl());
    m_toasts.texts.clear();
    m_refreshes = 0;
}

// Shows the page with working post and put. Its refresh is counted but brings no new document, so
// the rows stay as they were after a save; cases that need changed records hand in new inputs
// themselves or use inputsWith.
void TrainingPageTest::setUpPage(const QString& role)
{
    m_page = std::make_unique<TrainingWorkspacePage>(&m_toasts);
    m_page->resize(900, 700);
    m_page->show();
    const PageOperations ops = m_api->pageOperations();
    m_page->setInputs(
        TrainingInputs{documentWithRole(role), ops.post, ops.put, [this]() -> QCoro::Task<void> {
                           ++m_refreshes;
                           // co_return is what makes this lambda a coroutine; without it there
                           // would be no Task to return.
                           co_return;
                       }});
}

void TrainingPageTest::cardsReadRecordsWithFallbacks()
{
    const TrainingView view = trainingView(*documentWithRole(QStringLiteral("hr")));
    QCOMPARE(view.cards.size(), size_t(3));
    const TrainingCard& first = view.cards[0];
    QCOMPARE(first.teacherName, QStringLiteral("李想"));
    // The hours are cut, not rounded: the text "12.7" here and the number 12.9 in the second
    // record both read 12.
    QCOMPARE(first.subtitle, QStringLiteral("数学 · 试讲 · 累计 12 课时"));
    QCOMPARE(first.status, QStringLiteral("待考核"));
    QStringList tiles;
    // One comparison covers the order, labels, values and marks. Of the results here 通过 earns the
    // +; 补训中, 需补训 and 不通过 do not.
    for (const TrainingTile& tile : first.tiles)
        tiles << tile.label + QLatin1Char('=') + tile.value
                + (tile.passed ? QStringLiteral("+") : QStringLiteral("-"));
    QCOMPARE(tiles,
             (QStringList{"第1天=通过+", "第2天=补训中-", "第3天=需补训-", "笔试=通过+",
                          "试讲=不通过-"}));
    // This record has just an id, a user who is not in the list and hours, so the rest of its card
    // is made of fallbacks: 待确认 for a day, 待考核 for the written exam.
    const TrainingCard& second = view.cards[1];
    QCOMPARE(second.teacherName, QStringLiteral("未关联老师"));
    QCOMPARE(second.subtitle, QStringLiteral("待定学科 · 人事报备 · 累计 12 课时"));
    QCOMPARE(second.status, QStringLiteral("培训中"));
    QCOMPARE(second.tiles[0].value, QStringLiteral("待确认"));
    QCOMPARE(second.tiles[3].value, QStringLiteral("待考核"));
    QCOMPARE(view.subjects.front().label, QStringLiteral("待定学科"));
    QVERIFY(view.subjects.front().value.isEmpty());
}

void TrainingPageTest::cardsMatchStoredTextsAsTheyRead_data()
{
    QTest::addColumn<QString>("records");
    QTest::addColumn<QStringList>("cards");  // teacher | subtitle | status | results (+ passed)
    // The users in the test body hold both " 7" and "7". Trimmed they are the same id and the
    // first one wins, so the number 7 and the text "7 " both find 七号, not 重号. "U1" does not find
    // u1, because case counts.
    QTest::newRow("ids padded, numbers, repeated, unknown")
        << R"([{"userId":" u1 ","intendedSubjectId":" math "},{"userId":7,"intendedSubjectId":"math"},
               {"userId":"7 "},{"userId":"u9","intendedSubjectId":"hist"},{"userId":"U1"}])"
        << QStringList{
               "周敏|数学 · 人事报备 · 累计 0 课时|培训中|待确认- 待确认- 待确认- 待考核- 待考核-",
               "七号|数学 · 人事报备 · 累计 0 课时|培训中|待确认- 待确认- 待确认- 待考核- 待考核-",
               "七号|待定学科 · 人事报备 · 累计 0 课时|培训中|待确认- 待确认- 待确认- 待考核- "
               "待考核-",
               "未关联老师|待定学科 · 人事报备 · 累计 0 课时|培训中|待确认- 待确认- 待确认- "
               "待考核- 待考核-",
               "未关联老师|待定学科 · 人事报备 · 累计 0 课时|培训中|待确认- 待确认- 待确认- "
               "待考核- 待考核-"};
    QTest::newRow("a user id padded with a wide space")
        << R"([{"userId":"u2"},{"userId":"\u3000u2"}])"
        << QStringList{"全角|待定学科 · 人事报备 · 累计 0 课时|培训中|待确认- 待确认- 待确认- "
                       "待考核- 待考核-",
                       "全角|待定学科 · 人事报备 · 累计 0 课时|培训中|待确认- 待确认- 待确认- "
                       "待考核- 待考核-"};
    // Blank text and null fall back to 人事报备 as a missing stage does, while the number 3 reads "3".
    // The padded 试讲 comes before and after the plain one, so a repeated value must read the same
    // again.
    QTest::newRow("stages padded, repeated, empty, numbers")
        << R"([{"userId":"u1","stage":" 试讲 "},{"userId":"u1","stage":"试讲"},{"userId":"u1","stage":" 试讲 "},
               {"userId":"u1","stage":""},{"userId":"u1","stage":"  "},{"userId":"u1","stage":null},{"userId":"u1","stage":3}])"
        << QStringList{
               "周敏|待定学科 · 试讲 · 累计 0 课时|培训中|待确认- 待确认- 待确认- 待考核- 待考核-",
               "周敏|待定学科 · 试讲 · 累计 0 课时|培训中|待确认- 待确认- 待确认- 待考核- 待考核-",
               "周敏|待定学科 · 试讲 · 累计 0 课时|培训中|待确认- 待确认- 待确认- 待考核- 待考核-",
               "周敏|待定学科 · 人事报备 · 累计 0 课时|培训中|待确认- 待确认- 待确认- 待考核- "
               "待考核-",
               "周敏|待定学科 · 人事报备 · 累计 0 课时|培训中|待确认- 待确认- 待确认- 待考核- "
               "待考核-",
               "周敏|待定学科 · 人事报备 · 累计 0 课时|培训中|待确认- 待确认- 待确认- 待考核- "
               "待考核-",
               "周敏|待定学科 · 3 · 累计 0 课时|培训中|待确认- 待确认- 待确认- 待考核- 待考核-"};
    // The mark follows the trimmed text: " 通过 " passes, the number 1 is shown as "1" and does not,
    // and an empty demo lesson falls back to 待考核.
    QTest::newRow("results padded, not offered, numbers, empty")
        << R"([{"userId":"u1","day1":" 通过 ","day2":"补训中","day3":"通过 ","writtenExam":1,"demoLesson":"",
                "status":" 已入职 "},
               {"userId":"u1","day1":"通过","day2":"通过","day3":"通过","writtenExam":"通过","demoLesson":"通过",
                "status":"补训中"}])"
        << QStringList{
               "周敏|待定学科 · 人事报备 · 累计 0 课时|已入职|通过+ 补训中- 通过+ 1- 待考核-",
               "周敏|待定学科 · 人事报备 · 累计 0 课时|补训中|通过+ 通过+ 通过+ 通过+ 通过+"};
}

// A record's user, subject, stage, status and results read as their trimmed text, whether the
// stored value is a padded string, a number or one the list has seen before.
void TrainingPageTest::cardsMatchStoredTextsAsTheyRead()
{
    QFETCH(QString, records);
    QFETCH(QStringList, cards);
    const QByteArray text = QStringLiteral(R"({"user":{"role":"hr"},
        "users":[{"id":"u1","name":"周敏"},{"id":" 7","name":"七号"},{"id":"7","name":"重号"},{"id":"\u3000u2","name":"全角"}],
        "subjects":[{"id":"math","name":"数学"},{"id":"math","name":"重复的数学"}],"trainingRecords":%1})")
                                .arg(records)
                                .toUtf8();
    const TrainingView view = trainingView(fixtureDocument(text.constData()));
    QStringList shown;
    for (const TrainingCard& card : view.cards) {
        QStringList results;
        for (const TrainingTile& tile : card.tiles)
            results << tile.value + (tile.passed ? QStringLiteral("+") : QStringLiteral("-"));
        shown << QStringList{card.teacherName, card.subtitle, card.status,
                             results.join(QLatin1Char(' '))}
                     .join(QLatin1Char('|'));
    }
    QCOMPARE(shown, cards);
}

void TrainingPageTest::managers_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("users");
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("edit");
    QTest::newRow("hr") << "hr"
                        << R"([{"id":"u1"}])" << true << true;
    QTest::newRow("leader") << "leader"
                            << R"([{"id":"u1"}])" << true << true;
    QTest::newRow("teacher") << "teacher"
                             << R"([{"id":"u1"}])" << false << false;
    // Creating needs a teacher to choose, editing does not: without users the create button is
    // hidden, yet a record can still be opened.
    QTest::newRow("manager without users") << "admin"
                                           << "[]" << false << true;
    QTest::newRow("case matters") << "Admin"
                                  << R"([{"id":"u1"}])" << false << false;
}

void TrainingPageTest::managers()
{
    QFETCH(QString, role);
    QFETCH(QString, users);
    QFETCH(bool, create);
    QFETCH(bool, edit);
    TrainingWorkspacePage page(&m_toasts);
    // isVisible() is false for a child of a hidden window, so without show() the create button
    // would look hidden for every role.
    page.show();
    const QByteArray usersText = users.toUtf8();
    page.setInputs(TrainingInputs{documentWithRole(role, usersText.constData()), {}, {}, {}});
    QCOMPARE(page.createButton()->isVisible(), create);
    QCOMPARE(page.list()->canOpen(page.model()->index(0)), edit);
    // The row is opened even where canOpen() said no: openRow() itself must refuse, or a dialog
    // would appear for a role without the right.
    page.list()->openRow(page.model()->index(0));
    QCOMPARE(lastDialog<TrainingEditDialog>(&page) != nullptr, edit);
}

void TrainingPageTest::editSendsStoredValuesBackAndEncodesTheId()
{
    setUpPage(QStringLiteral("research"));
    m_page->list()->openRow(m_page->model()->index(0));
    auto* dialog = lastDialog<TrainingEditDialog>(m_page.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->choice(1)->currentText(),
             QStringLiteral("补训中"));  // kept although not offered
    QCOMPARE(dialog->hoursField()->text(), QStringLiteral("12"));
    // choice(5) is the status, the one choice changed here. The others must come back in the PUT
    // as they were stored, 补训中 for day2 included.
    dialog->choice(5)->setCurrentIndex(dialog->choice(5)->findData(QStringLiteral("已入职")));
    dialog->hoursField()->setText(QStringLiteral(" 40 "));
    dialog->findChild<QPushButton*>(QStringLiteral("training-edit-submit"))->click();
    // The refresh count below is read without waiting, so the refresh has to have been called by
    // the time the toast is shown.
    QTRY_COMPARE(m_toasts.texts, QStringList{QStringLiteral("培训记录已更新")});
    QCOMPARE(m_refreshes, 1);
    // An unencoded slash would split the id r/1 into two path segments and address something else.
    const auto puts = m_server->requestsTo("PUT", QStringLiteral("/api/training-records/r%2F1"));
    QCOMPARE(puts.size(), 1);
    QCOMPARE(
        QString::fromUtf8(puts[0].body),
        QStringLiteral(
            R"({"day1":"通过","day2":"补训中","day3":"需补训","writtenExam":"通过","demoLesson":"不通过","status":"已入职","teachingHours":40})"));
}

void TrainingPageTest::hoursMustBeAWholeNumber_data()
{
    QTest::addColumn<QString>("hours");
    QTest::newRow("letters") << "abc";
    QTest::newRow("decimal") << "12.5";
    // One more than 9223372036854775807, the largest signed 64-bit value: all digits, and still
    // refused.
    QTest::newRow("beyond 64 bits") << "9223372036854775808";
    QTest::newRow("empty") << "";
}

void TrainingPageTest::hoursMustBeAWholeNumber()
{
    QFETCH(QString, hours);
    setUpPage(QStringLiteral("admin"));
    m_page->list()->openRow(m_page->model()->index(1));
    auto* dialog = lastDialog<TrainingEditDialog>(m_page.get());
    QVERIFY(dialog);
    dialog->hoursField()->setText(hours);
    dialog->findChild<QPushButton*>(QStringLiteral("training-edit-submit"))->click();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->errorLabel()->isVisible());
    QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("累计课时请填写整数"));
    // A write would have set the page busy (and been sent) by now.
    taliro::testing::drainPostedEvents();
    QVERIFY(!m_page->controller()->busy());
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(m_toasts.texts.isEmpty());
}

void TrainingPageTest::createSendsEmptySubjectAndFailuresHaveNoPrefix()
{
    // Takes the place of the answer from init(): the first POST succeeds, the second is refused
    // with the server's own text.
    m_server->on("POST", QStringLiteral("/api/training-records"))
        .then(FakeResponse::json(200, JsonObject{{"ok", true}}))
        .replyJson(400, JsonObject{{"error", "该老师已有培训记录"}});
    setUpPage(QStringLiteral("tenant_admin"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_page->createButton()->click();
        auto* dialog = lastDialog<TrainingCreateDialog>(m_page.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->userBox()->currentText(), QStringLiteral("周敏"));
        QCOMPARE(dialog->subjectBox()->currentText(), QStringLiteral("待定学科"));
        dialog->findChild<QPushButton*>(QStringLiteral("training-create-submit"))->click();
        QTRY_COMPARE(m_toasts.texts.size(), attempt + 1);
        // A click on a disabled button does nothing, so the next round must wait until the page
        // has finished this write.
        QTRY_VERIFY(m_page->createButton()->isEnabled());
    }
    // The server's error text is the whole second toast. The single refresh belongs to the first
    // attempt; the refused one must not cause another.
    QCOMPARE(m_toasts.texts, (QStringList{"培训记录已创建", "该老师已有培训记录"}));
    QCOMPARE(m_refreshes, 1);
    const auto posts = m_server->requestsTo("POST", QStringLiteral("/api/training-records"));
    QCOMPARE(posts.size(), 2);
    QCOMPARE(QString::fromUtf8(posts[0].body),
             QStringLiteral(R"({"userId":"u1","intendedSubjectId":""})"));
}

void TrainingPageTest::unusableIdSendsNothing()
{
    setUpPage(QStringLiteral("admin"));
    // Row 2 has the id ".", which as a path segment means the current level: URL normalisation
    // would drop it, and the PUT would go to the collection instead of a record. The dialog still
    // opens; the refusal comes on saving, as a toast.
    m_page->list()->openRow(m_page->model()->index(2));
    auto* dialog = lastDialog<TrainingEditDialog>(m_page.get());
    QVERIFY(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("training-edit-submit"))->click();
    QTRY_COMPARE(m_toasts.texts, QStringList{QStringLiteral("记录缺少有效编号")});
    QVERIFY(m_server->requests().isEmpty());
}

void TrainingPageTest::editFollowsItsRecordAcrossRefreshes_data()
{
    QTest::addColumn<QString>("records");  // ids of the refreshed document's records
    QTest::addColumn<QString>("path");  // of the PUT; empty: nothing sent
    // r2 moves from row 1 to row 2. A save that remembered the row would write r/1.
    QTest::newRow("a new record first") << "n r/1 r2"
                                        << "/api/training-records/r2";
    QTest::newRow("the one above removed") << "r2"
                                           << "/api/training-records/r2";
    // Row 1 now holds the record n, which must not receive the edit meant for r2.
    QTest::newRow("the record gone") << "r/1 n"
                                     << "";
}

// The edit dialog of record r2 stays open while a refresh changes the list: saving writes r2
// wherever it now stands, or nothing when it is gone.
void TrainingPageTest::editFollowsItsRecordAcrossRefreshes()
{
    QFETCH(QString, records);
    QFETCH(QString, path);
    setUpPage(QStringLiteral("admin"));
    m_page->list()->openRow(m_page->model()->index(1));
    auto* dialog = lastDialog<TrainingEditDialog>(m_page.get());
    QVERIFY(dialog);
    QStringList entries;
    for (const QString& id : records.split(QLatin1Char(' ')))
        entries << QStringLiteral(R"({"id":"%1","userId":"u1"})").arg(id);
    const QByteArray text
        = QStringLiteral(
              R"({"user":{"role":"admin"},"users":[{"id":"u1","name":"周敏"}],"trainingRecords":[%1]})")
              .arg(entries.join(QLatin1Char(',')))
              .toUtf8();
    const PageOperations ops = m_api->pageOperations();
    m_page->setInputs(
        TrainingInputs{std::make_shared<const SectionedDocument>(fixtureObject(text.constData())),
                       ops.post, ops.put, [this]() -> QCoro::Task<void> {
                           ++m_refreshes;
                           co_return;
                       }});
    QVERIFY(dialog->isVisible());
    dialog->findChild<QPushButton*>(QStringLiteral("training-edit-submit"))->click();
    QTRY_COMPARE(m_toasts.texts.size(), 1);
    m_server->fence();
    if (path.isEmpty()) {
        QCOMPARE(m_toasts.texts.last(), QStringLiteral("该记录已不存在"));
        QVERIFY(m_server->requests().isEmpty());
    } else {
        QCOMPARE(m_toasts.texts.last(), QStringLiteral("培训记录已更新"));
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests()[0].path, path);
    }
}

// Counts the call and, if there is a page, gives it the new document. The same document is set as
// the next refresh result, so later refreshes show these records again.
QCoro::Task<void> TrainingPageTest::refreshWith(WorkspaceDocument document)
{
    ++m_refreshes;
    if (m_page)
        m_page->setInputs(inputsWith(document, document));
    co_return;
}

// `shown` is displayed now and `refreshed` arrives with the first refresh, through refreshWith,
// which calls back here for the inputs that follow. refreshWith takes the document by value, so a
// running refresh does not depend on the lambda that started it, which setInputs may replace.
TrainingInputs TrainingPageTest::inputsWith(WorkspaceDocument shown, WorkspaceDocument refreshed)
{
    const PageOperations ops = m_api->pageOperations();
    return TrainingInputs{std::move(shown), ops.post, ops.put,
                          [this, refreshed] { return refreshWith(refreshed); }};
}

// A training started from "开始培训" lands at the end of a long list: once the refresh brings
// it, its card is scrolled into view, current and has the keyboard, found by its id even when
// the same refresh brought another manager's new record after it.
void TrainingPageTest::startedTrainingIsScrolledIntoViewAndCurrent()
{
    // Twelve records, r0 to r11, all of one teacher, followed by `extra`.
    const auto document = [](const QStringList& extra) {
        QStringList records;
        for (int i = 0; i < 12; ++i)
            records << QStringLiteral(R"({"id":"r%1","userId":"u2"})").arg(i);
        records += extra;
        const QByteArray text = QStringLiteral(R"({"user":{"role":"hr"},
            "users":[{"id":"u1","name":"周敏"},{"id":"u2","name":"李想"},{"id":"u3","name":"王芳"}],
            "trainingRecords":[%1]})")
                                    .arg(records.join(QLatin1Char(',')))
                                    .toUtf8();
        return makeWorkspaceDocument(fixtureObject(text.constData()));
    };
    m_page = std::make_unique<TrainingWorkspacePage>(&m_toasts);
    m_page->resize(900, 600);
    // The POST answer from init() carries no record id, so the two new records can be told apart
    // only by the refreshed document: tr-new belongs to u1, the teacher the dialog picks, and
    // tr-other to u3.
    m_page->setInputs(inputsWith(
        document({}),
        document({R"({"id":"tr-new","userId":"u1"})", R"({"id":"tr-other","userId":"u3"})"})));
    m_page->show();
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    ui::RowListView* list = m_page->list();
    const QRect shown = list->viewport()->rect();
    // The last row must not be on screen yet; otherwise the visibility check at the end could pass
    // without any scrolling.
    QVERIFY(!shown.intersects(list->visualRect(m_page->model()->index(11))));

    m_page->createButton()->click();
    auto* dialog = lastDialog<TrainingCreateDialog>(m_page.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->userBox()->currentText(), QStringLiteral("周敏"));
    dialog->findChild<QPushButton*>(QStringLiteral("training-create-submit"))->click();
    QTRY_COMPARE(m_toasts.texts, QStringList{QStringLiteral("培训记录已创建")});
    QCOMPARE(m_refreshes, 1);
    const int row = m_page->model()->rowOf(QStringLiteral("tr-new"));
    // Rows 0 to 11 are the old records, so tr-new is row 12 and tr-other row 13; simply picking
    // the last row would fail here.
    QCOMPARE(row, 12);
    QCOMPARE(list->currentIndex().row(), row);
    QVERIFY(shown.contains(list->visualRect(list->currentIndex())));
    // (Offscreen, the closed dialog gives the activation back to no window: the window's own
    // focus widget is what the keyboard gets once it is active again.)
    QCOMPARE(m_page->focusWidget(), list);
    // With TALIRO_SCREENSHOT_DIR set: what the user sees then, the window active again.
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    QCOMPARE(QApplication::focusWidget(), list);
    const testing::ScreenshotHarness shots = testing::ScreenshotHarness::whenAsked();
    if (shots.enabled())
        QVERIFY(shots.save(m_page.get(), QStringLiteral("page_training_started")));
}

QTEST_MAIN(TrainingPageTest)
#include "training_page_test.moc"
