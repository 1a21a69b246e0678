#pragma once

// The signed-in session (cookie and server base URL) kept across restarts in "session.dpapi" in
// the per-user data folder, sealed by the DataProtector the caller hands in (the platform's one,
// built by the app) so only the same user can open it. An older release kept it in plain
// "session.json"; that file is migrated once and then deleted. No state: every operation reads
// or writes the files.

#include "core/ports/data_protector.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace taliro {

// A stored session: both values trimmed and non-empty.
struct StoredSession
{
    QString cookie;
    QString baseUrl;
    friend bool operator==(const StoredSession&, const StoredSession&) = default;
};

// A failure of save or clear (folder, sealing, writing, deleting).
class SessionStoreException : public AppException
{
public:
    explicit SessionStoreException(QString message, QString path = {})
        : m_message(std::move(message)), m_path(std::move(path))
    { }
    QString message() const override { return m_message; }
    QString path() const { return m_path; }

private:
    QString m_message;
    QString m_path;
};

class SecureSessionStore
{
public:
    static constexpr auto kProtectedFileName = "session.dpapi";
    static constexpr auto kLegacyFileName = "session.json";

    // The stored session, else the migrated legacy one, else nothing. Never fails: damage, a
    // foreign file or an unavailable key give nothing (the user signs in again) and the
    // protected file stays.
    static QCoro::Task<std::optional<StoredSession>> load(std::shared_ptr<DataProtector> protector);
    // Seals {"cookie", "baseUrl"} into "session.dpapi" and deletes "session.json". Does nothing
    // when either text is empty. Fails with SessionStoreException or DataProtectionException.
    static QCoro::Task<void> save(QString baseUrl, QString cookie,
                                  std::shared_ptr<DataProtector> protector);
    // Deletes both files; the legacy one even when deleting the protected one fails, which is
    // then reported (SessionStoreException).
    static QCoro::Task<void> clear();

    // The session a file's text (unsealed) holds, or nothing; the text save() seals.
    static std::optional<StoredSession> readSessionFile(const QByteArray& text);
    static QByteArray sessionFileText(const StoredSession& session);

    // The two paths; computing them creates the data folder. Empty when it cannot be created.
    static QString protectedFilePath();
    static QString legacyFilePath();

private:
    static QCoro::Task<std::optional<StoredSession>>
    migrateLegacyFile(std::shared_ptr<DataProtector> protector);
};

class AppSessionStore
{
public:
    static QCoro::Task<void> save(QString baseUrl, QString cookie,
                                  std::shared_ptr<DataProtector> protector);
};

}  // namespace taliro
