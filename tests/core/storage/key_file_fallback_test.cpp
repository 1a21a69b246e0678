// Runs with a session bus address that leads nowhere: no keyring can answer, so the sealing key
// must go to the private key file, and QtKeychain must not keep anything in plain text.

#include "core/storage/secure_session_store.h"
#include "file_mode.h"
#include "platform/key_file_store.h"
#include "platform/secret_service_key_store.h"
#include "platform/sodium_data_protector.h"
#include "wait_for.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

// QTest runs the slots in the order declared, and they share one m_dir, so the key file and the
// sealed session left by one test are still there when the next begins.
class KeyFileFallbackTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void keyringIsUnavailable();
    void sessionSealedWithTheKeyFile();
    void replacedOrMissingKeyFileMeansSignInAgain();
    void keyFileOfTheWrongSizeIsNoKey_data();
    void keyFileOfTheWrongSizeIsNoKey();
    void twoClientsAtOnceLastKeyWins();

private:
    QTemporaryDir m_dir;
    // Must match the folder that initTestCase() puts in XDG_CONFIG_HOME.
    QString keyFile() const
    {
        return m_dir.filePath(QStringLiteral("config/TaliroNative/session.key"));
    }
    // Must match the folder that initTestCase() puts in APPDATA.
    QString sessionFile() const
    {
        return m_dir.filePath(QStringLiteral("data/TaliroNative/session.dpapi"));
    }
};

// Has to run before any store is used, as the paths come from these variables. A failure here
// makes QTest skip the other tests, so none of them runs against a real home folder.
void KeyFileFallbackTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The address is set by whoever starts the test; without this check a plain run could reach
    // the user's real keyring.
    QVERIFY(
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QStringLiteral("nonexistent")));
    qputenv("APPDATA", m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    // HOME moves too, so that a file written below the home folder lands in m_dir, where the walk
    // in sessionSealedWithTheKeyFile() finds it.
    qputenv("HOME", m_dir.path().toUtf8());
}

// The status has to be unavailable and not refused: a refusal stops sealing at the keyring, while
// unavailable lets it go on to the key file.
void KeyFileFallbackTest::keyringIsUnavailable()
{
    SecretServiceKeyStore keyring;
    const SealingKeyRead read = waitForTask(keyring.readKey());
    QCOMPARE(int(read.status), int(SealingKeyRead::Status::unavailable));
    QVERIFY(read.key.isEmpty());
}

void KeyFileFallbackTest::sessionSealedWithTheKeyFile()
{
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=fallback"), platformDataProtector()));
    QVERIFY(QFile(sessionFile()).open(QIODevice::ReadOnly));
    QFile sealed(sessionFile());
    QVERIFY(sealed.open(QIODevice::ReadOnly));
    QVERIFY(sealed.readAll().startsWith("TSB1f"));
    QCOMPARE(QFileInfo(keyFile()).size(), qint64(SodiumDataProtector::kKeyBytes));
    // Only the owner may read the key or the session, and only the owner may enter the key's
    // folder.
    QCOMPARE(fileMode(keyFile()), 0600);
    QCOMPARE(fileMode(QFileInfo(keyFile()).absolutePath()), 0700);
    QCOMPARE(fileMode(sessionFile()), 0600);

    const auto session = waitForTask(SecureSessionStore::load(platformDataProtector()));
    QVERIFY(session);
    QCOMPARE(session->cookie, QStringLiteral("sid=fallback"));

    // Nothing but our own files was written, and the cookie is nowhere in clear text.
    QStringList files;
    // Hidden is needed because Qt otherwise leaves out names that begin with a dot, and a stray
    // file could have one.
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files << QDir(m_dir.path()).relativeFilePath(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains("sid=fallback"), qPrintable(path));
    }
    // QDirIterator promises no order, so the list is sorted before it is compared.
    files.sort();
    QCOMPARE(files,
             (QStringList{"config/TaliroNative/session.key", "data/TaliroNative/session.dpapi"}));
}

// Neither a foreign key nor a missing one is an error for load(): it returns no session and leaves
// the sealed file as it was. The next save then starts over with a key that works.
void KeyFileFallbackTest::replacedOrMissingKeyFileMeansSignInAgain()
{
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=1"), platformDataProtector()));
    QFile sealed(sessionFile());
    QVERIFY(sealed.open(QIODevice::ReadOnly));
    const QByteArray before = sealed.readAll();
    sealed.close();

    // A key of the right size but with other bytes, so it is the unsealing that fails and not the
    // size check.
    QCOMPARE(
        int(waitForTask(KeyFileStore().writeKey(QByteArray(SodiumDataProtector::kKeyBytes, 'z')))
                .status),
        int(SealingKeyWrite::Status::stored));
    QVERIFY(!waitForTask(SecureSessionStore::load(platformDataProtector())));
    // The remove must succeed, which also shows that the failed load left the key file in place.
    QVERIFY(QFile::remove(keyFile()));
    QVERIFY(!waitForTask(SecureSessionStore::load(platformDataProtector())));
    QVERIFY(sealed.open(QIODevice::ReadOnly));
    // Same bytes as before both failed loads: reading never rewrites or deletes a session it
    // cannot open.
    QCOMPARE(sealed.readAll(), before);
    sealed.close();

    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=2"), platformDataProtector()));
    QCOMPARE(waitForTask(SecureSessionStore::load(platformDataProtector()))->cookie,
             QStringLiteral("sid=2"));
}

void KeyFileFallbackTest::keyFileOfTheWrongSizeIsNoKey_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte short") << SodiumDataProtector::kKeyBytes - 1;
    QTest::newRow("one byte long") << SodiumDataProtector::kKeyBytes + 1;
    // 1 << 20 is 1048576 bytes, far more than a key.
    QTest::newRow("far too big") << (1 << 20);
}

// Each row starts from a session that opens, damages only the key file, and expects no session.
// The save at the end repairs the key, so the next row starts well again.
void KeyFileFallbackTest::keyFileOfTheWrongSizeIsNoKey()
{
    QFETCH(int, size);
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=1"), platformDataProtector()));
    QFile key(keyFile());
    QVERIFY(key.open(QIODevice::ReadOnly));
    const QByteArray goodKey = key.readAll();
    key.close();
    // The right key followed by more, or cut short: neither opens the old session.
    QByteArray bad = goodKey.left(size);
    // left() returns the whole key when size is larger: kKeyBytes + 1 gives the good key and one
    // 'x', kKeyBytes - 1 gives the key without its last byte, and 0 gives nothing.
    while (bad.size() < size)
        bad.append('x');
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write(bad);
    key.close();
    // In the longer rows the file begins with the right key, so this fails if a reader just takes
    // the first kKeyBytes.
    QVERIFY(!waitForTask(SecureSessionStore::load(platformDataProtector())));

    // The next save makes a new key of the right size.
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=2"), platformDataProtector()));
    QCOMPARE(QFileInfo(keyFile()).size(), qint64(SodiumDataProtector::kKeyBytes));
    QCOMPARE(waitForTask(SecureSessionStore::load(platformDataProtector()))->cookie,
             QStringLiteral("sid=2"));
}

void KeyFileFallbackTest::twoClientsAtOnceLastKeyWins()
{
    // Two clients of this user both find no key and each makes its own; the second write
    // replaces the first whole.
    QFile::remove(keyFile());
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=first"), platformDataProtector()));
    QFile sealed(sessionFile());
    QVERIFY(sealed.open(QIODevice::ReadOnly));
    // Kept in memory because the second save overwrites the session file.
    const QByteArray firstSealed = sealed.readAll();
    sealed.close();
    // With the key gone, the second save acts like a client that found none and makes its own.
    QFile::remove(keyFile());
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=second"), platformDataProtector()));
    QCOMPARE(waitForTask(SecureSessionStore::load(platformDataProtector()))->cookie,
             QStringLiteral("sid=second"));
    QCOMPARE(QDir(QFileInfo(keyFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("session.key")});  // no temporary file left behind

    // The first client's session, sealed under the key that lost, reads as nothing.
    QVERIFY(sealed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    sealed.write(firstSealed);
    sealed.close();
    QVERIFY(!waitForTask(SecureSessionStore::load(platformDataProtector())));
}

// The guiless main sets up a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(KeyFileFallbackTest)
#include "key_file_fallback_test.moc"
