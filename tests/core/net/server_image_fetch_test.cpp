// Where a server picture or file is fetched from and whether the session cookie goes along: a
// path is joined to the platform's address as a path and never changes the host, a full http(s)
// address is fetched as it is, anything else has no address; then the fetch itself against two
// local servers (the platform and another origin).

#include "core/net/network.h"
#include "core/net/server_address.h"
#include "core/net/server_image_fetch.h"
#include "fake_platform_server.h"
#include "wait_for.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace taliro::net;
using namespace taliro::testing;

// Tests the choice of address and cookie first as plain functions, then through real requests. Qt
// Test runs address() and fetch() once for each row that the _data slot of the same name adds.
class ServerImageFetchTest : public QObject
{
    Q_OBJECT

private slots:
    void address_data();
    void address();
    void fetch_data();
    void fetch();
};

void ServerImageFetchTest::address_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected");  // empty: no address, nothing is fetched
    // What sameOrigin must answer for the resulting address: scheme, host and port all have to
    // match the base.
    QTest::addColumn<bool>("cookie");

    const QString base = QStringLiteral("https://app.example");
    QTest::newRow("path") << base << "/uploads/a.png"
                          << "https://app.example/uploads/a.png" << true;
    QTest::newRow("path without a leading slash") << base << "uploads/a.png"
                                                  << "https://app.example/uploads/a.png" << true;
    QTest::newRow("full http address elsewhere") << base << "http://other/a.png"
                                                 << "http://other/a.png" << false;
    QTest::newRow("full https address elsewhere") << base << "https://other/a.png"
                                                  << "https://other/a.png" << false;
    QTest::newRow("user info before a host") << base << "@h:1/x.png"
                                             << "" << false;
    // Under the usual rules for relative links, two leading slashes keep only the base's scheme,
    // so the request would go to h.
    QTest::newRow("host of its own") << base << "//h/x.png"
                                     << "" << false;
    QTest::newRow("another scheme") << base << "javascript:x"
                                    << "" << false;
    QTest::newRow("empty") << base << ""
                           << "" << false;

    // 443 is the default port of https, so writing it out leaves the origin the same, though the
    // port stays in the address text.
    QTest::newRow("full address on the platform")
        << base << "https://app.example:443/uploads/b.png"
        << "https://app.example:443/uploads/b.png" << true;
    // The host matches but the scheme does not, so the cookie stays behind instead of travelling
    // unencrypted.
    QTest::newRow("platform host over plain http") << base << "http://app.example/a.png"
                                                   << "http://app.example/a.png" << false;
    // QUrl lower-cases the scheme when it parses, hence the small letters in the expected text.
    QTest::newRow("scheme in capitals") << base << "HTTPS://other/a.png"
                                        << "https://other/a.png" << false;
    // Here the @ comes after the first slash, so it belongs to the path and must not trip the user
    // info rule; the query is kept too.
    QTest::newRow("at sign inside the path") << base << "/uploads/a@2x.png?v=2"
                                             << "https://app.example/uploads/a@2x.png?v=2" << true;
    // Unescaped, the link is \\h\x.png. Some URL parsers treat a backslash as a slash, which would
    // turn h into a host.
    QTest::newRow("backslash host") << base << "\\\\h\\x.png"
                                    << "" << false;
    QTest::newRow("slash and backslash") << base << "/\\h/x.png"
                                         << "" << false;
    QTest::newRow("file scheme") << base << "file:///etc/passwd"
                                 << "" << false;
    QTest::newRow("host and port without a scheme") << base << "h:1/x.png"
                                                    << "" << false;
    // The base ends in a slash and the link starts with one; the joined address must hold just one
    // of them.
    QTest::newRow("base with a trailing slash") << "http://127.0.0.1:8080/"
                                                << "/uploads/7"
                                                << "http://127.0.0.1:8080/uploads/7" << true;
    QTest::newRow("no base URL") << ""
                                 << "/uploads/qr.png"
                                 << "" << false;
    QTest::newRow("no base URL for a full address") << ""
                                                    << "https://other/a.png"
                                                    << "" << false;
    // Joined, the two would name a local file, so the base has to be http(s) as well as the link.
    QTest::newRow("base that is not http") << "file://"
                                           << "/etc/passwd"
                                           << "" << false;
}

void ServerImageFetchTest::address()
{
    QFETCH(QString, base);
    QFETCH(QString, link);
    QFETCH(QString, expected);
    QFETCH(bool, cookie);
    const QUrl address = serverAddress(base, link);
    // An invalid address is turned into an empty string, so one comparison serves both the rows
    // with an address and those without.
    QCOMPARE(address.isValid() ? address.toString() : QString(), expected);
    QCOMPARE(sameOrigin(address, base), cookie);
}

void ServerImageFetchTest::fetch_data()
{
    // %1 is the platform's port, %2 the other server's.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("reaches");  // "platform", "other" or "" (nothing fetched)
    QTest::addColumn<bool>("cookie");

    QTest::newRow("path") << "/uploads/a.png"
                          << "platform" << true;
    QTest::newRow("path without a leading slash") << "uploads/a.png"
                                                  << "platform" << true;
    // Only the port differs between the two servers, and that is enough to make another origin and
    // withhold the cookie.
    QTest::newRow("full address of another origin") << "http://127.0.0.1:%2/uploads/a.png"
                                                    << "other" << false;
    QTest::newRow("full address of the platform") << "http://127.0.0.1:%1/uploads/a.png"
                                                  << "platform" << true;
    QTest::newRow("user info before another origin") << "@127.0.0.1:%2/uploads/a.png"
                                                     << "" << false;
    QTest::newRow("host of its own") << "//127.0.0.1:%2/uploads/a.png"
                                     << "" << false;
}

void ServerImageFetchTest::fetch()
{
    QFETCH(QString, link);
    QFETCH(QString, reaches);
    QFETCH(bool, cookie);
    FakePlatformServer platform;
    FakePlatformServer other;
    // Both servers answer the same path with the same bytes, so a request to the wrong one would
    // still succeed; only the request counts below tell them apart.
    for (FakePlatformServer* server : {&platform, &other})
        server->on("GET", "/uploads/a.png").reply(200, "png bytes");
    // The test object is the parent, so a row that returns early leaves its manager to be deleted
    // along with the test object.
    QNetworkAccessManager* network = createNetworkManager(this);

    // QString::arg() fills the lowest-numbered marker it finds, so a link with only %2 would get
    // the platform's port; replace() ties each marker to its own server.
    link.replace(QStringLiteral("%1"), QString::number(platform.port()));
    link.replace(QStringLiteral("%2"), QString::number(other.port()));
    const QUrl address = serverAddress(platform.baseUrl(), link);
    if (reaches.isEmpty()) {
        // With no valid address there is nothing to fetch, so these rows end before any request is
        // made.
        QVERIFY(!address.isValid());
        return;
    }
    const QByteArray bytes = waitForTask(
        fetchServerImage(network, address, platform.baseUrl(), QStringLiteral("sid=s")));
    QCOMPARE(bytes, QByteArray("png bytes"));
    FakePlatformServer& reached = reaches == QLatin1String("platform") ? platform : other;
    FakePlatformServer& untouched = reaches == QLatin1String("platform") ? other : platform;
    QCOMPARE(reached.requests().size(), 1);
    QCOMPARE(reached.requests().first().path, QStringLiteral("/uploads/a.png"));
    QCOMPARE(reached.requests().first().hasHeader("Cookie"), cookie);
    if (cookie)
        QCOMPARE(reached.requests().first().header("Cookie"), QByteArray("sid=s"));
    // Catches a request that went to the other server as well as the right one.
    QVERIFY(untouched.requests().isEmpty());
    network->deleteLater();
}

// Gives back the number of failed tests, which main() adds to those of the other suites.
int runServerImageFetchTest(int argc, char** argv)
{
    ServerImageFetchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "server_image_fetch_test.moc"
