/*
 * Drives a real announcements page with QtTest and checks what the user sees and what goes out
 * over HTTP. For each run, init() sets up a fake server, an API client and a fake date picker, and
 * makePage() builds a page whose two timers and clock are under the test's control. Tests then
 * feed the page JSON documents through setInputs(), act on it by keys, clicks or runAction(), and
 * compare widgets, toasts and recorded requests. Answers come back asynchronously, so results of a
 * write are awaited with QTRY macros, while timer turns are triggered by hand.
 */
#include "core/announcements/announcement_rules.h"
#include "core/api/api_client.h"
#include "core/json/lenient.h"
#include "features/announcements/announcement_carousel.h"
#include "features/announcements/announcement_dialog.h"
#include "features/announcements/announcement_list.h"
#include "features/announcements/announcements_workspace_page.h"
#include "ui/question_dialog.h"
#include "ui/row_list_view.h"
#include "recording_toasts.h"

#include "fake_date_time_picker.h"
#include "fake_platform_server.h"
#include "json_fixture.h"
#include "wait_for.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

using namespace taliro;
using namespace taliro::announcements;
using taliro::testing::FakeDateTimePicker;
using taliro::testing::FakePlatformServer;
using taliro::testing::fixtureObject;

namespace {

// Timer in which no time passes: it records what the page asked of it, and a test decides when it
// goes off. fire() emits whether or not the timer is active, so a test that fires it after a stop
// or while the page is hidden checks the receiver, not the timer.
class FakeTimer : public PageTimer
{
public:
    using PageTimer::PageTimer;
    // Starting a timer that is already active replaces the interval and counts once more, which is
    // how a restart can be told from a timer that simply went on.
    void start(int milliseconds) override
    {
        active = true;
        interval = milliseconds;
        ++starts;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    void fire() { Q_EMIT fired(); }
    bool active = false;
    int interval = 0;
    // Counts starts since construction; stop() does not lower it, so tests compare totals.
    int starts = 0;
};

// Builds the shared document the page reads. role goes inside JSON quotes, while announcements and
// subjects have to be complete JSON arrays. The default subjects hold one without a status and one
// paused, so that tests can see the paused one being left out.
WorkspaceDocument
document(const QString& role, const QString& announcements,
         const QString& subjects
         = R"([{"id":"math","name":"数学"},{"id":"hist","name":"历史","status":"paused"}])")
{
    // The three-argument arg() fills all places in one pass, so a percent sign followed by a digit
    // in the inserted JSON is not taken for another place. Note the order: %2 is the subjects, %3
    // the announcements, unlike the function's parameters.
    const QByteArray text
        = QStringLiteral(R"({"user":{"role":"%1"},"subjects":%2,"globalAnnouncements":%3})")
              .arg(role, subjects, announcements)
              .toUtf8();
    return std::make_shared<const SectionedDocument>(fixtureObject(text.constData()));
}

// The draft stands between b and c, so positions differ by view: c is page 2 of the carousel but
// row 3 of the full list, and a carousel that let the draft in would count 4 instead of 3.
const QString kThreePublished = QStringLiteral(R"([{"id":"a","status":"published","title":"甲"},
    {"id":"b","status":"published","title":"乙"},{"id":"d","status":"draft","title":"丁"},
    {"id":"c","status":"published","title":"丙"}])");

// Published announcements from "id" or "id=title" tokens; a bare id gets the title "题" + id.
QString publishedList(const QString& tokens)
{
    // No tokens give an empty array, which is still a valid list for document().
    QStringList entries;
    for (const QString& token : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Splits at the first equals sign: "e=新标题" gives id e with title 新标题, while a bare "e"
        // gives title 题e. The id also ends up in the text, so a card's text shows which record it
        // came from.
        const QString id = token.section(QLatin1Char('='), 0, 0);
        const QString title = token.contains(QLatin1Char('=')) ? token.section(QLatin1Char('='), 1)
                                                               : QStringLiteral("题") + id;
        entries
            << QStringLiteral(
                   R"({"id":"%1","status":"published","title":"%2","text":"正文%1","date":"2026-12-01"})")
                   .arg(id, title);
    }
    return QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString numberedIds(int count)
{
    // numberedIds(3) is "n0 n1 n2". The number in each id equals its position, so a test can
    // derive the expected id, title, text and palette from the page number alone.
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << QStringLiteral("n%1").arg(i);
    return ids.join(QLatin1Char(' '));
}

// Every widget of the carousel's window shows the card of its own page, stands where that page
// is at the current scroll offset, and no other card widget exists.
void verifyWindow(const AnnouncementCarousel& carousel)
{
    // A failed check below returns from this helper only, and the calling test goes on. A caller
    // that must stop has to ask QTest::currentTestFailed() afterwards, as the step loop in
    // carouselTurnsThroughManyCards() does.
    const auto window = carousel.cardWidgets();
    QCOMPARE(int(window.size()),
             std::min(carousel.count(), int(AnnouncementCarousel::kWindowSize)));
    // findChildren() also sees hidden and nested widgets, so a card left behind by an earlier
    // window would raise this count above the window's size.
    QCOMPARE(carousel.findChildren<CelebrationCardWidget*>().size(), qsizetype(window.size()));
    // The offset is measured in pages and may be a fraction. During a scroll it is the animation's
    // current value, such as 1.5 halfway between pages 1 and 2; at rest it is the page itself.
    const double offset = carousel.animation()->state() == QAbstractAnimation::Running
        ? carousel.animation()->currentValue().toDouble()
        : double(carousel.page());
    // A page is narrower than the carousel, which is why parts of the neighbouring cards show on
    // both sides of the middle one.
    const double pageWidth = carousel.width() * AnnouncementCarousel::kPageFraction;
    for (int i = 0; i < int(window.size()); ++i) {
        const int page = carousel.windowStart() + i;
        const CelebrationCard* card = carousel.cardAt(page);
        QVERIFY(card);
        QCOMPARE(window[i], carousel.cardWidget(page));
        QCOMPARE(window[i]->card(), *card);
        QCOMPARE(window[i]->objectName(), QStringLiteral("announcement-card-") + card->id);
        QVERIFY(window[i]->accessibleName().startsWith(card->title));
        // The page at the offset is centred and each page further on stands one page width to the
        // right. If the view were 1000 wide and a page 800, the current card would stand at 100,
        // the next at 900 and the previous at -700. The comparison is exact, so the carousel has
        // to cut fractions the way int() does, towards zero.
        QCOMPARE(window[i]->x(),
                 int((carousel.width() - pageWidth) / 2 + (page - offset) * pageWidth));
    }
    // The pages in view (the one shown and what shows of its neighbours) all have their widget.
    for (int page = 0; page < carousel.count(); ++page) {
        const double left = (carousel.width() - pageWidth) / 2 + (page - offset) * pageWidth;
        // Both comparisons are strict: a page that merely touches an edge of the view shows
        // nothing and needs no widget.
        if (left < carousel.width() && left + pageWidth > 0)
            QVERIFY2(carousel.cardWidget(page),
                     qPrintable(QStringLiteral("page %1 in view has no card").arg(page)));
    }
}

// Keeps the menu's order, so comparing the result with a list checks the order of the items as
// well as their texts.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

}  // namespace

// Holds the fakes and the page for one run. QtTest calls init() before and cleanup() after each
// test function, and again for each row of a data-driven one, so no row sees the requests, toasts
// or page of another.
class AnnouncementsPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void carouselTicks();
    void statusMenusAndCards_data();
    void statusMenusAndCards();
    void managers_data();
    void managers();
    void noSubjectsNoCreateAndEditDoesNothing();
    void dialogChecksAndSends_data();
    void dialogChecksAndSends();
    void storedDateKeepsItsCalendarDayAndIsClamped();
    void publishCelebratesAndRestartsTheOverlay();
    void refreshAndTicksReuseCards();
    void carouselTurnsThroughManyCards_data();
    void carouselTurnsThroughManyCards();
    void refreshUpdatesCarouselCardsInPlace_data();
    void refreshUpdatesCarouselCardsInPlace();
    void deleteAsksFirstAndUnusableIdsSendNothing();
    void cardsAreAsTallAsTheirDescription();
    void actionWhileAnotherRunsSendsNothing();
    void actionsFollowTheirRecordAcrossRefreshes_data();
    void actionsFollowTheirRecordAcrossRefreshes();

private:
    void makePage(const QString& role, const QString& announcements);
    // Picks the fake by the same flag the page passes to the timer factory: true is the carousel's
    // timer, false the one that ends a celebration. Valid only after makePage().
    FakeTimer* timer(bool periodic) const
    {
        return periodic ? m_carouselTimer : m_celebrationTimer;
    }

    // The order of these members matters on destruction: the page goes first, then the client
    // whose operations it was given, then the server the client talks to.
    std::unique_ptr<FakePlatformServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<AnnouncementsWorkspacePage> m_page;
    std::shared_ptr<FakeDateTimePicker> m_picker;
    // Not owned here. Each timer is created with the parent the page hands to the factory, so
    // these pointers are meant for use only while the current page lives; makePage() sets them
    // anew.
    FakeTimer* m_carouselTimer = nullptr;
    FakeTimer* m_celebrationTimer = nullptr;
    testing::RecordingToasts m_toasts;
    // Counts how often the page ran the refresh it was given. That refresh loads nothing, so the
    // page keeps its old document until a test calls setInputs() itself.
    int m_refreshes = 0;
};

void AnnouncementsPageTest::init()
{
    m_server = std::make_unique<FakePlatformServer>();
    // By default every write succeeds. The pattern covers both the collection and single records;
    // a test that needs another answer registers a more specific path later and relies on that one
    // being used.
    for (const QByteArray method : {"POST", "PUT", "DELETE"})
        m_server->on(method, QStringLiteral("/api/announcements*"))
            .replyJson(200, JsonObject{{"ok", true}});
    // The client needs the base URL of this run's server, so the server has to exist first.
    m_api = std::make_unique<ApiClient>(m_server->baseUrl());
    m_picker = std::make_shared<FakeDateTimePicker>();
    // The picker is installed globally rather than passed to the page, so cleanup() has to take it
    // out again.
    ui::DateTimePicker::install(m_picker);
    m_toasts.texts.clear();
    m_refreshes = 0;
}

void AnnouncementsPageTest::cleanup()
{
    // The page and its dialogs go while the fake picker is still installed, so nothing that could
    // ask for a date outlives it.
    m_page.reset();
    ui::DateTimePicker::install(nullptr);
}

void AnnouncementsPageTest::makePage(const QString& role, const QString& announcements)
{
    // The page asks the factory for its timers, and the flag tells which of the two is wanted. The
    // lambda keeps a pointer to each so that tests can fire them.
    m_page = std::make_unique<AnnouncementsWorkspacePage>(
        &m_toasts, [this](bool periodic, QObject* parent) {
            auto* made = new FakeTimer(parent);
            (periodic ? m_carouselTimer : m_celebrationTimer) = made;
            return made;
        });
    // The clock counts in microseconds, hence the factor 1000 on the milliseconds. Fixing it at 16
    // December 2026 keeps the limits of the date picker the same on whatever day the tests run.
    m_page->setClock(
        [] { return QDateTime(QDate(2026, 12, 16), QTime(9, 0)).toMSecsSinceEpoch() * 1000; });
    // Card positions and text wrapping depend on the width, so the page gets a fixed size.
    m_page->resize(1000, 800);
    // Shown before it gets its inputs because isVisible() is false for children of a hidden page
    // and the carousel does not turn while hidden.
    m_page->show();
    const PageOperations ops = m_api->pageOperations();
    // The operations lead to the fake server through the real client, so requests are checked as
    // they arrive over HTTP. The last entry is the refresh, which only counts its runs.
    m_page->setInputs(AnnouncementsInputs{document(role, announcements), ops.post, ops.put, ops.del,
                                          [this]() -> QCoro::Task<void> {
                                              ++m_refreshes;
                                              co_return;
                                          }});
}

// Covers the index rule on its own first, then the same rule through the page: 5 s between turns,
// a wrap at the end, and no movement when hidden or when one card is left.
void AnnouncementsPageTest::carouselTicks()
{
    QCOMPARE(nextCarouselIndex(0, 3), 1);
    QCOMPARE(nextCarouselIndex(2, 3), 0);
    QCOMPARE(nextCarouselIndex(0, 1), 0);
    QCOMPARE(nextCarouselIndex(5, 3), 0);  // the list shrank since the last turn

    makePage(QStringLiteral("teacher"), kThreePublished);
    QVERIFY(timer(true)->active);
    QCOMPARE(timer(true)->interval, 5000);
    QCOMPARE(m_page->carousel()->count(), 3);
    QList<int> pages;
    // Four turns over three cards: from 0 to 1, 2, back to 0, then 1, which shows the wrap and
    // that turning goes on after it.
    for (int i = 0; i < 4; ++i) {
        timer(true)->fire();
        pages << m_page->carousel()->page();
    }
    QCOMPARE(pages, (QList<int>{1, 2, 0, 1}));
    QCOMPARE(m_page->carousel()->animation()->duration(), 450);
    QCOMPARE(m_page->carousel()->animation()->easingCurve().type(), QEasingCurve::OutCubic);

    // A swipe to the last page: the next turn goes to the first.
    QTest::keyClick(m_page->carousel(), Qt::Key_Right);
    // The arrow key moved the carousel from 1 to 2, and the controller has to learn of it. If it
    // still held 1, the next timer turn would go to 2 again instead of wrapping to 0.
    QCOMPARE(m_page->controller()->carouselIndex(), 2);
    timer(true)->fire();
    QCOMPARE(m_page->carousel()->page(), 0);

    // While hidden the carousel does not turn; one published announcement never moves.
    m_page->hide();
    // The fake fires although the page is hidden, so it is the page that has to ignore the turn.
    timer(true)->fire();
    QCOMPARE(m_page->carousel()->page(), 0);
    m_page->show();
    // The record has no status and still counts as shown in the carousel. The operations and the
    // refresh are left empty because no write follows.
    m_page->setInputs(AnnouncementsInputs{
        document(QStringLiteral("teacher"), R"([{"id":"x","title":"一"}])"), {}, {}, {}, {}});
    timer(true)->fire();
    timer(true)->fire();
    QCOMPARE(m_page->controller()->carouselIndex(), 0);
    QCOMPARE(m_page->carousel()->count(), 1);

    m_page->setInputs(
        AnnouncementsInputs{document(QStringLiteral("teacher"), "[]"), {}, {}, {}, {}});
    // With no cards a notice takes the carousel's place; isVisible() also requires that the page
    // was shown again above.
    QVERIFY(m_page->carouselEmpty()->isVisible());
    QCOMPARE(m_page->carouselEmpty()->text(), QStringLiteral("暂无已发布喜报"));

    m_page->controller()->stop();
    QVERIFY(!timer(true)->active);
}

void AnnouncementsPageTest::statusMenusAndCards_data()
{
    QTest::addColumn<QString>("announcement");
    QTest::addColumn<bool>("inCarousel");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<QString>("details");
    // A missing status is treated differently in two places: the carousel shows the record, while
    // its management card is labelled a draft and offers publishing.
    QTest::newRow("no status") << R"({"id":"n","title":"无状态"})" << true << "草稿"
                               << QStringList{"编辑", "发布", "删除"}
                               << "未指定学科 · 未填写成绩对比 · 未设置日期";
    // Numbers are written without needless decimals, so 80 stays 80 and 92.5 keeps its fraction.
    // The improvement comes from the record's own field.
    QTest::newRow("published")
        << R"({"id":"p","status":"published","subjectName":"数学","originalScore":80,"newScore":92.5,"improvement":12.5,"date":"2024-03-05"})"
        << true << "已发布" << QStringList{"编辑", "撤回", "删除"}
        << "数学 · 80 → 92.5（提高 12.5） · 2024-03-05";
    // Scores given as strings are accepted. The improvement is not worked out from 80 and 90:
    // without the field, a dash stands in its place.
    QTest::newRow("retracted")
        << R"({"id":"r","status":"retracted","originalScore":"80","newScore":"90"})" << false
        << "已撤回" << QStringList{"编辑", "发布", "删除"}
        << "未指定学科 · 80 → 90（提高 -） · 未设置日期";
    // One score alone makes no comparison, so the card shows the same text as with none.
    QTest::newRow("one score") << R"({"id":"o","status":"draft","originalScore":80})" << false
                               << "草稿" << QStringList{"编辑", "发布", "删除"}
                               << "未指定学科 · 未填写成绩对比 · 未设置日期";
}

void AnnouncementsPageTest::statusMenusAndCards()
{
    QFETCH(QString, announcement);
    QFETCH(bool, inCarousel);
    QFETCH(QString, chip);
    QFETCH(QStringList, menu);
    QFETCH(QString, details);
    // A manager's role is needed here, since the management cards and their menus are what is
    // tested.
    makePage(QStringLiteral("admin"), "[" + announcement + "]");
    QCOMPARE(m_page->carousel()->count(), inCarousel ? 1 : 0);
    // The management list holds the record whatever its status, so row 0 exists even in the rows
    // where the carousel stays empty.
    const ManagementCard* card = m_page->model()->cardAt(0);
    QVERIFY(card);
    QCOMPARE(card->statusLabel, chip);
    QCOMPARE(card->details, details);
    QCOMPARE(m_page->countLabel()->text(), QStringLiteral("1 条"));
    // The menu comes back open and carries the record's id in its object name, which ties it to
    // the record rather than to a row.
    QMenu* actions = m_page->openActions(0);
    QVERIFY(actions);
    QCOMPARE(actions->objectName(), QStringLiteral("announcement-actions-") + card->id);
    QCOMPARE(menuTexts(actions), menu);
    actions->close();
}

void AnnouncementsPageTest::managers_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("manages");
    QTest::newRow("backend_dispatcher") << "backend_dispatcher" << true;
    QTest::newRow("tenant_admin") << "tenant_admin" << true;
    QTest::newRow("teacher") << "teacher" << false;
    QTest::newRow("hr") << "hr" << false;
}

void AnnouncementsPageTest::managers()
{
    // The role decides over the create button and the management section only; the carousel is
    // visible for all four roles tested.
    QFETCH(QString, role);
    QFETCH(bool, manages);
    makePage(role, kThreePublished);
    QCOMPARE(m_page->createButton()->isVisible(), manages);
    QCOMPARE(m_page->managementSection()->isVisible(), manages);
    QVERIFY(m_page->carousel()->isVisible());
}

void AnnouncementsPageTest::noSubjectsNoCreateAndEditDoesNothing()
{
    makePage(QStringLiteral("admin"), kThreePublished);
    // Swaps in a document whose single subject is paused. Managing stays possible, but with no
    // subject to offer, creating is hidden.
    m_page->setInputs(
        AnnouncementsInputs{document(QStringLiteral("admin"), kThreePublished,
                                     R"([{"id":"hist","name":"历史","status":"paused"}])"),
                            {},
                            {},
                            {},
                            {}});
    QVERIFY(!m_page->createButton()->isVisible());
    QVERIFY(m_page->managementSection()->isVisible());
    // Record a is in the document, so it is the lack of a usable subject, not a missing record,
    // that keeps the dialog from opening.
    m_page->runAction(QStringLiteral("a"), AnnouncementAction::edit);
    QVERIFY(m_page->findChildren<AnnouncementDialog*>().isEmpty());
}

void AnnouncementsPageTest::dialogChecksAndSends_data()
{
    QTest::addColumn<QString>("student");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("score");
    // An empty error means the input is valid and must be sent; then body is compared as text, so
    // the order of its keys and the string form of the scores count too.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("body");
    const QString scoreError = QStringLiteral("成绩必须是数字；未知成绩请留空，不能按 0 自动生成");
    // Surrounding blanks are cut from the name, the description and the scores, so " 85 " is sent
    // as the string "85".
    QTest::newRow("blanks trimmed")
        << " 张三 "
        << " 85 "
        << "85.5"
        << ""
        << R"({"studentName":"张三","subjectId":"math","originalScore":"85","newScore":"85.5","description":"进步明显","date":"2024-03-05","status":"draft"})";
    // An unknown score is allowed and travels as an empty string, not as 0.
    QTest::newRow("both empty")
        << "张三"
        << ""
        << ""
        << ""
        << R"({"studentName":"张三","subjectId":"math","originalScore":"","newScore":"","description":"进步明显","date":"2024-03-05","status":"draft"})";
    QTest::newRow("unit") << "张三"
                          << "85分"
                          << "" << scoreError << "";
    QTest::newRow("inf") << "张三"
                         << "80"
                         << "inf" << scoreError << "";
    QTest::newRow("NaN") << "张三"
                         << "NaN"
                         << "90" << scoreError << "";
    // Both the name and a score are wrong here, which fixes the order of the checks: the name is
    // reported first.
    QTest::newRow("name first") << "   "
                                << "85分"
                                << ""
                                << "请填写学生姓名"
                                << "";
}

void AnnouncementsPageTest::dialogChecksAndSends()
{
    QFETCH(QString, student);
    QFETCH(QString, original);
    QFETCH(QString, score);
    QFETCH(QString, error);
    QFETCH(QString, body);
    makePage(QStringLiteral("admin"), "[]");
    m_page->createButton()->click();
    auto* dialog = m_page->findChild<AnnouncementDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("新建喜报"));
    QCOMPARE(dialog->subjectBox()->count(), 1);  // the paused subject is not offered
    // Set before the click, since the fake answers with whatever it holds when the button asks for
    // a date.
    m_picker->answer = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    dialog->dateButton()->click();
    QCOMPARE(dialog->dateButton()->text(), QStringLiteral("2024-03-05"));
    QCOMPARE(m_picker->picks.back().firstDate, QDate(2020, 1, 1));
    // The range follows the page's clock, not the real date: 3650 days after 16 December 2026 is
    // 13 December 2036, three days short of ten years because of the leap days in 2028, 2032 and
    // 2036.
    QCOMPARE(m_picker->picks.back().lastDate, QDate(2026, 12, 16).addDays(3650));
    // An announcement has a date without a time, so the picker must not be asked for a time step.
    QVERIFY(!m_picker->picks.back().timeStepOpensAt);
    dialog->studentField()->setText(student);
    dialog->originalField()->setText(original);
    dialog->newScoreField()->setText(score);
    // The blanks around the text are there to be trimmed; the expected bodies hold it without
    // them.
    dialog->descriptionField()->setPlainText(QStringLiteral(" 进步明显 "));
    dialog->findChild<QPushButton*>(QStringLiteral("announcement-save-draft"))->click();
    if (!error.isEmpty()) {
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->errorLabel()->text(), error);
        // Lets queued work run first. Without this, a write that was only posted would not have
        // set the busy flag yet and the two checks after it would pass too early.
        taliro::testing::drainPostedEvents();
        QVERIFY(!m_page->controller()->busy());  // a write would have set it
        QVERIFY(m_server->requests().isEmpty());
        return;
    }
    // The toast appears after the server has answered, so once it is there the request can be read
    // from the server's record.
    QTRY_COMPARE(m_toasts.texts, QStringList{QStringLiteral("喜报草稿已保存")});
    const auto posts = m_server->requestsTo("POST", QStringLiteral("/api/announcements"));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(QString::fromUtf8(posts[0].body), body);
}

void AnnouncementsPageTest::storedDateKeepsItsCalendarDayAndIsClamped()
{
    // The day is taken as written. 23:30 at eight hours behind UTC is 07:30 on 6 March in UTC, so
    // converting the time first could move the date by a day.
    QCOMPARE(storedDate(JsonValue("2024-03-05T23:30:00-08:00")), QDate(2024, 3, 5));
    QCOMPARE(storedDate(JsonValue("2024-03-05")), QDate(2024, 3, 5));
    // Neither another notation nor a day that does not exist, 30 February, yields a date; they
    // give an empty result instead of a guess.
    QVERIFY(!storedDate(JsonValue("05/03/2024")));
    QVERIFY(!storedDate(JsonValue("2024-02-30")));

    // The record needs two corrections on opening: its date lies before the picker's first day, 1
    // January 2020, and its subject is paused and so cannot be offered.
    makePage(
        QStringLiteral("admin"),
        R"([{"id":"e","status":"published","studentName":"李","subjectId":"hist","date":"2019-06-01","originalScore":70,"newScore":88}])");
    m_page->runAction(QStringLiteral("e"), AnnouncementAction::edit);
    auto* dialog = m_page->findChild<AnnouncementDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("编辑喜报"));
    // 1 June 2019 is raised to the first allowed day, so the picker opens within its own range.
    QCOMPARE(dialog->date(), QDate(2020, 1, 1));
    QCOMPARE(dialog->subjectBox()->currentData().toString(),
             QStringLiteral("math"));  // paused subject: the first
    // The stored score is a JSON number; the field shows it as plain text, 70 without decimals.
    QCOMPARE(dialog->originalField()->text(), QStringLiteral("70"));
    // An empty answer stands for a picker closed without a choice.
    m_picker->answer.reset();
    dialog->dateButton()->click();
    QCOMPARE(m_picker->picks.back().initialDate, QDate(2020, 1, 1));
    QCOMPARE(dialog->date(), QDate(2020, 1, 1));  // cancelling keeps the date
    // Despite the button's object name, saving an edited record goes out as a PUT to that record
    // and must not turn a published one back into a draft.
    dialog->findChild<QPushButton*>(QStringLiteral("announcement-save-draft"))->click();
    QTRY_COMPARE(m_toasts.texts, QStringList{QStringLiteral("喜报已更新")});
    const auto puts = m_server->requestsTo("PUT", QStringLiteral("/api/announcements/e"));
    QCOMPARE(puts.size(), 1);
    QCOMPARE(textValue(field(puts[0].json(), "status")),
             QStringLiteral("published"));  // sent back unchanged
}

void AnnouncementsPageTest::publishCelebratesAndRestartsTheOverlay()
{
    makePage(QStringLiteral("admin"),
             R"([{"id":"a/1","status":"draft"},{"id":"b","status":"draft"}])");
    QCOMPARE(m_page->overlayOpacity(), 0.0);
    // The overlay covers the page while celebrating, so it has to let clicks through to the
    // controls beneath it.
    QVERIFY(m_page->overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The slash in the id is deliberate. It has to reach the server as %2F, or the id would split
    // into two path segments and address something else.
    m_page->runAction(QStringLiteral("a/1"), AnnouncementAction::publish);
    QTRY_COMPARE(m_toasts.texts, QStringList{QStringLiteral("喜报已发布")});
    QVERIFY(m_page->controller()->celebrating());
    QVERIFY(timer(false)->active);
    // How long the celebration lasts, in milliseconds, before the timer ends it.
    QCOMPARE(timer(false)->interval, 1300);
    QCOMPARE(m_server->requestsTo("PUT", QStringLiteral("/api/announcements/a%2F1")).size(), 1);
    QCOMPARE(QString::fromUtf8(m_server->requests().back().body),
             QStringLiteral(R"({"action":"publish"})"));
    // The fade is a real animation, so its end is awaited rather than triggered.
    QTRY_COMPARE(m_page->overlayOpacity(), 1.0);

    // Published while the first celebration is still on, since its timer has not been fired.
    m_page->runAction(QStringLiteral("b"), AnnouncementAction::publish);
    QTRY_COMPARE(m_toasts.texts.size(), 2);
    QCOMPARE(timer(false)->starts, 2);  // the second publish restarted the 1300 ms
    QVERIFY(m_page->controller()->celebrating());
    // One firing ends the celebration although two publishes began it: the second took over the
    // same timer.
    timer(false)->fire();
    QVERIFY(!m_page->controller()->celebrating());
    QTRY_VERIFY(!m_page->overlay()->isVisible());

    // Retracting does not celebrate; a failure shows its own text and starts nothing.
    m_server->on("PUT", QStringLiteral("/api/announcements/b"))
        .replyJson(409, JsonObject{{"error", "只有已发布的喜报可以撤回"}});
    // The refresh changed nothing, so b is still a draft in the page's document. The request goes
    // out all the same, and the refusal comes from the server.
    m_page->runAction(QStringLiteral("b"), AnnouncementAction::retract);
    QTRY_COMPARE(m_toasts.texts.size(), 3);
    QCOMPARE(m_toasts.texts.last(), QStringLiteral("只有已发布的喜报可以撤回"));
    QCOMPARE(timer(false)->starts, 2);
    // One refresh for each publish that succeeded and none for the refused retraction.
    QCOMPARE(m_refreshes, 2);
}

void AnnouncementsPageTest::refreshAndTicksReuseCards()
{
    makePage(QStringLiteral("admin"), kThreePublished);
    // Counts all card widgets made so far. Comparing it later catches cards that were deleted and
    // built again, which the number of cards on screen would not show.
    const qint64 made = m_page->carousel()->widgetsCreated();
    QCOMPARE(made, 3);
    // Holds the widget pointers, so the later comparison asks for the very same objects in the
    // same order, not for equal ones.
    const auto before = m_page->carousel()->cardWidgets();
    timer(true)->fire();
    timer(true)->fire();
    m_page->setInputs(
        AnnouncementsInputs{document(QStringLiteral("admin"), kThreePublished), {}, {}, {}, {}});
    QCOMPARE(m_page->carousel()->widgetsCreated(), made);
    QCOMPARE(m_page->carousel()->cardWidgets(), before);
    // The search includes the JSON quotes, so it matches the whole title and nothing else. The
    // constant is copied first because replace() changes the string it is called on.
    const QString changed
        = QString(kThreePublished).replace(QStringLiteral("\"乙\""), QStringLiteral("\"乙改\""));
    m_page->setInputs(
        AnnouncementsInputs{document(QStringLiteral("admin"), changed), {}, {}, {}, {}});
    QCOMPARE(m_page->carousel()->widgetsCreated(), made);
    // The carousel puts its decoration around the title in the card, so the stored title 乙改
    // appears in this form.
    QCOMPARE(m_page->carousel()->cardWidgets()[1]->card().title, QStringLiteral("🏆 🎆 乙改 🎉"));
    // The two timer turns moved it from 0 to 2, and neither refresh reset it.
    QCOMPARE(m_page->carousel()->page(), 2);  // the index survives a refresh
}

void AnnouncementsPageTest::carouselTurnsThroughManyCards_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>(
        "steps");  // t: the timer's turn; r / l: arrow keys; s / S: drag to next / previous
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("a thousand turn by the timer")
        << 1000 << "t t t t t t t" << QList<int>{1, 2, 3, 4, 5, 6, 7};
    // Mixes all ways of turning to show that they share one index: each timer turn goes on from
    // where the last key or drag ended.
    QTest::newRow("a thousand swiped")
        << 1000 << "r s r S l t S" << QList<int>{1, 2, 3, 2, 1, 2, 1};
    // Six key presses reach the last page, 6; the timer then wraps to 0 and goes on to 1.
    QTest::newRow("the last page turns to the first")
        << 7 << "r r r r r r t t" << QList<int>{1, 2, 3, 4, 5, 6, 0, 1};
    // The timer wraps from 1 to 0, but dragging or pressing back on page 0 stays there. The loop
    // expects a running animation after these steps too, so the carousel has to animate even when
    // the page does not change.
    QTest::newRow("two") << 2 << "t t S l" << QList<int>{1, 0, 0, 0};
}

void AnnouncementsPageTest::carouselTurnsThroughManyCards()
{
    QFETCH(int, count);
    QFETCH(QString, steps);
    QFETCH(QList<int>, pages);
    makePage(QStringLiteral("teacher"), publishedList(numberedIds(count)));
    AnnouncementCarousel* carousel = m_page->carousel();
    QCOMPARE(carousel->count(), count);
    // The number of widgets is bounded by the window, not by the list: a thousand cards need no
    // more than seven do.
    const int bound = std::min(count, int(AnnouncementCarousel::kWindowSize));
    QCOMPARE(carousel->widgetsCreated(), bound);
    verifyWindow(*carousel);

    // A drag starts in the middle so that 120 pixels either way stay inside the view.
    const QPoint middle(carousel->width() / 2, carousel->height() / 2);
    const QStringList actions = steps.split(QLatin1Char(' '));
    for (int i = 0; i < actions.size(); ++i) {
        const QString step = actions[i];
        if (step == QLatin1String("t")) {
            timer(true)->fire();
        } else if (step == QLatin1String("r") || step == QLatin1String("l")) {
            QTest::keyClick(carousel, step == QLatin1String("r") ? Qt::Key_Right : Qt::Key_Left);
        } else {
            // Dragging to the left, a negative shift, pulls the next page in, and dragging to the
            // right the previous one. Press and release are enough; no move events are sent
            // between them.
            QTest::mousePress(carousel, Qt::LeftButton, {}, middle);
            QTest::mouseRelease(carousel, Qt::LeftButton, {},
                                middle + QPoint(step == QLatin1String("s") ? -120 : 120, 0));
        }
        // Halfway through the 450 ms scroll, then at its end.
        QCOMPARE(carousel->animation()->state(), QAbstractAnimation::Running);
        // Sets the animation's time by hand instead of waiting. The halfway point matters because
        // parts of several pages show at once and each needs its card.
        carousel->animation()->setCurrentTime(AnnouncementCarousel::kAnimation / 2);
        verifyWindow(*carousel);
        // Reaching the full duration stops the animation, so verifyWindow() now measures from the
        // page instead of the animated value.
        carousel->animation()->setCurrentTime(AnnouncementCarousel::kAnimation);
        QCOMPARE(carousel->page(), pages[i]);
        QCOMPARE(m_page->controller()->carouselIndex(), pages[i]);
        verifyWindow(*carousel);
        // A check that failed inside verifyWindow() does not end this loop by itself; this stops
        // it and adds which step was at fault.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("at step %1").arg(i + 1)));
        CelebrationCardWidget* shown = carousel->cardWidget(pages[i]);
        QCOMPARE(shown->objectName(), QStringLiteral("announcement-card-n%1").arg(pages[i]));
        QCOMPARE(shown->card().title, QStringLiteral("🏆 🎆 题n%1 🎉").arg(pages[i]));
        QCOMPARE(shown->card().text, QStringLiteral("正文n%1").arg(pages[i]));
        // The palettes repeat every four pages, so page 6 has palette 2. It depends on the page,
        // not on the widget, which shows other cards as the window moves.
        QCOMPARE(shown->card().palette, pages[i] % 4);
        // Two pixels are allowed because the card's position and the centre of a rectangle are
        // both cut to whole pixels.
        QVERIFY(qAbs(shown->geometry().center().x() - carousel->width() / 2)
                <= 2);  // in the middle of the view
    }
    QCOMPARE(carousel->widgetsCreated(), bound);  // turning made no card
}

void AnnouncementsPageTest::refreshUpdatesCarouselCardsInPlace_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("shownPage");
    QTest::addColumn<QString>("shownId");
    QTest::addColumn<QString>("shownTitle");
    // Counts widgets made since the page was built, the refresh included. It stays at 5 in all
    // rows, so a refresh may fill the window but not replace what is there.
    QTest::addColumn<int>("made");
    const QString eight = QStringLiteral("a b c d e f g h");
    QTest::newRow("unchanged") << eight << 4 << eight << 4 << "e"
                               << "题e" << 5;
    QTest::newRow("the shown one retitled") << eight << 4 << "a b c d e=新标题 f g h" << 4 << "e"
                                            << "新标题" << 5;
    // The page number is kept, not the record: without b, e moves to page 3 and f takes page 4.
    QTest::newRow("one before it removed") << eight << 4 << "a c d e f g h" << 4 << "f"
                                           << "题f" << 5;
    QTest::newRow("the shown one removed") << eight << 4 << "a b c d f g h" << 4 << "f"
                                           << "题f" << 5;
    // The same rule the other way: with z in front, d moves from page 3 to page 4 and is shown
    // instead of e.
    QTest::newRow("one added in front") << eight << 4 << "z a b c d e f g h" << 4 << "d"
                                        << "题d" << 5;
    QTest::newRow("one added after it") << eight << 4 << "a b c d e y f g h" << 4 << "e"
                                        << "题e" << 5;
    // Page 4 no longer exists among three cards, so the last one, page 2, is shown.
    QTest::newRow("shrinks below the index") << eight << 4 << "a b c" << 2 << "c"
                                             << "题c" << 5;
    // Two widgets exist before the refresh and three are added, 5 in all; the card of b keeps its
    // widget.
    QTest::newRow("grows from two") << "a b" << 1 << eight << 1 << "b"
                                    << "题b" << 5;
    // Far from both ends the window has to start well inside the list. Only n400 contains that
    // text among n0 to n599, so the replacement changes a single token.
    QTest::newRow("a long list, far in")
        << numberedIds(600) << 400 << numberedIds(600).replace("n400", "n400=改") << 400 << "n400"
        << "改" << 5;
}

void AnnouncementsPageTest::refreshUpdatesCarouselCardsInPlace()
{
    QFETCH(QString, before);
    QFETCH(int, page);
    QFETCH(QString, after);
    QFETCH(int, shownPage);
    QFETCH(QString, shownId);
    QFETCH(QString, shownTitle);
    QFETCH(int, made);
    makePage(QStringLiteral("teacher"), publishedList(before));
    AnnouncementCarousel* carousel = m_page->carousel();
    // Jumps without an animation, then gives the controller the same index, so that both agree
    // before the refresh.
    carousel->showPage(page, false);
    m_page->controller()->setCarouselIndex(page);
    CelebrationCardWidget* kept = nullptr;
    // Looks for the widget that already shows the expected record before the refresh. The rows
    // choose an id close enough to be in the window, such as c on page 2 while page 4 is shown;
    // otherwise the next check fails.
    for (CelebrationCardWidget* widget : carousel->cardWidgets()) {
        if (widget->card().id == shownId)
            kept = widget;
    }
    QVERIFY(kept);

    m_page->setInputs(AnnouncementsInputs{
        document(QStringLiteral("teacher"), publishedList(after)), {}, {}, {}, {}});
    QCOMPARE(carousel->page(), shownPage);
    verifyWindow(*carousel);
    QCOMPARE(carousel->widgetsCreated(), made);
    CelebrationCardWidget* shown = carousel->cardWidget(shownPage);
    QCOMPARE(shown, kept);  // the card of that id was updated in place
    QCOMPARE(shown->card().id, shownId);
    QCOMPARE(shown->card().title, QStringLiteral("🏆 🎆 ") + shownTitle + QStringLiteral(" 🎉"));
    QCOMPARE(shown->objectName(), QStringLiteral("announcement-card-") + shownId);
    QVERIFY(qAbs(shown->geometry().center().x() - carousel->width() / 2)
            <= 2);  // in the middle of the view

    // The next turn goes on from the kept index, within the new list.
    timer(true)->fire();
    carousel->animation()->setCurrentTime(AnnouncementCarousel::kAnimation);
    // page is the index from before the refresh, which in the shrinking row, 4 with three cards,
    // lies past the end of the new list.
    QCOMPARE(carousel->page(), nextCarouselIndex(page, carousel->count()));
    verifyWindow(*carousel);
    QCOMPARE(carousel->widgetsCreated(), made);
}

void AnnouncementsPageTest::deleteAsksFirstAndUnusableIdsSendNothing()
{
    // The second record's id is two dots, which in a URL path means the parent folder and so
    // cannot name a record.
    makePage(QStringLiteral("admin"),
             R"([{"id":"k","title":"要删的"},{"id":"..","title":"坏编号"}])");
    // Filled by the signal below. The cast gives null for any other kind of dialog, so a non-null
    // box also proves which kind was opened.
    ui::QuestionDialog* box = nullptr;
    connect(m_page.get(), &AnnouncementsWorkspacePage::dialogOpened, this,
            [&box](QDialog* dialog) { box = qobject_cast<ui::QuestionDialog*>(dialog); });
    // The question opens without blocking: runAction() returns while it is still up, so the test
    // can inspect and answer it.
    m_page->runAction(QStringLiteral("k"), AnnouncementAction::remove);
    // The client's own question, not a system message box.
    QVERIFY(box);
    QVERIFY(m_page->findChildren<QMessageBox*>().isEmpty());
    QCOMPARE(box->objectName(), QStringLiteral("announcement-delete-confirm"));
    QCOMPARE(box->windowTitle(), QStringLiteral("删除喜报"));
    QCOMPARE(box->textLabel()->text(), QStringLiteral("确认删除“要删的”？"));
    QCOMPARE(box->noButton()->text(), QStringLiteral("取消"));
    QCOMPARE(box->yesButton()->text(), QStringLiteral("确认删除"));
    QVERIFY(box->isVisible());
    box->noButton()->click();
    taliro::testing::drainPostedEvents();
    QVERIFY(!m_page->controller()->busy());  // a delete would have set it
    QVERIFY(m_server->requests().isEmpty());
    // Cleared so that the next check proves a new question was opened, not that the old pointer is
    // still set.
    box = nullptr;
    m_page->runAction(QStringLiteral("k"), AnnouncementAction::remove);
    QVERIFY(box);
    box->yesButton()->click();
    QTRY_COMPARE(m_toasts.texts, QStringList{QStringLiteral("喜报已删除")});
    QCOMPARE(m_server->requestsTo("DELETE", QStringLiteral("/api/announcements/k")).size(), 1);

    m_page->runAction(QStringLiteral(".."), AnnouncementAction::publish);
    QTRY_COMPARE(m_toasts.texts.size(), 2);
    QCOMPARE(m_toasts.texts.last(), QStringLiteral("记录缺少有效编号"));
    // Still just the DELETE from before: the unusable id was refused before anything was sent.
    QCOMPARE(m_server->requests().size(), 1);
}

// A management card leaves no empty line under its description: a one-line description makes
// the card one line taller than none, a two-line one a line more again.
void AnnouncementsPageTest::cardsAreAsTallAsTheirDescription()
{
    const QString longText = QStringLiteral(
        "本次月考数学从 80 分提升到 92.5 分，函数与几何专题进步最明显，课堂专注度和作业完成率都有"
        "明显提高，后续将继续加强压轴题训练与错题复盘，争取期末再上一个台阶");
    makePage(
        QStringLiteral("admin"),
        QStringLiteral(
            R"([{"id":"a","title":"无说明"},{"id":"b","title":"短说明","description":"进步明显"},)"
            R"({"id":"c","title":"长说明","description":"%1"}])")
            .arg(longText));
    QListView* list = m_page->list();
    // Lets pending layout work finish, since row heights are only meaningful once the list has its
    // final width.
    QCoreApplication::processEvents();
    const auto height
        = [&](int row) { return list->visualRect(m_page->model()->index(row)).height(); };
    const int none = height(0), one = height(1), two = height(2);
    QVERIFY2(one > none && two > one,
             qPrintable(QStringLiteral("%1 %2 %3").arg(none).arg(one).arg(two)));
    // One further line of description adds exactly 20 pixels.
    QCOMPARE(two - one, 20);
    // At most 20 for the line and 4 for the gap above it; room kept for a second, empty line would
    // exceed this.
    QVERIFY(one - none <= 24);  // the line and its gap, no empty second line
}

// One write at a time: a card's action while another write and its refresh run sends nothing,
// so the busy flag cannot be cleared under a write still running.
void AnnouncementsPageTest::actionWhileAnotherRunsSendsNothing()
{
    makePage(QStringLiteral("admin"),
             R"([{"id":"a/1","status":"draft"},{"id":"b","status":"draft"}])");
    // Starts an answer without finishing it, so the first publish stays under way until the test
    // closes the stream. The path is given in its encoded form, as the request carries it.
    m_server->on("PUT", QStringLiteral("/api/announcements/a%2F1")).stream(200);
    m_page->runAction(QStringLiteral("a/1"), AnnouncementAction::publish);
    QVERIFY(m_page->controller()->busy());
    // Waits until the first request has reached the server, so the second action really falls
    // within the first.
    QTRY_VERIFY(m_server->lastStream());
    m_page->runAction(QStringLiteral("b"), AnnouncementAction::publish);
    // Comes before the count so that a request for b already on its way would be included.
    m_server->fence();
    QCOMPARE(m_server->requestsTo("PUT", QStringLiteral("/api/announcements/b")).size(), 0);
    QVERIFY(m_page->controller()->busy());

    // The first write ends with a body that is not JSON. Even then the page must leave its busy
    // state, with one toast, or no further action could run.
    m_server->lastStream()->send("not json");
    m_server->lastStream()->close();
    QTRY_VERIFY(!m_page->controller()->busy());
    QCOMPARE(m_toasts.texts.size(), 1);

    // Free again: the same action goes out.
    m_page->runAction(QStringLiteral("b"), AnnouncementAction::publish);
    QTRY_COMPARE(m_toasts.texts.size(), 2);
    QCOMPARE(m_toasts.texts.last(), QStringLiteral("喜报已发布"));
    QCOMPARE(m_server->requestsTo("PUT", QStringLiteral("/api/announcements/b")).size(), 1);
}

void AnnouncementsPageTest::actionsFollowTheirRecordAcrossRefreshes_data()
{
    // Retracting is the case where the refresh comes while the menu is open; for deleting and
    // editing it comes later, while the question or the dialog is open.
    QTest::addColumn<QString>("choice");  // the item chosen in b's menu before the refresh
    QTest::addColumn<QString>("after");  // the announcements of the refreshed document
    QTest::addColumn<QString>(
        "method");  // of the request sent once the action completes; none: nothing sent
    QTest::addColumn<QString>("toast");
    // b moves from row 1 to row 2 and a takes its old place, so an action bound to the row would
    // retract a.
    QTest::newRow("retract, a new one first") << "撤回"
                                              << "n a b c"
                                              << "PUT"
                                              << "喜报已撤回";
    // Here b moves up and c lands on row 1, the row the menu was opened for.
    QTest::newRow("retract, the one above removed") << "撤回"
                                                    << "b c"
                                                    << "PUT"
                                                    << "喜报已撤回";
    QTest::newRow("retract, moved to the end") << "撤回"
                                               << "c a b"
                                               << "PUT"
                                               << "喜报已撤回";
    // When b is gone nothing is sent, and the toast says that the record no longer exists.
    QTest::newRow("retract, b gone") << "撤回"
                                     << "a c"
                                     << ""
                                     << "该记录已不存在";
    QTest::newRow("delete, a new one first") << "删除"
                                             << "n a b c"
                                             << "DELETE"
                                             << "喜报已删除";
    QTest::newRow("delete, b gone") << "删除"
                                    << "a c"
                                    << ""
                                    << "该记录已不存在";
    QTest::newRow("edit, the one above removed") << "编辑"
                                                 << "b c"
                                                 << "PUT"
                                                 << "喜报已更新";
    QTest::newRow("edit, b gone") << "编辑"
                                  << "a c"
                                  << ""
                                  << "该记录已不存在";
}

// The "•••" menu of announcement b is opened, then a refresh changes the list while the menu
// (or the confirmation, or the dialog it opened) is still open: the action goes to b wherever it
// now stands, and to nobody when b is gone.
void AnnouncementsPageTest::actionsFollowTheirRecordAcrossRefreshes()
{
    QFETCH(QString, choice);
    QFETCH(QString, after);
    QFETCH(QString, method);
    QFETCH(QString, toast);
    makePage(QStringLiteral("admin"), publishedList(QStringLiteral("a b c")));
    QDialog* opened = nullptr;
    connect(m_page.get(), &AnnouncementsWorkspacePage::dialogOpened, this,
            [&opened](QDialog* dialog) { opened = dialog; });
    ui::RowListView* list = m_page->list();
    // Row 1 is b in the list "a b c".
    list->setCurrentIndex(m_page->model()->index(1));
    QTest::keyClick(list, Qt::Key_Return);  // the keyboard opens the current card's menu
    auto* menu = m_page->findChild<QMenu*>(QStringLiteral("announcement-actions-b"));
    QVERIFY(menu);
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == choice)
            item = action;
    QVERIFY(item);
    // setInputs() gets a full set again, operations included; left empty, as in tests that send
    // nothing, they would give the action no way to reach the server.
    const auto refresh = [&] {
        const PageOperations ops = m_api->pageOperations();
        m_page->setInputs(
            AnnouncementsInputs{document(QStringLiteral("admin"), publishedList(after)), ops.post,
                                ops.put, ops.del, [this]() -> QCoro::Task<void> {
                                    ++m_refreshes;
                                    co_return;
                                }});
    };
    // Retracting acts at once when chosen, so the refresh has to come before the trigger. The
    // other choices open a dialog first, and the refresh comes between opening and confirming it.
    if (choice == QStringLiteral("撤回")) {
        refresh();
        item->trigger();
    } else {
        item->trigger();
        QVERIFY(opened);
        refresh();
        if (auto* question = qobject_cast<ui::QuestionDialog*>(opened)) {
            question->yesButton()->click();
        } else {
            auto* dialog = qobject_cast<AnnouncementDialog*>(opened);
            QVERIFY(dialog);
            // publishedList() gives no student name, and the dialog refuses to save without one.
            dialog->studentField()->setText(QStringLiteral("张三"));
            dialog->findChild<QPushButton*>(QStringLiteral("announcement-save-draft"))->click();
        }
    }
    menu->close();

    // Compares the whole list, so a second toast would fail the test as well.
    QTRY_COMPARE(m_toasts.texts, QStringList{toast});
    m_server->fence();
    if (method.isEmpty()) {
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(!m_page->controller()->busy());
        // A refresh by the page follows a completed write; with none sent, the counter stays at 0.
        QCOMPARE(m_refreshes, 0);
    } else {
        // One request in total, so nothing was sent for a neighbour either.
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(QString::fromUtf8(m_server->requests()[0].method), method);
        QCOMPARE(m_server->requests()[0].path, QStringLiteral("/api/announcements/b"));
    }
    // The list's current row stayed on b's record (or went with it).
    const ManagementCard* current = m_page->model()->cardAt(list->currentIndex().row());
    // Splits the tokens so that b is matched as a whole id. In the rows where b is gone, no
    // particular current row is demanded.
    if (after.split(QLatin1Char(' ')).contains(QStringLiteral("b"))) {
        QVERIFY(current);
        QCOMPARE(current->id, QStringLiteral("b"));
    }
}

// Provides main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(AnnouncementsPageTest)
#include "announcements_page_test.moc"
