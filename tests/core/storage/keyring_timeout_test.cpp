// Runs on a private session bus (dbus-run-session) where this test itself owns the Secret
// Service's name and answers nothing, as a keyring does while its prompt waits on a screen
// nobody sees. Every keyring job must end after the (here shortened) time-out: a read as a
// refusal, a store as unavailable; and the late answer must find the job still there.

#include "core/storage/secure_session_store.h"
#include "platform/key_file_store.h"
#include "platform/secret_service_key_store.h"
#include "platform/sodium_data_protector.h"
#include "wait_for.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;
using namespace std::chrono_literals;

namespace {

// Holds every call to the Secret Service; answers them (with an error) only when told to.
class SilentSecretService final : public QDBusVirtualObject
{
public:
    bool answerAtOnce = false;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (answerAtOnce) {
            connection.send(
                message.createErrorReply(QDBusError::Failed, QStringLiteral("keyring gone")));
            return true;
        }
        m_held.append(message);
        return true;
    }
    int held() const { return int(m_held.size()); }
    void answerHeld()
    {
        answerAtOnce = true;
        const QList<QDBusMessage> held = std::exchange(m_held, {});
        for (const QDBusMessage& message : held)
            QDBusConnection::sessionBus().send(
                message.createErrorReply(QDBusError::Failed, QStringLiteral("too late")));
    }

private:
    QList<QDBusMessage> m_held;
};

}  // namespace

class KeyringTimeoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readWithoutAnswerIsARefusal();
    void storeWithoutAnswerIsUnavailable();

private:
    QTemporaryDir m_dir;
    SilentSecretService m_service;
};

void KeyringTimeoutTest::initTestCase()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty())
        QSKIP("needs a private session bus (dbus-run-session)");
    QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &m_service,
                                      QDBusConnection::SubPath));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
    QVERIFY(m_dir.isValid());
    qputenv("APPDATA", m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
}

void KeyringTimeoutTest::readWithoutAnswerIsARefusal()
{
    auto keyring = std::make_shared<SecretServiceKeyStore>(
        QStringLiteral("TaliroNative"), QStringLiteral("session-sealing-key"), 200ms);
    const SealingKeyRead read = waitForTask(keyring->readKey());
    QCOMPARE(int(read.status), int(SealingKeyRead::Status::refused));
    QVERIFY(read.key.isEmpty());
    QVERIFY(m_service.held() > 0);  // the keyring was asked and never answered
    QVERIFY(SecretServiceKeyStore::waitingForLateAnswer());

    // While that job waits, sealing stops at the keyring (its key may be behind the prompt):
    // nothing goes to the key file.
    auto protector = std::make_shared<SodiumDataProtector>(
        std::vector<std::shared_ptr<SealingKeyStore>>{keyring, std::make_shared<KeyFileStore>()});
    QVERIFY_THROWS_EXCEPTION(
        DataProtectionException,
        waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                             QStringLiteral("sid=1"), protector)));
    QVERIFY(!QFile::exists(KeyFileStore::defaultPath()));
    QVERIFY(!QFile::exists(SecureSessionStore::protectedFilePath()));

    // The late answer reaches the job that is still there, which then goes.
    m_service.answerHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!SecretServiceKeyStore::waitingForLateAnswer(), 30000);
    const SealingKeyRead next = waitForTask(keyring->readKey());
    QCOMPARE(int(next.status), int(SealingKeyRead::Status::unavailable));
    m_service.answerAtOnce = false;
}

void KeyringTimeoutTest::storeWithoutAnswerIsUnavailable()
{
    SecretServiceKeyStore keyring(QStringLiteral("TaliroNative"),
                                  QStringLiteral("session-sealing-key"), 200ms);
    const SealingKeyWrite write
        = waitForTask(keyring.writeKey(QByteArray(SodiumDataProtector::kKeyBytes, 'n')));
    QCOMPARE(int(write.status), int(SealingKeyWrite::Status::unavailable));
    QVERIFY(SecretServiceKeyStore::waitingForLateAnswer());
    // Behind a store that never ended there is no key of ours.
    QCOMPARE(int(waitForTask(keyring.readKey()).status), int(SealingKeyRead::Status::unavailable));

    m_service.answerHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!SecretServiceKeyStore::waitingForLateAnswer(), 30000);
}

QTEST_GUILESS_MAIN(KeyringTimeoutTest)
#include "keyring_timeout_test.moc"
