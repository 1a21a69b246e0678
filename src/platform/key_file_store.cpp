#include "platform/key_file_store.h"

#include "core/storage/app_folders.h"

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
    // Never through a link, and only the user's own file.
    storage::PrivateFileRead file = storage::readPrivateFile(path, kMaximumReadBytes);
    if (file.status == storage::PrivateFileRead::Status::missing) {
        read.status = SealingKeyRead::Status::missing;
        co_return read;
    }
    if (file.status == storage::PrivateFileRead::Status::refused) {
        read.status = SealingKeyRead::Status::refused;
        read.detail = file.detail;
        co_return read;
    }
    // A key is a few dozen bytes; a bigger file is not ours and is not read whole. Its length
    // is checked by the protector, which treats a wrong one as no key.
    read.status = SealingKeyRead::Status::found;
    read.key = std::move(file.bytes);
    co_return read;
}

QCoro::Task<SealingKeyWrite> KeyFileStore::writeKey(QByteArray key)
{
    SealingKeyWrite write;
    const QString path = defaultPath();
    if (path.isEmpty()) {
        write.detail = QStringLiteral("没有用户配置目录");
        co_return write;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!storage::ensurePrivateFolder(folder)) {
        write.detail = QStringLiteral("无法创建目录 %1").arg(folder);
        co_return write;
    }
    // Through a temporary file and a rename: two clients writing at once leave one whole key
    // (the last one), never a mix.
    QString error;
    if (!storage::writeFileAtomically(path, key, &error)) {
        write.detail = error;
        co_return write;
    }
    write.status = SealingKeyWrite::Status::stored;
    co_return write;
}

}  // namespace taliro
