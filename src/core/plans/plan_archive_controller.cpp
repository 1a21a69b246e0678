/*
 * Keeps the state behind the archive card of one plan and sends chosen or typed files one at a
 * time. setInputs() delivers the plan and the operations, and the archive tiles are rebuilt from
 * that plan. A file comes from selectFiles() or from previewPath(), and upload() turns each into a
 * JSON body that goes through the page writer. Each archived file leaves the selection before the
 * next is sent, so what remains is what a retry sends. A generation counter, raised when the plan
 * id changes, stops coroutines that were suspended for the former plan.
 */
#include "core/plans/plan_archive_controller.h"

#include "core/api/page_writer.h"
#include "core/api/path_segment.h"
#include "core/app_exception.h"
#include "core/attachments/file_types.h"
#include "core/attachments/upload_file_reader.h"
#include "core/json/lenient.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace taliro::plans {

namespace {

// How many characters the change from `before` to `after` put in: what lies between their common
// start and their common end.
qsizetype insertedLength(const QString& before, const QString& after)
{
    qsizetype start = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (start < shorter && before[start] == after[start])
        ++start;
    // The end scan stops at what the start scan left over, so no character counts twice. From "aa"
    // to "aaa" the start takes 2 and the end 0, giving 3 - 2 - 0 = 1; without the bound the end
    // would take 2 as well and the result would be -1.
    qsizetype end = 0;
    while (end < shorter - start
           && before[before.size() - 1 - end] == after[after.size() - 1 - end])
        ++end;
    return after.size() - start - end;
}

// The first of `keys` that is present and not null, as text; `fallback` when there is none.
QString firstPresent(const JsonObject& map, std::initializer_list<const char*> keys,
                     const QString& fallback)
{
    // A null moves on to the next key, but an empty text counts as present and is returned, so the
    // fallback is not used for it.
    for (const char* key : keys) {
        const JsonValue& value = field(map, key);
        if (!value.is_null())
            return textValue(value);
    }
    return fallback;
}

}  // namespace

std::vector<ArchiveTile> archiveTiles(const JsonObject& plan)
{
    std::vector<ArchiveTile> tiles;
    for (const JsonObject& file : listOfMaps(field(plan, "archiveFiles"))) {
        const QString name
            = firstPresent(file, {"name", "fileOriginalName"}, QStringLiteral("学生资料"));
        // An entry without any of these keys still gets a tile, titled "学生资料" with the subtitle
        // "资料 · 系统".
        tiles.push_back(
            {withoutBidiControls(name),
             firstPresent(file, {"type"}, QStringLiteral("资料")) + QStringLiteral(" · ")
                 + firstPresent(file, {"source", "uploadedByName"}, QStringLiteral("系统")),
             textValue(field(file, "id"))});
    }
    return tiles;
}

// `name` may be what the user typed, while `fileOriginalName` is always the file's own name. The
// whole content travels inside the body as a data URL.
JsonObject archiveUploadBody(const QString& name, const QString& type, const QString& source,
                             const QString& subjectId, const QString& fileName,
                             const QString& fileDataUrl)
{
    JsonObject body;
    body["name"] = jsonText(name);
    body["type"] = jsonText(type);
    body["source"] = jsonText(source);
    body["subjectId"] = jsonText(subjectId);
    body["fileOriginalName"] = jsonText(fileName);
    body["fileDataUrl"] = jsonText(fileDataUrl);
    return body;
}

QString cleanedArchivePath(const QString& text)
{
    // Trimming comes before the quotes go, so blanks just inside the quotes stay. A pasted "C:\a
    // b.pdf" with its quotes becomes C:\a b.pdf.
    QString cleaned = text.trimmed();
    cleaned.remove(u'"');
    return cleaned;
}

const QStringList& PlanArchiveController::archiveTypes()
{
    // The first entry is the type that reset() selects, and setType() accepts nothing outside this
    // list, so both order and spelling matter.
    static const QStringList types{QStringLiteral("试卷图片"), QStringLiteral("错题本"),
                                   QStringLiteral("PDF文档"),  QStringLiteral("Word文档"),
                                   QStringLiteral("PPT课件"),  QStringLiteral("诊断档案"),
                                   QStringLiteral("其他资料")};
    return types;
}

QString PlanArchiveController::initialStatus()
{
    return QStringLiteral("复制文件路径到这里即可上传；开发者模式打开后会升级为点按钮选文件。");
}

PlanArchiveController::PlanArchiveController(QObject* parent)
    : QObject(parent), m_writer(new PageWriter(this)), m_upload(new UploadProgress(this))
{
    connect(m_writer, &PageWriter::busyChanged, this, &PlanArchiveController::uploadingChanged);
    connect(m_writer, &PageWriter::notice, this, &PlanArchiveController::notice);
    reset();
}

bool PlanArchiveController::uploading() const
{
    return m_writer->isBusy();
}

// Emits nothing itself; a caller with listeners emits fieldsChanged() afterwards. The plan, the
// tiles and the generation are left alone.
void PlanArchiveController::reset()
{
    m_path.clear();
    m_name.clear();
    m_source.clear();
    m_selected.clear();
    m_type = archiveTypes().first();
    m_status = initialStatus();
    m_namesEachFile = false;
}

QString PlanArchiveController::planId() const
{
    return textValue(field(m_plan, "id"));
}

void PlanArchiveController::setInputs(Inputs inputs)
{
    // Must be read before m_plan is replaced, because planId() reads the id out of m_plan. A new
    // plan object with the same id keeps the fields and the selection.
    const bool another = textValue(field(inputs.plan, "id")) != planId();
    m_plan = std::move(inputs.plan);
    m_subjectId = std::move(inputs.subjectId);
    // No refresh: each reply goes to onSaved.
    PageOperations operations;
    operations.post = std::move(inputs.post);
    operations.upload = std::move(inputs.upload);
    m_writer->setOperations(std::move(operations), {});
    m_onSaved = std::move(inputs.onSaved);
    if (another) {
        // A picker or an upload still suspended compares its copy of this number when it resumes,
        // and stops if they differ.
        ++m_generation;
        reset();
        // An upload for the plan before ends without a word; its replies still go to onSaved.
        m_writer->reset();
        Q_EMIT fieldsChanged();
    }
    readTiles();
}

void PlanArchiveController::readTiles()
{
    std::vector<ArchiveTile> tiles = archiveTiles(m_plan);
    // Tiles compare member by member, so handing in the same archive again emits no signal.
    if (tiles == m_tiles)
        return;
    m_tiles = std::move(tiles);
    Q_EMIT tilesChanged();
}

bool PlanArchiveController::nameFromPath()
{
    const QString name = pathFileName(cleanedArchivePath(m_path));
    // A name of blanks counts as empty. Without a dot the file name is not taken: "report" leaves
    // the field empty, "report.pdf" fills it.
    if (!m_name.trimmed().isEmpty() || !name.contains(u'.'))
        return false;
    m_name = name;
    return true;
}

void PlanArchiveController::completePath()
{
    if (nameFromPath())
        Q_EMIT fieldsChanged();
}

void PlanArchiveController::previewPath(const QString& text)
{
    // One key adds one character; a paste or a drop brings the whole path at once.
    const bool typed = insertedLength(m_path, text) <= 1;
    // Assigned only after the comparison above, which needs the old path, and before
    // nameFromPath(), which reads the new one.
    m_path = text;
    const QString cleaned = cleanedArchivePath(text);
    if (cleaned.isEmpty()) {
        m_status = initialStatus();
    } else {
        const QString name = pathFileName(cleaned);
        if (!typed)
            nameFromPath();
        const QFileInfo info(cleaned);
        // A folder is not a file here, so an existing folder also gets the "待上传" text.
        if (info.isFile()) {
            m_status = QStringLiteral("已识别：") + name + QStringLiteral(" · ")
                + formatBytes(info.size()) + QStringLiteral(" · ") + mimeTypeForFile(name);
        } else {
            m_status = QStringLiteral("待上传：") + name
                + QStringLiteral("（当前路径暂未找到文件，请确认路径完整）");
        }
    }
    Q_EMIT fieldsChanged();
}

void PlanArchiveController::setName(const QString& text)
{
    m_name = text;
}

void PlanArchiveController::setSource(const QString& text)
{
    m_source = text;
}

void PlanArchiveController::setType(const QString& type)
{
    if (!archiveTypes().contains(type) || type == m_type)
        return;
    m_type = type;
    Q_EMIT fieldsChanged();
}

QCoro::Task<void> PlanArchiveController::selectFiles(std::shared_ptr<AttachmentPicker> picker)
{
    if (uploading() || !picker)
        co_return;
    QPointer<PlanArchiveController> self(this);
    const quint64 generation = m_generation;
    QList<PickedAttachment> files;
    const AttachmentPickOptions options;  // several files, "选择文件", the default filter
    try {
        files = co_await picker->pickFiles(options);
    } catch (...) {
        if (self)
            Q_EMIT notice(QStringLiteral("选择文件失败：")
                          + failureText(std::current_exception(), FailureWording::readable));
        co_return;
    }
    // `self` is tested first because m_generation belongs to the object. An empty list leaves the
    // earlier selection as it was.
    if (!self || files.isEmpty() || generation != m_generation)
        co_return;
    // A new pick replaces the old selection and does not add to it.
    m_selected.clear();
    qint64 total = 0;
    for (const PickedAttachment& file : files) {
        m_selected.append(file.path);
        total += file.size;
    }
    m_path = files.first().path;
    if (m_name.trimmed().isEmpty())
        m_name = files.first().name;
    // A fresh selection is no remainder of an earlier batch, so a single file may take the typed
    // name again.
    m_namesEachFile = false;
    m_status = QStringLiteral("已选择 ") + QString::number(files.size())
        + QStringLiteral(" 个文件 · ") + formatBytes(total);
    Q_EMIT fieldsChanged();
}

void PlanArchiveController::removeSelected(const QString& path)
{
    if (uploading() || !m_selected.removeOne(path))
        return;
    // Once the last file is removed, value(0) yields an empty path.
    m_path = m_selected.value(0);
    Q_EMIT fieldsChanged();
}

QCoro::Task<void> PlanArchiveController::upload()
{
    if (uploading())
        co_return;
    // The selection wins; the path field is used only when nothing is selected.
    const bool fromSelection = !m_selected.isEmpty();
    QStringList list = m_selected;
    if (!fromSelection) {
        const QString typed = cleanedArchivePath(m_path);
        if (!typed.isEmpty())
            list.append(typed);
        // The typed path is complete now.
        completePath();
    }
    if (list.isEmpty()) {
        Q_EMIT notice(QStringLiteral("请先选择文件"));
        co_return;
    }
    // Checked before begin(), so a plan without a usable id never raises the upload flag.
    const auto segment = encodePathSegment(planId());
    if (!segment) {
        Q_EMIT notice(QStringLiteral("记录缺少有效编号"));
        co_return;
    }
    // Stays set when a batch stops early. If two of three files went up, the retry has a list of
    // one, and without this flag that file would be archived under the name field, which may hold
    // the first file's name.
    if (list.size() > 1)
        m_namesEachFile = true;
    const QString typedName = m_name.trimmed();
    const bool useTypedName = list.size() == 1 && !m_namesEachFile && !typedName.isEmpty();
    const QString source
        = m_source.trimmed().isEmpty() ? QStringLiteral("原生客户端上传") : m_source.trimmed();
    // Copied before the first co_await: the user can edit the fields while a file is going up, and
    // all files of one run should carry the same values.
    const QString type = m_type;
    const QString subjectId = m_subjectId;
    const QString requestPath = QStringLiteral("/api/plan-archive-files/") + *segment;
    const SavedFunction onSaved = m_onSaved;
    const quint64 generation = m_generation;
    QPointer<PlanArchiveController> self(this);
    // One flag for all the files: each is a write that holds it for the next.
    m_writer->begin();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString path = list[i];
        const bool last = i + 1 == list.size();
        PageWriteRequest request{.method = PageWriteMethod::post, .path = requestPath};
        try {
            // Each file is checked at its turn: the ones before it stay archived.
            if (!QFileInfo::exists(path))
                throw TextException(QStringLiteral("Exception: 文件不存在：") + path);
            const QString fileName = pathFileName(path);
            const QByteArray bytes = readUploadFile(UploadSource{fileName, path});
            request.body
                = archiveUploadBody(useTypedName ? typedName : fileName, type, source, subjectId,
                                    fileName, dataUrl(mimeTypeForFile(fileName), bytes));
            request.progress = m_upload;
            m_upload->start(QStringList{fileName});
        } catch (...) {
            // A failure here ends the run: later files are not tried, and selected ones stay
            // selected for the next press.
            m_writer->abandon(failureText(std::current_exception()));
            co_return;
        }
        request.intoDocument = [self, onSaved](const JsonObject& reply) {
            if (self && onSaved)
                onSaved(reply);
        };
        request.onWritten = [this, path, fromSelection](const JsonObject& reply) {
            archived(path, fromSelection, reply);
        };
        // With three files the first two hold the flag and the third releases it, so uploading()
        // does not drop between files and let a second run start.
        request.holdBusy = !last;
        if (last) {
            request.success = QStringLiteral("资料已上传并归档到学生档案");
            request.onDone = [this] { uploaded(); };
        }
        const bool written = co_await m_writer->write(std::move(request));
        // The object may be gone after the wait, so `self` comes before any member. A failed write
        // or another plan also leaves the remaining files unsent.
        if (!self || !written || generation != m_generation)
            co_return;
    }
}

void PlanArchiveController::archived(const QString& path, bool fromSelection,
                                     const JsonObject& reply)
{
    // Archived: a retry must not send it again.
    m_selected.removeOne(path);
    // A typed path is simply cleared. For a selection, the field moves on to the next remaining
    // file, but only if it still shows the one just archived.
    if (!fromSelection)
        m_path.clear();
    else if (cleanedArchivePath(m_path) == path)
        m_path = m_selected.value(0);
    // The reply replaces the plan only if it has the same id and a real archive list; otherwise
    // the tiles stay as they are.
    if (textValue(field(reply, "id")) == planId() && field(reply, "archiveFiles").is_array()) {
        m_plan = reply;
        readTiles();
    }
    Q_EMIT fieldsChanged();
}

void PlanArchiveController::uploaded()
{
    // Unlike reset(), this keeps the chosen type and the status line.
    m_selected.clear();
    m_path.clear();
    m_name.clear();
    m_source.clear();
    m_namesEachFile = false;
    Q_EMIT fieldsChanged();
}

}  // namespace taliro::plans
