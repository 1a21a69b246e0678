// Readers of whole answers besides the platform client (file downloads, server pictures) and
// the reply time-out they share with it: an answer cut short is never taken for the file, a
// silent server ends in a time-out, and an idle time-out waits as long as bytes keep coming.

#include "core/app_exception.h"
#include "core/net/network.h"
#include "core/net/reply_timeout.h"
#include "core/net/server_image_fetch.h"
#include "core/workspace_pages/file_download.h"
#include "fake_platform_server.h"
#include "wait_for.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace taliro;
using namespace taliro::testing;

namespace {

// A picture's bytes (a PNG signature and some data): what both readers are asked for.
const QByteArray kFileBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, 'p');

// The bytes a reader gave, or "failed: " and its text.
QByteArray outcomeOf(QCoro::Task<QByteArray> task)
{
    try {
        return waitForTask(std::move(task));
    } catch (const AppException& error) {
        return "failed: " + error.message().toUtf8();
    }
}

QCoro::Task<QByteArray> readWith(QByteArray reader, QNetworkAccessManager* network, QUrl address,
                                 QString baseUrl, workspace_pages::DownloadRules rules = {})
{
    if (reader == "picture")
        co_return co_await net::fetchServerImage(network, address, baseUrl, QString());
    co_return co_await workspace_pages::downloadWorkspaceFile(network, address, baseUrl, QString(),
                                                              rules);
}

}  // namespace

class ReplyReadingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cutOffAnswers_data();
    void cutOffAnswers();
    void stalledDownloadTimesOut();
    void idleTimeoutWaitsWhileBytesCome();
    void totalTimeoutCountsFromTheStart();
};

void ReplyReadingTest::cutOffAnswers_data()
{
    QTest::addColumn<QByteArray>("reader");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("whole");
    for (const QByteArray reader : {"download", "picture"}) {
        for (const RawAnswer& answer :
             framedAnswers(200, {{"Content-Type", "image/png"}}, kFileBytes)) {
            // Bytes of a file cannot tell a chunked answer cut short, and Qt does not always
            // report one (see framedAnswers).
            if (answer.whole || answer.announcesLength)
                QTest::addRow("%s, %s", reader.constData(), answer.name.constData())
                    << reader << answer.bytes << answer.whole;
        }
    }
}

void ReplyReadingTest::cutOffAnswers()
{
    QFETCH(QByteArray, reader);
    QFETCH(QByteArray, answer);
    QFETCH(bool, whole);

    FakePlatformServer server;
    server.on("GET", "/uploads/a.png").raw(answer);
    QNetworkAccessManager network;
    const QByteArray got = outcomeOf(
        readWith(reader, &network, QUrl(server.baseUrl() + "/uploads/a.png"), server.baseUrl()));
    if (whole)
        QCOMPARE(got, kFileBytes);
    else
        QVERIFY2(got.startsWith("failed: ") && got.size() > 8, got.left(80).constData());
}

void ReplyReadingTest::stalledDownloadTimesOut()
{
    FakePlatformServer server;
    server.on("GET", "/uploads/a.png")
        .raw(answerHead(200, {{"Content-Length", "1000"}}) + "half", false);
    QNetworkAccessManager network;
    workspace_pages::DownloadRules rules;
    QCOMPARE(rules.transferTimeout, std::chrono::milliseconds(60000));
    rules.transferTimeout = std::chrono::milliseconds(150);
    const QByteArray got = outcomeOf(readWith(
        "download", &network, QUrl(server.baseUrl() + "/uploads/a.png"), server.baseUrl(), rules));
    QCOMPARE(QString::fromUtf8(got), QStringLiteral("failed: 网络请求超时"));
}

void ReplyReadingTest::idleTimeoutWaitsWhileBytesCome()
{
    FakePlatformServer server;
    server.on("GET", "/slow").stream();
    QNetworkAccessManager network;
    const std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(server.baseUrl() + "/slow"))));
    const std::chrono::milliseconds limit(1600);
    const net::ReplyTimeout timeout(reply.get(), limit);
    QTRY_VERIFY(server.lastStream());

    // Each byte comes once half the limit has gone by without one: the reply lives on well past
    // the limit, and the limit starts again with every byte.
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(timeout.remaining() < limit / 2, 10000);
        QVERIFY(!timeout.expired());
        server.lastStream()->send("x");
        QTRY_VERIFY_WITH_TIMEOUT(timeout.remaining() > limit / 2, 10000);
    }
    QVERIFY(!reply->isFinished());

    // Then silence: the abort comes, and says why.
    QTRY_VERIFY_WITH_TIMEOUT(timeout.expired(), 10000);
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
}

void ReplyReadingTest::totalTimeoutCountsFromTheStart()
{
    FakePlatformServer server;
    server.on("GET", "/slow").stream();
    QNetworkAccessManager network;
    const std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(server.baseUrl() + "/slow"))));
    const net::ReplyTimeout timeout(reply.get(), std::chrono::milliseconds(300),
                                    net::ReplyTimeout::Kind::total);
    QTRY_VERIFY(server.lastStream());
    // Bytes keep coming, and the reply is stopped all the same.
    QTimer feeder;
    connect(&feeder, &QTimer::timeout, &server, [&server] { server.lastStream()->send("x"); });
    feeder.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(timeout.expired(), 10000);
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
}

int runReplyReadingTest(int argc, char** argv)
{
    ReplyReadingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "reply_reading_test.moc"
