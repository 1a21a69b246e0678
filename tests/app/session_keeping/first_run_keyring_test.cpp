// Runs inside `with_keyring.sh --bare`: a session bus on which gnome-keyring is only
// activatable, with no keyring yet and no display for its prompts. Storing a key there fails
// ("Object does not exist at path .../collection/login"); signing in must still succeed, with
// the key in the key file, and a restart must restore the session.

#include "app/app_root.h"
#include "app/secure_session_persistence.h"
#include "core/storage/secure_session_store.h"
#include "fake_platform_server.h"
#include "platform/key_file_store.h"
#include "platform/secret_service_key_store.h"
#include "platform/sodium_data_protector.h"
#include "wait_for.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

class FirstRunKeyringTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signInKeepsTheKeyInTheKeyFileAndRestores();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void FirstRunKeyringTest::initTestCase()
{
    const QString scratch = qEnvironmentVariable("TALIRO_KEYRING_SCRATCH");
    if (scratch.isEmpty() || qEnvironmentVariable("TALIRO_KEYRING_MODE") != u"bare")
        QSKIP("needs with_keyring.sh --bare (private session bus, keyring only activatable)");
    m_dir = std::make_unique<QTemporaryDir>(scratch + QStringLiteral("/appdata-XXXXXX"));
    QVERIFY(m_dir->isValid());
    qputenv("APPDATA", m_dir->path().toUtf8());
}

void FirstRunKeyringTest::signInKeepsTheKeyInTheKeyFileAndRestores()
{
    // The keyring answers, but has nothing: no collection behind its default alias.
    SecretServiceKeyStore keyring;
    QCOMPARE(int(waitForTask(keyring.readKey()).status), int(SealingKeyRead::Status::missing));

    FakePlatformServer server;
    const JsonObject user{
        {"user", JsonObject{{"id", "u1"}, {"name", "管理员"}, {"role", "tenant_admin"}}}};
    server.on("POST", "/api/login")
        .replyJson(200, user)
        .header("Set-Cookie", "sid=first-run; Path=/; HttpOnly");
    server.on("GET", "/api/session").replyJson(200, user);
    JsonObject settings{{"tenantName", "星河教育"}};
    server.on("GET", "/api/bootstrap").replyJson(200, JsonObject{{"tenantSettings", settings}});
    server.on("GET", "/api/events").stream();
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = server.baseUrl();

    {
        AppRoot root(brand, std::make_shared<SecureSessionPersistence>());
        QSignalSpy notRemembered(&root, &AppRoot::sessionNotRemembered);
        root.start();
        QTRY_VERIFY(!root.restoring());
        QVERIFY(!root.signedIn());
        waitForTask(root.login(QStringLiteral("admin"), QStringLiteral("secret")));
        QVERIFY2(root.signedIn(), qPrintable(root.error().value_or(QString())));
        QCOMPARE(root.error(), std::optional<QString>());
        QCOMPARE(notRemembered.size(), 0);
    }

    QFile sealed(SecureSessionStore::protectedFilePath());
    QVERIFY(sealed.open(QIODevice::ReadOnly));
    QVERIFY(sealed.readAll().startsWith("TSB1f"));
    const QString keyFile = KeyFileStore::defaultPath();
    QCOMPARE(QFileInfo(keyFile).size(), qint64(SodiumDataProtector::kKeyBytes));
    QCOMPARE(QFileInfo(keyFile).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Nothing was left in the keyring.
    QCOMPARE(int(waitForTask(keyring.readKey()).status), int(SealingKeyRead::Status::missing));

    // The next start restores the session from the key file.
    AppRoot again(AppBrand::defaults(), std::make_shared<SecureSessionPersistence>());
    again.start();
    QTRY_VERIFY_WITH_TIMEOUT(!again.restoring(), 10000);
    QVERIFY(again.signedIn());
    QCOMPARE(again.api()->baseUrl(), server.baseUrl());
    const auto sessionChecks = server.requestsTo("GET", "/api/session");
    QCOMPARE(sessionChecks.size(), 1);
    QCOMPARE(sessionChecks[0].header("Cookie"), QByteArray("sid=first-run"));
}

QTEST_MAIN(FirstRunKeyringTest)
#include "first_run_keyring_test.moc"
