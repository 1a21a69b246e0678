/*
 * Turns the workspace document into what the operations page shows, and the page's input into
 * request bodies and paths, keeping no state between calls. Resources pass from
 * libraryResourceMaps through resourceEntries to filterResources, which returns indexes into the
 * entries; alerts go straight from the snapshot to counts and cards. Missing values are replaced
 * by placeholder texts or defaults. The resource pointers reach into the document, so it has to
 * outlive the entries built from it.
 */
#include "core/subject_planning/operations_rules.h"

#include "core/api/path_segment.h"
#include "core/attachments/file_types.h"
#include "core/json/lenient.h"
#include "core/json/numbers.h"
#include "core/json/record_readers.h"
#include "core/net/uri_component.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <limits>

namespace taliro::subject_planning {

namespace {

// This page's readers: trimmed texts, non-empty objects only.
QString readText(const JsonValue& value, const QString& fallback = {})
{
    return records::text(value, fallback);
}

std::vector<const JsonObject*> readMaps(const JsonValue& value)
{
    return records::maps(value);
}

const JsonObject& readMap(const JsonValue& value)
{
    return records::map(value);
}

const QString kNoSubject = QStringLiteral("未指定学科");

// Keeps the order of first appearance. `seen` must belong to the same list across calls; it spares
// a scan of the list for each name. Names are compared exactly, including case.
void appendUnique(QStringList& list, QSet<QString>& seen, const QString& name)
{
    if (name.isEmpty() || seen.contains(name))
        return;
    seen.insert(name);
    list.append(name);
}

QHash<QString, QString> subjectNames(const std::vector<const JsonObject*>& subjects)
{
    // QHash::insert replaces an existing value, so walking backwards leaves the first subject in
    // place. For (s1, A), (s2, B), (s1, C) the inserts run C, B, A, and s1 ends as A.
    QHash<QString, QString> names;
    for (auto it = subjects.rbegin(); it != subjects.rend();
         ++it)  // the first subject with an id wins
        names.insert(readText(field(**it, "id")), readText(field(**it, "name"), kNoSubject));
    return names;
}

QString subjectNameIn(const QHash<QString, QString>& names, const QString& id)
{
    return names.value(id, kNoSubject);
}

}  // namespace

bool managesResources(const QString& role)
{
    static const QStringList managers{QStringLiteral("tenant_admin"), QStringLiteral("admin"),
                                      QStringLiteral("research"), QStringLiteral("database")};
    // An exact, case-sensitive match: "Admin" or an empty role does not manage the library.
    return managers.contains(role);
}

bool canManageResources(const SectionedDocument& document)
{
    return managesResources(readText(field(readMap(field(document, "user")), "role")));
}

std::vector<const JsonObject*> libraryResourceMaps(const SectionedDocument& document)
{
    const JsonValue& library = field(document, "resourceLibrary");
    // The test is for null, not for emptiness: an empty "resourceLibrary" array is used as it is
    // and shows an empty library, without falling back to "resources".
    return readMaps(library.is_null() ? field(document, "resources") : library);
}

QStringList resourceCategories(const SectionedDocument& document,
                               const std::vector<const JsonObject*>& resources)
{
    QStringList categories;
    QSet<QString> seen;
    if (const JsonArray* listed = arrayOrNull(field(document, "resourceCategories"))) {
        for (const JsonValue& entry : *listed)
            appendUnique(categories, seen, readText(entry));
    }
    // Tests the names collected, not whether the key exists. A stored list of nothing but empty
    // names therefore also falls through to the resources, and from there to the defaults.
    if (categories.isEmpty()) {
        for (const JsonObject* resource : resources)
            appendUnique(categories, seen, readText(field(*resource, "category")));
    }
    if (categories.isEmpty()) {
        categories = {QStringLiteral("专题"), QStringLiteral("真题"), QStringLiteral("课件"),
                      QStringLiteral("技巧"), QStringLiteral("套卷")};
    }
    return categories;
}

QStringList resourceCategories(const SectionedDocument& document)
{
    return resourceCategories(document, libraryResourceMaps(document));
}

// Gives the same answer as subjectNames for a single lookup, by a scan that stops at the first
// match. For many lookups the hash is cheaper.
QString subjectName(const std::vector<const JsonObject*>& subjects, const QString& id)
{
    for (const JsonObject* subject : subjects) {
        if (readText(field(*subject, "id")) == id)
            return readText(field(*subject, "name"), kNoSubject);
    }
    return kNoSubject;
}

QString fileSizeText(const JsonValue& value)
{
    qint64 size = 0;
    if (value.is_int64()) {
        size = value.as_int64();
    } else if (value.is_uint64()) {
        // A uint64 above the signed maximum would turn negative in the cast and read as not
        // recorded, so it is capped.
        size = value.as_uint64() > quint64(std::numeric_limits<qint64>::max())
            ? std::numeric_limits<qint64>::max()
            : qint64(value.as_uint64());
    } else if (value.is_double()) {
        // Converting a double outside the range of qint64 is undefined, hence the cap at 9.2e18,
        // just below the maximum of about 9.22e18. NaN and infinities leave size at 0. For example
        // 1536.9 becomes 1536 and shows as "1.5 KB".
        const double truncated = std::trunc(value.as_double());
        if (std::isfinite(truncated))
            size = truncated >= 9.2e18 ? std::numeric_limits<qint64>::max()
                : truncated < 1        ? 0
                                       : qint64(truncated);
    } else if (!value.is_null()) {
        // Keep the view inside this expression: a temporary text behind it would be gone at the
        // end of the statement.
        size = parseWholeNumber(QStringView(textValue(value))).value_or(0);
    }
    if (size < 1)
        return QStringLiteral("未记录大小");
    if (size < 1024)
        return QString::number(size) + QStringLiteral(" B");
    // The unit is chosen from the whole byte count, before rounding. So 1048575 bytes stay in KB,
    // as 1023.999 rounded to "1024.0 KB", and one byte more gives "1.0 MB". MB is the largest
    // unit.
    if (size < 1024 * 1024)
        return oneDecimal(double(size) / 1024.0) + QStringLiteral(" KB");
    return oneDecimal(double(size) / 1024.0 / 1024.0) + QStringLiteral(" MB");
}

QString resourceMime(const QString& fileName)
{
    static const QHash<QString, QString> kTypes{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"),
         QStringLiteral(
             "application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
    };
    // Without a dot lastIndexOf gives -1, so mid(0) takes the whole name and a file called "pdf"
    // counts as a PDF. A name ending in a dot has an empty extension and gets the general binary
    // type.
    const QString extension = fileName.mid(fileName.lastIndexOf(u'.') + 1).toLower();
    return kTypes.value(extension, QStringLiteral("application/octet-stream"));
}

QString resourceTitleFromFile(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // "\.[^.]+$": a last "." followed by at least one character.
    if (dot < 0 || dot == fileName.size() - 1)
        return fileName;
    return fileName.left(dot);
}

// Subjects with a repeated id each get a choice here, unlike in subjectNames. The label differs
// from kNoSubject because the subject exists and just lacks a name.
std::vector<SubjectChoice> subjectChoices(const SubjectPlanningSnapshot& snapshot)
{
    std::vector<SubjectChoice> choices;
    choices.reserve(snapshot.subjects().size());
    for (const JsonObject* subject : snapshot.subjects())
        choices.push_back({readText(field(*subject, "id")),
                           readText(field(*subject, "name"), QStringLiteral("未命名学科"))});
    return choices;
}

std::vector<ResourceEntry> resourceEntries(const std::vector<const JsonObject*>& resources,
                                           const std::vector<const JsonObject*>& subjects)
{
    const QHash<QString, QString> names = subjectNames(subjects);
    const QString separator = QStringLiteral(" · ");
    std::vector<ResourceEntry> entries;
    entries.reserve(resources.size());
    for (const JsonObject* resource : resources) {
        ResourceEntry entry;
        entry.raw = resource;
        entry.subjectId = readText(field(*resource, "subjectId"));
        const QString title = readText(field(*resource, "title"));
        const QString category = readText(field(*resource, "category"));
        // Built from the stored texts, before placeholders are put in, so a search for "未命名资料"
        // does not find untitled resources. Lower-cased here once; filterResources lowers the
        // query to match.
        entry.searchText
            = (title + u' ' + category + u' ' + readText(field(*resource, "contentPreview")))
                  .toLower();
        ResourceRow& row = entry.row;
        row.id = readText(field(*resource, "id"));
        row.title = title.isEmpty() ? QStringLiteral("未命名资料") : title;
        row.subtitle = subjectNameIn(names, entry.subjectId) + separator
            + (category.isEmpty() ? QStringLiteral("未分类") : category) + separator
            + readText(field(*resource, "updatedAt"), QStringLiteral("待更新"));
        // The storage name decides whether there is a file; the original name is for display alone
        // and may be missing.
        row.hasFile = !readText(field(*resource, "fileStorageName")).isEmpty();
        // Bidirectional control characters in a file name could reorder the whole line on screen,
        // including the size behind it, so they are taken out.
        if (row.hasFile)
            row.fileLine = withoutBidiControls(readText(field(*resource, "fileOriginalName")))
                + separator + fileSizeText(field(*resource, "fileSize"));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<int> filterResources(const std::vector<ResourceEntry>& entries,
                                 const QString& subjectId, const QString& query)
{
    // The query is one substring, not a set of words. "代数 真题" matches title "代数" with category
    // "真题", because the two are joined by a blank, but "真题 代数" does not.
    const QString needle = query.trimmed().toLower();
    std::vector<int> listed;
    listed.reserve(entries.size());
    // Indexes are collected in ascending order, which keeps the order of the library. They hold
    // for this vector alone and must be computed again once it is rebuilt.
    for (int i = 0; i < int(entries.size()); ++i) {
        const ResourceEntry& entry = entries[i];
        if (!subjectId.isEmpty() && entry.subjectId != subjectId)
            continue;
        if (!needle.isEmpty() && !entry.searchText.contains(needle))
            continue;
        listed.push_back(i);
    }
    return listed;
}

ResourceEditPayload editStart(const JsonObject& resource)
{
    ResourceEditPayload start;
    // An untitled resource starts with an empty title, not the card's placeholder, so the
    // placeholder cannot be saved as a real title.
    start.title = readText(field(resource, "title"));
    start.category = readText(field(resource, "category"));
    start.description = readText(field(resource, "contentPreview"));
    const JsonValue& push = field(resource, "canPushToParent");
    const JsonValue& download = field(resource, "clientCanDownload");
    // as_bool needs a bool, so is_bool is asked first. A missing value, a number 0 or a text
    // "false" leaves the switch on.
    start.canPushToParent = !(push.is_bool() && !push.as_bool());
    start.clientCanDownload = !(download.is_bool() && !download.as_bool());
    start.status = readText(field(resource, "status"), QStringLiteral("active"));
    return start;
}

QStringList editCategories(const QStringList& categories, const QString& current)
{
    QStringList offered;
    QSet<QString> seen;
    for (const QString& category : categories)
        appendUnique(offered, seen, category);
    // A category that is no longer in the list is offered last, so opening and saving the dialog
    // can keep the resource's present one.
    appendUnique(offered, seen, current);
    return offered;
}

// Each pair is the stored code and its label. "active" is also written by uploadItem and is the
// fallback of editStart, so a change of that code has to reach all three.
const std::vector<std::pair<QString, QString>>& resourceStatuses()
{
    static const std::vector<std::pair<QString, QString>> statuses{
        {QStringLiteral("active"), QStringLiteral("启用")},
        {QStringLiteral("paused"), QStringLiteral("暂停")},
        {QStringLiteral("draft"), QStringLiteral("草稿")},
    };
    return statuses;
}

// The payload is shared by the whole batch; title and file differ per item. The description
// travels as "contentPreview", the key that editStart and resourceEntries read back.
JsonObject uploadItem(const ResourceBatchPayload& payload, const QString& fileName,
                      const QString& fileDataUrl)
{
    JsonObject item;
    item["subjectId"] = jsonText(payload.subjectId);
    item["category"] = jsonText(payload.category);
    item["title"] = jsonText(resourceTitleFromFile(fileName));
    item["contentPreview"] = jsonText(payload.description);
    item["fileOriginalName"] = jsonText(fileName);
    item["fileDataUrl"] = jsonText(fileDataUrl);
    item["canPushToParent"] = payload.canPushToParent;
    item["clientCanDownload"] = payload.clientCanDownload;
    item["status"] = "active";
    return item;
}

// Sends all the dialog's fields, changed or not. A switch that was never stored is therefore
// written out as true after the first save, following editStart's default. Subject and file are
// not part of an edit.
JsonObject editBody(const ResourceEditPayload& payload)
{
    JsonObject body;
    body["title"] = jsonText(payload.title);
    body["category"] = jsonText(payload.category);
    body["contentPreview"] = jsonText(payload.description);
    body["canPushToParent"] = payload.canPushToParent;
    body["clientCanDownload"] = payload.clientCanDownload;
    body["status"] = jsonText(payload.status);
    return body;
}

JsonObject categoryBody(const QString& name)
{
    JsonObject body;
    body["name"] = jsonText(name);
    return body;
}

std::optional<QString> resourcePath(const QString& id)
{
    const auto segment = encodePathSegment(id);
    if (!segment)
        return std::nullopt;
    return QStringLiteral("/api/resources/") + *segment;
}

std::optional<QString> categoryPath(const QString& name)
{
    // URI component encoding leaves dots as they are, so "." and ".." would act as relative path
    // steps. A slash needs no check, since it is encoded: "A/B" becomes "A%2FB" and remains one
    // segment.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return QStringLiteral("/api/resource-categories/") + encodeUriComponent(name);
}

SupervisionCounts supervisionCounts(const SubjectPlanningSnapshot& snapshot)
{
    SupervisionCounts counts;
    // Distinct plans are counted, so two plans of one student count twice. Items (高, p1), (中, p1)
    // and (高, no plan) give all 3, high 2, students 1.
    QSet<QString> plans;
    for (const JsonObject* item : snapshot.riskItems()) {
        ++counts.all;
        if (readText(field(*item, "level")) == QStringLiteral("高"))
            ++counts.high;
        const QString planId = readText(field(*item, "planId"));
        if (!planId.isEmpty())
            plans.insert(planId);
    }
    counts.students = int(plans.size());
    return counts;
}

std::vector<AlertCard> alertCards(const SubjectPlanningSnapshot& snapshot)
{
    // The pointers reach into the snapshot's plans and are used within this call alone; the
    // finished cards hold just texts. Filled backwards for the same reason as in subjectNames.
    QHash<QString, const SubjectPlanningPlan*> plans;
    for (auto it = snapshot.plans().rbegin(); it != snapshot.plans().rend();
         ++it)  // the first plan wins
        plans.insert(it->id, &*it);
    const QHash<QString, QString> names = subjectNames(snapshot.subjects());
    const QString separator = QStringLiteral(" · ");

    std::vector<AlertCard> cards;
    cards.reserve(snapshot.riskItems().size());
    int position = 0;
    for (const JsonObject* item : snapshot.riskItems()) {
        const SubjectPlanningPlan* plan = plans.value(readText(field(*item, "planId")), nullptr);
        AlertCard card;
        const QString id = readText(field(*item, "id"));
        card.key = QStringLiteral("supervision-alert-")
            + (id.isEmpty() ? QString::number(position) : id);
        // Advances for items with an id too, so the number is the place in the whole list: with
        // ids a, none, c the keys end in a, 1 and c.
        ++position;
        card.level = readText(field(*item, "level"), QStringLiteral("中"));
        card.high = card.level == QStringLiteral("高");
        // The item's own student name comes first, then the plan's, and the general word when
        // there is no plan.
        card.title = readText(field(*item, "studentName"),
                              plan ? plan->studentName : QStringLiteral("学生"))
            + separator + readText(field(*item, "type"), QStringLiteral("服务预警"));
        // The plan's subject steps in when the item's value is null. A stored but empty subjectId
        // is taken as it is and not replaced.
        const JsonValue& subject = field(*item, "subjectId");
        const QString subjectId
            = subject.is_null() ? (plan ? plan->subjectId : QString()) : readText(subject);
        card.subtitle = subjectNameIn(names, subjectId) + separator
            + readText(field(*item, "reason"), QStringLiteral("需要跟进"));
        QString next = readText(field(*item, "nextAction"));
        // Here emptiness decides, unlike for the subject: an item with a blank next action takes
        // the plan's, and the default advice follows when that is empty as well.
        if (next.isEmpty() && plan && plan->raw)
            next = readText(field(*plan->raw, "nextAction"));
        card.action = QStringLiteral("建议动作：")
            + (next.isEmpty() ? QStringLiteral("联系相关老师和学生核实进度") : next);
        cards.push_back(std::move(card));
    }
    return cards;
}

}  // namespace taliro::subject_planning
