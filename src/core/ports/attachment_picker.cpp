/*
 * Supplies the default extension list and turns the paths a file dialog returned into attachment
 * records, filtering them in the order given.
 */
#include "core/ports/attachment_picker.h"

#include <QFileInfo>

namespace taliro {

const QStringList& defaultAttachmentExtensions()
{
    static const QStringList extensions{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("pdf"),
        QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("ppt"),
        QStringLiteral("pptx"), QStringLiteral("xls"),  QStringLiteral("xlsx"),
        QStringLiteral("csv"),  QStringLiteral("txt"),  QStringLiteral("zip"),
        QStringLiteral("mp3"),  QStringLiteral("wav"),  QStringLiteral("m4a"),
        QStringLiteral("aac"),  QStringLiteral("ogg"),  QStringLiteral("webm"),
        QStringLiteral("mp4"),  QStringLiteral("mov"),
    };
    return extensions;
}

QList<PickedAttachment> pickedAttachmentsFromPaths(const QStringList& paths,
                                                   const AttachmentPickOptions& options)
{
    QList<PickedAttachment> picked;
    for (const QString& rawPath : paths) {
        const QString path = rawPath.trimmed();
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        // suffix() is the part after the last dot, so "a.tar.gz" is checked as "gz", and
        // "PHOTO.JPG" matches "jpg".
        if (!options.allowedExtensions.isEmpty()
            && !options.allowedExtensions.contains(info.suffix(), Qt::CaseInsensitive))
            continue;
        picked.append(PickedAttachment{info.fileName(), path, info.size()});
        // Stops after the first accepted file, not the first path: for "", "a.exe", "b.pdf",
        // "c.png" with the default extensions the result is just "b.pdf".
        if (!options.allowMultiple)
            break;
    }
    return picked;
}

}  // namespace taliro
