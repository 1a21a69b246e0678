// Where a server picture is fetched from: the base URL followed by the image path, parsed as one
// URL, and only http(s) with a host.

#include "core/net/server_image_fetch.h"

#include <QTest>

using namespace taliro::net;

class ServerImageFetchTest : public QObject
{
    Q_OBJECT

private slots:
    void address_data();
    void address();
};

void ServerImageFetchTest::address_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");  // empty: no address

    QTest::newRow("platform path") << "https://app.example" << "/uploads/qr.png" << "https://app.example/uploads/qr.png";
    QTest::newRow("user info turns into another host")
        << "https://app.example" << "@evil.example/x.png" << "https://app.example@evil.example/x.png";
    QTest::newRow("no base URL") << "" << "/uploads/qr.png" << "";
    QTest::newRow("no image path") << "https://app.example" << "" << "";
    QTest::newRow("not http") << "file://" << "/etc/passwd" << "";
    QTest::newRow("does not parse") << "https://app.example" << "\\bad path" << "";
}

void ServerImageFetchTest::address()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QUrl address = serverImageAddress(base, path);
    QCOMPARE(address.isValid() ? address.toString() : QString(), expected);
    if (QTest::currentDataTag() == QByteArray("user info turns into another host"))
        QCOMPARE(address.host(), QStringLiteral("evil.example"));
}

int runServerImageFetchTest(int argc, char** argv)
{
    ServerImageFetchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "server_image_fetch_test.moc"
