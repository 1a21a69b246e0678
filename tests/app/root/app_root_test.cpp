/*
 * Drives an AppRoot through whole sessions (restore, sign-in, refetch, live events, expiry,
 * sign-out) against a fake server, then compares the root's state with the requests that reached
 * the server. A test scripts the routes, builds a root around an in-memory session store, calls
 * start() and waits until restoring() ends before it goes on. Scripting a route again in the
 * middle of a test changes what the next request to it gets, which is how failures, held answers
 * and new documents are brought in. APPDATA and the default server address are process-wide, so
 * they are set up or put back around each test.
 */
#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/module_page_switch.h"
#include "core/chat/chat_controller.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/json/lenient.h"
#include "core/storage/app_folders.h"
#include "core/realtime/realtime_event.h"
#include "fake_platform_server.h"
#include "features/chat/chat_workspace_page.h"
#include "shell/workspace_shell_controller.h"
#include "ui/button_spinner.h"
#include "recording_toasts.h"
#include "screenshot_harness.h"
#include "test_classes.h"
#include "wait_for.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// The session store as the root sees it, in memory.
class MemorySessions final : public SessionPersistence
{
public:
    // Empty means no session is kept. Tests fill it before start() to play an earlier run of the
    // program, and read it afterwards to see what the root left for the next one.
    std::optional<StoredSession> stored;
    // Counts calls even when there was nothing to clear, so a test can tell a clear that happened
    // from a store that was empty anyway.
    int clears = 0;
    int saves = 0;

    QCoro::Task<std::optional<StoredSession>> load() override
    {
        std::optional<StoredSession> copy = stored;  // co_return of a member would move it away
        co_return copy;
    }
    QCoro::Task<void> save(QString baseUrl, QString cookie) override
    {
        // Counted before the check below, so a test that expects no save also notices a call with
        // an empty address or cookie.
        ++saves;
        // An incomplete pair leaves the previous session in place; clear() is the way to empty the
        // store. StoredSession takes the cookie first, the reverse of this method's parameters,
        // and both are strings, so a swap would still compile.
        if (!baseUrl.isEmpty() && !cookie.isEmpty())
            stored = StoredSession{cookie, baseUrl};
        // Nothing is awaited here, but a co_return is what turns the body into a coroutine that
        // produces the Task.
        co_return;
    }
    QCoro::Task<void> clear() override
    {
        ++clears;
        stored.reset();
        co_return;
    }
};

// The smallest document the tests sign in with. Its tenant name becomes the root's brand name,
// which makes it a handy sign that a document was applied; tests that need more sections add them
// to a copy.
JsonObject bootstrapDocument()
{
    JsonObject settings{{"tenantName", "星河教育"}};
    return JsonObject{{"tenantSettings", settings}, {"notifications", JsonArray{}}};
}

// Serves both the sign-in and the session check. The user object has to be there and be non-empty:
// the restore tests show that a 200 without it ends the session just as a 401 does.
JsonObject userAnswer()
{
    return JsonObject{
        {"user", JsonObject{{"id", "u1"}, {"name", "管理员"}, {"role", "tenant_admin"}}}};
}

// Scripts a server on which everything succeeds. Call it first and then script single routes
// again, because the later script for the same method and path takes over; calling it after such a
// change brings the working routes back.
void scriptSignedInServer(FakePlatformServer& server)
{
    // The cookie differs from the "sid=kept" that the restore tests store, so a test can tell a
    // new session from a restored one. The attributes after it must not end up in the stored
    // cookie.
    server.on("POST", "/api/login")
        .replyJson(200, userAnswer())
        .header("Set-Cookie", "sid=fresh; Path=/; HttpOnly");
    server.on("GET", "/api/session").replyJson(200, userAnswer());
    server.on("GET", "/api/bootstrap").replyJson(200, bootstrapDocument());
    server.on("POST", "/api/logout").replyJson(200, JsonObject{});
    // Stays open, so the live connection counts as connected and appears in server.streams() for
    // the tests to inspect.
    server.on("GET", "/api/events").stream();
}

// The type decides what the root does with the event: the default "tasks" leads to a debounced
// refetch, while "group-messages" raises the chat revision without a request.
RealtimeEvent businessEvent(const QString& id, const QString& type = QStringLiteral("tasks"))
{
    const QByteArray data
        = QStringLiteral(R"({"eventId":"%1","businessType":"%2"})").arg(id, type).toUtf8();
    // The parse result is dereferenced unchecked and the texts are pasted into JSON unescaped, so
    // id and type must be plain text without quotes or backslashes.
    return *RealtimeEvent::tryParse(QString::fromUtf8(data), id);
}

// The newest held-open answer to `path`.
FakeStream* heldStream(const FakePlatformServer& server, const QString& path)
{
    // The loop runs to the end without a break, so the last match wins; null means that no stream
    // has this path. The path matters because the live event stream is held open too, and
    // lastStream() could be that one.
    FakeStream* found = nullptr;
    for (FakeStream* stream : server.streams()) {
        if (stream->request().path == path)
            found = stream;
    }
    return found;
}

}  // namespace

// Qt Test runs each private slot as a test and takes the rows from the slot of the same name
// ending in _data. init() and cleanup() run around each row, not once for the whole class, so rows
// don't share a home folder.
class AppRootTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void restore_data();
    void restore();
    void restoreKeepsSessionWhenServerCannotAnswer_data();
    void restoreKeepsSessionWhenServerCannotAnswer();
    void signInStoresSessionAndStartsStream();
    void signInFallsBackOnceToDefaultServer();
    void signInFailureShowsReadableText();
    void signInNeverTakesACutOffAnswer_data();
    void signInNeverTakesACutOffAnswer();
    void stalledSignInTimesOut();
    void expiryEndsSessionEverywhere();
    void refreshAfterExpiryReplacesText();
    void burstOfEventsCausesOneRefetch();
    void chatEventRaisesRevisionOnly();
    void eventDuringResyncRunsAnotherResync();
    void pagesLeaveLoadingAfterEverySync_data();
    void pagesLeaveLoadingAfterEverySync();
    void signOutTwiceSendsOneLogout();
    void deliveryOpener_data();
    void deliveryOpener();
    void replacedDocumentStaysUntilRefresh();
    void refetchKeepsTheSectionsThatDidNotChange();
    void newDocumentIsDrawnWithTheEndOfItsOperation_data();
    void newDocumentIsDrawnWithTheEndOfItsOperation();
    void lateAnswerOfAnEarlierSessionIsDropped();

private:
    // Held by pointer so that each row gets a new folder and cleanup() can delete the old one at a
    // set moment.
    std::unique_ptr<QTemporaryDir> m_home;
    // The first time is the periodic resync, the second the debounce after a live event. A minute
    // keeps the periodic resync out of tests that count fetches, while 40 ms lets an event's
    // refetch come quickly.
    AppRootTimings m_fast{std::chrono::milliseconds(60000), std::chrono::milliseconds(40)};

    // Builds the root but doesn't start it, so a caller can still change the transfer timeout or
    // attach a view before the first request. Without timings the root gets m_fast.
    std::unique_ptr<AppRoot> makeRoot(const QString& serverUrl,
                                      std::shared_ptr<MemorySessions> sessions,
                                      std::optional<AppRootTimings> timings = std::nullopt)
    {
        AppBrand brand = AppBrand::defaults();
        brand.serverUrl = serverUrl;
        return std::make_unique<AppRoot>(brand, std::move(sessions), timings.value_or(m_fast));
    }

    // A root signed in to `server` (whose routes scriptSignedInServer set up).
    std::unique_ptr<AppRoot> signedInRoot(FakePlatformServer& server,
                                          std::shared_ptr<MemorySessions> sessions
                                          = std::make_shared<MemorySessions>())
    {
        auto root = makeRoot(server.baseUrl(), std::move(sessions));
        root->start();
        // QVERIFY can't be used here because it returns without a value. On a timeout the root
        // comes back not signed in, and the caller's own check of signedIn() reports it.
        if (!QTest::qWaitFor([&] { return !root->restoring(); }))
            return root;
        // The blanks are deliberate: the account must be sent trimmed and the password exactly as
        // typed, so " admin " and "secret " become "admin" and "secret " in the request body.
        waitForTask(root->login(QStringLiteral(" admin "), QStringLiteral("secret ")));
        return root;
    }

    void signIn(AppRoot& root)
    {
        waitForTask(root.login(QStringLiteral(" admin "), QStringLiteral("secret ")));
        // By default a failed check returns from this helper alone: the test is marked as failed,
        // but the lines after the call still run.
        QVERIFY2(root.signedIn(), qPrintable(root.error().value_or(QString())));
    }
};

void AppRootTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    // Set before any root is built, so that files written under APPDATA land in the temporary
    // folder and not in the profile of whoever runs the tests.
    qputenv("APPDATA", m_home->path().toUtf8());
}

void AppRootTest::cleanup()
{
    // Several tests point this static address at a fake server that no longer exists once they
    // end. Putting the built-in value back keeps a later test from falling back to a dead port.
    ApiClient::setDefaultServerUrl(QStringLiteral(TALIRO_DEFAULT_SERVER_URL));
    // Destroying the QTemporaryDir also removes the folder and what was written into it.
    m_home.reset();
}

void AppRootTest::restore_data()
{
    QTest::addColumn<bool>("stored");
    // Matters when a session is stored; with nothing stored the row expects no sign-in and no
    // clearing even though the server would answer 200.
    QTest::addColumn<int>("sessionStatus");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("clears");
    QTest::newRow("nothing stored") << false << 200 << false << 0;
    QTest::newRow("valid session") << true << 200 << true << 0;
    QTest::newRow("cookie refused") << true << 401 << false << 2;  // restore failure + expiry
}

void AppRootTest::restore()
{
    QFETCH(bool, stored);
    QFETCH(int, sessionStatus);
    QFETCH(bool, signedIn);
    QFETCH(int, clears);

    FakePlatformServer server;
    scriptSignedInServer(server);
    if (sessionStatus != 200)
        server.on("GET", "/api/session").reply(sessionStatus);
    auto sessions = std::make_shared<MemorySessions>();
    if (stored)
        sessions->stored = StoredSession{QStringLiteral("sid=kept"), server.baseUrl() + "/"};

    // The brand names another address than the fake server, so the restore can succeed only if the
    // stored session's address wins over the brand's.
    auto root = makeRoot(QStringLiteral("https://brand.example"), sessions);
    // True from construction on, before start() has run, so a view made in between already sees a
    // restore under way.
    QVERIFY(root->restoring());
    root->start();
    QTRY_VERIFY(!root->restoring());
    QCOMPARE(root->signedIn(), signedIn);
    QCOMPARE(root->error(), std::optional<QString>());  // restore failures are silent
    QCOMPARE(sessions->clears, clears);
    if (signedIn) {
        QCOMPARE(root->api()->baseUrl(), server.baseUrl());
        QCOMPARE(root->brand().appName, QStringLiteral("星河教育"));
        // The very first request must carry the stored cookie; without it the server couldn't
        // recognise the session.
        QCOMPARE(server.requests()[0].header("Cookie"), QByteArray("sid=kept"));
        QVERIFY(!root->modules().empty());
    } else {
        QCOMPARE(root->api()->cookie(), QString());
    }
}

// The rows separate two outcomes. When the server can't answer properly (503, cut off, stalled)
// the session is kept and the failure is shown; when it answers that there is no session (401, or
// 200 without a usable user) the session is dropped without a message.
void AppRootTest::restoreKeepsSessionWhenServerCannotAnswer_data()
{
    QTest::addColumn<QString>("path");  // the route that misbehaves
    QTest::addColumn<QString>("answer");  // how it answers
    QTest::addColumn<bool>("kept");  // the stored session and the cookie stay
    QTest::addColumn<QString>("error");  // what the sign-in screen says ("" = nothing)

    const QString session = QStringLiteral("/api/session");
    QTest::newRow("session 503") << session << "503" << true
                                 << QStringLiteral("请求失败：HTTP 503");
    // The star accepts any non-empty text, as the wording of a broken connection isn't fixed here.
    QTest::newRow("session cut off") << session << "cut" << true << QString("*");
    QTest::newRow("session stalls") << session << "stall" << true << QStringLiteral("网络请求超时");
    QTest::newRow("document 503") << "/api/bootstrap"
                                  << "503" << true << QStringLiteral("请求失败：HTTP 503");
    QTest::newRow("session 401") << session << "401" << false << QString();
    QTest::newRow("session without user") << session << "no user" << false << QString();
    QTest::newRow("session with empty user") << session << "empty user" << false << QString();
    QTest::newRow("session with user") << session << "user" << true << QString();
}

void AppRootTest::restoreKeepsSessionWhenServerCannotAnswer()
{
    QFETCH(QString, path);
    QFETCH(QString, answer);
    QFETCH(bool, kept);
    QFETCH(QString, error);

    FakePlatformServer server;
    scriptSignedInServer(server);
    const QByteArray method("GET");
    if (answer == u"503") {
        server.on(method, path).replyJson(503, JsonObject{});
    } else if (answer == u"401") {
        server.on(method, path).reply(401);
    } else if (answer == u"cut") {
        // framedAnswers gives the same body in several framings. The one picked is incomplete but
        // has announced its length, so the client can tell that bytes are missing and must not
        // treat the answer as a verdict on the session.
        const QByteArray body = QByteArray::fromStdString(toJsonText(userAnswer()));
        const auto answers = framedAnswers(200, {{"Content-Type", "application/json"}}, body);
        const auto cut = std::find_if(answers.begin(), answers.end(), [](const RawAnswer& a) {
            return !a.whole && a.announcesLength;
        });
        // Guards the dereference below: without a matching framing, find_if returns end().
        QVERIFY(cut != answers.end());
        server.on(method, path).raw(cut->bytes);
    } else if (answer == u"stall") {
        // Accepts the request and never answers, so the transfer timeout set below is what ends
        // it.
        server.on(method, path).hold();
    } else if (answer == u"no user") {
        server.on(method, path).replyJson(200, JsonObject{{"ok", true}});
    } else if (answer == u"empty user") {
        server.on(method, path).replyJson(200, JsonObject{{"user", JsonObject{}}});
    }
    auto sessions = std::make_shared<MemorySessions>();
    const StoredSession stored{QStringLiteral("sid=kept"), server.baseUrl()};
    sessions->stored = stored;

    auto root = makeRoot(server.baseUrl(), sessions);
    // Has to come before start(), which sends the session request. It lets the stalled row end
    // after 150 ms rather than after the normal timeout.
    root->api()->setTransferTimeout(std::chrono::milliseconds(150));
    AppRootView view(root.get());
    view.resize(1280, 800);
    // Qt reports a label as visible only when its window is shown too, so the isVisible() checks
    // below depend on this.
    view.show();
    root->start();
    QTRY_VERIFY(!root->restoring());

    // Not the same as kept: after a 503 the stored session stays although nobody is signed in. In
    // the row named "user" both are true.
    const bool signedIn = answer == u"user";
    QCOMPARE(root->signedIn(), signedIn);
    QCOMPARE(bool(sessions->stored), kept);
    if (kept) {
        QCOMPARE(sessions->stored->cookie, stored.cookie);
        // The client keeps the cookie as well as the store, so the memory of the running program
        // and the saved session agree.
        QCOMPARE(root->api()->cookie(), stored.cookie);
    } else {
        QVERIFY(sessions->clears > 0);
        QCOMPARE(root->api()->cookie(), QString());
    }
    if (signedIn)
        return;

    // The sign-in screen, usable, with the failure under the password field (or nothing when
    // the server said the session is over).
    QVERIFY(view.loginScreen());
    QVERIFY(!root->busy());
    auto* shown = view.loginScreen()->findChild<QLabel*>(QStringLiteral("login-error-text"));
    if (error.isEmpty()) {
        QCOMPARE(root->error(), std::optional<QString>());
        // Either is fine: the label may not exist while there is nothing to say, or it may exist
        // and be hidden.
        QVERIFY(!shown || !shown->isVisible());
    } else {
        const QString text = root->error().value_or(QString());
        if (error == u"*")
            QVERIFY(!text.isEmpty());
        else
            QCOMPARE(text, error);
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->text(), text);
        if (const ScreenshotHarness shots = ScreenshotHarness::whenAsked(); shots.enabled()) {
            // Turns the row's name into a file name by replacing runs of other characters:
            // "session cut off" becomes "session_cut_off", saved as "restore_session_cut_off".
            // Digits stay, which keeps the 503 and 401 rows apart.
            const QString name = QString::fromLatin1(QTest::currentDataTag())
                                     .replace(QRegularExpression("[^a-z0-9]+"), "_");
            QVERIFY(shots.saveNow(&view, QStringLiteral("restore_") + name));
        }
    }
    if (!kept)
        return;

    // The next start tries again and, with the server back, is signed in without a password.
    scriptSignedInServer(server);
    // A second root over the same store plays the next run of the program: what passes from one to
    // the other is the stored session.
    auto next = makeRoot(server.baseUrl(), sessions);
    next->start();
    QTRY_VERIFY(!next->restoring());
    QVERIFY(next->signedIn());
    QCOMPARE(next->error(), std::optional<QString>());
    // Whichever request came last must still carry the restored cookie. No sign-in happened, so
    // "sid=fresh" would mean that the session had been replaced.
    QCOMPARE(server.requests().back().header("Cookie"), QByteArray("sid=kept"));
}

void AppRootTest::signInStoresSessionAndStartsStream()
{
    FakePlatformServer server;
    scriptSignedInServer(server);
    auto sessions = std::make_shared<MemorySessions>();
    auto root = signedInRoot(server, sessions);
    QVERIFY(root->signedIn());
    const auto login = server.requestsTo("POST", "/api/login");
    QCOMPARE(login.size(), 1);
    // Compared byte for byte, so the order of the keys and the missing blanks count as well as the
    // values.
    QCOMPARE(login[0].body, QByteArray(R"({"account":"admin","password":"secret "})"));
    QVERIFY(sessions->stored.has_value());
    // Just the name and value are kept: "sid=fresh; Path=/; HttpOnly" is stored as "sid=fresh",
    // the form in which it goes back in the Cookie header.
    QCOMPARE(sessions->stored->cookie, QStringLiteral("sid=fresh"));
    QCOMPARE(sessions->stored->baseUrl, server.baseUrl());
    QCOMPARE(textValue(field(*root->user(), "id")), QStringLiteral("u1"));
    QVERIFY(!root->busy());
    // The live stream opens with the session cookie.
    QTRY_COMPARE(server.streams().size(), 1);
    QCOMPARE(server.lastStream()->request().header("Cookie"), QByteArray("sid=fresh"));
}

void AppRootTest::signInFallsBackOnceToDefaultServer()
{
    FakePlatformServer wrong;  // an old brand's address that serves a web page
    // A 200 whose body isn't JSON is what sends the sign-in on to the default server. A refusal in
    // JSON doesn't, as the next test shows.
    wrong.on("POST", "/api/login").reply(200, "<html><body>旧站点</body></html>");
    FakePlatformServer fallback;
    scriptSignedInServer(fallback);
    ApiClient::setDefaultServerUrl(fallback.baseUrl());

    auto sessions = std::make_shared<MemorySessions>();
    auto root = makeRoot(wrong.baseUrl(), sessions);
    root->start();
    QTRY_VERIFY(!root->restoring());
    signIn(*root);
    QCOMPARE(wrong.count("POST", "/api/login"), 1);
    QCOMPARE(fallback.count("POST", "/api/login"), 1);
    QCOMPARE(root->api()->baseUrl(), fallback.baseUrl());
    // The server that accepted the sign-in is the one stored, so the next start goes straight
    // there and not to the brand's address.
    QCOMPARE(sessions->stored->baseUrl, fallback.baseUrl());
}

void AppRootTest::signInFailureShowsReadableText()
{
    FakePlatformServer server;
    server.on("POST", "/api/login").replyJson(403, JsonObject{{"error", "账号已停用"}});
    // The default is this same server, so an unwanted second attempt would show up in the count at
    // the end of the test as 2 instead of 1.
    ApiClient::setDefaultServerUrl(server.baseUrl());
    auto root = makeRoot(server.baseUrl(), std::make_shared<MemorySessions>());
    root->start();
    QTRY_VERIFY(!root->restoring());
    waitForTask(root->login(QStringLiteral("admin"), QStringLiteral("x")));
    // The server's own text is shown unchanged, without the HTTP status in front.
    QCOMPARE(root->error(), std::optional<QString>(QStringLiteral("账号已停用")));
    QVERIFY(!root->busy());
    QVERIFY(!root->signedIn());
    QCOMPARE(server.count("POST", "/api/login"), 1);
}

void AppRootTest::signInNeverTakesACutOffAnswer_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("answer");

    // The headers arrive whole even when the body doesn't, so the cookie is there to be taken. The
    // test checks that "sid=cut" isn't kept.
    const HeaderList headers{{"Content-Type", "application/json"},
                             {"Set-Cookie", "sid=cut; Path=/; HttpOnly"}};
    const QByteArray login = QByteArray::fromStdString(toJsonText(userAnswer()));
    const QByteArray bootstrap = QByteArray::fromStdString(toJsonText(bootstrapDocument()));
    // One row for each framing that ends early; the complete ones are left out because they would
    // sign in normally.
    for (const RawAnswer& answer : framedAnswers(200, headers, login)) {
        if (!answer.whole)
            QTest::addRow("sign-in, %s", answer.name.constData())
                << QByteArray("POST") << "/api/login" << answer.bytes;
    }
    // In these rows the sign-in request itself succeeds and the document fetched after it breaks
    // off, which must still leave the user signed out.
    for (const RawAnswer& answer :
         framedAnswers(200, {{"Content-Type", "application/json"}}, bootstrap)) {
        if (!answer.whole)
            QTest::addRow("document, %s", answer.name.constData())
                << QByteArray("GET") << "/api/bootstrap" << answer.bytes;
    }
}

void AppRootTest::signInNeverTakesACutOffAnswer()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, answer);

    FakePlatformServer server;
    scriptSignedInServer(server);
    server.on(method, path).raw(answer);
    // Where the web-page fallback would go: a server that signs anyone in.
    FakePlatformServer fallback;
    scriptSignedInServer(fallback);
    // Set before login(), so that a wrong fallback would succeed and be noticed rather than fail
    // unseen.
    ApiClient::setDefaultServerUrl(fallback.baseUrl());

    auto sessions = std::make_shared<MemorySessions>();
    auto root = makeRoot(server.baseUrl(), sessions);
    AppRootView view(root.get());
    view.resize(1280, 800);
    view.show();
    root->start();
    QTRY_VERIFY(!root->restoring());
    waitForTask(root->login(QStringLiteral("admin"), QStringLiteral("secret")));

    // The sign-in screen stays and says the connection failed.
    QVERIFY(!root->signedIn());
    QVERIFY(!view.shell());
    QVERIFY(!root->busy());
    const QString error = root->error().value_or(QString());
    QVERIFY(!error.isEmpty());
    // A broken connection must not be reported as an answer that isn't JSON, since that is the
    // kind of answer that moves the sign-in to the default server.
    QVERIFY2(!error.contains(QStringLiteral("非 JSON")), qPrintable(error));
    auto* shown = view.loginScreen()->findChild<QLabel*>(QStringLiteral("login-error-text"));
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->text(), error);
    if (const ScreenshotHarness shots = ScreenshotHarness::whenAsked(); shots.enabled()) {
        // Digits are replaced here too, so names must differ in their letters to give different
        // files: "sign-in, x" becomes "sign_in_x".
        const QString name = QString::fromLatin1(QTest::currentDataTag())
                                 .replace(QRegularExpression("[^a-z]+"), "_");
        QVERIFY(shots.saveNow(&view, QStringLiteral("cut_off_") + name));
    }

    // No retry elsewhere, and nothing kept: no session, no brand, no file at all, no stream.
    // (Qt itself may send a request again once when the connection breaks before the answer
    // is in, so the count of the cut route is not asserted.)
    QCOMPARE(fallback.requests().size(), 0);
    QCOMPARE(root->api()->baseUrl(), server.baseUrl());
    QCOMPARE(sessions->saves, 0);
    QVERIFY(!sessions->stored);
    QCOMPARE(root->brand().appName, AppBrand::defaults().appName);
    // Hidden and system entries are listed as well, so that a stray temporary or settings file
    // would also be seen.
    const QDir data(storage::userDataFolder());
    QCOMPARE(data.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(server.streams().size(), 0);
    // Limited to the sign-in rows: in the document rows the sign-in answer was complete and had
    // already brought its cookie, so nothing is claimed about it.
    if (path == u"/api/login")
        QCOMPARE(root->api()->cookie(), QString());
}

void AppRootTest::stalledSignInTimesOut()
{
    FakePlatformServer server;
    scriptSignedInServer(server);
    // Replaces the working route with one that never answers; the 150 ms timeout below has to end
    // the request.
    server.on("POST", "/api/login").hold();
    ApiClient::setDefaultServerUrl(server.baseUrl());
    auto sessions = std::make_shared<MemorySessions>();
    auto root = makeRoot(server.baseUrl(), sessions);
    root->api()->setTransferTimeout(std::chrono::milliseconds(150));
    root->start();
    QTRY_VERIFY(!root->restoring());
    waitForTask(root->login(QStringLiteral("admin"), QStringLiteral("secret")));
    QCOMPARE(root->error(), std::optional<QString>(QStringLiteral("网络请求超时")));
    QVERIFY(!root->busy());
    QVERIFY(!root->signedIn());
    QCOMPARE(sessions->saves, 0);
    // A timeout is final. The default address is this server too, so a fallback attempt would
    // raise the count to 2.
    QCOMPARE(server.count("POST", "/api/login"), 1);
}

void AppRootTest::expiryEndsSessionEverywhere()
{
    FakePlatformServer server;
    scriptSignedInServer(server);
    auto sessions = std::make_shared<MemorySessions>();
    // A fast periodic resync, to see that expiry stops it.
    auto root
        = makeRoot(server.baseUrl(), sessions,
                   AppRootTimings{std::chrono::milliseconds(20), std::chrono::milliseconds(40)});
    root->start();
    QTRY_VERIFY(!root->restoring());
    signIn(*root);
    // Moves away from the start module "messages"; otherwise the later check that the selection is
    // kept would prove nothing.
    root->shellController()->select(QStringLiteral("tasks"));
    QTRY_COMPARE(server.streams().size(), 1);
    // The baseline is taken after sign-in. The next line must see it exceeded, which shows that
    // the periodic resync really ran before expiry is said to have stopped it.
    const int signedInFetches = server.count("GET", "/api/bootstrap");
    QTRY_VERIFY(server.count("GET", "/api/bootstrap") > signedInFetches);  // the resync ticks

    // A page's request meets an expired session.
    server.on("PUT", "/api/notifications/n1").reply(401);
    bool pageSawFailure = false;
    try {
        JsonObject body{{"read", true}};
        // The request goes through the root's own client, as a page's would, so the root learns of
        // the 401 although it didn't start the call.
        waitForTask(root->api()->put(QStringLiteral("/api/notifications/n1"), body));
    } catch (const ApiRequestException&) {
        pageSawFailure = true;
    }
    QVERIFY(pageSawFailure);
    // Checked with no wait after the exception: by the time the page sees its failure, the root
    // must already have ended the session.
    QVERIFY(!root->signedIn());
    QCOMPARE(root->error(), std::optional<QString>(AppRoot::expiredSessionText()));
    QVERIFY(!sessions->stored.has_value());
    QCOMPARE(root->api()->cookie(), QString());
    QCOMPARE(root->shellController()->selectedModuleId(), QStringLiteral("tasks"));  // kept
    QTRY_VERIFY(!server.lastStream()->isOpen());  // the live stream stopped

    // The periodic resync stopped too.
    QVERIFY(!root->resyncScheduled());
    QVERIFY(!root->debouncePending());
}

void AppRootTest::refreshAfterExpiryReplacesText()
{
    FakePlatformServer server;
    scriptSignedInServer(server);
    auto root = signedInRoot(server);
    QVERIFY(root->signedIn());

    server.on("GET", "/api/bootstrap").reply(401);
    waitForTask(root->refresh());  // never throws
    // A 401 on another request leaves expiredSessionText(), as the test before shows. Here the
    // refresh reports its own failure last, so the HTTP text is what remains.
    QCOMPARE(root->error(), std::optional<QString>(QStringLiteral("请求失败：HTTP 401")));
    QVERIFY(!root->signedIn());
    QVERIFY(!root->busy());
}

// A refetch (the refresh, a live event's resync) reads only what changed: every other section,
// the compatibility keys made of unchanged sources too, is the very same section as before.
void AppRootTest::refetchKeepsTheSectionsThatDidNotChange()
{
    FakePlatformServer server;
    scriptSignedInServer(server);
    JsonObject document = bootstrapDocument();
    document["users"] = JsonArray{JsonObject{{"id", "u1"}, {"name", "管理员"}}};
    document["workspaceAuthorization"] = JsonObject{{"moduleIds", JsonArray{"messages"}}};
    server.on("GET", "/api/bootstrap").replyJson(200, document);
    auto root = signedInRoot(server);
    QVERIFY(root->signedIn());
    // The document is held through a pointer-like handle, so this copy still gives the old
    // sections after the root has moved on to a newer document.
    const WorkspaceDocument first = root->workspace();

    document["notifications"] = JsonArray{JsonObject{{"id", "n1"}, {"title", "新通知"}}};
    server.on("GET", "/api/bootstrap").replyJson(200, document);
    waitForTask(root->refresh());
    const WorkspaceDocument second = root->workspace();
    QVERIFY(second != first);
    // This is the one section the server changed, from an empty list to one entry, so it must be
    // new while the sections listed below must not be.
    QVERIFY(second->section("notifications") != first->section("notifications"));
    QCOMPARE(field(*second, "notifications").as_array().size(), std::size_t(1));
    // The last four keys aren't in the scripted answer; normalising adds them. Their sources
    // didn't change, so they too must be reused and not built anew with equal content.
    for (const char* kept : {"users", "tenantSettings", "workspaceAuthorization",
                             "availableModules", "permissions", "dataScope", "resourceScope"})
        QCOMPARE(second->section(kept), first->section(kept));

    // The live resync takes the same path.
    document["users"].as_array().push_back(JsonObject{{"id", "u2"}, {"name", "新同事"}});
    server.on("GET", "/api/bootstrap").replyJson(200, document);
    root->handleRealtimeEvent(businessEvent(QStringLiteral("e-users")));
    // The event merely schedules a resync after the debounce, so the new document has to be waited
    // for.
    QTRY_VERIFY(root->workspace() != second);
    const WorkspaceDocument third = root->workspace();
    QVERIFY(third->section("users") != second->section("users"));
    QCOMPARE(third->section("notifications"), second->section("notifications"));
    // A document pieced together from old and new sections must equal one normalised from scratch.
    // This catches a section that was reused although its source had changed.
    QCOMPARE(JsonValue(third->toObject()),
             JsonValue(normalizeWorkspaceBootstrap(JsonValue(document))));
}

void AppRootTest::burstOfEventsCausesOneRefetch()
{
    FakePlatformServer server;
    scriptSignedInServer(server);
    auto root = signedInRoot(server);
    QVERIFY(root->signedIn());
    const int before = server.count("GET", "/api/bootstrap");
    const WorkspaceDocument document = root->workspace();

    // All five arrive before the event loop runs again, well within one 40 ms debounce, so they
    // must merge into a single fetch.
    for (int i = 0; i < 5; ++i)
        root->handleRealtimeEvent(businessEvent(QString::number(i)));
    QCOMPARE(server.count("GET", "/api/bootstrap"), before);  // nothing before the debounce
    QTRY_COMPARE(server.count("GET", "/api/bootstrap"), before + 1);
    QTRY_VERIFY(root->workspace() != document);
    // Nothing else is waiting: no second fetch can follow.
    QVERIFY(!root->syncing());
    QVERIFY(!root->debouncePending());
    QCOMPARE(server.count("GET", "/api/bootstrap"), before + 1);
    // Events of type "tasks" are no chat messages, so the chat has no reason to reload.
    QCOMPARE(root->chatRevision(), 0);
}

void AppRootTest::chatEventRaisesRevisionOnly()
{
    FakePlatformServer server;
    scriptSignedInServer(server);
    auto root = signedInRoot(server);
    QVERIFY(root->signedIn());
    // The live stream opens after sign-in returns. Waiting for it here keeps its request out of
    // the count taken next.
    QTRY_COMPARE(server.streams().size(), 1);
    const int requests = server.requests().size();
    QSignalSpy changed(root.get(), &AppRoot::changed);

    root->handleRealtimeEvent(
        businessEvent(QStringLiteral("c1"), QStringLiteral("group-messages")));
    QCOMPARE(root->chatRevision(), 1);
    // One signal for one event: listeners learn of the new revision once and aren't redrawn a
    // second time.
    QCOMPARE(changed.size(), 1);
    QVERIFY(!root->debouncePending());  // no refetch is scheduled
    QVERIFY(!root->syncing());
    QCOMPARE(server.requests().size(), requests);
}

void AppRootTest::eventDuringResyncRunsAnotherResync()
{
    FakePlatformServer server;
    scriptSignedInServer(server);
    auto root = signedInRoot(server);
    QVERIFY(root->signedIn());
    const int before = server.count("GET", "/api/bootstrap");

    // Hold the first resync's answer open until a second event has come in.
    server.on("GET", "/api/bootstrap").stream();
    root->handleRealtimeEvent(businessEvent(QStringLiteral("e1")));
    QTRY_COMPARE(server.count("GET", "/api/bootstrap"), before + 1);
    // The count shows that the request has arrived, and syncing() that its answer is still
    // awaited; the second event has to fall into this gap.
    QVERIFY(root->syncing());
    root->handleRealtimeEvent(businessEvent(QStringLiteral("e2")));
    QVERIFY(root->debouncePending());
    QTRY_VERIFY(!root->debouncePending());  // the debounce ran out: the second resync waits
    QCOMPARE(server.count("GET", "/api/bootstrap"), before + 1);

    // Scripted before the held answer is released, because the waiting resync may start as soon as
    // the first one ends and would otherwise be held open too.
    server.on("GET", "/api/bootstrap").replyJson(200, bootstrapDocument());
    FakeStream* held = heldStream(server, QStringLiteral("/api/bootstrap"));
    QVERIFY(held);
    // Sends the whole document and then closes, so the first resync ends in success and not as a
    // cut-off answer.
    held->send(QByteArray::fromStdString(toJsonText(bootstrapDocument())));
    held->close();
    // Sign-in fetched the document once, so the count goes from 1 to 2 with the held resync and to
    // 3 with the one that waited.
    QTRY_COMPARE(server.count("GET", "/api/bootstrap"), before + 2);
    QTRY_VERIFY(!root->syncing());
    QCOMPARE(root->error(), std::optional<QString>());
}

void AppRootTest::newDocumentIsDrawnWithTheEndOfItsOperation_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sign-in") << "sign-in";
    QTest::newRow("refresh") << "refresh";
    QTest::newRow("failed refresh") << "failed";
    // Large answers that go wrong after their first part (read and let go as they come).
    QTest::newRow("failed refresh, a large document then a page") << "failed, page";
    QTest::newRow("failed refresh, a broken character late in a large document")
        << "failed, character";
}

// The session (or the refreshed document, or the failure) and the end of the operation come in
// one change: the pages are fed the new document once, never with "busy" still set.
void AppRootTest::newDocumentIsDrawnWithTheEndOfItsOperation()
{
    QFETCH(QString, kind);
    FakePlatformServer server;
    scriptSignedInServer(server);
    auto root = makeRoot(server.baseUrl(), std::make_shared<MemorySessions>());
    root->start();
    QTRY_VERIFY(!root->restoring());
    if (kind != QLatin1String("sign-in")) {
        signIn(*root);
        // The live stream's connection is a change of its own: it comes before the refresh.
        QTRY_VERIFY(root->realtimeConnected());
    }
    const WorkspaceDocument before = root->workspace();
    // What a page would have seen at one change signal. It is copied on the spot, since the root's
    // state moves on before the test looks at it.
    struct Drawn
    {
        WorkspaceDocument document;
        bool busy;
        bool failed;
    };
    std::vector<Drawn> drawn;
    // Ends the connection when it is destroyed. Being declared after root and drawn, it goes
    // first, so the lambda can't run with references to dead objects.
    QObject watching;
    connect(root.get(), &AppRoot::changed, &watching, [&] {
        drawn.push_back({root->workspace(), root->busy(), root->error().has_value()});
    });
    if (kind == QLatin1String("sign-in")) {
        waitForTask(root->login(QStringLiteral("admin"), QStringLiteral("secret")));
    } else {
        if (kind == QLatin1String("failed"))
            server.on("GET", "/api/bootstrap").replyJson(503, JsonObject{{"error", "服务繁忙"}});
        if (kind.startsWith(QLatin1String("failed, "))) {
            QByteArray large = R"({"tenantSettings":{"tenantName":"星河教育"},"notifications":[)";
            // Grows the list past 600 × 1024 = 614400 bytes, so the fault comes long after the
            // first parts of the answer have been read.
            for (int i = 0; large.size() < 600 * 1024; ++i)
                large += (i ? "," : "")
                    + QStringLiteral(R"({"id":"n%1","title":"通知 %1"})").arg(i).toUtf8();
            // The page row completes the JSON and then adds HTML after it. The character row puts
            // the first two bytes of a three-byte UTF-8 character straight before the closing
            // quote, so the text can't be decoded.
            large += kind.endsWith(QLatin1String("page"))
                ? QByteArray("]}<html>网关错误</html>")
                : QByteArray(",{\"title\":\"\xE4\xBD\"}]}");
            // The status is 200, so the failure has to be found in the body and not in the status
            // line.
            server.on("GET", "/api/bootstrap")
                .reply(200, large)
                .header("Content-Type", "application/json");
        }
        waitForTask(root->refresh());
    }
    QCOMPARE(drawn.size(), size_t(2));  // busy, then the outcome with the end of the operation
    QVERIFY(drawn.front().busy);
    // When the operation starts the pages still have the old document: busy is announced first and
    // on its own.
    QCOMPARE(drawn.front().document, before);
    QVERIFY(!drawn.back().busy);
    if (kind.startsWith(QLatin1String("failed"))) {
        QVERIFY(drawn.back().failed);
        QCOMPARE(drawn.back().document, before);  // the pages keep what they show
        QCOMPARE(root->workspace(), before);
        // The message quotes the start of the answer although the fault lies at its end, so the
        // beginning must still be at hand after the large body has been read.
        if (kind.endsWith(QLatin1String("page")))
            QVERIFY(root->error()->contains(QStringLiteral("返回片段：{\"tenantSettings\"")));
        if (kind.endsWith(QLatin1String("character")))
            QCOMPARE(*root->error(), Utf8DecodeException().message());
    } else {
        QVERIFY(!drawn.back().failed);
        // The handle is tested first because a null one would also differ from the old document.
        QVERIFY(drawn.back().document && drawn.back().document != before);
    }
}

void AppRootTest::pagesLeaveLoadingAfterEverySync_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("live event") << "live";
    QTest::newRow("periodic resync") << "periodic";
    QTest::newRow("failed live resync") << "failed";
    QTest::newRow("event during a resync") << "again";
    QTest::newRow("refresh") << "refresh";
}

// Every resync and refresh ends with the pages fed again: the chat's header is not left showing a
// refresh under way (disabled "刷新", the meeting button's spinner).
void AppRootTest::pagesLeaveLoadingAfterEverySync()
{
    QFETCH(QString, kind);
    using namespace std::chrono_literals;
    FakePlatformServer server;
    scriptSignedInServer(server);
    // The periodic row gets a resync every 40 ms and needs no event; for the other rows a minute
    // keeps it out of the way. The debounce is 20 ms for all of them.
    const AppRootTimings timings{kind == QLatin1String("periodic") ? 40ms : 60000ms, 20ms};
    auto root = makeRoot(server.baseUrl(), std::make_shared<MemorySessions>(), timings);
    root->start();
    QTRY_VERIFY(!root->restoring());
    signIn(*root);
    testing::RecordingToasts toasts;
    ModulePageSwitch pages(root.get(), &toasts);
    // As the root's view does: every change feeds the pages.
    QObject feeding;
    // The connection is tied to an object declared after pages, so it ends before pages is
    // destroyed and update() isn't called on a dead switch.
    connect(root.get(), &AppRoot::changed, &feeding, [&pages] { pages.update(); });
    // The changes of the sign-in came before the connection was made, so the first feeding is done
    // by hand.
    pages.update();
    auto* chatPage = qobject_cast<chat::ChatWorkspacePage*>(pages.page(QStringLiteral("messages")));
    QVERIFY(chatPage);
    auto* refreshButton = chatPage->findChild<QToolButton*>(QStringLiteral("chat-refresh-button"));
    auto* meetingSpinner = chatPage->findChild<QToolButton*>(QStringLiteral("chat-meeting-button"))
                               ->findChild<ui::ButtonSpinner*>();
    QVERIFY(refreshButton && meetingSpinner);
    // Any one of the three signs counts as loading: the input the page was given, the disabled
    // button or the running spinner. They could disagree if a widget missed an update.
    const auto loadingShown = [&] {
        return chatPage->controller()->inputs().loading || !refreshButton->isEnabled()
            || meetingSpinner->isRunning();
    };
    QVERIFY(!loadingShown());
    const int before = server.count("GET", "/api/bootstrap");
    // One further fetch, except in the "again" row, which raises this to two. The periodic row has
    // no branch below: its timer causes the fetch.
    int expected = before + 1;

    if (kind == QLatin1String("live")) {
        root->handleRealtimeEvent(businessEvent(QStringLiteral("e1")));
    } else if (kind == QLatin1String("failed")) {
        server.on("GET", "/api/bootstrap").replyJson(503, JsonObject{{"error", "服务繁忙"}});
        root->handleRealtimeEvent(businessEvent(QStringLiteral("e1")));
    } else if (kind == QLatin1String("again")) {
        server.on("GET", "/api/bootstrap").stream();
        root->handleRealtimeEvent(businessEvent(QStringLiteral("e1")));
        QTRY_COMPARE(server.count("GET", "/api/bootstrap"), before + 1);
        root->handleRealtimeEvent(businessEvent(QStringLiteral("e2")));
        QTRY_VERIFY(!root->debouncePending());
        // The order matters: first the answer for the waiting resync, then the release of the held
        // one, which lets that resync start.
        server.on("GET", "/api/bootstrap").replyJson(200, bootstrapDocument());
        FakeStream* held = heldStream(server, QStringLiteral("/api/bootstrap"));
        QVERIFY(held);
        held->send(QByteArray::fromStdString(toJsonText(bootstrapDocument())));
        held->close();
        expected = before + 2;
    } else if (kind == QLatin1String("refresh")) {
        // Not awaited yet: the task runs up to its first wait, so the loading state can be checked
        // while the request is under way.
        auto refreshing = root->refresh();
        QVERIFY(chatPage->controller()->inputs().loading);  // "刷新" waits while it runs
        QVERIFY(!refreshButton->isEnabled());
        waitForTask(std::move(refreshing));
    }
    // All conditions are tested in one go, since the periodic resync could start again between
    // separate waits. For the same reason the count may be higher than expected.
    QTRY_VERIFY(server.count("GET", "/api/bootstrap") >= expected && !root->syncing()
                && !root->busy());
    if (kind == QLatin1String("failed"))
        QTRY_COMPARE(root->error(), std::optional<QString>(QStringLiteral("服务繁忙")));
    QVERIFY(!loadingShown());
    // A failed resync must end the loading state and also tell the user: the server's text takes
    // the place of the header's subtitle.
    if (kind == QLatin1String("failed"))
        QCOMPARE(chatPage->findChild<QLabel*>(QStringLiteral("chat-header-subtitle"))->text(),
                 QStringLiteral("服务繁忙"));
}

void AppRootTest::signOutTwiceSendsOneLogout()
{
    FakePlatformServer server;
    scriptSignedInServer(server);
    auto sessions = std::make_shared<MemorySessions>();
    auto root = signedInRoot(server, sessions);
    QVERIFY(root->signedIn());
    // Leaves the start module, so that the return to "messages" after signing out is visible.
    root->shellController()->select(QStringLiteral("tasks"));

    // The two calls follow each other with no event loop turn between them, so the second comes
    // before any answer to the first.
    root->logout();
    root->logout();
    QTRY_COMPARE(server.count("POST", "/api/logout"), 1);
    // The sign-out request needs the cookie of the session it ends, even though the root forgets
    // that session itself.
    QCOMPARE(server.requestsTo("POST", "/api/logout")[0].header("Cookie"), QByteArray("sid=fresh"));
    // A request sent after both sign-outs is queued behind any second logout, so once it has
    // arrived a second logout would have too.
    server.on("GET", "/api/after-logout").replyJson(200, JsonObject{});
    waitForTask(root->api()->get(QStringLiteral("/api/after-logout")));
    QCOMPARE(server.count("POST", "/api/logout"), 1);
    QVERIFY(!root->signedIn());
    QCOMPARE(root->error(), std::optional<QString>());
    // Unlike expiry, which keeps the selected module, a sign-out goes back to the start.
    QCOMPARE(root->shellController()->selectedModuleId(), QStringLiteral("messages"));
    QVERIFY(!sessions->stored.has_value());
}

// The pack makes the delivery module available. A list of enabled modules that names just "crm"
// locks it again, and without the pack it isn't there at all; in both of these cases there must be
// no opener.
void AppRootTest::deliveryOpener_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("opens");
    QTest::newRow("delivery enabled")
        << R"({"tenantName":"T","verticalPacks":["subject_planning"]})" << true;
    QTest::newRow("delivery locked")
        << R"({"tenantName":"T","verticalPacks":["subject_planning"],"enabledModules":["crm"]})"
        << false;
    QTest::newRow("delivery hidden") << R"({"tenantName":"T"})" << false;
}

void AppRootTest::deliveryOpener()
{
    QFETCH(QString, settings);
    QFETCH(bool, opens);
    FakePlatformServer server;
    scriptSignedInServer(server);
    JsonObject document = bootstrapDocument();
    // Dereferenced unchecked, so the settings text of a row must be valid JSON.
    document["tenantSettings"] = *tryParseJson(settings.toStdString());
    server.on("GET", "/api/bootstrap").replyJson(200, document);
    auto root = signedInRoot(server);
    QVERIFY(root->signedIn());

    const auto open = root->deliveryOpener();
    // The opener is an empty function when the module can't be opened, so callers test it before
    // offering the action.
    QCOMPARE(bool(open), opens);
    // The chat's payment cards get it through the page switch, or nothing.
    testing::RecordingToasts toasts;
    ModulePageSwitch pages(root.get(), &toasts);
    pages.update();
    auto* chatPage = qobject_cast<chat::ChatWorkspacePage*>(pages.page(QStringLiteral("messages")));
    QVERIFY(chatPage);
    QCOMPARE(bool(chatPage->controller()->inputs().onOpenDelivery), opens);
    if (!opens)
        return;
    // One call does two things, focusing the plan and selecting its module; both are checked
    // below.
    open(QStringLiteral("plan-7"));
    QCOMPARE(root->focusedDeliveryPlanId(), std::optional<QString>(QStringLiteral("plan-7")));
    QCOMPARE(root->shellController()->selectedModuleId(),
             QStringLiteral("subject_planning.delivery"));
    // Opening a plan goes through the normal navigation, so the way back leads to the module the
    // user came from.
    root->shellController()->goBack();
    QCOMPARE(root->shellController()->selectedModuleId(), QStringLiteral("messages"));
}

void AppRootTest::replacedDocumentStaysUntilRefresh()
{
    FakePlatformServer server;
    scriptSignedInServer(server);
    auto root = signedInRoot(server);
    QVERIFY(root->signedIn());

    const WorkspaceDocument before = root->workspace();
    SectionedDocument mine;
    // The scripted server document has no "plans", so this section exists only locally and the
    // refresh below can be seen to remove it.
    mine.set("plans", JsonArray{JsonObject{{"id", "trial-1"}}});
    root->replaceSections(mine);
    // Kept as given, not normalised again; every other section stays as it was.
    QCOMPARE(root->workspace()->section("plans"), mine.section("plans"));
    // The size grows by one if "plans" is new and stays the same if it replaces a section, so
    // nothing else was added or lost.
    QCOMPARE(root->workspace()->size(), before->size() + (before->contains("plans") ? 0 : 1));
    for (const SectionedDocument::Entry& entry : before->entries()) {
        if (entry.key != "plans")
            QCOMPARE(root->workspace()->section(entry.key), entry.section);
    }
    waitForTask(root->refresh());
    // A missing field reads as null: the refresh took the server's document as it is and didn't
    // carry the local section over.
    QVERIFY(field(*root->workspace(), "plans").is_null());  // the server's version
}

void AppRootTest::lateAnswerOfAnEarlierSessionIsDropped()
{
    FakePlatformServer server;
    scriptSignedInServer(server);
    auto root = signedInRoot(server);
    QVERIFY(root->signedIn());

    // A refresh whose answer is held back while the user signs out and in again.
    server.on("GET", "/api/bootstrap").stream();
    // Kept without waiting, so that sign-out and the new sign-in can happen while its answer is
    // outstanding.
    auto pending = root->refresh();
    // The fetch of the sign-in and this refresh make two; waiting for the second ensures that
    // there is an open answer to hold.
    QTRY_COMPARE(server.requestsTo("GET", "/api/bootstrap").size(), 2);
    FakeStream* held = heldStream(server, QStringLiteral("/api/bootstrap"));
    QVERIFY(held);
    root->logout();
    // The two sessions get different tenant names, so the final checks can tell whose document the
    // root shows.
    JsonObject next = bootstrapDocument();
    next["tenantSettings"] = JsonObject{{"tenantName", "新租户"}};
    server.on("GET", "/api/bootstrap").replyJson(200, next);
    signIn(*root);
    QCOMPARE(root->brand().appName, QStringLiteral("新租户"));

    JsonObject old = bootstrapDocument();
    old["tenantSettings"] = JsonObject{{"tenantName", "旧租户"}};
    // The old answer is complete and valid, so nothing about the answer itself would keep it from
    // being applied; it must be dropped because its session is over.
    held->send(QByteArray::fromStdString(toJsonText(old)));
    held->close();
    // The old refresh must still finish, without an exception, even though its result is thrown
    // away.
    waitForTask(std::move(pending));
    // Both the brand and the document are checked, since a late answer could change one without
    // the other.
    QCOMPARE(root->brand().appName, QStringLiteral("新租户"));
    QCOMPARE(textValue(field(asMap(field(*root->workspace(), "tenantSettings")), "tenantName")),
             QStringLiteral("新租户"));
}

// Uses QApplication and not QCoreApplication, because several tests create and show widgets.
int runAppRootTest(int argc, char** argv)
{
    return taliro::testing::runAsQTestMain<QApplication, AppRootTest>(argc, argv);
}

#include "app_root_test.moc"
