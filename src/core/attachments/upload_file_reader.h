#pragma once

// Reading the files of an upload into memory, within fixed limits, and the data URL a JSON body
// carries them in. Every failure is a TextException whose message is the text shown after the
// action's prefix; nothing is read past a limit.

#include "core/json/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace taliro {

// One file of an upload: the name shown to the user and the local path.
struct UploadSource
{
    QString name;
    QString path;
};

inline constexpr qint64 kMaxUploadFileBytes = 20LL * 1024 * 1024;  // each file
inline constexpr qint64 kMaxUploadRequestBytes = 50LL * 1024 * 1024;  // the files of one request

// The bytes of each file in order. Fails with "文件不存在：" + path, "无法读取文件：" + name (not a
// regular file, or a read error), "文件超过 20 MB，无法上传：" + name, or
// "所选文件合计超过 50 MB，请分批上传".
QList<QByteArray> readUploadFiles(const QList<UploadSource>& files);
QByteArray readUploadFile(const UploadSource& file);

// "data:" + mime + ";base64," + the bytes in padded standard Base64.
QString dataUrl(const QString& mimeType, const QByteArray& bytes);
// The same text for a JSON body, without the detour through UTF-16 (a 20 MB file's data URL is
// 27 MB of ASCII).
JsonString dataUrlText(const QString& mimeType, const QByteArray& bytes);

}  // namespace taliro
