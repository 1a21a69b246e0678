#pragma once

// The resource library and the supervision alerts of the tutoring organisation, as the
// operations page reads and writes them: pure functions over the workspace document.

#include "core/json/json.h"
#include "core/subject_planning/subject_planning_snapshot.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace taliro::subject_planning {

// Role codes that manage the resource library: tenant_admin, admin, research, database.
bool managesResources(const QString& role);
// The role of the document's "user" manages the library.
bool canManageResources(const SectionedDocument& document);

// "resourceLibrary", or "resources" when that key is missing or null: the non-empty objects.
std::vector<const JsonObject*> libraryResourceMaps(const SectionedDocument& document);
// Pointers into the document: one made on the spot would be gone with the call.
std::vector<const JsonObject*> libraryResourceMaps(const SectionedDocument&&) = delete;

// The category names: "resourceCategories", else the categories of the resources, else the five
// defaults; without repeats, in their order. Never empty.
QStringList resourceCategories(const SectionedDocument& document,
                               const std::vector<const JsonObject*>& resources);
QStringList resourceCategories(const SectionedDocument& document);

// The "name" of the first subject with that id ("未指定学科" when none, or when it has no name).
QString subjectName(const std::vector<const JsonObject*>& subjects, const QString& id);

// "未记录大小", "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB": a number truncated, a text parsed as
// a whole number (0 when it is none).
QString fileSizeText(const JsonValue& value);
// The MIME type by the text after the name's last "." (the whole name without one).
QString resourceMime(const QString& fileName);
// The file name without its last extension ("report.final.PDF" -> "report.final", ".pdf" -> "").
QString resourceTitleFromFile(const QString& fileName);

// A subject choice: the id and the label ("未命名学科" for a subject without a name).
struct SubjectChoice
{
    QString id;
    QString label;

    friend bool operator==(const SubjectChoice&, const SubjectChoice&) = default;
};
std::vector<SubjectChoice> subjectChoices(const SubjectPlanningSnapshot& snapshot);

// One resource card of the list.
struct ResourceRow
{
    QString id;
    QString title;  // "未命名资料"
    QString subtitle;  // subject · category · updatedAt
    QString fileLine;  // file name · size, only with a stored file
    bool hasFile = false;

    friend bool operator==(const ResourceRow&, const ResourceRow&) = default;
};

// A resource as the filter sees it: its card, the subject and the lower-cased search text.
struct ResourceEntry
{
    const JsonObject* raw = nullptr;
    ResourceRow row;
    QString subjectId;
    QString searchText;  // title, category and contentPreview joined by blanks, lower-cased
};

std::vector<ResourceEntry> resourceEntries(const std::vector<const JsonObject*>& resources,
                                           const std::vector<const JsonObject*>& subjects);
// The entries listed for a subject ("" all) and a query (trimmed and lower-cased here), in order.
std::vector<int> filterResources(const std::vector<ResourceEntry>& entries,
                                 const QString& subjectId, const QString& query);

// What the batch dialog returns.
struct ResourceBatchPayload
{
    QString subjectId;
    QString category;
    QString description;  // trimmed
    bool canPushToParent = true;
    bool clientCanDownload = true;
};

// What the edit dialog returns, and what it starts with.
struct ResourceEditPayload
{
    QString title;  // trimmed
    QString category;
    QString description;  // trimmed
    bool canPushToParent = true;
    bool clientCanDownload = true;
    QString status;

    friend bool operator==(const ResourceEditPayload&, const ResourceEditPayload&) = default;
};

// The edit dialog's start: the stored values; both switches on unless stored as false; the
// status "active" when there is none.
ResourceEditPayload editStart(const JsonObject& resource);
// The categories offered in the edit dialog: the categories plus `current`, without repeats and
// empty names.
QStringList editCategories(const QStringList& categories, const QString& current);
// The status choices: "active" 启用, "paused" 暂停, "draft" 草稿.
const std::vector<std::pair<QString, QString>>& resourceStatuses();

// One item of the batch upload.
JsonObject uploadItem(const ResourceBatchPayload& payload, const QString& fileName,
                      const QString& fileDataUrl);
JsonObject editBody(const ResourceEditPayload& payload);
JsonObject categoryBody(const QString& name);

// "/api/resources/" + the id as one segment; nothing for an empty, "." or ".." id.
std::optional<QString> resourcePath(const QString& id);
// "/api/resource-categories/" + the name as a URI component; nothing for an empty, "." or ".."
// name (which would address another endpoint).
std::optional<QString> categoryPath(const QString& name);

// The three counts above the alerts.
struct SupervisionCounts
{
    int all = 0;
    int high = 0;  // level exactly "高"
    int students = 0;  // distinct non-empty plan ids
};
SupervisionCounts supervisionCounts(const SubjectPlanningSnapshot& snapshot);

// One alert card.
struct AlertCard
{
    QString key;  // "supervision-alert-" + the item's id, else its position
    QString level;  // "中" when missing
    bool high = false;
    QString title;  // student · type
    QString subtitle;  // subject · reason
    QString action;  // "建议动作：" + next action

    friend bool operator==(const AlertCard&, const AlertCard&) = default;
};
std::vector<AlertCard> alertCards(const SubjectPlanningSnapshot& snapshot);

inline constexpr char16_t kMissingResourceIdText[] = u"记录缺少有效编号";
inline constexpr char16_t kInvalidCategoryText[] = u"分类名称无效";
inline constexpr char16_t kNoSubjectsText[] = u"请先在企业后台建立学科";

}  // namespace taliro::subject_planning
