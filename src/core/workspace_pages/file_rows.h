#pragma once

// The files page without widgets: the merged list, where a file is fetched from and how a
// downloaded file is named and whether it may be handed to the desktop.

#include "core/workspace_pages/workspace_row.h"

#include <QString>

#include <vector>

namespace taliro::workspace_pages {

// "enterpriseFiles", "sharedFiles", "files", "resourceLibrary" gathered in that order and merged
// by key: the text form of the first of "id", "fileStorageName", "name" that is present and not
// null, else the entry's position in the gathered list. A later entry replaces an earlier one
// with the same key in the earlier one's place.
std::vector<const JsonObject*> mergedFiles(const SectionedDocument& document);
// Pointers into the document: one made on the spot would be gone with the call.
std::vector<const JsonObject*> mergedFiles(const SectionedDocument&&) = delete;
WorkspaceListPlan filePlan(const SectionedDocument& document);
WorkspaceListContent fileList(const SectionedDocument& document);

struct FileOpenTarget
{
    QString name;  // display name without bidirectional controls, "附件" when it has none
    QString type;  // "mimeType", else "contentType" (may be empty)
    QString link;  // the entry's own link, else one derived from its archive or resource id
};
FileOpenTarget fileOpenTarget(const JsonObject& entry);

bool isPictureFile(const QString& type, const QString& name);

// Characters that file names may not hold (<>:"/\|?* and U+0000..U+001F) replaced by "_" and
// bidirectional controls left out, trimmed; "attachment" when nothing is left.
QString sanitizedFileName(const QString& name);

// Only documents, pictures, audio and video go to the desktop's default handler; anything else
// (programs, scripts, unknown types) stays a saved file.
bool mayOpenWithDesktop(const QString& fileName);

inline const QString kNoFileAddressText = QStringLiteral("该文件没有可用的服务器地址");
inline const QString kFileOpenFailedPrefix = QStringLiteral("文件打开失败：");
inline const QString kEmptyFileText = QStringLiteral("文件内容为空");

}  // namespace taliro::workspace_pages
