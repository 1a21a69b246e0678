#include "core/storage/app_folders.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace taliro::storage {

namespace {

constexpr auto kPrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString prepared(const QString& path)
{
    return ensurePrivateFolder(path) ? path : QString();
}

}  // namespace

bool ensurePrivateFolder(const QString& path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, kPrivateFolder);
}

QString userDataFolder()
{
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
    const QString folder = userDataFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

QString downloadFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return prepared(QDir(base).filePath(QStringLiteral("taliro-attachments")));
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Restrict before the first byte lands, not after the rename.
    file.setPermissions(permissions);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QFile::setPermissions(path, permissions);
    return true;
}

}  // namespace taliro::storage
