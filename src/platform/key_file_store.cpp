#include "platform/key_file_store.h"

#include "core/storage/app_folders.h"
#include "platform/data_protector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace taliro {

QString KeyFileStore::defaultPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return QDir(config).filePath(QStringLiteral("TaliroNative/session.key"));
}

QString KeyFileStore::description() const
{
    return QStringLiteral("key file %1").arg(defaultPath());
}

QCoro::Task<SealingKeyRead> KeyFileStore::readKey()
{
    const QString path = defaultPath();
    SealingKeyRead read;
    if (path.isEmpty()) {
        read.status = SealingKeyRead::Status::unavailable;
        read.detail = QStringLiteral("没有用户配置目录");
        co_return read;
    }
    QFile file(path);
    if (!file.exists()) {
        read.status = SealingKeyRead::Status::missing;
        co_return read;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        read.status = SealingKeyRead::Status::refused;
        read.detail = file.errorString();
        co_return read;
    }
    read.status = SealingKeyRead::Status::found;
    read.key = file.readAll();
    co_return read;
}

QCoro::Task<void> KeyFileStore::writeKey(QByteArray key)
{
    const QString path = defaultPath();
    if (path.isEmpty())
        throw DataProtectionException(QStringLiteral("没有用户配置目录，无法保存会话密钥。"));
    const QString folder = QFileInfo(path).absolutePath();
    if (!storage::ensurePrivateFolder(folder))
        throw DataProtectionException(QStringLiteral("无法创建会话密钥目录：%1").arg(folder));
    QString error;
    if (!storage::writeFileAtomically(path, key, &error))
        throw DataProtectionException(QStringLiteral("无法保存会话密钥：%1").arg(error));
    co_return;
}

}  // namespace taliro
