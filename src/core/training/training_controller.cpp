#include "core/training/training_controller.h"

#include <algorithm>

namespace taliro::training {

TrainingController::TrainingController(QObject* parent) : QObject(parent)
{
    connect(&m_writer, &PageWriter::busyChanged, this, &TrainingController::busyChanged);
    connect(&m_writer, &PageWriter::notice, this, &TrainingController::notice);
}

void TrainingController::setInputs(WorkspaceDocument document, PostOp post, PutOp put,
                                   RefreshOp refresh)
{
    m_writer.setOperations(PageOperations{.post = std::move(post), .put = std::move(put)},
                           std::move(refresh));
    if (document && document == m_document)
        return;
    m_document = std::move(document);
    static const JsonObject kEmpty;
    m_view = trainingView(m_document ? *m_document : kEmpty);
    m_recordIds.clear();
    m_recordIds.reserve(m_view.cards.size());
    for (const TrainingCard& card : m_view.cards)
        m_recordIds.push_back(card.id);
    Q_EMIT changed();
}

const JsonObject* TrainingController::record(const QString& id) const
{
    const auto found = std::find(m_recordIds.begin(), m_recordIds.end(), id);
    return found == m_recordIds.end() ? nullptr
                                      : m_view.records[size_t(found - m_recordIds.begin())];
}

QCoro::Task<void> TrainingController::create(QString userId, QString subjectId)
{
    const PageWriteRequest request{.path = QStringLiteral("/api/training-records"),
                                   .body = createBody(userId, subjectId),
                                   .success = QStringLiteral("培训记录已创建")};
    co_await m_writer.write(request);
}

QCoro::Task<void> TrainingController::update(QString recordId,
                                             std::vector<std::pair<QString, QString>> values,
                                             qint64 hours)
{
    // The dialog may have been open while a refresh removed the record.
    if (!record(recordId)) {
        Q_EMIT notice(QString::fromUtf16(kRecordGoneText));
        co_return;
    }
    const auto path = recordPath(recordId);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kMissingIdText));
        co_return;
    }
    const PageWriteRequest request{.method = PageWriteMethod::put,
                                   .path = *path,
                                   .body = updateBody(values, hours),
                                   .success = QStringLiteral("培训记录已更新")};
    co_await m_writer.write(request);
}

}  // namespace taliro::training
