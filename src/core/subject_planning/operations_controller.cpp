#include "core/subject_planning/operations_controller.h"

#include "core/api/page_write.h"
#include "core/app_exception.h"
#include "core/attachments/upload_file_reader.h"

#include <QPointer>

namespace taliro::subject_planning {

OperationsController::OperationsController(SubjectPlanningOperationsView view, QObject* parent)
    : QObject(parent), m_view(view)
{
}

void OperationsController::setInputs(WorkspaceDocument document, PostOp post, PutOp put, DeleteOp del,
                                     RefreshOp refresh)
{
    m_post = std::move(post);
    m_put = std::move(put);
    m_del = std::move(del);
    m_refresh = std::move(refresh);
    if (document && document == m_snapshot.document())
        return;
    m_snapshot = SubjectPlanningSnapshot::fromBootstrap(std::move(document));
    static const JsonObject kEmpty;
    const JsonObject& root = m_snapshot.document() ? *m_snapshot.document() : kEmpty;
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

void OperationsController::setSubjectFilter(const QString& subjectId)
{
    if (subjectId == m_subjectFilter)
        return;
    m_subjectFilter = subjectId;
    refilter();
}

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

QCoro::Task<void> OperationsController::uploadResources(QList<PickedAttachment> files, ResourceBatchPayload payload)
{
    if (m_busy || files.isEmpty())
        co_return;
    setBusy(true);
    QList<UploadSource> sources;
    for (const PickedAttachment& file : files)
        sources.append(UploadSource{file.name, file.path});
    JsonArray items;
    try {
        const QList<QByteArray> contents = readUploadFiles(sources);
        for (qsizetype i = 0; i < files.size(); ++i)
            items.push_back(uploadItem(payload, files[i].name, dataUrl(resourceMime(files[i].name), contents[i])));
    } catch (...) {
        Q_EMIT notice(failureText(std::current_exception()));
        setBusy(false);
        co_return;
    }
    JsonObject body;
    body["items"] = std::move(items);
    co_await send(Method::post, QStringLiteral("/api/resources"), std::move(body),
                  QStringLiteral("已上传 ") + QString::number(files.size()) + QStringLiteral(" 份资料"));
}

QCoro::Task<void> OperationsController::editResource(QString id, ResourceEditPayload payload)
{
    const auto path = resourcePath(id);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kMissingResourceIdText));
        co_return;
    }
    co_await run(Method::put, *path, editBody(payload), QStringLiteral("资料已更新"));
}

QCoro::Task<void> OperationsController::deleteResource(QString id)
{
    const auto path = resourcePath(id);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kMissingResourceIdText));
        co_return;
    }
    const JsonObject noBody;
    co_await run(Method::del, *path, noBody, QStringLiteral("资料已删除"));
}

QCoro::Task<void> OperationsController::addCategory(QString name)
{
    name = name.trimmed();
    if (name.isEmpty())
        co_return;
    co_await run(Method::post, QStringLiteral("/api/resource-categories"), categoryBody(name),
                 QStringLiteral("资料分类已新增"));
}

QCoro::Task<void> OperationsController::renameCategory(QString oldName, QString name)
{
    name = name.trimmed();
    if (name.isEmpty() || name == oldName)
        co_return;
    const auto path = categoryPath(oldName);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kInvalidCategoryText));
        co_return;
    }
    co_await run(Method::put, *path, categoryBody(name), QStringLiteral("资料分类已重命名"));
}

QCoro::Task<void> OperationsController::deleteCategory(QString name)
{
    const auto path = categoryPath(name);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kInvalidCategoryText));
        co_return;
    }
    const JsonObject noBody;
    co_await run(Method::del, *path, noBody, QStringLiteral("资料分类已删除"));
}

QCoro::Task<void> OperationsController::run(Method method, QString path, JsonObject body, QString success)
{
    if (m_busy)
        co_return;
    setBusy(true);
    co_await send(method, std::move(path), std::move(body), std::move(success));
}

QCoro::Task<void> OperationsController::send(Method method, QString path, JsonObject body, QString success)
{
    QPointer<OperationsController> self(this);
    PageWrite write;
    if (method == Method::del) {
        if (const DeleteOp op = m_del)
            write = [op, path]() { return op(path); };
    } else if (const PostOp op = method == Method::put ? m_put : m_post) {
        write = [op, path, body]() { return op(path, body); };
    }
    const std::optional<QString> failure = co_await writeThenRefresh(QPointer<QObject>(self.data()), write, m_refresh);
    if (!self)
        co_return;
    Q_EMIT notice(failure ? *failure : success);
    setBusy(false);
}

void OperationsController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

}  // namespace taliro::subject_planning
