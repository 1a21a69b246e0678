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
// still refused without being read whole. The bytes go straight into one buffer of the size the
// file announced (plus the one byte that tells a grown file), grown only when the file grew.
QByteArray readLimited(const UploadSource& file)
{
    QFile source(file.path);
    if (!source.open(QIODevice::ReadOnly))
        unreadable(file);
    constexpr qint64 kMostRead = kMaxUploadFileBytes + 1;
    QByteArray bytes(
        static_cast<qsizetype>(qMin<qint64>(qMax<qint64>(source.size(), 0) + 1, kMostRead)),
        Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got >= kMostRead)
                break;
            bytes.resize(
                static_cast<qsizetype>(qMin<qint64>(qMax<qint64>(got * 2, 1 << 16), kMostRead)));
        }
        const qint64 n = source.read(bytes.data() + got, bytes.size() - got);
        if (n < 0)
            unreadable(file);
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(static_cast<qsizetype>(got));
    if (bytes.size() > kMaxUploadFileBytes)
        tooLarge(file);
    return bytes;
}

qsizetype base64Size(const QByteArray& bytes)
{
    return (bytes.size() + 2) / 3 * 4;
}

// The Base64 text of `bytes` in pieces of at most 256 KB, each whole (the input is cut at
// multiples of three bytes, so only the last piece is padded): a large file is never held twice.
template<typename Sink>
void forEachBase64Piece(const QByteArray& bytes, Sink&& sink)
{
    constexpr qsizetype kPiece = 3 * 64 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        const qsizetype n = qMin(kPiece, bytes.size() - at);
        sink(QByteArray::fromRawData(bytes.constData() + at, n).toBase64());
    }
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
    QString url;
    url.reserve(5 + mimeType.size() + 8 + base64Size(bytes));
    url += u"data:";
    url += mimeType;
    url += u";base64,";
    forEachBase64Piece(bytes, [&](const QByteArray& piece) { url += QLatin1StringView(piece); });
    return url;
}

JsonString dataUrlText(const QString& mimeType, const QByteArray& bytes)
{
    const QByteArray type = mimeType.toUtf8();
    JsonString url;
    url.reserve(5 + std::size_t(type.size()) + 8 + std::size_t(base64Size(bytes)));
    url.append("data:");
    url.append(boost::json::string_view(type.constData(), std::size_t(type.size())));
    url.append(";base64,");
    forEachBase64Piece(bytes, [&](const QByteArray& piece) {
        url.append(boost::json::string_view(piece.constData(), std::size_t(piece.size())));
    });
    return url;
}

}  // namespace taliro
