/*
 * Turns the file sections of a workspace document into list rows, and works out the link, the name
 * on disk and the way of opening for a single file. filePlan feeds the entries from mergedFiles to
 * the plan together with a row maker, and fileList makes the rows of that plan in one go. Entries
 * travel as pointers into the document, so it has to outlive the plan and its rows.
 */
#include "core/workspace_pages/file_rows.h"

#include "core/attachments/file_types.h"
#include "core/json/lenient.h"
#include "core/net/uri_component.h"
#include "core/ports/attachment_picker.h"
#include "core/workspace_pages/workspace_reading.h"

#include <QHash>

namespace taliro::workspace_pages {

namespace {

// An entry's name as shown: without bidirectional controls, `fallback` when nothing else is left.
QString shownName(const JsonObject& entry, const QString& fallback)
{
    const QString name = withoutBidiControls(
        text(entry, {"name", "title", "fileOriginalName", "fileName"}, fallback));
    // Checked again because text() ran before the controls were removed: a name that is just
    // U+202E is not blank there, but nothing is left of it here.
    return name.trimmed().isEmpty() ? fallback : name;
}

}  // namespace

std::vector<const JsonObject*> mergedFiles(const SectionedDocument& document)
{
    std::vector<const JsonObject*> merged;
    QHash<QString, std::size_t> placeOfKey;
    std::size_t position = 0;
    for (const auto key : {"enterpriseFiles", "sharedFiles", "files", "resourceLibrary"}) {
        for (const auto* entry : maps(field(document, key))) {
            // The counter advances for each entry, also when a real key is found, so an entry
            // without one that comes third gets the key "2".
            const QString entryKey
                = valueForm(*entry, {"id", "fileStorageName", "name"}, QString::number(position++));
            const auto found = placeOfKey.constFind(entryKey);
            if (found != placeOfKey.constEnd()) {
                // With ids 7 and 8 in "enterpriseFiles" and another 7 in "files", the result is
                // the "files" 7 followed by 8.
                merged[*found] = entry;
            } else {
                placeOfKey.insert(entryKey, merged.size());
                merged.push_back(entry);
            }
        }
    }
    return merged;
}

WorkspaceListPlan filePlan(const SectionedDocument& document)
{
    WorkspaceListPlan plan;
    plan.title = QStringLiteral("文件");
    plan.emptyText = QStringLiteral("暂无共享文件");
    plan.add(mergedFiles(document), [](const JsonObject& entry) {
        WorkspaceRow row;
        row.icon = RowIcon::file;
        row.title = shownName(entry, QStringLiteral("未命名文件"));
        row.subtitle
            = parts(entry, {"areaName", "categoryName", "mimeType", "updatedAt", "createdAt"});
        row.tappable = true;
        row.entry = &entry;
        return row;
    });
    // Counted after the merge, so replaced duplicates are not included.
    plan.subtitle = QString::number(plan.entries.size()) + QStringLiteral(" 个文件");
    return plan;
}

WorkspaceListContent fileList(const SectionedDocument& document)
{
    return filePlan(document).content();
}

FileOpenTarget fileOpenTarget(const JsonObject& entry)
{
    FileOpenTarget target;
    target.name = shownName(entry, QStringLiteral("附件"));
    target.type = text(entry, {"mimeType", "contentType"});
    target.link = text(entry, {"previewUrl", "downloadUrl", "fileUrl", "url"});
    if (!target.link.isEmpty())
        return target;
    const QString id = textValue(field(entry, "id"));
    const QString archiveId = textValue(field(entry, "archiveFileId"));
    const JsonValue& resource = field(entry, "resourceId");
    // Falls back to "id" only when "resourceId" is missing or null; a blank one yields no link.
    const QString resourceId = resource.is_null() ? id : textValue(resource);
    if (!archiveId.isEmpty())
        target.link = QStringLiteral("/archive-preview/") + encodeUriComponent(archiveId);
    else if (!resourceId.isEmpty())
        target.link = QStringLiteral("/uploads/") + encodeUriComponent(resourceId);
    return target;
}

bool isPictureFile(const QString& type, const QString& name)
{
    if (type.toLower().startsWith(QLatin1String("image/")))
        return true;
    // The name decides when the type does not, so "A.PNG" typed "application/octet-stream" is
    // still a picture.
    const QString lower = name.toLower();
    for (const auto* suffix : {".jpg", ".jpeg", ".png", ".webp", ".gif", ".bmp"}) {
        if (lower.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

QString sanitizedFileName(const QString& name)
{
    static const QString kForbidden = QStringLiteral("<>:\"/\\|?*");
    // The suffix on disk is the one the user was shown.
    QString out = withoutBidiControls(name);
    for (QChar& ch : out) {
        if (ch.unicode() < 0x20 || kForbidden.contains(ch))
            ch = u'_';
    }
    // Trimming follows the replacement, so a leading tab has already become "_" and stays.
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("attachment") : out;
}

bool mayOpenWithDesktop(const QString& fileName)
{
    // What the attachment picker offers, plus bitmaps and Markdown (plain text documents).
    static const QStringList kExtensions = defaultAttachmentExtensions()
        + QStringList{QStringLiteral("bmp"), QStringLiteral("md"), QStringLiteral("markdown")};
    // The last dot counts: "photo.jpg.exe" is judged as "exe", and a name without a dot is
    // refused.
    const int dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    return kExtensions.contains(fileName.mid(dot + 1).toLower());
}

}  // namespace taliro::workspace_pages
