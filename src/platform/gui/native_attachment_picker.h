#pragma once

// The file-open dialog behind AttachmentPicker, and the process-wide picker that pages use.

#include "core/ports/attachment_picker.h"

#include <memory>

namespace taliro {

class NativeAttachmentPicker : public AttachmentPicker
{
public:
    // Shows a file-open dialog (window-modal to the whole application) and waits for it.
    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions options) override;

    // Picks through the installed picker (this dialog unless a test installed its own).
    static QCoro::Task<QList<PickedAttachment>> pick(AttachmentPickOptions options = {});
    // Installing null restores the dialog.
    static void install(std::shared_ptr<AttachmentPicker> picker);
    static std::shared_ptr<AttachmentPicker> installed();
};

// "文件 (*.jpg *.jpeg ...)" for the allowed extensions; empty when any file may be chosen.
QString attachmentNameFilter(const QStringList& extensions);

}  // namespace taliro
