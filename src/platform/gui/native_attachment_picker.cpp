/*
 * Lets the user choose files in a Qt dialog and turns the chosen paths into attachments, without
 * blocking the event loop. pick() goes through the one installed picker, so install() can replace
 * the dialog for all callers of pick(); pickFiles() is the dialog itself. A cancelled dialog takes
 * the same path as an accepted one, with no paths.
 */
#include "platform/gui/native_attachment_picker.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>

namespace taliro {

namespace {

std::shared_ptr<AttachmentPicker>& installedPicker()
{
    static std::shared_ptr<AttachmentPicker> picker;
    return picker;
}

// Qt's file list writes sizes and dates in the system's locale (English under C/POSIX); these
// columns follow the interface's instead.
class InterfaceLocaleFileList final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Column positions of QFileSystemModel, which the proxy leaves unchanged.
        enum Column { kSize = 1, kDateModified = 3 };
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files
            || (index.column() != kSize && index.column() != kDateModified))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == kDateModified)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        // Folders get an empty size. For a file, 1536 bytes reads "1.50 KiB" in an English locale.
        return files->isDir(source) ? QVariant(QString())
                                    : QVariant(QLocale().formattedDataSize(files->size(source)));
    }
};

}  // namespace

QString attachmentNameFilter(const QStringList& extensions)
{
    if (extensions.isEmpty())
        return {};
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    // {"pdf", "docx"} gives "文件 (*.pdf *.docx)". Extensions come without their dot, as ".pdf"
    // would become "*..pdf". An empty list gives no filter at all, and pickFiles() then sets none.
    return QStringLiteral("文件 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QCoro::Task<QList<PickedAttachment>>
NativeAttachmentPicker::pickFiles(AttachmentPickOptions options)
{
    // Without a parent: closing a window must not destroy the dialog while it is awaited here.
    auto* dialog = new QFileDialog(nullptr, options.dialogTitle);
    dialog->setObjectName(QStringLiteral("nativeAttachmentPicker"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(options.allowMultiple ? QFileDialog::ExistingFiles
                                              : QFileDialog::ExistingFile);
    dialog->setProxyModel(new InterfaceLocaleFileList(dialog));
    const QString filter = attachmentNameFilter(options.allowedExtensions);
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    // The dialog may be destroyed while the coroutine waits; the guard then turns null and the raw
    // pointer must not be touched.
    QPointer<QFileDialog> guard(dialog);
    dialog->open();

    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (!guard)
        co_return QList<PickedAttachment>{};
    const QStringList paths = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    // The coroutine may be resumed from inside the dialog's own signal, so the deletion is
    // deferred.
    dialog->deleteLater();
    co_return pickedAttachmentsFromPaths(paths, options);
}

QCoro::Task<QList<PickedAttachment>> NativeAttachmentPicker::pick(AttachmentPickOptions options)
{
    // This copy keeps the picker alive across the wait, even if install() replaces it meanwhile.
    const std::shared_ptr<AttachmentPicker> picker = installed();
    co_return co_await picker->pickFiles(std::move(options));
}

void NativeAttachmentPicker::install(std::shared_ptr<AttachmentPicker> picker)
{
    installedPicker() = std::move(picker);
}

std::shared_ptr<AttachmentPicker> NativeAttachmentPicker::installed()
{
    std::shared_ptr<AttachmentPicker>& picker = installedPicker();
    // Installing null therefore brings the native dialog back on the next use, and callers do not
    // get a null picker.
    if (!picker)
        picker = std::make_shared<NativeAttachmentPicker>();
    return picker;
}

}  // namespace taliro
