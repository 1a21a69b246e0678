// Every file the client keeps, written and read through the client's own code, with links and
// loose modes planted where it writes: no write lands outside its folder, a link at a file's
// name is replaced (never written through), a linked folder is refused, reads never follow a
// link, and loose modes are tightened.

#include "core/brand/app_brand.h"
#include "core/chat/chat_local_state.h"
#include "core/realtime/realtime_cursor_store.h"
#include "core/storage/app_folders.h"
#include "core/storage/secure_session_store.h"
#include "core/workspace_pages/file_download.h"
#include "fake_key_store.h"
#include "file_mode.h"
#include "platform/helper_voice_recorder.h"
#include "platform/key_file_store.h"
#include "platform/sodium_data_protector.h"
#include "wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

using namespace taliro;
using namespace taliro::testing;

namespace {

// One kind of file the client keeps: where it lives, how the client writes it (true when it
// did) and what the client reads back from it (empty: nothing).
struct KeptFile
{
    std::function<QString()> folder;  // computed without creating it
    QString name;
    std::function<bool()> write;
    std::function<QString()> read;  // unset: the client never reads it back
};

// Reads APPDATA on each call, because init() points it to a new folder for every row. It only
// builds the path and creates nothing.
QString dataFolder()
{
    return QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("TaliroNative"));
}

// Each call makes a new store, but with the same key bytes, so a session sealed with one protector
// opens with the next.
std::shared_ptr<DataProtector> protector()
{
    auto keyring = std::make_shared<FakeKeyStore>('k');
    keyring->status = SealingKeyRead::Status::found;
    keyring->key = QByteArray(SodiumDataProtector::kKeyBytes, 'K');
    return std::make_shared<SodiumDataProtector>(
        std::vector<std::shared_ptr<SealingKeyStore>>{keyring});
}

// Turns writers that report failure by throwing into the true or false that KeptFile::write
// returns.
template<typename Call>
bool succeeds(Call call)
{
    try {
        call();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Only describes the file; nothing touches the disk until write or read is called. That matters
// because reads_data() calls this outside init() and cleanup(), when the variables do not point to
// a live test folder.
KeptFile keptFile(const QString& kind)
{
    if (kind == u"session") {
        return {dataFolder, QStringLiteral("session.dpapi"),
                [] {
                    return succeeds([] {
                        waitForTask(SecureSessionStore::save(QStringLiteral("https://a.example"),
                                                             QStringLiteral("sid=1"), protector()));
                    });
                },
                [] {
                    const auto session = waitForTask(SecureSessionStore::load(protector()));
                    return session ? session->cookie : QString();
                }};
    }
    if (kind == u"cursor") {
        return {dataFolder, QStringLiteral("realtime.cursor"),
                [] {
                    RealtimeCursorFile cursor;
                    waitForTask(cursor.save(QStringLiteral("e-9")));
                    // This is the length of the path's text, not the size of the file. The rows
                    // with a linked folder expect false, so path() has to be empty when the folder
                    // is refused.
                    return RealtimeCursorFile::path().size() > 0;
                },
                [] { return RealtimeCursorFile().load(); }};
    }
    if (kind == u"chat state") {
        return {dataFolder, QStringLiteral("chat_state_u1.json"),
                [] {
                    ChatLocalState state;
                    state.pinned.insert(QStringLiteral("group:g1"));
                    return saveChatLocalState(
                        storage::userDataFile(chatStateFileName(QStringLiteral("u1"))), state);
                },
                [] {
                    // The pinned keys are joined into one text; with the single entry written
                    // above that is "group:g1".
                    return loadChatLocalState(
                               storage::userDataFile(chatStateFileName(QStringLiteral("u1"))))
                        .pinned.keys()
                        .join(u',');
                }};
    }
    if (kind == u"brand") {
        return {dataFolder, QStringLiteral("remembered_brand.json"),
                [] {
                    AppBrand brand = AppBrand::defaults();
                    // Must differ from the default name, or read could not tell a remembered brand
                    // from the fallback.
                    brand.appName = QStringLiteral("星河教育");
                    return brand.remember();
                },
                [] {
                    const QString name = AppBrand::load().appName;
                    // A load that fell back to the defaults counts as nothing read.
                    return name == AppBrand::defaults().appName ? QString() : name;
                }};
    }
    if (kind == u"voice cache") {
        return {[] { return QDir(dataFolder()).filePath(QStringLiteral("voice_cache")); },
                QStringLiteral("voice_1.stop"),
                [] {
                    // An empty folder means that it was refused; the write is then not tried and
                    // counts as failed.
                    const QString folder = HelperVoiceRecorder::defaultCacheFolder();
                    return !folder.isEmpty()
                        && storage::writeFileAtomically(
                            QDir(folder).filePath(QStringLiteral("voice_1.stop")), "save");
                },
                {}};
    }
    if (kind == u"download") {
        return {[] {
                    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                        .filePath(QStringLiteral("taliro-attachments"));
                },
                QStringLiteral("1_a.pdf"),
                [] {
                    return succeeds([] {
                        workspace_pages::saveDownloadedFile("%PDF-1.4", QStringLiteral("a.pdf"), 1);
                    });
                },
                {}};
    }
    // The sealing key's file beside the configuration.
    return {[] {
                return QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                    .filePath(QStringLiteral("TaliroNative"));
            },
            QStringLiteral("session.key"),
            [] {
                KeyFileStore store;
                return waitForTask(store.writeKey(QByteArray(32, 'N'))).status
                    == SealingKeyWrite::Status::stored;
            },
            [] {
                KeyFileStore store;
                const SealingKeyRead read = waitForTask(store.readKey());
                // The first four bytes are enough to know the key again: 32 times 'N' gives
                // "NNNN".
                return read.status == SealingKeyRead::Status::found
                    ? QString::fromLatin1(read.key.left(4))
                    : QString();
            }};
}

// What each kind reads back after its own write.
QString writtenValue(const QString& kind)
{
    if (kind == u"session")
        return QStringLiteral("sid=1");
    if (kind == u"cursor")
        return QStringLiteral("e-9");
    if (kind == u"chat state")
        return QStringLiteral("group:g1");
    if (kind == u"brand")
        return QStringLiteral("星河教育");
    // The key file's value. Voice cache and download would end here too, but they have no read, so
    // their value is never compared.
    return QStringLiteral("NNNN");
}

// Each name needs its branch in keptFile(), and a kind that can be read back needs one in
// writtenValue() as well.
const QStringList kKinds{"session",     "cursor",   "chat state", "brand",
                         "voice cache", "download", "key file"};

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entriesOf(const QString& folder)
{
    // Hidden shows temporaries, whose names begin with a dot, and System shows links that lead
    // nowhere; without them both would escape the comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

}  // namespace

class PrivateFilesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void writes_data();
    void writes();
    void reads_data();
    void reads();
    void staleTemporariesOfOwnFilesGo_data();
    void staleTemporariesOfOwnFilesGo();

private:
    // A pointer, so that init() can make a new folder for each row and cleanup() can delete it.
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_outside;  // a folder of the same user that no write may touch
};

// QTest calls this before every row, so links and modes planted by one row cannot reach the next.
// The variables are set here, before any client code asks for its folders.
void PrivateFilesTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    const QString root = m_home->path();
    for (const char* folder : {"appdata", "config", "run", "outside"})
        QVERIFY(QDir(root).mkdir(QLatin1String(folder)));
    // A runtime folder is meant to be open to its owner only, mode 0700, while mkdir() leaves the
    // mode to the umask.
    QVERIFY(QFile::setPermissions(root + QStringLiteral("/run"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner));
    qputenv("APPDATA", (root + QStringLiteral("/appdata")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/run")).toUtf8());
    m_outside = root + QStringLiteral("/outside");
    // The bait: writes() later checks that this file still says "outside". It is closed, and so
    // flushed, when target goes out of scope.
    QFile target(m_outside + QStringLiteral("/target.txt"));
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write("outside");
}

void PrivateFilesTest::cleanup()
{
    // Destroying the QTemporaryDir removes the folder with all that was planted in it.
    m_home.reset();
}

void PrivateFilesTest::writes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("plant");
    // Every kind meets every plant: 7 kinds times 7 plants make 49 rows.
    for (const QString& kind : kKinds) {
        for (const char* plant :
             {"nothing", "link to a file outside", "dangling link", "link to a folder outside",
              "dangling folder link", "file with a loose mode", "folder with a loose mode"})
            QTest::addRow("%s, %s", qPrintable(kind), plant) << kind << QString::fromLatin1(plant);
    }
}

// Plants one obstacle, lets the client write once, then checks three things in turn: the outside
// folder is untouched, a linked folder was refused, and in the other cases a private regular file
// stands under the expected name.
void PrivateFilesTest::writes()
{
    QFETCH(QString, kind);
    QFETCH(QString, plant);
    const KeptFile kept = keptFile(kind);
    const QString folder = kept.folder();
    const QString path = QDir(folder).filePath(kept.name);
    const QString target = m_outside + QStringLiteral("/target.txt");
    const QString absent = m_outside + QStringLiteral("/absent.txt");

    // The text "folder link" occurs only in "dangling folder link", so the other folder row has to
    // be named in full.
    const bool folderLinked
        = plant.contains(QLatin1String("folder link")) || plant == u"link to a folder outside";
    if (folderLinked) {
        // Only the parent is made, because the link itself takes the folder's name.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QVERIFY(QFile::link(plant == u"dangling folder link" ? m_outside + QStringLiteral("/gone")
                                                             : m_outside,
                            folder));
        // QTest also fails the row if this warning never comes, so the refusal has to be logged
        // and not just happen.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("private folder .* refused: it is a symbolic link")));
    } else if (plant != u"nothing") {
        QVERIFY(QDir().mkpath(folder));
        if (plant == u"link to a file outside")
            QVERIFY(QFile::link(target, path));
        else if (plant == u"dangling link")
            QVERIFY(QFile::link(absent, path));
        else if (plant == u"file with a loose mode") {
            QFile loose(path);
            QVERIFY(loose.open(QIODevice::WriteOnly));
            loose.write("old");
            loose.close();
            // Owner read and write, group read and others read make 0644; the check after the
            // write expects 0600.
            QVERIFY(QFile::setPermissions(path,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        } else {
            // This is mode 0755, which the write has to bring down to 0700.
            QVERIFY(QFile::setPermissions(folder,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                              | QFileDevice::ExeOther));
        }
    }

    const bool written = kept.write();

    // Nothing ever lands outside.
    QCOMPARE(entriesOf(m_outside), QStringList{QStringLiteral("target.txt")});
    // The listing above shows that no absent.txt came into being through the dangling link; this
    // shows that target.txt was not written through the live one.
    QCOMPARE(contentOf(target), QByteArray("outside"));
    if (folderLinked) {
        // Refused: the link stays a link, nothing is written, nothing is read through it.
        QVERIFY(!written);
        QVERIFY(QFileInfo(folder).isSymLink());
        // In the row with a live link the folder can be entered, so an empty answer here means the
        // client itself would not read through it.
        if (kept.read)
            QCOMPARE(kept.read(), QString());
        return;
    }
    QVERIFY(written);
    const QFileInfo file(path);
    // isFile() follows links and would be true for a link to target.txt, so isSymLink() has to be
    // asked as well.
    QVERIFY2(!file.isSymLink() && file.isFile(), qPrintable(path));
    QCOMPARE(fileMode(path), 0600);
    QCOMPARE(fileMode(folder), 0700);
    QCOMPARE(entriesOf(folder), QStringList{kept.name});  // no temporary file left behind
    // For the file planted with "old" inside, this shows that the content was replaced and not
    // just the mode.
    if (kept.read)
        QCOMPARE(kept.read(), writtenValue(kind));
}

void PrivateFilesTest::reads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("plant");
    for (const QString& kind : kKinds) {
        // Voice cache and download have no read, which leaves 5 kinds with 2 plants each, or 10
        // rows.
        if (!keptFile(kind).read)
            continue;
        for (const char* plant : {"link to the file moved outside", "file with a loose mode"})
            QTest::addRow("%s, %s", qPrintable(kind), plant) << kind << QString::fromLatin1(plant);
    }
}

void PrivateFilesTest::reads()
{
    QFETCH(QString, kind);
    QFETCH(QString, plant);
    const KeptFile kept = keptFile(kind);
    QVERIFY(kept.write());
    const QString path = QDir(kept.folder()).filePath(kept.name);
    // Shows that the file reads well before it is tampered with; otherwise an empty answer further
    // down would prove nothing.
    QCOMPARE(kept.read(), writtenValue(kind));

    if (plant == u"file with a loose mode") {
        // This is mode 0664. The client does not reject such a file: it reads it, and that read
        // alone brings the mode back to 0600.
        QVERIFY(QFile::setPermissions(path,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                          | QFileDevice::ReadOther));
        QCOMPARE(kept.read(), writtenValue(kind));
        QCOMPARE(fileMode(path), 0600);
        return;
    }
    // The very bytes the client wrote, now behind a link: not read.
    const QString moved = m_outside + QStringLiteral("/moved");
    // The rename frees the name for the link and keeps the bytes, so the link is the only thing
    // that differs from the read that worked.
    QVERIFY(QFile::rename(path, moved));
    QVERIFY(QFile::link(moved, path));
    QCOMPARE(kept.read(), QString());
    // The read must leave the link where it is, neither deleting nor replacing it.
    QVERIFY(QFileInfo(path).isSymLink());
}

void PrivateFilesTest::staleTemporariesOfOwnFilesGo_data()
{
    QTest::addColumn<QString>("kind");
    // Only the kinds kept directly in dataFolder(); the others live in folders of their own.
    for (const char* kind : {"session", "cursor", "chat state", "brand"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// A write killed between the temporary's creation and its rename leaves ".<name>.<random>"; the
// next start removes those of the client's own files made before it, and nothing else.
void PrivateFilesTest::staleTemporariesOfOwnFilesGo()
{
    QFETCH(QString, kind);
    const KeptFile kept = keptFile(kind);
    QVERIFY(kept.write());
    const QString folder = kept.folder();
    // Fails if a kind from another folder is added to the rows.
    QCOMPARE(folder, dataFolder());
    // Taken after the client's own write, and used as the moment the next start began; every
    // planted time is counted from it.
    const auto startedAt = std::chrono::system_clock::now();
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(startedAt.time_since_epoch())
            .count());
    // Makes a half-written file with a chosen name and age, with mode 0600.
    const auto plant = [&](const QString& name, const QDateTime& changed) {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("half");
        QVERIFY(file.flush());  // a write after the time would set it again
        QVERIFY(file.setFileTime(changed, QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    };
    const QDateTime earlier = start.addSecs(-3600);
    // For the session this is ".session.dpapi.", to which each name below adds an ending.
    const QString dotted = u'.' + kept.name + u'.';
    plant(dotted + QStringLiteral("3ukz0q9m1c7ve"), earlier);  // ours, from an earlier run
    // 3600 seconds back and 3599 forward: one second before the start, so it is just old enough to
    // go.
    plant(dotted + QStringLiteral("a"), earlier.addSecs(3599));
    plant(dotted + QStringLiteral("k2j4"), start.addSecs(1));  // ours, of a write under way
    plant(QStringLiteral(".notes.txt.3ukz0q9m"), earlier);  // not a file of ours
    // Capital letters in the ending keep this one, old as it is.
    plant(dotted + QStringLiteral("ABC"), earlier);  // not a name the writer gives
    // Old as well, but without the leading dot it is not a temporary's name.
    plant(kept.name + QStringLiteral(".3ukz0q9m"), earlier);
    // The link and the folder below have names that fit the pattern, yet both have to stay; the
    // link's target is checked afterwards too.
    QVERIFY(QFile::link(m_outside + QStringLiteral("/target.txt"),
                        QDir(folder).filePath(dotted + QStringLiteral("l1nk"))));
    QVERIFY(QDir(folder).mkdir(dotted + QStringLiteral("d1r")));
    QFile own(QDir(folder).filePath(kept.name));  // the file itself, old as it may be, stays
    QVERIFY(own.open(QIODevice::ReadOnly));
    QVERIFY(own.setFileTime(earlier, QFileDevice::FileModificationTime));
    own.close();

    // The two are the endings 3ukz0q9m1c7ve and a; everything else planted is in the list below.
    QCOMPARE(storage::removeStaleTemporaries(folder, startedAt), 2);

    QStringList left{kept.name,
                     dotted + QStringLiteral("k2j4"),
                     QStringLiteral(".notes.txt.3ukz0q9m"),
                     dotted + QStringLiteral("ABC"),
                     kept.name + QStringLiteral(".3ukz0q9m"),
                     dotted + QStringLiteral("l1nk"),
                     dotted + QStringLiteral("d1r")};
    // QDir sorts without regard to case and this sort does not, so both lists are sorted the same
    // way before they are compared.
    left.sort();
    QStringList found = entriesOf(folder);
    found.sort();
    QCOMPARE(found, left);
    QCOMPARE(contentOf(m_outside + QStringLiteral("/target.txt")), QByteArray("outside"));
    // The cleanup left the kept file readable, even though its own time now lies an hour before
    // the start.
    QCOMPARE(kept.read(), writtenValue(kind));
    // A second start finds nothing more to remove.
    QCOMPARE(storage::removeStaleTemporaries(folder, startedAt), 0);
}

// Called by the main() that the storage tests share; returns 0 when the tests pass and the number
// of failures otherwise.
int runPrivateFilesTest(int argc, char** argv)
{
    PrivateFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "private_files_test.moc"
