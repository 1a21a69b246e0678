/*
 * Checks how a session is sealed, stored, migrated from the older plain JSON file and deleted,
 * using the real SodiumDataProtector on fake key stores whose status and key the tests set
 * directly. Each test gets an empty APPDATA folder from init, builds a User, and passes that
 * user's protector to save or load. The files on disk are then compared with what was there
 * before. Two rules run through the tests: a session that cannot be opened loads as null and its
 * file stays, while a session that cannot be sealed makes save throw.
 */
#include "core/storage/secure_session_store.h"
#include "fake_key_store.h"
#include "file_mode.h"
#include "platform/sodium_data_protector.h"
#include "wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace taliro;
using namespace taliro::testing;
using Status = SealingKeyRead::Status;

namespace {

// Repeats fill to the full key length, so key('A') and key('B') are both valid keys but cannot
// open each other's data.
QByteArray key(char fill)
{
    return QByteArray(SodiumDataProtector::kKeyBytes, fill);
}

// One user of the machine: a keyring (tag 'k'), a key file (tag 'f') and the protector on them.
struct User
{
    // Both fakes are shared with the protector, so a test can change a status or key after
    // construction and the next seal or open sees it.
    std::shared_ptr<FakeKeyStore> keyring = std::make_shared<FakeKeyStore>('k');
    std::shared_ptr<FakeKeyStore> keyFile = std::make_shared<FakeKeyStore>('f');
    // Must be declared after the two stores, because members are initialised in declaration order
    // and this one reads both. The order in the list is the order of preference: the key file gets
    // its turn when the keyring is unavailable, but not when it refuses.
    std::shared_ptr<DataProtector> protector = std::make_shared<SodiumDataProtector>(
        std::vector<std::shared_ptr<SealingKeyStore>>{keyring, keyFile});

    explicit User(char keyFill)
    {
        keyring->status = Status::found;
        keyring->key = key(keyFill);
    }
    // Blocks until the task is done. A failure in the protector comes out as
    // DataProtectionException.
    QByteArray seal(const QByteArray& plain) const
    {
        return waitForTask(protector->protect(plain));
    }
    // Throws DataProtectionException for bytes that this user's stores cannot open, which
    // sealingFormat relies on.
    QByteArray open(const QByteArray& sealed) const
    {
        return waitForTask(protector->unprotect(sealed));
    }
};

// A missing file reads as an empty array, so tests that expect no file check QFile::exists
// instead.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder must exist already. A failed QVERIFY marks the test as failed but returns only from
// this helper, so the calling test carries on. The data reaches the disk when file goes out of
// scope.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString describe(const std::optional<StoredSession>& session)
{
    return session ? session->cookie + u'|' + session->baseUrl : QStringLiteral("null");
}

}  // namespace

// Qt pairs each slot with the one of the same name ending in _data and runs it once for each row
// defined there.
class SecureSessionStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void load_data();
    void load();
    void saveSealsWithPrivateModes();
    void saveWithAnEmptyValueWritesNothing_data();
    void saveWithAnEmptyValueWritesNothing();
    void clearDeletesBoth();
    void clearReportsAProtectedFileItCannotDelete();
    void keyringAwayUsesTheKeyFile();
    void lockedKeyringNeverFallsBack();
    void changedOrGoneKeyringMeansSignInAgain_data();
    void changedOrGoneKeyringMeansSignInAgain();
    void sealingFormat();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Spells out the paths by hand instead of asking the store, so a change of folder or file name
    // in the store fails here.
    QString folder() const { return m_dir->filePath(QStringLiteral("TaliroNative")); }
    QString protectedPath() const { return folder() + QStringLiteral("/session.dpapi"); }
    QString legacyPath() const { return folder() + QStringLiteral("/session.json"); }
};

// Runs before each test function and before each data row, so no row sees files left by another.
void SecureSessionStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("APPDATA", m_dir->path().toUtf8());
    // Cleared so that a value from the surrounding environment cannot play a part in where files
    // go.
    qunsetenv("LOCALAPPDATA");
}

void SecureSessionStoreTest::cleanup()
{
    m_dir.reset();
}

void SecureSessionStoreTest::load_data()
{
    QTest::addColumn<QString>("protectedFile");  // what "session.dpapi" holds before
    QTest::addColumn<QByteArray>("legacyFile");  // "session.json" before; null: none
    QTest::addColumn<QString>("expected");  // cookie|baseUrl or null
    QTest::addColumn<QString>(
        "protectedAfter");  // "none", "same" or "expected" (opens to the result)
    QTest::addColumn<bool>("legacyAfter");

    // A null array stands for no legacy file. load() tests isNull, so an empty but non-null array
    // would create an empty file.
    const QByteArray none;
    const QByteArray validLegacy = R"({"cookie":"sid=old","baseUrl":"https://old.example"})";
    QTest::newRow("nothing stored") << "none" << none << "null"
                                    << "none" << false;
    QTest::newRow("protected session") << "valid" << none << "sid=1|https://a.example"
                                       << "same" << false;
    // Once the protected file yields a session, the legacy file is neither used nor deleted.
    QTest::newRow("protected session wins, legacy untouched")
        << "valid" << validLegacy << "sid=1|https://a.example"
        << "same" << true;
    // Trimming affects only the returned values: "  sid=2\n" comes back as "sid=2", while the file
    // keeps its padded text.
    QTest::newRow("protected values are trimmed") << "padded" << none << "sid=2|https://p.example"
                                                  << "same" << false;
    // Migration seals the legacy session into session.dpapi and then removes session.json, so the
    // cookie no longer lies on disk in plain text.
    QTest::newRow("only legacy: migrated") << "none" << validLegacy << "sid=old|https://old.example"
                                           << "expected" << false;
    // The trimmed values are also what gets sealed: " sid=t " is stored as "sid=t".
    QTest::newRow("legacy values trimmed on migration")
        << "none" << QByteArray(R"({"cookie":" sid=t ","baseUrl":" https://t.example "})")
        << "sid=t|https://t.example"
        << "expected" << false;
    // A legacy file without a usable cookie and base URL is deleted and nothing is sealed. This
    // row and the next four cover an empty, a blank and a null value, text that is not JSON, and
    // JSON that is not an object.
    QTest::newRow("legacy with empty cookie deleted")
        << "none" << QByteArray(R"({"cookie":"","baseUrl":"https://old.example"})") << "null"
        << "none" << false;
    QTest::newRow("legacy with blank base URL deleted")
        << "none" << QByteArray(R"({"cookie":"sid=x","baseUrl":"   "})") << "null"
        << "none" << false;
    QTest::newRow("legacy with null cookie deleted")
        << "none" << QByteArray(R"({"cookie":null,"baseUrl":"https://old.example"})") << "null"
        << "none" << false;
    QTest::newRow("legacy not JSON deleted") << "none" << QByteArray("cookie=sid") << "null"
                                             << "none" << false;
    QTest::newRow("legacy array deleted") << "none" << QByteArray("[]") << "null"
                                          << "none" << false;
    // A protected file that opens and parses but holds no usable session gives way to the legacy
    // file and is overwritten by the migration.
    QTest::newRow("protected with empty base URL: legacy migrated")
        << "emptyBaseUrl" << validLegacy << "sid=old|https://old.example"
        << "expected" << false;
    QTest::newRow("protected array: legacy migrated")
        << "array" << validLegacy << "sid=old|https://old.example"
        << "expected" << false;
    QTest::newRow("protected with empty base URL, no legacy") << "emptyBaseUrl" << none << "null"
                                                              << "same" << false;
    // When the protected file cannot be opened or parsed, load stops there. Falling through to the
    // legacy file would overwrite it with an older session, so both files must survive.
    QTest::newRow("protected not JSON: nothing tried, nothing deleted")
        << "notJson" << validLegacy << "null"
        << "same" << true;
    QTest::newRow("protected damaged: nothing tried, nothing deleted")
        << "garbage" << validLegacy << "null"
        << "same" << true;
    QTest::newRow("other user's file (they have another key)")
        << "otherUser" << validLegacy << "null"
        << "same" << true;
    QTest::newRow("other user's file (this user has no key)") << "otherUserNoKey" << none << "null"
                                                              << "same" << false;
}

void SecureSessionStoreTest::load()
{
    QFETCH(QString, protectedFile);
    QFETCH(QByteArray, legacyFile);
    QFETCH(QString, expected);
    QFETCH(QString, protectedAfter);
    QFETCH(bool, legacyAfter);

    User me('A');
    User other('B');
    // Neither writeRaw nor QFile creates folders, so this comes before the files are laid out.
    QVERIFY(QDir().mkpath(folder()));
    QByteArray before;
    // The strings are raw, so the \n in the padded cookie is a JSON escape that becomes a line
    // break only when the store parses it.
    if (protectedFile == u"valid")
        before = me.seal(R"({"cookie":"sid=1","baseUrl":"https://a.example"})");
    else if (protectedFile == u"padded")
        before = me.seal(R"({"cookie":"  sid=2\n","baseUrl":" https://p.example "})");
    else if (protectedFile == u"emptyBaseUrl")
        before = me.seal(R"({"cookie":"sid=1","baseUrl":""})");
    else if (protectedFile == u"array")
        before = me.seal(R"(["sid=1","https://a.example"])");
    else if (protectedFile == u"notJson")
        before = me.seal("sid=1");
    else if (protectedFile == u"garbage")
        before = me.seal(R"({"cookie":"sid=1","baseUrl":"https://a.example"})").chopped(1) + 'x';
    else if (protectedFile.startsWith(u"otherUser"))
        before = other.seal(R"({"cookie":"sid=B","baseUrl":"https://b.example"})");
    // The file was sealed by the other user in the branch above, because "otherUserNoKey" also
    // starts with "otherUser". Only this user's keyring differs between the two rows.
    if (protectedFile == u"otherUserNoKey")
        me.keyring->status = Status::missing;
    if (!before.isEmpty())
        writeRaw(protectedPath(), before);
    if (!legacyFile.isNull())
        writeRaw(legacyPath(), legacyFile);

    const auto session = waitForTask(SecureSessionStore::load(me.protector));
    QCOMPARE(describe(session), expected);
    QCOMPARE(QFile::exists(legacyPath()), legacyAfter);
    if (protectedAfter == u"none") {
        QVERIFY(!QFile::exists(protectedPath()));
    } else if (protectedAfter == u"same") {
        // Sealing uses a fresh nonce, so even the same session saved again would give other bytes.
        // Equal bytes therefore show that load did not rewrite the file.
        QCOMPARE(readAll(protectedPath()), before);
    } else {
        // The bytes of a migrated file cannot be predicted, so it is opened and its text compared.
        const QByteArray plain = me.open(readAll(protectedPath()));
        const QStringList parts = expected.split(u'|');
        const QString expectedJson
            = QString::fromUtf8(R"({"cookie":"%1","baseUrl":"%2"})").arg(parts[0], parts[1]);
        QCOMPARE(QString::fromUtf8(plain), expectedJson);
    }
    // Whatever happened, the other user's key store was never asked to change.
    QCOMPARE(other.keyring->key, key('B'));
}

void SecureSessionStoreTest::saveSealsWithPrivateModes()
{
    User me('A');
    QVERIFY(QDir().mkpath(folder()));
    // Gives save a legacy file to delete. If it stayed, the old cookie would remain readable
    // beside the sealed one.
    writeRaw(legacyPath(), R"({"cookie":"sid=old","baseUrl":"https://old.example"})");
    // Saved through AppSessionStore and loaded below through SecureSessionStore, so both must
    // agree on path and format. The non-ASCII cookie shows that the text survives as UTF-8.
    waitForTask(AppSessionStore::save(QStringLiteral("https://a.example"),
                                      QStringLiteral("sid=秘密"), me.protector));

    const QByteArray sealed = readAll(protectedPath());
    QVERIFY(sealed.startsWith("TSB1k"));
    QVERIFY(!sealed.contains("sid="));
    QVERIFY(!sealed.contains("a.example"));
    const QString expectedJson
        = QString::fromUtf8(R"({"cookie":"sid=秘密","baseUrl":"https://a.example"})");
    QCOMPARE(QString::fromUtf8(me.open(sealed)), expectedJson);
    QVERIFY(!QFile::exists(legacyPath()));
    // Only the owner may read or write the file, and only the owner may enter the folder. mkpath
    // made the folder with default permissions, so save has to narrow an existing folder too.
    QCOMPARE(fileMode(protectedPath()), 0600);
    QCOMPARE(fileMode(folder()), 0700);
    const auto loaded = waitForTask(SecureSessionStore::load(me.protector));
    QCOMPARE(describe(loaded), QStringLiteral("sid=秘密|https://a.example"));
}

void SecureSessionStoreTest::saveWithAnEmptyValueWritesNothing_data()
{
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<QString>("cookie");
    QTest::newRow("empty cookie") << "https://b.example"
                                  << "";
    QTest::newRow("empty base URL") << ""
                                    << "sid=2";
}

void SecureSessionStoreTest::saveWithAnEmptyValueWritesNothing()
{
    QFETCH(QString, baseUrl);
    QFETCH(QString, cookie);
    User me('A');
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=1"), me.protector));
    // Written after the first save, because a successful save deletes the legacy file.
    writeRaw(legacyPath(), "{}");
    const QByteArray before = readAll(protectedPath());
    // An empty value is no error: save returns without throwing and leaves the stored session in
    // place.
    waitForTask(SecureSessionStore::save(baseUrl, cookie, me.protector));
    QCOMPARE(readAll(protectedPath()), before);
    // Shows that the ignored save stopped before its clean-up step as well.
    QVERIFY(QFile::exists(legacyPath()));
    QCOMPARE(describe(waitForTask(SecureSessionStore::load(me.protector))),
             QStringLiteral("sid=1|https://a.example"));
}

void SecureSessionStoreTest::clearDeletesBoth()
{
    User me('A');
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=1"), me.protector));
    // Has to follow the save, which would have removed it.
    writeRaw(legacyPath(), R"({"cookie":"sid=old","baseUrl":"https://old.example"})");
    // Takes no protector, since deleting needs no key: a user whose keyring is locked or gone can
    // still sign out.
    waitForTask(SecureSessionStore::clear());
    QVERIFY(!QFile::exists(protectedPath()));
    QVERIFY(!QFile::exists(legacyPath()));
    QVERIFY(!waitForTask(SecureSessionStore::load(me.protector)));
    waitForTask(SecureSessionStore::clear());  // nothing left to delete is no failure
}

void SecureSessionStoreTest::clearReportsAProtectedFileItCannotDelete()
{
    // A folder in the protected file's place cannot be removed as a file.
    QVERIFY(QDir().mkpath(protectedPath() + QStringLiteral("/inside")));
    // Only the protected path is blocked, so the legacy file can still be deleted.
    writeRaw(legacyPath(), "{}");
    QVERIFY_THROWS_EXCEPTION(SessionStoreException, waitForTask(SecureSessionStore::clear()));
    // The failure is reported only after both deletions were tried, so one stuck file does not
    // keep the other's plain cookie on disk.
    QVERIFY(!QFile::exists(legacyPath()));
}

void SecureSessionStoreTest::keyringAwayUsesTheKeyFile()
{
    User me('A');
    // Unavailable means there is no keyring to ask, the one keyring state here in which sealing
    // moves on to the key file.
    me.keyring->status = Status::unavailable;
    me.keyring->key.clear();
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=1"), me.protector));
    QVERIFY(readAll(protectedPath()).startsWith("TSB1f"));
    // The key file starts without a key, so this one write is the new key being stored.
    QCOMPARE(me.keyFile->writes, 1);
    QCOMPARE(me.keyFile->key.size(), SodiumDataProtector::kKeyBytes);
    QCOMPARE(me.keyring->writes, 0);

    // The keyring comes back: the file still opens with the key file's key it names...
    me.keyring->status = Status::found;
    // This is not the key that sealed the file. Load still succeeds because the 'f' in the header
    // sends it to the key file, whatever the keyring now holds.
    me.keyring->key = key('A');
    QCOMPARE(describe(waitForTask(SecureSessionStore::load(me.protector))),
             QStringLiteral("sid=1|https://a.example"));
    // ...and the next save moves to the keyring.
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=2"), me.protector));
    QVERIFY(readAll(protectedPath()).startsWith("TSB1k"));

    // Sealing needs some store: with none, save fails and writes nothing.
    User lonely('C');
    // With both stores unavailable there is nowhere to keep a key, so sealing cannot start.
    lonely.keyring->status = Status::unavailable;
    lonely.keyFile->status = Status::unavailable;
    // Removed first so that the check at the end can tell that the failed save created no file.
    QFile::remove(protectedPath());
    QVERIFY_THROWS_EXCEPTION(
        DataProtectionException,
        waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                             QStringLiteral("sid=3"), lonely.protector)));
    QVERIFY(!QFile::exists(protectedPath()));
}

void SecureSessionStoreTest::lockedKeyringNeverFallsBack()
{
    User me('A');
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=1"), me.protector));
    const QByteArray before = readAll(protectedPath());

    // Refused stands for a keyring that exists but is locked. The key stays in the fake, so
    // unlocking is just a change of status.
    me.keyring->status = Status::refused;
    QVERIFY(!waitForTask(SecureSessionStore::load(me.protector)));
    QCOMPARE(readAll(protectedPath()), before);
    QVERIFY_THROWS_EXCEPTION(
        DataProtectionException,
        waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                             QStringLiteral("sid=2"), me.protector)));
    QCOMPARE(readAll(protectedPath()), before);
    // A fallback would have put a key in the key file, where it has less protection than in the
    // keyring the user locked.
    QCOMPARE(me.keyFile->writes, 0);
    QVERIFY(me.keyFile->key.isEmpty());

    me.keyring->status = Status::found;  // unlocked again
    // The same file opens again, which is why neither the failed load nor the failed save may
    // touch it.
    QCOMPARE(describe(waitForTask(SecureSessionStore::load(me.protector))),
             QStringLiteral("sid=1|https://a.example"));
}

void SecureSessionStoreTest::changedOrGoneKeyringMeansSignInAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("key replaced") << "replaced";
    QTest::newRow("key gone") << "gone";
    QTest::newRow("key cut short") << "short";
    QTest::newRow("keyring hands out an empty key") << "empty";
    QTest::newRow("keyring hands out a longer key") << "long";
    // The file's header names the keyring, so load must not try the key file in its place.
    QTest::newRow("keyring service gone") << "unavailable";
}

void SecureSessionStoreTest::changedOrGoneKeyringMeansSignInAgain()
{
    QFETCH(QString, change);
    User me('A');
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=1"), me.protector));
    const QByteArray before = readAll(protectedPath());
    // In the short, empty and long cases the status stays found, so only the key's length shows
    // that it is unusable: one byte too few, none, or one too many.
    if (change == u"replaced") {
        me.keyring->key = key('Z');
    } else if (change == u"gone") {
        me.keyring->status = Status::missing;
        me.keyring->key.clear();
    } else if (change == u"short") {
        me.keyring->key.chop(1);
    } else if (change == u"empty") {
        me.keyring->key.clear();
    } else if (change == u"long") {
        me.keyring->key.append('A');
    } else {
        me.keyring->status = Status::unavailable;
    }
    QVERIFY(!waitForTask(SecureSessionStore::load(me.protector)));
    QCOMPARE(readAll(protectedPath()), before);

    // Signing in again seals anew with a usable key.
    waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                         QStringLiteral("sid=2"), me.protector));
    // The store used now depends on the row. A replaced key has a valid length and simply seals
    // the new session, while an unavailable keyring sends the new key to the key file. What counts
    // is that the new session can be read back.
    QCOMPARE(describe(waitForTask(SecureSessionStore::load(me.protector))),
             QStringLiteral("sid=2|https://a.example"));
}

void SecureSessionStoreTest::sealingFormat()
{
    User me('A');
    // Starts without a key, so the first seal has to create one and store it in the keyring.
    me.keyring->status = Status::missing;
    me.keyring->key.clear();
    const QByteArray first = me.seal("same text");
    const QByteArray second = me.seal("same text");
    QCOMPARE(me.keyring->writes, 1);  // one random key, then reused
    QVERIFY(me.keyring->key != key(0));
    QVERIFY(first != second);  // a fresh nonce each time
    // Four bytes of format mark, one for the store's tag, a 24-byte nonce, a 16-byte
    // authentication tag and the nine characters of "same text" make 54 bytes.
    QCOMPARE(first.size(), 4 + 1 + 24 + 16 + 9);
    QCOMPARE(me.open(first), QByteArray("same text"));

    QByteArray flipped = first;
    // XOR with 1 is sure to change the byte, and a single changed bit must be enough for the
    // authentication to fail.
    flipped[first.size() - 1] = char(flipped[first.size() - 1] ^ 1);
    QVERIFY_THROWS_EXCEPTION(DataProtectionException, me.open(flipped));
    QByteArray otherTag = first;
    // Index 4 holds the store's tag, and no store of this user answers to 'x', so there is no key
    // to try.
    otherTag[4] = 'x';
    QVERIFY_THROWS_EXCEPTION(DataProtectionException, me.open(otherTag));
    QByteArray otherFormat = first;
    otherFormat[0] = 'X';
    QVERIFY_THROWS_EXCEPTION(DataProtectionException, me.open(otherFormat));
    // The header, nonce and authentication tag alone take 45 bytes, so 40 bytes cannot hold even
    // an empty text. They must be rejected by length before any part is read.
    QVERIFY_THROWS_EXCEPTION(DataProtectionException, me.open(first.left(40)));
    QVERIFY_THROWS_EXCEPTION(DataProtectionException, me.open(QByteArray()));
    // Empty text is valid input and seals to those 45 bytes, unlike the empty sealed data rejected
    // just above.
    QCOMPARE(me.open(me.seal(QByteArray())), QByteArray());
}

// An ordinary function instead of a main, so a program can run this test class along with others.
// The result is 0 when no test failed.
int runSecureSessionStoreTest(int argc, char** argv)
{
    SecureSessionStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "secure_session_store_test.moc"
