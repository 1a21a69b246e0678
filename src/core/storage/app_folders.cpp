/*
 * Finds the client's folders, keeps them private, and reads, writes and tidies the files in them
 * through POSIX calls. A folder path is handed out only after ensurePrivateFolder has accepted it;
 * an empty path stands for a refusal. The file functions open the folder once and reach its
 * entries relative to that descriptor, so a path swapped midway cannot lead them elsewhere. The
 * names writeFileAtomically gives its temporaries are the ones removeStaleTemporaries looks for,
 * so the two must change together.
 */
#include "core/storage/app_folders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace taliro::storage {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr int kTemporaryNameAttempts = 16;
constexpr int kTemporaryRadix = 36;
// 36^12 is about 4.7e18, below 2^64 at about 1.8e19, so 12 digits would not do. isOwnTemporaryName
// takes this as its upper limit: longer random parts would never be tidied away.
constexpr int kTemporaryRandomDigits = 13;  // a 64-bit number in base 36

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A descriptor that closes itself.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) { }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        // Without this test a self-move would close the descriptor and leave -1 behind.
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now; false when the close itself failed (a write that did not land).
    bool reset()
    {
        // Cleared before the close, so the destructor cannot close the same number again after a
        // failure; by then it may belong to another open file. A second reset does nothing and
        // returns true.
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Tells once per folder and reason why a folder is not used.
void refuseFolder(const QString& path, const QString& why)
{
    static QSet<QString> told;
    const QString key = path + u'\n' + why;
    if (told.contains(key))
        return;
    told.insert(key);
    qWarning().noquote()
        << QStringLiteral("private folder %1 refused: %2; nothing is kept there").arg(path, why);
}

// Opens a folder itself, never a link in its place.
Descriptor openFolder(const QString& path, int* error)
{
    // O_NOFOLLOW concerns the last part of the path only; links among the parents are resolved as
    // usual. `error` is written on failure alone, so it means nothing beside a valid descriptor.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        *error = errno;
    return Descriptor(fd);
}

QString refusalOfFolder(const QString& path, int error)
{
    // A link gives ELOOP or ENOTDIR (O_NOFOLLOW and O_DIRECTORY both refuse it), anything else
    // that is not a directory ENOTDIR.
    if (error == ELOOP || error == ENOTDIR) {
        // This second look only chooses the wording; the open has already refused the folder.
        struct stat info
        { };
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode))
            return QStringLiteral("it is a symbolic link");
        return QStringLiteral("it is not a directory");
    }
    return systemError(error);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    // A write may take fewer bytes than offered: of 10 bytes with 4 taken, the next round starts
    // at byte 4 with 6 left. On false, errno still holds the cause for the caller to report.
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

QString prepared(const QString& path)
{
    return ensurePrivateFolder(path) ? path : QString();
}

}  // namespace

bool ensurePrivateFolder(const QString& input)
{
    if (input.isEmpty())
        return false;
    // A trailing slash has to go: with one, the system would resolve a link in spite of
    // O_NOFOLLOW, and absolutePath() below would name the folder itself instead of its parent.
    const QString path = QDir::cleanPath(QFileInfo(input).absoluteFilePath());
    int error = 0;
    Descriptor folder = openFolder(path, &error);
    if (!folder.valid() && error == ENOENT) {
        // Only the parents are made as QDir does; the folder itself is made private from the
        // start (an existing one is checked below like any other).
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            refuseFolder(path, QStringLiteral("its parent folder cannot be created"));
            return false;
        }
        // EEXIST is no failure: another process may have made the folder since the first open.
        // Whatever is there now is opened and checked below.
        if (::mkdir(QFile::encodeName(path).constData(), kFolderMode) != 0 && errno != EEXIST) {
            refuseFolder(path, systemError(errno));
            return false;
        }
        folder = openFolder(path, &error);
    }
    if (!folder.valid()) {
        refuseFolder(path, refusalOfFolder(path, error));
        return false;
    }
    struct stat info
    { };
    // Owner and mode are asked of the open descriptor, not of the path, so the folder checked is
    // also the one fchmod changes.
    if (::fstat(folder.get(), &info) != 0) {
        refuseFolder(path, systemError(errno));
        return false;
    }
    // Comes before the mode: a process running as root could otherwise change the mode of another
    // user's folder.
    if (info.st_uid != ::geteuid()) {
        refuseFolder(path, QStringLiteral("it belongs to another user"));
        return false;
    }
    // The mask takes in the setuid, setgid and sticky bits, so 02700 is reset to 0700 just as 0755
    // is. It also restores owner bits that the umask took from mkdir.
    if ((info.st_mode & 07777) != kFolderMode && ::fchmod(folder.get(), kFolderMode) != 0) {
        refuseFolder(path, systemError(errno));
        return false;
    }
    return true;
}

QString userDataFolder()
{
    // The first base that is not empty decides, and a variable set to nothing counts as unset.
    // When the folder under that base is refused, the next base is not tried.
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::currentPath();
    return prepared(QDir(base).filePath(QStringLiteral("TaliroNative")));
}

QString userDataFile(const QString& name)
{
    // The folder is checked again on each call; the file itself is not looked at and need not
    // exist.
    const QString folder = userDataFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

QString downloadFolder()
{
    // By the XDG rules the runtime folder lasts only as long as the user's login, so downloads
    // kept there go with it.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return prepared(QDir(base).filePath(QStringLiteral("taliro-attachments")));
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         FileSync sync)
{
    // Returns false so that each failing step is a single return; `error` may be null and is left
    // alone on success.
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(path);
    const QByteArray name = QFile::encodeName(target.fileName());
    if (name.isEmpty())
        return fail(QStringLiteral("no file name"));
    int openError = 0;
    // The folder must already exist, nothing here creates it. The create, the rename and the
    // removal all go through this descriptor, which also keeps them in one folder, as an atomic
    // rename needs.
    const Descriptor folder = openFolder(target.absolutePath(), &openError);
    if (!folder.valid())
        return fail(target.absolutePath() + QStringLiteral(": ")
                    + refusalOfFolder(target.absolutePath(), openError));

    // A name nobody uses yet, created here and now: never an existing file, never a link.
    QByteArray temporary;
    Descriptor file;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !file.valid(); ++attempt) {
        // For "realtime.cursor" and the number 71 this gives ".realtime.cursor.1z".
        temporary = '.' + name + '.'
            + QByteArray::number(QRandomGenerator::system()->generate64(), kTemporaryRadix);
        file
            = Descriptor(::openat(folder.get(), temporary.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
        // Only a taken name is worth another number. errno is still the one from openat, because
        // moving in an invalid descriptor closes nothing.
        if (!file.valid() && errno != EEXIST)
            return fail(systemError(errno));
    }
    if (!file.valid())
        return fail(systemError(EEXIST));

    // The code is passed in as a value because the close and the unlink may overwrite errno before
    // the message is made.
    const auto discard = [&](int code) {
        file.reset();
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return fail(systemError(code));
    };
    // The mode is set on the open file too: the umask may have narrowed it, never widened it,
    // but a file that holds secrets says 0600 explicitly.
    if (!writeAll(file.get(), bytes) || ::fchmod(file.get(), kFileMode) != 0
        || (sync == FileSync::toDisk && ::fsync(file.get()) != 0))
        return discard(errno);
    // Some file systems report a failed write only at the close, so it has to succeed before the
    // rename; until then the old content stays untouched.
    if (!file.reset())
        return discard(errno);
    // The rename replaces whatever the name was (a file, a link) without looking through it.
    if (::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
        return discard(errno);
    // The folder is not synced, so even after toDisk a power cut may bring back the old content,
    // though not a partial one.
    return true;
}

// This list decides which leftovers removeStaleTemporaries may delete: a new kind of data file
// needs an entry here, or its temporaries stay.
bool isOwnDataFileName(const QString& name)
{
    if (name == u"session.dpapi" || name == u"realtime.cursor" || name == u"remembered_brand.json")
        return true;
    // chat_state_ + the user id with every byte but [A-Za-z0-9._-] as %XX + .json
    static const QLatin1StringView kChatPrefix("chat_state_");
    static const QLatin1StringView kChatSuffix(".json");
    // The size test demands at least one character of id: "chat_state_.json" has 16 characters, 11
    // + 5, and is turned down.
    if (!name.startsWith(kChatPrefix) || !name.endsWith(kChatSuffix)
        || name.size() <= kChatPrefix.size() + kChatSuffix.size())
        return false;
    const QStringView id = QStringView(name).mid(
        kChatPrefix.size(), name.size() - kChatPrefix.size() - kChatSuffix.size());
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'_' || c == u'-' || c == u'%';
    });
}

namespace {

// "." + one of the client's own names + "." + 1 to 13 base-36 digits (lower case).
bool isOwnTemporaryName(const QByteArray& entry)
{
    // The last dot counts because the names contain dots themselves: in ".realtime.cursor.1z" it
    // is at 16, leaving "1z" and the 15 characters "realtime.cursor". A dot at 0 or 1 leaves no
    // name, which also drops "." and "..".
    const qsizetype dot = entry.lastIndexOf('.');
    if (!entry.startsWith('.') || dot <= 1)
        return false;
    const QByteArray random = entry.mid(dot + 1);
    if (random.isEmpty() || random.size() > kTemporaryRandomDigits
        || !std::all_of(random.begin(), random.end(),
                        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }))
        return false;
    return isOwnDataFileName(QFile::decodeName(entry.mid(1, dot - 1)));
}

bool before(const struct timespec& time, std::chrono::system_clock::time_point limit)
{
    const auto at = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
    // Strictly earlier: a file changed at the very limit is kept.
    return at < limit;
}

}  // namespace

int removeStaleTemporaries(const QString& folderPath,
                           std::chrono::system_clock::time_point startedAt)
{
    int error = 0;
    Descriptor folder = openFolder(folderPath, &error);
    if (!folder.valid())
        return 0;
    // The listing reads a descriptor of its own; every look and removal goes through the folder's.
    const int listed = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    if (listed < 0)
        return 0;
    // On success the stream owns `listed` and closedir closes it; on failure it is still ours to
    // close.
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (!isOwnTemporaryName(name))
            continue;
        struct stat info
        { };
        // A link is examined as itself and then fails the regular-file test. An entry that has
        // vanished since the listing, for instance by its rename, is passed over.
        if (::fstatat(folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
            || !before(info.st_mtim, startedAt))
            continue;
        if (::unlinkat(folder.get(), name.constData(), 0) == 0)
            ++removed;
    }
    ::closedir(entries);
    return removed;
}

PrivateFileRead readPrivateFile(const QString& path, qint64 maxBytes)
{
    // The status starts as missing, so a bare return of `read` reports that there is no such file.
    PrivateFileRead read;
    const auto refuse = [&read](const QString& why) {
        read.status = PrivateFileRead::Status::refused;
        read.detail = why;
        return read;
    };
    const QFileInfo target(path);
    int openError = 0;
    const Descriptor folder = openFolder(target.absolutePath(), &openError);
    if (!folder.valid()) {
        // A missing folder counts as a missing file. The difference matters to
        // SecureSessionStore::load, which goes on to the legacy file after missing but gives up
        // after refused.
        if (openError == ENOENT)
            return read;
        return refuse(target.absolutePath() + QStringLiteral(": ")
                      + refusalOfFolder(target.absolutePath(), openError));
    }
    // Non-blocking, so a pipe planted in its place cannot hold the client.
    const Descriptor file(::openat(folder.get(), QFile::encodeName(target.fileName()).constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ENOENT)
            return read;
        return refuse(errno == ELOOP ? QStringLiteral("it is a symbolic link")
                                     : systemError(errno));
    }
    struct stat info
    { };
    // Asked of the open file, so the checks hold for the very file that is read, whatever happens
    // to its name.
    if (::fstat(file.get(), &info) != 0)
        return refuse(systemError(errno));
    if (!S_ISREG(info.st_mode))
        return refuse(QStringLiteral("it is not a regular file"));
    if (info.st_uid != ::geteuid())
        return refuse(QStringLiteral("it belongs to another user"));
    // Bits are only taken away: 0644 becomes 0600, while 0400 has nothing to remove and stays.
    if ((info.st_mode & 07777 & ~kFileMode) != 0
        && ::fchmod(file.get(), info.st_mode & kFileMode) != 0)
        return refuse(systemError(errno));

    // One byte more than asked for tells a file that is too large.
    const qint64 wanted = std::max<qint64>(0, maxBytes) + 1;
    // The spare byte lets the end show without growing the buffer: a 20-byte file under a limit of
    // 65536 gets 21 bytes, the first read fills 20 and the next returns 0.
    QByteArray bytes(qsizetype(std::min<qint64>(wanted, std::max<qint64>(info.st_size, 0) + 1)),
                     Qt::Uninitialized);
    qint64 total = 0;
    while (total < wanted) {
        // Reached when the file is longer than its stated size. As `total` is below `wanted`, the
        // new size is always larger, so read is never asked for zero bytes, whose result of 0
        // would pass for the end.
        if (total == bytes.size())
            bytes.resize(
                qsizetype(std::min<qint64>(wanted, std::max<qint64>(bytes.size() * 2, 4096))));
        const ssize_t got
            = ::read(file.get(), bytes.data() + total, std::size_t(bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return refuse(systemError(errno));
        }
        if (got == 0)
            break;
        total += got;
    }
    // With a limit of 10, a file of 10 bytes is found; an 11th byte makes it too large and is cut
    // off again.
    if (total > maxBytes) {
        bytes.truncate(qsizetype(maxBytes));
        read.status = PrivateFileRead::Status::tooLarge;
    } else {
        bytes.truncate(qsizetype(total));
        read.status = PrivateFileRead::Status::found;
    }
    read.bytes = std::move(bytes);
    return read;
}

}  // namespace taliro::storage
