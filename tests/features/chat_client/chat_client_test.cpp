// The chat page of the real client against the platform simulator, measured in the window it
// opens in on the screen it is given: whatever the conversation column shows around its message
// list (the meeting bar, the search panel with its hits, the status line, the new-message
// banner), the composer's field and buttons stay inside the window and the list takes exactly
// what the other parts leave; the same after the day's path of search, hit, meeting and leaving
// it. And the open conversation, at its end, is read when the user comes back to the chat from
// another page. Screenshots land in TALIRO_SCREENSHOT_DIR (else the test's scratch folder).
//
// TALIRO_TEST_SCREEN=WxH gives the offscreen platform one screen of that size (1920x1080 when
// not set); on another platform the test measures the screen it is given.

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/module_page_switch.h"
#include "app/taliro_native_app.h"
#include "core/api/api_client.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_meeting_flow.h"
#include "demo_loader.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/conversation_list_model.h"
#include "features/meetings/native_trtc_meeting_page.h"
#include "offscreen_screens.h"
#include "screenshot_harness.h"
#include "shell/workspace_shell.h"
#include "signed_in_client.h"
#include "shell/workspace_shell_controller.h"
#include "tab_walk.h"
#include "temporary_profile.h"
#include "ui/row_list_view.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

const QString kGroup = QStringLiteral("g-2001");  // the demo's long-running group
// A status line long enough for its two lines at every width the column has.
const QString kLongStatus = QStringLiteral(
    "已离开 TRTC 房间 room-2001-demo，会议记录已更新；群成员仍可从会议卡片再次加入，"
    "录制文件生成后会出现在群文件中，届时请在群工具中查看并下载会议纪要");

enum class Search { closed, open, hits };

QRect rectIn(const QWidget* widget, const QWidget* ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

QString describe(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class ChatClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void composerStaysInTheWindow_data();
    void composerStaysInTheWindow();
    void leavingAMeetingAfterASearchKeepsTheComposer();
    void comingBackReadsTheOpenConversation();
    void tabRunsInReadingOrder_data();
    void tabRunsInReadingOrder();

private:
    // The client signed in as the administrator, on the chat with the long-running group open
    // and loaded; null when it does not get there.
    std::unique_ptr<TaliroNativeApp> openChat();
    chat::ChatWorkspacePage* chatPage(TaliroNativeApp& app) const;
    // A message of another member in the open group, as the server has it.
    void postFromAnotherMember(const QString& text);
    // A meeting started from the header; back from its room, the chat shows its bar. False when
    // it does not get there.
    bool startMeetingAndComeBack(TaliroNativeApp& app);
    // The composer and the column, measured: empty when all is well, else what is wrong.
    QString misfit(TaliroNativeApp& app) const;
    QString screenName() const;

    std::unique_ptr<QTemporaryDir> m_home;
    DemoServer m_demo;
};

void ChatClientTest::initTestCase()
{
    taliro::testing::setUpAsTheClient(*qApp);
}

void ChatClientTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    useTemporaryProfile(m_home->path());
    m_demo = serveDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    // The messages the tests post are the only ones that arrive: the scripted replies to them
    // would come long after each test.
    m_demo.simulator->setChatReplyDelay(600000, 600000);
}

void ChatClientTest::cleanup()
{
    m_demo.simulator.reset();
    m_home.reset();
}

QString ChatClientTest::screenName() const
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

chat::ChatWorkspacePage* ChatClientTest::chatPage(TaliroNativeApp& app) const
{
    return qobject_cast<chat::ChatWorkspacePage*>(
        app.view()->pages()->page(QStringLiteral("messages")));
}

std::unique_ptr<TaliroNativeApp> ChatClientTest::openChat()
{
    auto app = signInThroughTheScreen(m_demo.simulator->baseUrl());
    if (!app)
        return nullptr;
    app->root()->shellController()->select(QStringLiteral("messages"));
    chat::ChatWorkspacePage* page = chatPage(*app);
    if (!page)
        return nullptr;
    ChatController* chat = page->controller();
    if (!QTest::qWaitFor([chat] { return chat->selectedId() && !chat->isDirectoryLoading(); },
                         10000))
        return nullptr;
    chat->selectGroup(kGroup);
    if (!QTest::qWaitFor(
            [chat] { return !chat->isLoadingMessages() && chat->messages().size() >= 40; }, 10000))
        return nullptr;
    return app;
}

void ChatClientTest::postFromAnotherMember(const QString& text)
{
    ApiClient api(m_demo.simulator->baseUrl());
    signInToDemo(api, m_demo.account(QLatin1String("sunhaoran")));
    JsonObject body{{"groupId", fromQString(kGroup)}, {"text", fromQString(text)}};
    waitForTask(api.post(QStringLiteral("/api/group-messages"), body));
}

bool ChatClientTest::startMeetingAndComeBack(TaliroNativeApp& app)
{
    chat::ChatWorkspacePage* page = chatPage(app);
    page->findChild<QAbstractButton*>(QStringLiteral("chat-meeting-button"))->click();
    AppRootView* view = app.view();
    if (!QTest::qWaitFor([view] { return view->room() && view->room()->isVisible(); }, 10000))
        return false;
    view->room()->findChild<QAbstractButton*>(QStringLiteral("meeting-room-back"))->click();
    auto* bar = page->findChild<QWidget*>(QStringLiteral("chat-meeting-bar"));
    return QTest::qWaitFor([page, bar] {
        return !page->meetings()->meetingBusy() && page->meetings()->visibleMeeting()
            && bar->isVisible();
    });
}

QString ChatClientTest::misfit(TaliroNativeApp& app) const
{
    chat::ChatWorkspacePage* page = chatPage(app);
    auto* scroller = page->findChild<QScrollArea*>(QStringLiteral("chat-page-scroller"));
    auto* column = page->findChild<QWidget*>(QStringLiteral("chat-column"));
    if (!scroller || !column)
        return QStringLiteral("no column");
    QStringList wrong;
    const QRect window = app.rect();
    // The composer's controls in the window, and not under the page's edge either; in a window
    // narrower than the three panes, once the page is scrolled sideways to them.
    for (const char* name : {"chat-composer-field", "chat-send-button", "chat-attach-button",
                             "chat-microphone-button"}) {
        auto* control = page->findChild<QWidget*>(QLatin1String(name));
        if (!control || !control->isVisible()) {
            wrong << QLatin1String(name) + QStringLiteral(" not shown");
            continue;
        }
        scroller->ensureWidgetVisible(control, 0, 0);
        const QRect shown = rectIn(scroller->viewport(), &app);
        const QRect at = rectIn(control, &app);
        if (!window.contains(at) || !shown.contains(at))
            wrong << QLatin1String(name) + u' ' + describe(at) + QStringLiteral(" outside ")
                    + describe(shown.intersected(window));
    }
    // The column as tall as the page shows, its parts one below the other from its top, the
    // composer ending at its bottom: the list has what the others leave.
    const QRect columnAt = rectIn(column, scroller->viewport());
    if (columnAt.top() != 0 || columnAt.height() != scroller->viewport()->height())
        wrong << QStringLiteral("column ") + describe(columnAt) + QStringLiteral(" in a page of ")
                + QString::number(scroller->viewport()->height());
    int y = 0;
    QStringList parts;
    for (const char* name : {"chat-header", "chat-meeting-bar", "chat-search-panel",
                             "chat-message-list", "chat-new-message-banner", "chat-composer"}) {
        auto* part = page->findChild<QWidget*>(QLatin1String(name));
        if (!part || !part->isVisible())
            continue;
        const QRect at = rectIn(part, column);
        parts << QLatin1String(name) + u' ' + describe(at);
        if (at.top() != y || at.left() != 0 || at.width() != column->width())
            wrong << QLatin1String(name) + QStringLiteral(" at ") + describe(at)
                    + QStringLiteral(" below ") + QString::number(y);
        y = at.bottom() + 1;
    }
    if (y != column->height())
        wrong << QStringLiteral("the parts end at ") + QString::number(y)
                + QStringLiteral(" in a column of ") + QString::number(column->height());
    auto* list = page->findChild<QWidget*>(QStringLiteral("chat-message-list"));
    if (!list || !list->isVisible())
        wrong << QStringLiteral("no message list");
    if (!wrong.isEmpty())
        wrong << QStringLiteral("parts: ") + parts.join(QStringLiteral(", "));
    return wrong.join(QStringLiteral("; "));
}

void ChatClientTest::composerStaysInTheWindow_data()
{
    QTest::addColumn<bool>("meeting");
    QTest::addColumn<Search>("search");
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("banner");
    for (const bool meeting : {false, true}) {
        for (const Search search : {Search::closed, Search::open, Search::hits}) {
            for (const bool status : {false, true}) {
                for (const bool banner : {false, true}) {
                    const QString name
                        = QStringLiteral("%1 %2 %3 %4")
                              .arg(meeting ? QStringLiteral("meeting") : QStringLiteral("-"),
                                   search == Search::closed     ? QStringLiteral("-")
                                       : search == Search::open ? QStringLiteral("search")
                                                                : QStringLiteral("hits"),
                                   status ? QStringLiteral("status") : QStringLiteral("-"),
                                   banner ? QStringLiteral("banner") : QStringLiteral("-"));
                    QTest::newRow(qPrintable(name)) << meeting << search << status << banner;
                }
            }
        }
    }
}

// Every combination of what shows around the list: the composer in the window, the list given
// the rest of the column.
void ChatClientTest::composerStaysInTheWindow()
{
    QFETCH(bool, meeting);
    QFETCH(Search, search);
    QFETCH(bool, status);
    QFETCH(bool, banner);
    auto app = openChat();
    QVERIFY(app);
    chat::ChatWorkspacePage* page = chatPage(*app);
    ChatController* chat = page->controller();
    auto* list = page->findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    QVERIFY(list);

    if (meeting)
        QVERIFY(startMeetingAndComeBack(*app));
    if (banner) {
        // A message arrives while the user reads older ones.
        list->jumpToTop();
        QCoreApplication::processEvents();
        postFromAnotherMember(QStringLiteral("请大家看一下本周的测评安排"));
        waitForTask(chat->reload());
        QTRY_VERIFY(
            page->findChild<QWidget*>(QStringLiteral("chat-new-message-banner"))->isVisible());
    }
    if (search != Search::closed) {
        page->findChild<QAbstractButton*>(QStringLiteral("chat-search-button"))->click();
        if (search == Search::hits) {
            page->findChild<QLineEdit*>(QStringLiteral("chat-search-field"))
                ->setText(QStringLiteral("物理"));
            QTRY_VERIFY(chat->chatSearchResults().size() > 4);
        }
    }
    chat->sends().setStatusText(status ? kLongStatus : QString());
    QTRY_COMPARE(page->findChild<QWidget*>(QStringLiteral("chat-status-line"))->isVisible(),
                 status);
    QVERIFY(ScreenshotHarness::settle(app.get()));
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
    QVERIFY(ScreenshotHarness::forTest().save(
        app.get(), QStringLiteral("chat_client_%1_%2").arg(screenName(), row)));
    const QString wrong = misfit(*app);
    QVERIFY2(wrong.isEmpty(), qPrintable(screenName() + QStringLiteral(": ") + wrong));
    QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().contains(app->frameGeometry()),
             qPrintable(screenName()));
}

// The day's path: a search, a jump to one of its hits, a meeting started from the header and
// left from its bar. The chat reloads with its status line and the banner; the composer stays
// where it was, and the banner takes the list to its end.
void ChatClientTest::leavingAMeetingAfterASearchKeepsTheComposer()
{
    auto app = openChat();
    QVERIFY(app);
    chat::ChatWorkspacePage* page = chatPage(*app);
    ChatController* chat = page->controller();
    ChatMeetingFlow* meetings = page->meetings();
    auto* list = page->findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    QVERIFY(list);
    QVERIFY2(misfit(*app).isEmpty(), qPrintable(misfit(*app)));

    page->findChild<QAbstractButton*>(QStringLiteral("chat-search-button"))->click();
    page->findChild<QLineEdit*>(QStringLiteral("chat-search-field"))
        ->setText(QStringLiteral("测评"));
    QTRY_VERIFY(!chat->chatSearchResults().empty());
    auto* results = page->findChild<ui::RowListView*>(QStringLiteral("chat-search-results"));
    QVERIFY(results && results->isVisible());
    results->openRow(results->model()->index(0, 0));
    QTRY_VERIFY(chat->focusedMessageId().has_value());
    QTRY_VERIFY(list->distanceToEnd() > ChatScrollPort::kAtEndTolerance);

    QVERIFY(startMeetingAndComeBack(*app));
    QVERIFY2(misfit(*app).isEmpty(), qPrintable(misfit(*app)));
    // Another member writes meanwhile; leaving reloads the chat.
    postFromAnotherMember(QStringLiteral("会议纪要稍后发到群里"));
    page->findChild<QAbstractButton*>(QStringLiteral("chat-meeting-leave"))->click();
    QTRY_VERIFY(!meetings->meetingBusy() && !meetings->activeMeeting());
    auto* banner = page->findChild<QWidget*>(QStringLiteral("chat-new-message-banner"));
    QTRY_VERIFY(banner->isVisible());
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("chat-status-line"))->isVisible());
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("chat-search-panel"))->isVisible());
    QVERIFY(ScreenshotHarness::forTest().save(
        app.get(), QStringLiteral("chat_client_%1_after_meeting").arg(screenName())));
    QVERIFY2(misfit(*app).isEmpty(),
             qPrintable(screenName() + QStringLiteral(": ") + misfit(*app)));

    // The banner takes the list to its newest message and goes; the composer stays.
    auto* bannerButton = banner->findChild<QAbstractButton*>();
    QVERIFY(bannerButton);
    QTest::mouseClick(bannerButton, Qt::LeftButton);
    QTRY_VERIFY(!banner->isVisible());
    QTRY_COMPARE(list->distanceToEnd(), 0.0);
    QVERIFY2(misfit(*app).isEmpty(),
             qPrintable(screenName() + QStringLiteral(": ") + misfit(*app)));
}

// A message arrives in the open group while the user is on the contacts page: the group's row
// counts it there. Back on the chat, which shows the group at its newest message, the row has no
// unread count at once and the server hears of the read.
void ChatClientTest::comingBackReadsTheOpenConversation()
{
    // The reads of the group the server hears of.
    int reads = 0;
    connect(m_demo.simulator.get(), &FakePlatformServer::requestReceived, this,
            [&reads](const RecordedRequest& request) {
                if (request.method == "POST" && request.path == u"/api/chat/read"
                    && request.body.contains(kGroup.toUtf8()))
                    ++reads;
            });
    auto app = openChat();
    QVERIFY(app);
    chat::ChatWorkspacePage* page = chatPage(*app);
    ChatController* chat = page->controller();
    auto* list = page->findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* rows = page->findChild<ui::RowListView*>(QStringLiteral("chat-conversation-list"));
    QVERIFY(list && rows);
    const auto rowText = [rows] {
        auto* model = qobject_cast<chat::ConversationListModel*>(rows->model());
        for (int row = 0; model && row < model->rowCount(); ++row) {
            if (const auto tile = model->tile(row); tile && tile->id == kGroup)
                return model->index(row).data(Qt::AccessibleTextRole).toString();
        }
        return QString();
    };
    QTRY_COMPARE(list->distanceToEnd(), 0.0);
    QTRY_COMPARE(chat->unreadCount(QStringLiteral("group"), kGroup), qint64(0));
    QTRY_VERIFY(reads > 0);
    // The server keeps a message's time to the second: the message below comes in a later
    // second than the read.
    const qint64 readSecond = QDateTime::currentSecsSinceEpoch();

    WorkspaceShellController* shell = app->root()->shellController();
    shell->select(QStringLiteral("contacts"));
    QTRY_COMPARE(app->view()->shell()->currentPage(),
                 app->view()->pages()->page(QStringLiteral("contacts")));
    const int readsBefore = reads;
    QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > readSecond);
    const QString text = QStringLiteral("明天的课改到晚上七点");
    postFromAnotherMember(text);
    // The live event brings the message and the directory's count while the chat is put away.
    QTRY_VERIFY_WITH_TIMEOUT(!chat->messages().empty()
                                 && textValue(field(chat->messages().back(), "text")) == text
                                 && !chat->isLoadingMessages() && !chat->isDirectoryLoading(),
                             10000);
    QCOMPARE(chat->unreadCount(QStringLiteral("group"), kGroup), qint64(1));
    QVERIFY2(rowText().contains(QStringLiteral("1 条未读")), qPrintable(rowText()));
    QCOMPARE(reads, readsBefore);

    // Back on the chat, its newest message in view: read at once.
    shell->select(QStringLiteral("messages"));
    QTRY_COMPARE(app->view()->shell()->currentPage(), page);
    QVERIFY(list->isVisible());
    QCOMPARE(list->distanceToEnd(), 0.0);
    QCOMPARE(chat->unreadCount(QStringLiteral("group"), kGroup), qint64(0));
    QVERIFY2(!rowText().contains(QStringLiteral("未读")), qPrintable(rowText()));
    QTRY_COMPARE(reads, readsBefore + 1);
    QVERIFY(
        ScreenshotHarness::forTest().save(app.get(), QStringLiteral("chat_client_read_on_return")));
    // A directory the server answers now counts nothing either.
    chat->loadConversationDirectory();
    QTRY_VERIFY(!chat->isDirectoryLoading());
    QCOMPARE(chat->unreadCount(QStringLiteral("group"), kGroup), qint64(0));
}

void ChatClientTest::tabRunsInReadingOrder_data()
{
    QTest::addColumn<QString>("conversation");  // a group, or "contact": the first contact
    QTest::addColumn<bool>("meetingAndSearch");
    // The long-running group: every member online, none offline.
    QTest::newRow("group") << kGroup << false;
    QTest::newRow("group, meeting bar and search hits") << kGroup << true;
    QTest::newRow("contact") << QStringLiteral("contact") << false;
}

// Tab from the control before the page runs through the chat's controls in reading order (the
// sidebar, the conversation column, the tools pane; in each, top to bottom and left to right)
// and leaves it after the last: every stop is a control the user sees, none a scroll area that
// only holds others, none without a size.
void ChatClientTest::tabRunsInReadingOrder()
{
    QFETCH(QString, conversation);
    QFETCH(bool, meetingAndSearch);
    auto app = openChat();
    QVERIFY(app);
    // The keyboard's window (on a bare X server nobody activates it but the client itself).
    app->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app.get()));
    chat::ChatWorkspacePage* page = chatPage(*app);
    ChatController* chat = page->controller();
    if (conversation == u"contact") {
        QVERIFY(!chat->contacts().empty());
        chat->selectContact(textValue(field(chat->contacts().front(), "id")));
        QTRY_VERIFY(!chat->isLoadingMessages());
    }
    if (meetingAndSearch) {
        QVERIFY(startMeetingAndComeBack(*app));
        page->findChild<QAbstractButton*>(QStringLiteral("chat-search-button"))->click();
        page->findChild<QLineEdit*>(QStringLiteral("chat-search-field"))
            ->setText(QStringLiteral("物理"));
        QTRY_VERIFY(page->findChild<QWidget*>(QStringLiteral("chat-search-results"))->isVisible());
    }
    QVERIFY(ScreenshotHarness::settle(app.get()));

    auto* first = page->findChild<QWidget*>(QStringLiteral("chat-conversation-search"));
    first->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(first->hasFocus());
    // The control before the page.
    QWidget* at = first;
    for (int i = 0; i < 10 && at && (at == page || page->isAncestorOf(at)); ++i) {
        QTest::keyClick(at, Qt::Key_Backtab);
        at = QApplication::focusWidget();
    }
    QVERIFY(at && !page->isAncestorOf(at));
    std::vector<QWidget*> stops;
    QList<QWidget*> unseen;  // stops the user does not see while they have the focus
    walkTab(page, 100, [&](QWidget* stop) {
        stops.push_back(stop);
        if (!stop->isVisible() || stop->size().isEmpty() || stop->visibleRegion().isEmpty())
            unseen << stop;
        return true;
    });
    QVERIFY(!stops.empty());
    QCOMPARE(stops.front(), first);

    const std::array<QWidget*, 3> panes{
        page->findChild<QWidget*>(QStringLiteral("chat-sidebar")),
        page->findChild<QWidget*>(QStringLiteral("chat-column")),
        page->findChild<QWidget*>(QStringLiteral("chat-tools-pane"))};
    auto* toolsContent
        = page->findChild<QScrollArea*>(QStringLiteral("chat-tools-scroll"))->widget();
    const auto paneOf = [&panes](const QWidget* widget) {
        for (std::size_t i = 0; i < panes.size(); ++i) {
            if (panes[i]->isAncestorOf(widget))
                return int(i);
        }
        return -1;
    };
    // Where a stop lies within its pane (the tools pane's content, wherever it is scrolled).
    const auto placeOf = [&](QWidget* widget) {
        QWidget* within = paneOf(widget) == 2 ? toolsContent : panes[std::size_t(paneOf(widget))];
        return QRect(widget->mapTo(within, QPoint(0, 0)), widget->size());
    };
    QStringList chain;
    for (QWidget* stop : stops)
        chain << stop->objectName() + u'[' + stop->accessibleName() + u']';
    const QString all = chain.join(QStringLiteral(" > "));
    for (std::size_t i = 0; i < stops.size(); ++i) {
        QWidget* stop = stops[i];
        const QString name = chain[qsizetype(i)];
        QVERIFY2(!unseen.contains(stop),
                 qPrintable(name + QStringLiteral(" is no control the user sees: ") + all));
        QVERIFY2(!qobject_cast<QScrollArea*>(stop),
                 qPrintable(name + QStringLiteral(" only holds other controls: ") + all));
        QVERIFY2(paneOf(stop) >= 0, qPrintable(name + QStringLiteral(" is in no pane: ") + all));
        if (i == 0)
            continue;
        QWidget* previous = stops[i - 1];
        QVERIFY2(paneOf(previous) <= paneOf(stop),
                 qPrintable(name + QStringLiteral(" comes back to an earlier pane: ") + all));
        if (paneOf(previous) != paneOf(stop))
            continue;
        const QRect before = placeOf(previous);
        const QRect here = placeOf(stop);
        const bool sameLine = here.top() < before.bottom() && before.top() < here.bottom();
        QVERIFY2(sameLine ? here.left() >= before.right() : here.top() > before.bottom(),
                 qPrintable(name + QStringLiteral(" is not after ") + chain[qsizetype(i - 1)]
                            + QStringLiteral(": ") + all));
    }
}

int main(int argc, char** argv)
{
    useTheTestScreen();
    QApplication app(argc, argv);
    ChatClientTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_client_test.moc"
