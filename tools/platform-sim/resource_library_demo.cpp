/*
 * Merges a demo JSON file into the bootstrap document at start, and later answers the HTTP writes
 * on resources, their categories and the plans' archived files. Both paths work on the same two
 * stores: the JSON document and a map from download path to file, where the path ends in the id of
 * the entry it belongs to. A write is matched by path and method, checked, applied, and described
 * in `change` so that the caller can announce it. The checks come before the first edit of an
 * entry, so a refused request leaves the existing entries as they were.
 */
#include "resource_library_demo.h"

#include "core/json/lenient.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

namespace taliro::platformsim {

using testing::FakeResponse;
using testing::RecordedRequest;

namespace {

FakeResponse refuse(int status, const QString& message)
{
    return FakeResponse::json(status, JsonObject{{"error", fromQString(message)}});
}

// Creates the list when the key is missing and replaces a value of another type with an empty
// list, so callers can append without checking. This is why even lookups need the object to be
// non-const.
JsonArray& arrayIn(JsonObject& object, std::string_view key)
{
    JsonValue& value = object[key];
    if (!value.is_array())
        value = JsonArray();
    return value.as_array();
}

// The first entry with the id wins, and entries that are not objects are skipped. The pointer
// leads into `list`, so it must not be used after the list has grown or lost an entry.
JsonObject* findIn(JsonArray& list, const QString& id)
{
    for (JsonValue& entry : list) {
        if (auto* object = entry.if_object(); object && textValue(field(*object, "id")) == id)
            return object;
    }
    return nullptr;
}

QString newId(const char* prefix)
{
    // The counter keeps ids apart when several are made in the same millisecond, as in one upload
    // of many items: the first ends in "-1", the next in "-2". It is a plain static, so calls have
    // to come from one thread.
    static qint64 next = 0;
    return QLatin1String(prefix) + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'-'
        + QString::number(++next);
}

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// "data:<type>;base64,<data>" decoded; nothing for anything else.
std::optional<DemoFile> decodeDataUrl(const QString& url)
{
    // The first comma ends the header; what stands before it must start with "data:" and end with
    // ";base64".
    const qsizetype comma = url.indexOf(u',');
    if (!url.startsWith(QLatin1String("data:")) || comma < 0
        || !url.left(comma).endsWith(QLatin1String(";base64")))
        return std::nullopt;
    // Decoding stops at the first invalid character, so a damaged upload is refused instead of
    // being stored with bytes missing. Empty data after the comma is valid and gives an empty
    // file.
    const auto bytes = QByteArray::fromBase64Encoding(url.mid(comma + 1).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    // The type lies between "data:" (5 characters) and ";base64" (7). For
    // "data:text/plain;base64,QQ==" the comma is at 22, so 22 - 5 - 7 = 10 characters are taken,
    // "text/plain", and the content is the single byte "A".
    return DemoFile{url.mid(5, comma - 5 - 7).toUtf8(), *bytes};
}

// Demo entries come without real content, so their download is a short text that carries the name.
DemoFile placeholder(const QString& name)
{
    return DemoFile{"text/plain; charset=utf-8",
                    (QStringLiteral("演示资料：") + name + u'\n').toUtf8()};
}

QStringList decodedSegments(const QString& encodedPath)
{
    // The query is cut off and the path split before the segments are decoded. A category sent as
    // "a%2Fb" therefore stays one segment, "a/b", instead of becoming two.
    QStringList segments = encodedPath.section(u'?', 0, 0).split(u'/');
    for (QString& segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    return segments;
}

bool categoryInUse(JsonObject& document, const QString& name)
{
    // Resources refer to a category by its text, not by an id, so the comparison has to match the
    // name exactly.
    for (const JsonValue& entry : arrayIn(document, "resourceLibrary")) {
        if (const auto* resource = entry.if_object();
            resource && textValue(field(*resource, "category")) == name)
            return true;
    }
    return false;
}

qsizetype categoryIndex(JsonArray& categories, const QString& name)
{
    for (qsizetype i = 0; i < qsizetype(categories.size()); ++i) {
        if (textValue(categories[i]) == name)
            return i;
    }
    return -1;
}

FakeResponse archiveFile(JsonObject& document, QHash<QString, DemoFile>& files,
                         const QString& planId, const JsonObject& body, const QString& userName)
{
    // `plan` stays usable to the end of the function because nothing is added to or removed from
    // "plans" meanwhile; only the list inside the plan grows.
    JsonObject* plan = findIn(arrayIn(document, "plans"), planId);
    if (!plan)
        return refuse(404, QStringLiteral("学生档案不存在：") + planId);
    const QString original = textValue(field(body, "fileOriginalName"));
    const auto file = decodeDataUrl(textValue(field(body, "fileDataUrl")));
    if (original.isEmpty() || !file)
        return refuse(400, QStringLiteral("请上传有效的文件"));
    // One id serves as the record's "id", its "fileStorageName" and the end of the download path,
    // which ties the record to its file.
    const QString id = newId("af-");
    files.insert(QStringLiteral("/archive-preview/") + id, *file);
    JsonObject record;
    record["id"] = fromQString(id);
    // Only these fields are taken from the body; the id, size, uploader and time are set here,
    // whatever the client sent.
    for (const char* key : {"name", "type", "source", "subjectId", "fileOriginalName"})
        record[key] = jsonText(textValue(field(body, key)));
    record["fileStorageName"] = fromQString(id);
    // The size of the decoded bytes, not of the longer base64 text.
    record["fileSize"] = std::int64_t(file->bytes.size());
    record["uploadedByName"] = fromQString(userName);
    record["createdAt"] = fromQString(now());
    arrayIn(*plan, "archiveFiles").push_back(std::move(record));
    // The answer is the whole plan, with the new record already in its "archiveFiles".
    return FakeResponse::json(200, *plan);
}

FakeResponse createResources(JsonObject& document, QHash<QString, DemoFile>& files,
                             const JsonObject& body, QString* firstId)
{
    const JsonArray* items = arrayOrNull(field(body, "items"));
    if (!items || items->empty())
        return refuse(400, QStringLiteral("请选择要上传的资料"));
    // Items are first checked and built here, and the document is changed only after the last one
    // has passed. One bad item thus refuses the whole upload and nothing of it is kept.
    std::vector<std::pair<JsonObject, DemoFile>> created;
    for (const JsonValue& entry : *items) {
        const JsonObject* item = entry.if_object();
        if (!item)
            return refuse(400, QStringLiteral("资料格式不正确"));
        const auto file = decodeDataUrl(textValue(field(*item, "fileDataUrl")));
        if (!file)
            return refuse(400,
                          QStringLiteral("请上传有效的文件：")
                              + textValue(field(*item, "fileOriginalName")));
        const QString subjectId = textValue(field(*item, "subjectId"));
        // A resource must name a subject that the document already has.
        if (!findIn(arrayIn(document, "subjects"), subjectId))
            return refuse(400, QStringLiteral("学科不存在：") + subjectId);
        const QString id = newId("res-");
        JsonObject resource;
        resource["id"] = fromQString(id);
        for (const char* key :
             {"title", "subjectId", "category", "contentPreview", "fileOriginalName"})
            resource[key] = jsonText(textValue(field(*item, key)));
        resource["updatedAt"] = fromQString(now());
        resource["fileStorageName"] = fromQString(id);
        resource["fileSize"] = std::int64_t(file->bytes.size());
        resource["mimeType"] = fromQString(QString::fromUtf8(file->contentType));
        // Both flags count as true when they are missing or not a boolean; only an explicit false
        // turns them off.
        resource["canPushToParent"]
            = field(*item, "canPushToParent").is_bool() ? field(*item, "canPushToParent") : true;
        resource["clientCanDownload"] = field(*item, "clientCanDownload").is_bool()
            ? field(*item, "clientCanDownload")
            : true;
        resource["status"] = jsonText(textValue(field(*item, "status")));
        created.emplace_back(std::move(resource), *file);
    }
    JsonArray& library = arrayIn(document, "resourceLibrary");
    // Each resource goes to the front, so a batch ends up in reverse order: uploading A and B to a
    // library holding X gives B, A, X.
    for (auto& [resource, file] : created) {
        // The id has to be read before the resource is moved into the library below.
        const QString id = textValue(field(resource, "id"));
        // Keeps the id of the first item in the request, which the caller puts into the event for
        // the whole batch. The caller must pass an empty string.
        if (firstId->isEmpty())
            *firstId = id;
        files.insert(QStringLiteral("/uploads/") + id, file);
        library.insert(library.begin(), std::move(resource));  // newest first
    }
    return FakeResponse::json(200, JsonObject{{"created", std::int64_t(created.size())}});
}

}  // namespace

bool mergeResourceLibraryDemo(const QString& path, DemoWorkspace* workspace, QString* error)
{
    // The workspace is touched only after the file has been read and parsed, so a false return
    // leaves it unchanged.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const auto parsed = tryParseJson(file.readAll().toStdString());
    if (!parsed || !parsed->is_object()) {
        *error = path + QStringLiteral(": not a JSON object");
        return false;
    }
    const JsonObject& demo = parsed->as_object();
    JsonObject& document = workspace->document;
    // The category list is replaced as a whole, unlike the resources, which are added to those
    // already there.
    document["resourceCategories"] = field(demo, "resourceCategories");
    JsonArray& library = arrayIn(document, "resourceLibrary");
    // Ids are not compared with those already listed, so merging the same file twice would list
    // its resources twice.
    for (const JsonObject& resource : listOfMaps(field(demo, "resourceLibrary"))) {
        const QString id = textValue(field(resource, "id"));
        const QString name = textValue(field(resource, "fileOriginalName"));
        workspace->files.insert(
            QStringLiteral("/uploads/") + id,
            placeholder(name.isEmpty() ? textValue(field(resource, "title")) : name));
        library.push_back(resource);
    }
    JsonArray& risks = arrayIn(document, "riskItems");
    for (const JsonObject& item : listOfMaps(field(demo, "riskItems"))) {
        // A known risk item is overlaid key by key and keeps the keys the file does not mention:
        // {id 1, level low, note x} merged with {id 1, level high} gives {id 1, level high, note
        // x}.
        if (JsonObject* known = findIn(risks, textValue(field(item, "id")))) {
            for (const auto& entry : item)
                (*known)[entry.key()] = entry.value();
        } else {
            risks.push_back(item);
        }
    }
    // The keys of this object are plan ids; an id that the document has no plan for is skipped.
    if (const JsonObject* archives = objectOrNull(field(demo, "planArchiveFiles"))) {
        for (const auto& entry : *archives) {
            JsonObject* plan = findIn(arrayIn(document, "plans"), toQString(entry.key()));
            if (!plan)
                continue;
            JsonArray& list = arrayIn(*plan, "archiveFiles");
            // The file's records replace the plan's existing ones instead of joining them.
            list.clear();
            for (const JsonObject& record : listOfMaps(entry.value())) {
                const QString name = textValue(field(record, "fileOriginalName"));
                workspace->files.insert(
                    QStringLiteral("/archive-preview/") + textValue(field(record, "id")),
                    placeholder(name.isEmpty() ? textValue(field(record, "name")) : name));
                list.push_back(record);
            }
        }
    }
    return true;
}

std::optional<FakeResponse> resourceLibraryWrite(JsonObject& document,
                                                 QHash<QString, DemoFile>& files,
                                                 const RecordedRequest& request,
                                                 const QString& userName,
                                                 std::optional<ResourceLibraryChange>* change)
{
    // The leading slash makes the first segment empty, so "/api/resources" has three segments and
    // "/api/resources/<id>" four. Other shapes return nothing, which leaves the request to the
    // caller.
    const QStringList segments = decodedSegments(request.path);
    if (segments.size() < 3 || segments.size() > 4 || !segments[0].isEmpty()
        || segments[1] != QLatin1String("api"))
        return std::nullopt;
    const QString area = segments[2];
    const bool one = segments.size() == 4;
    const QString key = one ? segments[3] : QString();
    const JsonObject body = request.json();

    if (area == QLatin1String("plan-archive-files") && one && request.method == "POST") {
        FakeResponse answer = archiveFile(document, files, key, body, userName);
        // `change` is set only on success, so a refused write gives the caller nothing to
        // announce.
        if (answer.status == 200)
            *change = ResourceLibraryChange{QStringLiteral("plans"), QStringLiteral("plan.updated"),
                                            key, QStringLiteral("plans")};
        return answer;
    }
    if (area == QLatin1String("resources")) {
        if (!one && request.method == "POST") {
            QString id;
            FakeResponse answer = createResources(document, files, body, &id);
            if (answer.status == 200)
                *change = ResourceLibraryChange{QStringLiteral("resources"),
                                                QStringLiteral("resource.created"), id,
                                                QStringLiteral("resourceLibrary")};
            return answer;
        }
        if (!one || (request.method != "PUT" && request.method != "DELETE"))
            return std::nullopt;
        JsonArray& library = arrayIn(document, "resourceLibrary");
        JsonObject* resource = findIn(library, key);
        if (!resource)
            return refuse(404, QStringLiteral("资料不存在：") + key);
        if (request.method == "DELETE") {
            // Erasing needs an iterator, so the entry found above is located again by its address.
            // After the erase both `it` and `resource` are invalid, hence the break.
            for (auto it = library.begin(); it != library.end(); ++it) {
                if (&it->as_object() == resource) {
                    library.erase(it);
                    break;
                }
            }
            // The path must be built just as on upload and merge, or the deleted resource would
            // still have a download.
            files.remove(QStringLiteral("/uploads/") + key);
            *change = ResourceLibraryChange{QStringLiteral("resources"),
                                            QStringLiteral("resource.deleted"), key,
                                            QStringLiteral("resourceLibrary")};
            return FakeResponse::json(200, JsonObject{{"ok", true}});
        }
        if (textValue(field(body, "title")).isEmpty())
            return refuse(400, QStringLiteral("请填写资料名称"));
        // These four texts are written whatever the body holds, so a client has to send the
        // unchanged ones too. The flags below keep their old value unless a boolean is sent, and
        // the file and subject are not changed here.
        for (const char* text : {"title", "category", "contentPreview", "status"})
            (*resource)[text] = jsonText(textValue(field(body, text)));
        for (const char* flag : {"canPushToParent", "clientCanDownload"}) {
            if (field(body, flag).is_bool())
                (*resource)[flag] = field(body, flag);
        }
        (*resource)["updatedAt"] = fromQString(now());
        *change
            = ResourceLibraryChange{QStringLiteral("resources"), QStringLiteral("resource.updated"),
                                    key, QStringLiteral("resourceLibrary")};
        return FakeResponse::json(200, *resource);
    }
    if (area == QLatin1String("resource-categories")) {
        JsonArray& categories = arrayIn(document, "resourceCategories");
        // For PUT, `key` from the path is the current name and `name` from the body is the new
        // one.
        const QString name = textValue(field(body, "name"));
        if (!one && request.method == "POST") {
            if (name.isEmpty())
                return refuse(400, QStringLiteral("请填写分类名称"));
            if (categoryIndex(categories, name) >= 0)
                return refuse(409, QStringLiteral("分类已存在：") + name);
            categories.push_back(jsonText(name));
        } else if (one && (request.method == "PUT" || request.method == "DELETE")) {
            const qsizetype index = categoryIndex(categories, key);
            if (index < 0)
                return refuse(404, QStringLiteral("分类不存在：") + key);
            if (request.method == "DELETE") {
                // Deleting a category in use would leave resources with a category that is no
                // longer listed.
                if (categoryInUse(document, key))
                    return refuse(409, QStringLiteral("分类正在使用，不能删除"));
                categories.erase(categories.begin() + index);
            } else {
                if (name.isEmpty())
                    return refuse(400, QStringLiteral("请填写分类名称"));
                // Renaming a category to its own name is let through; taking the name of another
                // one is refused, since it would put the same name in the list twice.
                if (name != key && categoryIndex(categories, name) >= 0)
                    return refuse(409, QStringLiteral("分类已存在：") + name);
                categories[size_t(index)] = jsonText(name);
                // The resources hold the name itself, so they must be renamed along with the list:
                // changing A to C in the list A, B gives C, B, and each resource in A moves to C.
                for (JsonValue& entry : arrayIn(document, "resourceLibrary")) {
                    if (auto* resource = entry.if_object();
                        resource && textValue(field(*resource, "category")) == key)
                        (*resource)["category"] = jsonText(name);
                }
            }
        } else {
            // Leaves before `change` is set, for example on a GET or a POST that names a category
            // in the path.
            return std::nullopt;
        }
        *change
            = ResourceLibraryChange{QStringLiteral("resources"), QStringLiteral("resource.updated"),
                                    one ? key : name, QStringLiteral("resourceCategories")};
        // Each category write answers the full list after the change. For a rename, the id in
        // `change` is the old name.
        return FakeResponse::json(200, JsonObject{{"resourceCategories", categories}});
    }
    return std::nullopt;
}

}  // namespace taliro::platformsim
