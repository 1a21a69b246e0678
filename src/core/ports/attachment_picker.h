#pragma once

// Choosing files to attach: the options of one pick and the interface of whatever shows the
// dialog (the native file dialog in the client, a fake in tests).

#include "core/attachments/picked_attachment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace taliro {

// "jpg", "jpeg", "png" ... "mov": the 23 extensions offered when a caller names none.
const QStringList& defaultAttachmentExtensions();

struct AttachmentPickOptions
{
    bool allowMultiple = true;
    // Extensions without the dot; a caller's own list replaces the default one completely.
    // An empty list puts no limit on the extension.
    QStringList allowedExtensions = defaultAttachmentExtensions();
    QString dialogTitle = QStringLiteral("选择文件");
};

class AttachmentPicker
{
public:
    virtual ~AttachmentPicker() = default;
    // The chosen files in the dialog's order; empty when the user cancelled.
    virtual QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions options) = 0;
};

// The records for the paths a dialog returned: blank paths are skipped, paths are trimmed, the
// name and size come from the file; a file whose extension is not allowed is dropped, and
// without allowMultiple only the first file is kept.
QList<PickedAttachment> pickedAttachmentsFromPaths(const QStringList& paths,
                                                   const AttachmentPickOptions& options);

}  // namespace taliro
