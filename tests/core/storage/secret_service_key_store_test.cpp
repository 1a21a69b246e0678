// Runs inside with_keyring.sh: a private session bus with an unlocked gnome-keyring-daemon.

#include "core/storage/secure_session_store.h"
#include "platform/key_file_store.h"
#include "platform/secret_service_key_store.h"
#include "platform/sodium_data_protector.h"
#include "wait_for.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

// Qt Test runs the private slots in the order they are declared, and lockedKeyringMeansSignInAgain
// has to stay last: nothing here unlocks the login collection again, so a save in a later test
// would throw.
class SecretServiceKeyStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void keyLivesInTheKeyring();
    void changedOrGoneKeyMeansSignInAgain();
    void lockedKeyringMeansSignInAgain();

private:
    QByteArray sessionBytes() const;
    std::unique_ptr<QTemporaryDir> m_dir;
    SecretServiceKeyStore m_store;
};

void SecretServiceKeyStoreTest::initTestCase()
{
    // QSKIP here skips all the test functions, so without the script's variable no test reaches
    // for the session bus.
    const QString scratch = qEnvironmentVariable("TALIRO_KEYRING_SCRATCH");
    if (scratch.isEmpty())
        QSKIP("needs with_keyring.sh (private session bus and keyring)");
    m_dir = std::make_unique<QTemporaryDir>(scratch + QStringLiteral("/appdata-XXXXXX"));
    QVERIFY(m_dir->isValid());
    // The session file and the default key file are looked up under APPDATA, so this keeps the
    // tests away from the user's own files.
    qputenv("APPDATA", m_dir->path().toUtf8());
    // The first save must create the key itself, so a key left in the keyring would spoil
    // keyLivesInTheKeyring. The enums are cast to int so that a failed comparison prints both
    // values.
    QCOMPARE(int(waitForTask(m_store.readKey()).status), int(SealingKeyRead::Status::missing));
}

void SecretServiceKeyStoreTest::cleanupTestCase()
{
    // Qt calls this even after initTestCase has skipped. m_dir is then still null, and without the
    // check removeKey would run against whatever keyring the developer's own session has.
    if (m_dir)
        waitForTask(m_store.removeKey());
}

QByteArray SecretServiceKeyStoreTest::sessionBytes() const
{
    // A file that cannot be opened gives the same empty array as an empty file.
    QFile file(SecureSessionStore::protectedFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SecretServiceKeyStoreTest::keyLivesInTheKeyring()
{
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=ring"), platformDataProtector()));
    // The fifth byte names the store that holds the key: 'k' is the keyring, 'f' the key file.
    QVERIFY(sessionBytes().startsWith("TSB1k"));
    const SealingKeyRead read = waitForTask(m_store.readKey());
    QCOMPARE(int(read.status), int(SealingKeyRead::Status::found));
    QCOMPARE(read.key.size(), SodiumDataProtector::kKeyBytes);
    QVERIFY(!QFile::exists(KeyFileStore::defaultPath()));

    const auto session = waitForTask(SecureSessionStore::load(platformDataProtector()));
    QVERIFY(session);
    QCOMPARE(session->cookie, QStringLiteral("sid=ring"));
    QCOMPARE(session->baseUrl, QStringLiteral("https://a.example"));

    // A second save reuses the key.
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=ring2"), platformDataProtector()));
    QCOMPARE(waitForTask(m_store.readKey()).key, read.key);
}

void SecretServiceKeyStoreTest::changedOrGoneKeyMeansSignInAgain()
{
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=1"), platformDataProtector()));
    const QByteArray before = sessionBytes();

    // The replacement has the right length, so it passes as a key and load fails only because it
    // does not open the data.
    QCOMPARE(
        int(waitForTask(m_store.writeKey(QByteArray(SodiumDataProtector::kKeyBytes, 'z'))).status),
        int(SealingKeyWrite::Status::stored));
    QVERIFY(!waitForTask(SecureSessionStore::load(platformDataProtector())));
    // A load that cannot open the file must leave it as it was, since the right key may come back.
    QCOMPARE(sessionBytes(), before);

    waitForTask(m_store.removeKey());
    QCOMPARE(int(waitForTask(m_store.readKey()).status), int(SealingKeyRead::Status::missing));
    QVERIFY(!waitForTask(SecureSessionStore::load(platformDataProtector())));
    QCOMPARE(sessionBytes(), before);

    // With no key in the keyring, save creates a new one and seals over the file that can no
    // longer be opened.
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=2"), platformDataProtector()));
    QCOMPARE(waitForTask(SecureSessionStore::load(platformDataProtector()))->cookie,
             QStringLiteral("sid=2"));
    QVERIFY(!QFile::exists(KeyFileStore::defaultPath()));
}

void SecretServiceKeyStoreTest::lockedKeyringMeansSignInAgain()
{
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=3"), platformDataProtector()));
    const QByteArray before = sessionBytes();

    QProcess lock;
    // With --print-reply, dbus-send waits for the service's answer, so exit code 0 means that the
    // Lock call has been answered before load runs.
    lock.start(QStringLiteral("dbus-send"),
               {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                "array:objpath:/org/freedesktop/secrets/collection/login"});
    QVERIFY(lock.waitForFinished(10000));
    QCOMPARE(lock.exitCode(), 0);

    QVERIFY(!waitForTask(SecureSessionStore::load(platformDataProtector())));
    QCOMPARE(sessionBytes(), before);
    // Sealing anew fails instead of moving the key somewhere weaker.
    QVERIFY_THROWS_EXCEPTION(
        DataProtectionException,
        waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                             QStringLiteral("sid=4"), platformDataProtector())));
    // The failed save must not have truncated or replaced the session sealed earlier, which opens
    // again once the keyring is unlocked.
    QCOMPARE(sessionBytes(), before);
    QVERIFY(!QFile::exists(KeyFileStore::defaultPath()));
}

QTEST_GUILESS_MAIN(SecretServiceKeyStoreTest)
#include "secret_service_key_store_test.moc"
