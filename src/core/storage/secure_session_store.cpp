#include "core/storage/secure_session_store.h"

#include "core/json/json.h"
#include "core/json/lenient.h"
#include "core/storage/app_folders.h"

#include <QFile>
#include <QFileInfo>

namespace taliro {

namespace {

// A valid session from the parsed text, or nothing.
std::optional<StoredSession> sessionFrom(const JsonValue& value)
{
    const JsonObject* object = objectOrNull(value);
    if (!object)
        return std::nullopt;
    StoredSession session{textValue(field(*object, "cookie")),
                          textValue(field(*object, "baseUrl"))};
    if (session.cookie.isEmpty() || session.baseUrl.isEmpty())
        return std::nullopt;
    return session;
}

std::optional<JsonValue> parseUtf8Json(const QByteArray& bytes)
{
    const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
    return tryParseJson(text);
}

// A session is a cookie and an address; a larger file is not one.
constexpr qint64 kMaxSessionFileBytes = 1024 * 1024;

bool presentOrLink(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Removes the name itself (a link planted there, not what it points to).
void removeQuietly(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

}  // namespace

std::optional<StoredSession> SecureSessionStore::readSessionFile(const QByteArray& text)
{
    const std::optional<JsonValue> value = parseUtf8Json(text);
    return value ? sessionFrom(*value) : std::nullopt;
}

QByteArray SecureSessionStore::sessionFileText(const StoredSession& session)
{
    JsonObject object;
    object["cookie"] = fromQString(session.cookie);
    object["baseUrl"] = fromQString(session.baseUrl);
    return QByteArray::fromStdString(toJsonText(object));
}

QString SecureSessionStore::legacyFilePath()
{
    return storage::userDataFile(QString::fromLatin1(kLegacyFileName));
}

QString SecureSessionStore::protectedFilePath()
{
    return storage::userDataFile(QString::fromLatin1(kProtectedFileName));
}

QCoro::Task<std::optional<StoredSession>>
SecureSessionStore::load(std::shared_ptr<DataProtector> protector)
{
    const QString path = protectedFilePath();
    if (path.isEmpty())
        co_return std::nullopt;
    const storage::PrivateFileRead read = storage::readPrivateFile(path, kMaxSessionFileBytes);
    if (read.status != storage::PrivateFileRead::Status::missing) {
        // A link, another user's file or one too large to be ours: sign in again.
        if (read.status != storage::PrivateFileRead::Status::found)
            co_return std::nullopt;
        const QByteArray sealed = read.bytes;
        QByteArray plain;
        try {
            plain = co_await protector->unprotect(sealed);
        } catch (const std::exception&) {
            // Another user's file, a changed or locked keyring, damage: sign in again.
            co_return std::nullopt;
        }
        // A file that is not JSON is damage (the legacy file stays where it is); JSON that is no
        // session gives way to the legacy file.
        const std::optional<JsonValue> value = parseUtf8Json(plain);
        if (!value)
            co_return std::nullopt;
        if (auto session = sessionFrom(*value))
            co_return session;
    }
    co_return co_await migrateLegacyFile(protector);
}

QCoro::Task<std::optional<StoredSession>>
SecureSessionStore::migrateLegacyFile(std::shared_ptr<DataProtector> protector)
{
    const QString path = legacyFilePath();
    if (path.isEmpty() || !presentOrLink(path))
        co_return std::nullopt;
    std::optional<StoredSession> session;
    const storage::PrivateFileRead read = storage::readPrivateFile(path, kMaxSessionFileBytes);
    if (read.status == storage::PrivateFileRead::Status::found)
        session = readSessionFile(read.bytes);
    if (session) {
        try {
            co_await save(session->baseUrl, session->cookie, protector);
        } catch (const std::exception&) {
            // The plain copy goes in every case; the user signs in again.
            session.reset();
        }
    }
    removeQuietly(path);
    co_return session;
}

QCoro::Task<void> SecureSessionStore::save(QString baseUrl, QString cookie,
                                           std::shared_ptr<DataProtector> protector)
{
    if (baseUrl.isEmpty() || cookie.isEmpty())
        co_return;
    const QString path = protectedFilePath();
    if (path.isEmpty())
        throw SessionStoreException(QStringLiteral("无法创建用户数据目录，登录状态未保存。"));
    const StoredSession session{cookie, baseUrl};
    const QByteArray text = sessionFileText(session);
    const QByteArray sealed = co_await protector->protect(text);
    QString error;
    if (!storage::writeFileAtomically(path, sealed, &error))
        throw SessionStoreException(QStringLiteral("登录状态保存失败：%1").arg(error), path);
    removeQuietly(legacyFilePath());
}

QCoro::Task<void> SecureSessionStore::clear()
{
    const QString path = protectedFilePath();
    bool failed = false;
    if (!path.isEmpty() && presentOrLink(path))
        failed = !QFile::remove(path);
    removeQuietly(legacyFilePath());
    if (failed)
        throw SessionStoreException(QStringLiteral("无法删除已保存的登录状态。"), path);
    co_return;
}

QCoro::Task<void> AppSessionStore::save(QString baseUrl, QString cookie,
                                        std::shared_ptr<DataProtector> protector)
{
    co_await SecureSessionStore::save(std::move(baseUrl), std::move(cookie), std::move(protector));
}

}  // namespace taliro
