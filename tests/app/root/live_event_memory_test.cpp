// A long, busy live event stream through the client's real path: the platform's event stream (a
// fake server) feeding a real RealtimeClient, alone and as the root's own client handing every
// event to the root. 100,000 events go through as fast as the machine takes them; nothing the
// path keeps may grow with their number. The root's debounce and resync are set beyond the run,
// so no refetch ever empties what it collects, however slow the machine: the worst case of a
// stream whose events always come closer together than the debounce.
//
// What grows is measured as the allocator's bytes in use (mallinfo2's uordblks) between the end
// of a warm-up and the end of the run, and as the root's collected scopes.

#include "app/app_root.h"
#include "core/realtime/realtime_client.h"
#include "core/realtime/realtime_event.h"
#include "fake_platform_server.h"
#include "no_sessions.h"
#include "test_classes.h"
#include "wait_for.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <memory>
#include <optional>

using namespace taliro;
using namespace taliro::testing;

namespace {

// The resume cursor in memory: a file written per event would make the run last minutes.
class MemoryCursor final : public RealtimeCursorStore
{
public:
    QString load() override { return {}; }
    QCoro::Task<void> save(QString id) override
    {
        saved = id;
        co_return;
    }
    QString saved;
};

std::optional<qint64> bytesInUse()
{
#ifdef __GLIBC__
    return qint64(mallinfo2().uordblks);
#else
    return std::nullopt;
#endif
}

constexpr int kEvents = 100'000;
constexpr int kWarmUp = 10'000;
constexpr int kBatch = 1'000;
// 90,000 events keeping even 12 bytes each would pass this.
constexpr qint64 kGrowthLimit = 1024 * 1024;

// Events `from` to `from + count - 1`: every tenth a chat message, the others a business change
// whose scope names its own record (`namedScopes`) or one of the usual sections.
QByteArray eventBlocks(int from, int count, bool namedScopes)
{
    QByteArray out;
    for (int i = from; i < from + count; ++i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray data;
        if (i % 10 == 0)
            data = R"({"eventId":"e)" + n
                + R"(","businessType":"group-messages","refreshScopes":["chat"]})";
        else if (namedScopes)
            data = R"({"eventId":"e)" + n + R"(","businessType":"tasks","refreshScopes":["task:)"
                + n + R"(","tasks"]})";
        else
            data = R"({"eventId":"e)" + n
                + R"(","businessType":"tasks","refreshScopes":["tasks","notifications"]})";
        out += "id: " + n + "\nevent: business-update\ndata: " + data + "\n\n";
    }
    return out;
}

}  // namespace

class LiveEventMemoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", m_home->path().toUtf8());
    }
    void cleanup() { m_home.reset(); }
    void busyStreamKeepsMemoryBounded_data();
    void busyStreamKeepsMemoryBounded();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

void LiveEventMemoryTest::busyStreamKeepsMemoryBounded_data()
{
    QTest::addColumn<bool>("throughRoot");
    QTest::addColumn<bool>("namedScopes");
    QTest::newRow("client alone") << false << true;
    QTest::newRow("root, shared scopes") << true << false;
    QTest::newRow("root, a scope per record") << true << true;
}

void LiveEventMemoryTest::busyStreamKeepsMemoryBounded()
{
    QFETCH(bool, throughRoot);
    QFETCH(bool, namedScopes);
    FakePlatformServer server;
    const JsonObject user{
        {"user", JsonObject{{"id", "u1"}, {"name", "管理员"}, {"role", "tenant_admin"}}}};
    server.on("POST", "/api/login").replyJson(200, user).header("Set-Cookie", "sid=s1; Path=/");
    server.on("GET", "/api/bootstrap")
        .replyJson(200, JsonObject{{"tenantSettings", JsonObject{{"tenantName", "星河教育"}}}});
    server.on("GET", "/api/events").stream();

    const auto cursor = std::make_shared<MemoryCursor>();
    RealtimeClientOptions options;
    options.cursor = cursor;
    std::unique_ptr<AppRoot> root;
    std::unique_ptr<RealtimeClient> client;
    int handed = 0;
    if (throughRoot) {
        AppBrand brand = AppBrand::defaults();
        brand.serverUrl = server.baseUrl();
        AppRootTimings timings{std::chrono::hours(1), std::chrono::hours(1)};
        timings.realtime = options;
        root = std::make_unique<AppRoot>(brand, std::make_shared<NoSessions>(), timings);
        root->start();
        QTRY_VERIFY(!root->restoring());
        waitForTask(root->login(QStringLiteral("admin"), QStringLiteral("secret")));
        QVERIFY(root->signedIn());
    } else {
        client = std::make_unique<RealtimeClient>([&server] { return server.baseUrl(); },
                                                  [] { return QString(); },
                                                  [&handed](const RealtimeEvent&) { ++handed; },
                                                  [](bool) {}, [](const AppException&) {}, options);
        client->start();
    }
    QTRY_COMPARE(server.streams().size(), 1);
    FakeStream* stream = server.lastStream();

    std::optional<qint64> before;
    for (int at = 0; at < kEvents; at += kBatch) {
        stream->send(eventBlocks(at, kBatch, namedScopes));
        const QString last = QStringLiteral("e%1").arg(at + kBatch - 1);
        QVERIFY(QTest::qWaitFor([&] { return cursor->saved == last; }, 60000));
        if (at + kBatch == kWarmUp)
            before = bytesInUse();
    }
    if (const std::optional<qint64> after = bytesInUse(); before && after) {
        const qint64 growth = *after - *before;
        QVERIFY2(growth < kGrowthLimit,
                 qPrintable(QStringLiteral("%1 bytes more in use after %2 events")
                                .arg(growth)
                                .arg(kEvents - kWarmUp)));
    }
    QCOMPARE(server.streams().size(), 1);  // one stream carried them all
    if (throughRoot) {
        QCOMPARE(root->chatRevision(), kEvents / 10);
        QVERIFY(root->debouncePending());  // nothing was refetched meanwhile
    } else {
        QCOMPARE(handed, kEvents);
    }
}

int runLiveEventMemoryTest(int argc, char** argv)
{
    return taliro::testing::runAsQTestMain<QApplication, LiveEventMemoryTest>(argc, argv);
}

#include "live_event_memory_test.moc"
