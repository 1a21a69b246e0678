// The one fetcher of files and pictures the pages share: where each link goes and whether the
// session cookie goes along, with the cookie and the platform's address read from the client at
// each call (a sign-in after the fetcher was made is the one used), against two local servers
// (the platform and another origin).

#include "core/api/api_client.h"
#include "core/api/authenticated_fetcher.h"
#include "core/app_exception.h"
#include "fake_platform_server.h"
#include "failure_of.h"
#include "wait_for.h"

#include <QTest>

#include <memory>

using namespace taliro;
using namespace taliro::testing;

namespace { }  // namespace

class AuthenticatedFetcherTest : public QObject
{
    Q_OBJECT

private slots:
    void routes_data();
    void routes();
    void clientReadAtEachCall();
    void withoutClientNothingIsFetched();
};

void AuthenticatedFetcherTest::routes_data()
{
    // %1 is the platform's port, %2 the other server's.
    QTest::addColumn<bool>("picture");  // fetchImage, else download
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("reaches");  // "platform", "other" or "" (nothing fetched)
    QTest::addColumn<bool>("cookie");

    for (const bool picture : {false, true}) {
        const QString name = picture ? QStringLiteral("picture") : QStringLiteral("file");
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(name + QStringLiteral(": ") + QLatin1String(what)));
        };
        row("path") << picture << "/uploads/a"
                    << "platform" << true;
        row("path without a leading slash") << picture << "uploads/a"
                                            << "platform" << true;
        row("full address of the platform") << picture << "http://127.0.0.1:%1/uploads/a"
                                            << "platform" << true;
        // The same host on another port is another origin.
        row("full http address of another origin") << picture << "http://127.0.0.1:%2/uploads/a"
                                                   << "other" << false;
        row("user info before another origin") << picture << "@127.0.0.1:%2/uploads/a"
                                               << "" << false;
        row("host of its own") << picture << "//127.0.0.1:%2/uploads/a"
                               << "" << false;
        row("backslash host") << picture << "\\\\127.0.0.1:%2\\uploads\\a"
                              << "" << false;
        row("file scheme") << picture << "file:///etc/passwd"
                           << "" << false;
        row("script") << picture << "javascript:alert(1)"
                      << "" << false;
        row("empty") << picture << ""
                     << "" << false;
    }
}

void AuthenticatedFetcherTest::routes()
{
    QFETCH(bool, picture);
    QFETCH(QString, link);
    QFETCH(QString, reaches);
    QFETCH(bool, cookie);
    FakePlatformServer platform;
    FakePlatformServer other;
    for (FakePlatformServer* server : {&platform, &other})
        server->on("GET", "/uploads/a").reply(200, "bytes");
    ApiClient api(platform.baseUrl());
    api.setCookie(QStringLiteral("sid=s"));
    AuthenticatedFetcher fetcher(&api);

    link.replace(QStringLiteral("%1"), QString::number(platform.port()));
    link.replace(QStringLiteral("%2"), QString::number(other.port()));
    const auto run = [&] { return picture ? fetcher.fetchImage(link) : fetcher.download(link); };
    if (reaches.isEmpty()) {
        // A refused link sends nothing to either server.
        QVERIFY(!fetcher.address(link).isValid());
        QCOMPARE(failureOf(run()),
                 picture ? QStringLiteral("图片地址无效") : QStringLiteral("文件地址无效"));
        QVERIFY(platform.requests().isEmpty());
        QVERIFY(other.requests().isEmpty());
        return;
    }
    QCOMPARE(waitForTask(run()), QByteArray("bytes"));
    FakePlatformServer& reached = reaches == QLatin1String("platform") ? platform : other;
    FakePlatformServer& untouched = reaches == QLatin1String("platform") ? other : platform;
    QCOMPARE(reached.requests().size(), 1);
    QCOMPARE(reached.requests().first().path, QStringLiteral("/uploads/a"));
    QCOMPARE(reached.requests().first().hasHeader("Cookie"), cookie);
    if (cookie)
        QCOMPARE(reached.requests().first().header("Cookie"), QByteArray("sid=s"));
    QVERIFY(untouched.requests().isEmpty());
}

void AuthenticatedFetcherTest::clientReadAtEachCall()
{
    FakePlatformServer first;
    FakePlatformServer second;
    for (FakePlatformServer* server : {&first, &second}) {
        server->on("GET", "/uploads/a").reply(200, "bytes");
        server->on("GET", "/uploads/qr.png").reply(200, "png");
    }
    ApiClient api(first.baseUrl());
    api.setCookie(QStringLiteral("sid=old"));
    const auto fetcher = std::make_shared<AuthenticatedFetcher>(&api);

    // Signed in again after the fetcher was made: the new session's cookie goes along.
    api.setCookie(QStringLiteral("sid=new"));
    waitForTask(fetcher->download(QStringLiteral("/uploads/a")));
    waitForTask(fetcher->fetchImage(QStringLiteral("/uploads/qr.png")));
    QCOMPARE(first.requests().size(), 2);
    for (const auto& request : first.requests())
        QCOMPARE(request.header("Cookie"), QByteArray("sid=new"));

    // Signed out: the next download carries no cookie.
    api.setCookie(QString());
    waitForTask(fetcher->download(QStringLiteral("/uploads/a")));
    QCOMPARE(first.requests().size(), 3);
    QVERIFY(!first.requests().last().hasHeader("Cookie"));

    // Signed in on another server: paths are joined to it, and the first server's own full
    // address is now another origin that gets no cookie.
    api.setBaseUrl(second.baseUrl());
    api.setCookie(QStringLiteral("sid=second"));
    QCOMPARE(fetcher->baseUrl(), second.baseUrl());
    waitForTask(fetcher->download(QStringLiteral("/uploads/a")));
    waitForTask(fetcher->download(first.baseUrl() + QStringLiteral("/uploads/a")));
    QCOMPARE(second.requests().size(), 1);
    QCOMPARE(second.requests().first().header("Cookie"), QByteArray("sid=second"));
    QCOMPARE(first.requests().size(), 4);
    QVERIFY(!first.requests().last().hasHeader("Cookie"));
}

void AuthenticatedFetcherTest::withoutClientNothingIsFetched()
{
    FakePlatformServer platform;
    platform.on("GET", "/uploads/a").reply(200, "bytes");
    auto api = std::make_unique<ApiClient>(platform.baseUrl());
    api->setCookie(QStringLiteral("sid=s"));
    AuthenticatedFetcher fetcher(api.get());
    api.reset();
    QCOMPARE(fetcher.baseUrl(), QString());
    QCOMPARE(failureOf(fetcher.download(QStringLiteral("/uploads/a"))),
             QStringLiteral("文件地址无效"));
    QCOMPARE(failureOf(fetcher.download(platform.baseUrl() + QStringLiteral("/uploads/a"))),
             QStringLiteral("文件地址无效"));
    QVERIFY(platform.requests().isEmpty());
}

QTEST_GUILESS_MAIN(AuthenticatedFetcherTest)
#include "authenticated_fetcher_test.moc"
