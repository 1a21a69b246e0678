#pragma once

// The state of the resource library and supervision page without widgets: the view of the
// current document (resources with their cards, categories, subjects, the alert counts and
// cards), the search and subject filter that survive refreshes, the busy flag, and the writes
// of the library (batch upload, edit, delete; add, rename and delete a category), each followed
// by the root's refresh. Failures are shown as their own text, without a prefix.

#include "core/api/page_writer.h"
#include "core/attachments/picked_attachment.h"
#include "core/subject_planning/operations_rules.h"
#include "core/subject_planning/subject_planning_snapshot.h"
#include "core/subject_planning/subject_planning_view.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

namespace taliro::subject_planning {

class OperationsController : public QObject
{
    Q_OBJECT
public:
    struct Inputs
    {
        WorkspaceDocument document;
        PostOp post;
        PutOp put;
        DeleteOp del;
        RefreshOp refresh;
        // The POST of a resource batch, with its progress.
        UploadOp upload;
    };

    explicit OperationsController(SubjectPlanningOperationsView view, QObject* parent = nullptr);

    // New inputs from the root; search, filter and busy are kept.
    void setInputs(Inputs inputs);

    SubjectPlanningOperationsView view() const { return m_view; }
    const SubjectPlanningSnapshot& snapshot() const { return m_snapshot; }
    bool canManage() const { return m_canManage; }
    bool busy() const { return m_writer.isBusy(); }
    // How far the running upload of files is.
    UploadProgress* uploadProgress() { return &m_upload; }

    // The resources view.
    const QString& search() const { return m_search; }
    void setSearch(const QString& text);
    const QString& subjectFilter() const { return m_subjectFilter; }
    void setSubjectFilter(const QString& subjectId);
    const std::vector<SubjectChoice>& subjects() const { return m_subjects; }
    const QStringList& categories() const { return m_categories; }
    // The listed cards, in the order of the library.
    const std::vector<ResourceRow>& listedRows() const { return m_listedRows; }
    // The stored resource behind listed card `row` (null past the end).
    const JsonObject* listedResource(int row) const;
    // The stored resource `id` of the current document (listed or filtered out); null when gone.
    const JsonObject* resource(const QString& id) const;

    // The supervision view.
    const SupervisionCounts& counts() const { return m_counts; }
    const std::vector<AlertCard>& alerts() const { return m_alerts; }

    // False, with the notice "请先在企业后台建立学科", when there is no subject to upload into.
    bool mayUpload();
    // Reads every file (the upload limits), then sends one POST "/api/resources" with all of
    // them; nothing is sent when one cannot be read.
    QCoro::Task<void> uploadResources(QList<PickedAttachment> files, ResourceBatchPayload payload);
    // The writes of one resource find it in the document current when they run (its dialog may
    // have been open across a refresh): one that is gone sends nothing and gives the notice
    // "该记录已不存在".
    QCoro::Task<void> editResource(QString id, ResourceEditPayload payload);
    QCoro::Task<void> deleteResource(QString id);
    QCoro::Task<void> addCategory(QString name);
    // Nothing is sent when the name is unchanged.
    QCoro::Task<void> renameCategory(QString oldName, QString name);
    QCoro::Task<void> deleteCategory(QString name);

Q_SIGNALS:
    void documentChanged();
    void listChanged();
    void busyChanged(bool busy);
    // A success or failure text for the snack bar.
    void notice(const QString& text);

private:
    QCoro::Task<void> run(PageWriteMethod method, QString path, JsonObject body, QString success);
    // The path of resource `resourceId` while the library still lists it; nothing otherwise,
    // with the notice why (the id is missing, or "该记录已不存在").
    std::optional<QString> listedResourcePath(const QString& resourceId);
    void refilter();

    SubjectPlanningOperationsView m_view;
    SubjectPlanningSnapshot m_snapshot;
    PageWriter m_writer;
    UploadProgress m_upload;
    bool m_canManage = false;
    QString m_search;
    QString m_subjectFilter;
    std::vector<SubjectChoice> m_subjects;
    QStringList m_categories;
    std::vector<ResourceEntry> m_entries;
    std::vector<int> m_listed;
    std::vector<ResourceRow> m_listedRows;
    SupervisionCounts m_counts;
    std::vector<AlertCard> m_alerts;
};

}  // namespace taliro::subject_planning
