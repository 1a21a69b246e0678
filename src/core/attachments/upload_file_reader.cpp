#include "core/attachments/upload_file_reader.h"

#include "core/app_exception.h"

#include <QFile>
#include <QFileInfo>

namespace taliro {

namespace {

[[noreturn]] void tooLarge(const UploadSource& file)
{
    throw TextException(QStringLiteral("文件超过 20 MB，无法上传：") + file.name);
}

[[noreturn]] void unreadable(const UploadSource& file)
{
    throw TextException(QStringLiteral("无法读取文件：") + file.name);
}

[[noreturn]] void requestTooLarge()
{
    throw TextException(QStringLiteral("所选文件合计超过 50 MB，请分批上传"));
}

// The file's size as the file system reports it, after the existence and type checks.
qint64 checkedSize(const UploadSource& file)
{
    const QFileInfo info(file.path);
    if (!info.exists())
        throw TextException(QStringLiteral("文件不存在：") + file.path);
    if (!info.isFile())  // folders, devices, pipes and sockets
        unreadable(file);
    return info.size();
}

// Reads at most the limit and one byte more, so a file that grew since it was measured is
// still refused without being read whole.
QByteArray readLimited(const UploadSource& file)
{
    QFile source(file.path);
    if (!source.open(QIODevice::ReadOnly))
        unreadable(file);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(qMin<qint64>(source.size(), kMaxUploadFileBytes) + 1));
    while (bytes.size() <= kMaxUploadFileBytes) {
        const QByteArray chunk = source.read(qMin<qint64>(1 << 20, kMaxUploadFileBytes + 1 - bytes.size()));
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                unreadable(file);
            break;
        }
        bytes.append(chunk);
    }
    if (bytes.size() > kMaxUploadFileBytes)
        tooLarge(file);
    return bytes;
}

}  // namespace

QList<QByteArray> readUploadFiles(const QList<UploadSource>& files)
{
    qint64 announced = 0;
    for (const UploadSource& file : files) {
        const qint64 size = checkedSize(file);
        if (size > kMaxUploadFileBytes)
            tooLarge(file);
        announced += size;
    }
    if (announced > kMaxUploadRequestBytes)
        requestTooLarge();

    QList<QByteArray> contents;
    qint64 total = 0;
    for (const UploadSource& file : files) {
        checkedSize(file);
        contents.append(readLimited(file));
        total += contents.last().size();
        if (total > kMaxUploadRequestBytes)
            requestTooLarge();
    }
    return contents;
}

QByteArray readUploadFile(const UploadSource& file)
{
    return readUploadFiles({file}).constFirst();
}

QString dataUrl(const QString& mimeType, const QByteArray& bytes)
{
    return QStringLiteral("data:") + mimeType + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

}  // namespace taliro
