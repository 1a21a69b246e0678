#pragma once

// The archive of one student plan without widgets: the files already archived on the plan (as
// tiles), the path, name and source fields, the files chosen in the picker, the archive type, the
// status line and the upload flag. Files are uploaded one after another, each as its own POST
// "/api/plan-archive-files/<plan id>"; every reply (the updated plan) goes to `onSaved` at once,
// and a file that went up leaves the selection, so pressing the button again after a failure
// sends only the rest.

#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/ports/attachment_picker.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace taliro {
class PageWriter;
}

namespace taliro::plans {

// One archived file of the plan.
struct ArchiveTile
{
    QString title;  // "name", else "fileOriginalName", else "学生资料"
    QString subtitle;  // type · source
    QString key;  // the file's "id"; the tile's identity

    friend bool operator==(const ArchiveTile&, const ArchiveTile&) = default;
};

// The tiles of a plan's "archiveFiles" (an entry that is no object reads as an empty one).
std::vector<ArchiveTile> archiveTiles(const JsonObject& plan);

// The body of one upload, keys in wire order.
JsonObject archiveUploadBody(const QString& name, const QString& type, const QString& source,
                             const QString& subjectId, const QString& fileName,
                             const QString& fileDataUrl);

// The path as typed: trimmed, every double quote removed.
QString cleanedArchivePath(const QString& text);

class PlanArchiveController : public QObject
{
    Q_OBJECT
public:
    using SavedFunction = std::function<void(JsonObject)>;

    static const QStringList& archiveTypes();  // "试卷图片" ... "其他资料"
    static QString initialStatus();

    // What the editor hands the card on every build.
    struct Inputs
    {
        JsonObject plan;  // the plan the editor shows: its "id" and "archiveFiles"
        QString subjectId;  // the editor's subject; "" for a trial plan
        PostOp post;  // the client's POST
        SavedFunction onSaved;  // the editor's onSaved, given each reply
        UploadOp upload;  // the client's POST of files, with its progress
    };

    explicit PlanArchiveController(QObject* parent = nullptr);

    // Another plan than the one before starts with empty fields and no selection.
    void setInputs(Inputs inputs);

    const JsonObject& plan() const { return m_plan; }
    QString planId() const;
    const std::vector<ArchiveTile>& tiles() const { return m_tiles; }
    const QString& path() const { return m_path; }
    const QString& name() const { return m_name; }
    const QString& source() const { return m_source; }
    const QStringList& selectedPaths() const { return m_selected; }
    const QString& type() const { return m_type; }
    const QString& status() const { return m_status; }
    bool uploading() const;
    // How far the file going up now is.
    UploadProgress* uploadProgress() const { return m_upload; }

    // The user changed the path field: the status follows at once. The name is filled from the
    // path when the change brought several characters at once (a paste, a drop); a path typed
    // key by key fills it once it is complete (completePath()), not from a half-typed suffix.
    void previewPath(const QString& text);
    // The path field was left: the path stands as typed, the empty name takes its file name.
    // The upload does the same before it starts.
    void completePath();
    void setName(const QString& text);
    void setSource(const QString& text);
    void setType(const QString& type);
    // Opens the picker (several files, the default filter).
    QCoro::Task<void> selectFiles(std::shared_ptr<AttachmentPicker> picker);
    // A chip's delete mark (not while uploading).
    void removeSelected(const QString& path);
    // Uploads the selection, else the typed path.
    QCoro::Task<void> upload();

Q_SIGNALS:
    void tilesChanged();
    // The fields, the selection, the type or the status changed.
    void fieldsChanged();
    void uploadingChanged(bool uploading);
    // A snack-bar text.
    void notice(const QString& text);

private:
    void reset();
    // The empty name field takes the file name of the typed path when it has a suffix; whether it
    // changed.
    bool nameFromPath();
    void readTiles();
    // The reply of the file at `path`: archived, it leaves the selection; its plan's tiles show.
    void archived(const QString& path, bool fromSelection, const JsonObject& reply);
    // The upload went through: the fields start empty again.
    void uploaded();

    PageWriter* m_writer;
    UploadProgress* m_upload;
    JsonObject m_plan;
    QString m_subjectId;
    SavedFunction m_onSaved;
    std::vector<ArchiveTile> m_tiles;
    QString m_path;
    QString m_name;
    QString m_source;
    QStringList m_selected;
    QString m_type;
    QString m_status;
    // Set when an upload of several files begins: what is left of it keeps its own file names.
    bool m_namesEachFile = false;
    quint64 m_generation = 0;  // another plan
};

}  // namespace taliro::plans
