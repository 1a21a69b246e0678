/*
 * Keeps the state shown by the operations page in step with the current workspace document and
 * sends the page's changes. setInputs builds a snapshot and derives from it either the resource
 * entries or the alert cards; refilter then turns entries, subject filter and search text into the
 * listed cards. The entries hold raw pointers into the document behind the snapshot, so the two
 * are replaced together. Writes go through one PageWriter, whose busy and notice signals are
 * passed on as the controller's own, while checks made before a write emit their notice directly.
 */
#include "core/subject_planning/operations_controller.h"

#include "core/app_exception.h"
#include "core/attachments/upload_file_reader.h"

namespace taliro::subject_planning {

// The view is fixed here and decides which half of the state setInputs fills; the other half stays
// empty.
OperationsController::OperationsController(SubjectPlanningOperationsView view, QObject* parent)
    : QObject(parent), m_view(view)
{
    connect(&m_writer, &PageWriter::busyChanged, this, &OperationsController::busyChanged);
    connect(&m_writer, &PageWriter::notice, this, &OperationsController::notice);
}

void OperationsController::setInputs(Inputs inputs)
{
    // Handed over before the document check, so later writes use the newest callbacks even when
    // the document is the same.
    m_writer.setOperations(PageOperations{.post = std::move(inputs.post),
                                          .put = std::move(inputs.put),
                                          .del = std::move(inputs.del),
                                          .upload = std::move(inputs.upload)},
                           std::move(inputs.refresh));
    // Must come before the move below, which empties inputs.document. A null document does not
    // stop here: it goes on and leaves the lists of its view empty.
    if (inputs.document && inputs.document == m_snapshot.document())
        return;
    m_snapshot = SubjectPlanningSnapshot::fromBootstrap(std::move(inputs.document));
    // Static because the pointers collected from root must not outlive it; a local fallback would
    // be gone after the call.
    static const SectionedDocument kEmpty;
    const SectionedDocument& root = m_snapshot.document() ? *m_snapshot.document() : kEmpty;
    m_canManage = canManageResources(root);
    if (m_view == SubjectPlanningOperationsView::resources) {
        const auto resources = libraryResourceMaps(root);
        m_subjects = subjectChoices(m_snapshot);
        m_categories = resourceCategories(root, resources);
        m_entries = resourceEntries(resources, m_snapshot.subjects());
        m_counts = {};
        m_alerts.clear();
    } else {
        m_counts = supervisionCounts(m_snapshot);
        m_alerts = alertCards(m_snapshot);
        // Without entries no raw pointer into the previous document remains, and resource() finds
        // nothing in this view.
        m_entries.clear();
    }
    Q_EMIT documentChanged();
    refilter();
}

void OperationsController::setSearch(const QString& text)
{
    if (text == m_search)
        return;
    m_search = text;
    refilter();
}

// The id is not checked against the subjects. One that has left the document keeps filtering, so
// the list then holds just the resources that still carry it.
void OperationsController::setSubjectFilter(const QString& subjectId)
{
    if (subjectId == m_subjectFilter)
        return;
    m_subjectFilter = subjectId;
    refilter();
}

// Has to run after each change of m_entries, since m_listed holds indexes into it. With five
// entries of which 1 and 4 match, m_listed is {1, 4} and listed row 1 is entry 4; m_listedRows
// runs parallel to it.
void OperationsController::refilter()
{
    m_listed = filterResources(m_entries, m_subjectFilter, m_search);
    m_listedRows.clear();
    m_listedRows.reserve(m_listed.size());
    for (const int index : m_listed)
        m_listedRows.push_back(m_entries[index].row);
    Q_EMIT listChanged();
}

const JsonObject* OperationsController::listedResource(int row) const
{
    if (row < 0 || row >= int(m_listed.size()))
        return nullptr;
    return m_entries[m_listed[row]].raw;
}

bool OperationsController::mayUpload()
{
    if (!m_snapshot.subjects().empty())
        return true;
    Q_EMIT notice(QString::fromUtf16(kNoSubjectsText));
    return false;
}

QCoro::Task<void> OperationsController::uploadResources(QList<PickedAttachment> files,
                                                        ResourceBatchPayload payload)
{
    // The order matters: an empty selection leaves before begin(). Once begin() has succeeded, the
    // code below ends in either abandon() or write().
    if (files.isEmpty() || !m_writer.begin())
        co_return;
    QList<UploadSource> sources;
    for (const PickedAttachment& file : files)
        sources.append(UploadSource{file.name, file.path});
    JsonArray items;
    try {
        // Reading and encoding share one try block, so a failure at any file drops the whole
        // batch. The loop pairs contents[i] with files[i] and so needs one content per source, in
        // the same order.
        const QList<QByteArray> contents = readUploadFiles(sources);
        for (qsizetype i = 0; i < files.size(); ++i)
            items.push_back(uploadItem(payload, files[i].name,
                                       dataUrl(resourceMime(files[i].name), contents[i])));
    } catch (...) {
        m_writer.abandon(failureText(std::current_exception()));
        co_return;
    }
    JsonObject body;
    body["items"] = std::move(items);
    const PageWriteRequest request{.path = QStringLiteral("/api/resources"),
                                   .body = std::move(body),
                                   .success = QStringLiteral("已上传 ")
                                       + QString::number(files.size()) + QStringLiteral(" 份资料"),
                                   .progress = &m_upload};
    QStringList names;
    for (const PickedAttachment& file : files)
        names.append(file.name);
    // Starts once the files have been read and encoded, just before the request that reports into
    // m_upload.
    m_upload.start(names);
    co_await m_writer.write(request);
}

// Searches m_entries rather than m_listed, so a filter does not hide a resource from its open
// dialog. With a repeated id the first entry wins.
const JsonObject* OperationsController::resource(const QString& id) const
{
    for (const ResourceEntry& entry : m_entries) {
        if (entry.row.id == id)
            return entry.raw;
    }
    return nullptr;
}

std::optional<QString> OperationsController::listedResourcePath(const QString& resourceId)
{
    // An unusable id is told apart from a vanished record, each with its own notice; callers just
    // stop on an empty result.
    const auto path = resourcePath(resourceId);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kMissingResourceIdText));
        return std::nullopt;
    }
    // A dialog or confirmation may have been open while a refresh removed the resource.
    if (resource(resourceId))
        return path;
    Q_EMIT notice(QString::fromUtf16(kRecordGoneText));
    return std::nullopt;
}

QCoro::Task<void> OperationsController::editResource(QString id, ResourceEditPayload payload)
{
    const auto path = listedResourcePath(id);
    if (!path)
        co_return;
    co_await run(PageWriteMethod::put, *path, editBody(payload), QStringLiteral("资料已更新"));
}

QCoro::Task<void> OperationsController::deleteResource(QString id)
{
    const auto path = listedResourcePath(id);
    if (!path)
        co_return;
    const JsonObject noBody;
    co_await run(PageWriteMethod::del, *path, noBody, QStringLiteral("资料已删除"));
}

// A name of blanks alone is dropped without a notice. Existing categories are not compared here.
QCoro::Task<void> OperationsController::addCategory(QString name)
{
    name = name.trimmed();
    if (name.isEmpty())
        co_return;
    co_await run(PageWriteMethod::post, QStringLiteral("/api/resource-categories"),
                 categoryBody(name), QStringLiteral("资料分类已新增"));
}

QCoro::Task<void> OperationsController::renameCategory(QString oldName, QString name)
{
    // Trimmed before the comparison, so " 真题 " for the old name "真题" counts as unchanged. The old
    // name goes into the path as it was given.
    name = name.trimmed();
    if (name.isEmpty() || name == oldName)
        co_return;
    const auto path = categoryPath(oldName);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kInvalidCategoryText));
        co_return;
    }
    co_await run(PageWriteMethod::put, *path, categoryBody(name),
                 QStringLiteral("资料分类已重命名"));
}

QCoro::Task<void> OperationsController::deleteCategory(QString name)
{
    const auto path = categoryPath(name);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kInvalidCategoryText));
        co_return;
    }
    const JsonObject noBody;
    co_await run(PageWriteMethod::del, *path, noBody, QStringLiteral("资料分类已删除"));
}

QCoro::Task<void> OperationsController::run(PageWriteMethod method, QString path, JsonObject body,
                                            QString success)
{
    // The request is a local of the coroutine and stays alive in its frame until the write has
    // finished.
    const PageWriteRequest request{
        .method = method, .path = path, .body = body, .success = success};
    co_await m_writer.write(request);
}

}  // namespace taliro::subject_planning
