#include "core/training/training_controller.h"


namespace taliro::training {

TrainingController::TrainingController(QObject* parent) : QObject(parent)
{
    connect(&m_writer, &PageWriter::busyChanged, this, &TrainingController::busyChanged);
    connect(&m_writer, &PageWriter::notice, this, &TrainingController::notice);
}

void TrainingController::setInputs(WorkspaceDocument document, PostOp post, PutOp put, RefreshOp refresh)
{
    m_writer.setOperations(PageOperations{.post = std::move(post), .put = std::move(put)}, std::move(refresh));
    if (document && document == m_document)
        return;
    m_document = std::move(document);
    static const JsonObject kEmpty;
    m_view = trainingView(m_document ? *m_document : kEmpty);
    Q_EMIT changed();
}

QCoro::Task<void> TrainingController::create(QString userId, QString subjectId)
{
    const PageWriteRequest request{.path = QStringLiteral("/api/training-records"),
                                   .body = createBody(userId, subjectId),
                                   .success = QStringLiteral("培训记录已创建")};
    co_await m_writer.write(request);
}

QCoro::Task<void> TrainingController::update(QString recordId, std::vector<std::pair<QString, QString>> values,
                                             qint64 hours)
{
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
