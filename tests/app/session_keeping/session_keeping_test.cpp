// Signing in with every outcome of the key stores: the keyring's read (found, missing, locked,
// no answer in time) and its store (stored, no backend, OtherError, refused by the user, no
// answer in time), and a data folder that cannot take the session file. The user always gets
// into the workspace; the table says where the key is afterwards, what the sealed file's store
// byte is, whether the session is remembered and whether the shell says it is not.

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/secure_session_persistence.h"
#include "core/brand/app_brand.h"
#include "core/storage/secure_session_store.h"
#include "fake_key_store.h"
#include "fake_platform_server.h"
#include "platform/keychain_outcomes.h"
#include "platform/sodium_data_protector.h"
#include "shell/workspace_shell.h"
#include "ui/toast_widget.h"
#include "screenshot_harness.h"
#include "wait_for.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;
using ReadStatus = SealingKeyRead::Status;

namespace {

// How long the fake keyring takes to answer in the "no answer in time" rows: it stands for the
// keyring store once its own bound has run out (that bound is tested against the real store).
constexpr std::chrono::milliseconds kLateAnswer{30};

void scriptServer(FakePlatformServer& server)
{
    const JsonObject user{
        {"user", JsonObject{{"id", "u1"}, {"name", "管理员"}, {"role", "tenant_admin"}}}};
    server.on("POST", "/api/login")
        .replyJson(200, user)
        .header("Set-Cookie", "sid=fresh; Path=/; HttpOnly");
    server.on("GET", "/api/session").replyJson(200, user);
    JsonObject settings{{"tenantName", "星河教育"}};
    server.on("GET", "/api/bootstrap").replyJson(200, JsonObject{{"tenantSettings", settings}});
    server.on("GET", "/api/events").stream();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class SessionKeepingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void signIn_data();
    void signIn();
    void secondSignInReusesTheKeyFile();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

void SessionKeepingTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("APPDATA", m_home->path().toUtf8());
}

void SessionKeepingTest::cleanup()
{
    m_home.reset();
}

void SessionKeepingTest::signIn_data()
{
    QTest::addColumn<QString>("read");  // the keyring's read: found, missing, locked, late
    QTest::addColumn<QString>("store");  // the keyring's store: a QtKeychain code, or late
    QTest::addColumn<bool>("folderTaken");  // the data folder takes no brand or session file
    QTest::addColumn<QString>("keyHolder");  // keyring, key file or none
    QTest::addColumn<QString>("storeByte");  // fifth byte of "session.dpapi"; "-": no file
    QTest::addColumn<bool>("remembered");

    // A key already in the keyring is used whatever a store would answer.
    QTest::newRow("found") << "found"
                           << "OtherError" << false << "keyring"
                           << "k" << true;
    // A new key: the keyring keeps it when it can, else the key file does.
    QTest::newRow("missing, stored") << "missing"
                                     << "NoError" << false << "keyring"
                                     << "k" << true;
    QTest::newRow("missing, no backend") << "missing"
                                         << "NoBackendAvailable" << false << "key file"
                                         << "f" << true;
    QTest::newRow("missing, OtherError (no collection)") << "missing"
                                                         << "OtherError" << false << "key file"
                                                         << "f" << true;
    QTest::newRow("missing, locked collection") << "missing"
                                                << "AccessDenied" << false << "none"
                                                << "-" << false;
    QTest::newRow("missing, no answer in time") << "missing"
                                                << "late" << false << "key file"
                                                << "f" << true;
    // The user's own refusal is respected: nothing is kept anywhere.
    QTest::newRow("missing, refused by user") << "missing"
                                              << "AccessDeniedByUser" << false << "none"
                                              << "-" << false;
    // A locked or silent keyring may hold the key: it is never replaced by the key file's.
    QTest::newRow("locked") << "locked"
                            << "NoError" << false << "keyring"
                            << "-" << false;
    QTest::newRow("read: no answer in time") << "late"
                                             << "NoError" << false << "keyring"
                                             << "-" << false;
    // The sealing works but the data folder takes no file.
    QTest::newRow("data folder unwritable") << "missing"
                                            << "NoError" << true << "keyring"
                                            << "-" << false;
}

void SessionKeepingTest::signIn()
{
    QFETCH(QString, read);
    QFETCH(QString, store);
    QFETCH(bool, folderTaken);
    QFETCH(QString, keyHolder);
    QFETCH(QString, storeByte);
    QFETCH(bool, remembered);

    auto keyring = std::make_shared<FakeKeyStore>('k');
    auto keyFile = std::make_shared<FakeKeyStore>('f');
    const QByteArray existingKey(SodiumDataProtector::kKeyBytes, 'A');
    if (read == u"found" || read == u"locked" || read == u"late")
        keyring->key = existingKey;
    keyring->status = read == u"found" ? ReadStatus::found
        : read == u"missing"           ? ReadStatus::missing
                                       : ReadStatus::refused;
    if (read == u"late")
        keyring->delay = kLateAnswer;
    if (store == u"late") {
        keyring->writeStatus = SealingKeyWrite::Status::unavailable;
        keyring->delay = kLateAnswer;
    } else {
        const QHash<QString, QKeychain::Error> codes{
            {"NoError", QKeychain::NoError},
            {"NoBackendAvailable", QKeychain::NoBackendAvailable},
            {"OtherError", QKeychain::OtherError},
            {"AccessDenied", QKeychain::AccessDenied},
            {"AccessDeniedByUser", QKeychain::AccessDeniedByUser}};
        QVERIFY2(codes.contains(store), qPrintable(store));
        keyring->writeStatus = keyringWriteStatus(codes.value(store));
    }
    auto protector = std::make_shared<SodiumDataProtector>(
        std::vector<std::shared_ptr<SealingKeyStore>>{keyring, keyFile});
    auto sessions = std::make_shared<SecureSessionPersistence>(protector);
    const QString sessionFile = SecureSessionStore::protectedFilePath();
    if (folderTaken) {
        // Folders where the brand and session files would go: neither can be written.
        QVERIFY(QDir().mkpath(sessionFile + QStringLiteral("/taken")));
        QVERIFY(QDir().mkpath(AppBrand::rememberedBrandFile() + QStringLiteral("/taken")));
    }

    FakePlatformServer server;
    scriptServer(server);
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = server.baseUrl();
    AppRoot root(brand, sessions);
    AppRootView view(&root);
    view.resize(1280, 800);
    view.show();
    QSignalSpy notRemembered(&root, &AppRoot::sessionNotRemembered);
    root.start();
    QTRY_VERIFY(!root.restoring());
    waitForTask(root.login(QStringLiteral("admin"), QStringLiteral("secret")));

    // Always in the workspace, whatever was kept.
    QVERIFY2(root.signedIn(), qPrintable(root.error().value_or(QString())));
    QCOMPARE(root.error(), std::optional<QString>());
    QVERIFY(!root.busy());
    QVERIFY(view.shell());

    const bool keyringHolds = keyring->key.size() == SodiumDataProtector::kKeyBytes;
    const bool keyFileHolds = keyFile->key.size() == SodiumDataProtector::kKeyBytes;
    QCOMPARE(keyringHolds && keyFileHolds ? QStringLiteral("both")
                 : keyringHolds           ? QStringLiteral("keyring")
                 : keyFileHolds           ? QStringLiteral("key file")
                                          : QStringLiteral("none"),
             keyHolder);
    if (read != u"missing") {
        QCOMPARE(keyring->key, existingKey);  // never replaced
        QCOMPARE(keyring->writes, 0);
    }
    const QByteArray sealed = folderTaken ? QByteArray() : readAll(sessionFile);
    QCOMPARE(sealed.isEmpty() ? QStringLiteral("-") : QString(QLatin1Char(sealed.at(4))),
             storeByte);

    // Remembered: a restart over the same stores finds the session.
    const auto restored = waitForTask(sessions->load());
    QCOMPARE(restored.has_value(), remembered);
    if (restored)
        QCOMPARE(restored->cookie, QStringLiteral("sid=fresh"));

    // Told once, in the shell's snack bar, only when not remembered.
    QCOMPARE(notRemembered.size(), remembered ? 0 : 1);
    ui::Toast* toast = view.shell()->toast();
    QCOMPARE(toast->isVisible(), !remembered);
    if (!remembered)
        QCOMPARE(toast->text(), QStringLiteral("登录状态未能保存，下次启动需要重新登录。"));
    if (store == u"AccessDeniedByUser") {
        // What the user sees: the workspace, with the one notice at the bottom.
        QCoreApplication::processEvents();
        QVERIFY(
            ScreenshotHarness::forTest().saveNow(&view, QStringLiteral("session_not_remembered")));
    }
}

void SessionKeepingTest::secondSignInReusesTheKeyFile()
{
    // A keyring without a collection: each sign-in tries it, then the key file keeps (and later
    // hands back) the one key.
    auto keyring = std::make_shared<FakeKeyStore>('k');
    keyring->writeStatus = keyringWriteStatus(QKeychain::OtherError);
    auto keyFile = std::make_shared<FakeKeyStore>('f');
    auto protector = std::make_shared<SodiumDataProtector>(
        std::vector<std::shared_ptr<SealingKeyStore>>{keyring, keyFile});
    auto sessions = std::make_shared<SecureSessionPersistence>(protector);

    FakePlatformServer server;
    scriptServer(server);
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = server.baseUrl();
    AppRoot root(brand, sessions);
    root.start();
    QTRY_VERIFY(!root.restoring());
    waitForTask(root.login(QStringLiteral("admin"), QStringLiteral("secret")));
    QVERIFY(root.signedIn());
    const QByteArray firstKey = keyFile->key;
    QCOMPARE(firstKey.size(), SodiumDataProtector::kKeyBytes);
    root.logout();
    waitForTask(root.login(QStringLiteral("admin"), QStringLiteral("secret")));
    QVERIFY(root.signedIn());
    QCOMPARE(keyFile->writes, 1);
    QCOMPARE(keyFile->key, firstKey);
    QCOMPARE(keyring->writes, 2);
    QVERIFY(readAll(SecureSessionStore::protectedFilePath()).startsWith("TSB1f"));

    // A restart opens it with the key file alone: the keyring is not asked.
    const int keyringReads = keyring->reads;
    AppRoot again(brand, sessions);
    again.start();
    QTRY_VERIFY(!again.restoring());
    QVERIFY(again.signedIn());
    QCOMPARE(keyring->reads, keyringReads);
}

QTEST_MAIN(SessionKeepingTest)
#include "session_keeping_test.moc"
