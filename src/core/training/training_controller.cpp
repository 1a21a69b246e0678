#include "core/training/training_controller.h"

#include "core/api/page_write.h"
#include "core/app_exception.h"

#include <QPointer>

namespace taliro::training {

TrainingController::TrainingController(QObject* parent) : QObject(parent) {}

void TrainingController::setInputs(WorkspaceDocument document, PostOp post, PutOp put, RefreshOp refresh)
{
    m_post = std::move(post);
    m_put = std::move(put);
    m_refresh = std::move(refresh);
    if (document && document == m_document)
        return;
    m_document = std::move(document);
    static const JsonObject kEmpty;
    m_view = trainingView(m_document ? *m_document : kEmpty);
    Q_EMIT changed();
}

QCoro::Task<void> TrainingController::create(QString userId, QString subjectId)
{
    const JsonObject body = createBody(userId, subjectId);
    co_await run(QStringLiteral("/api/training-records"), body, false, QStringLiteral("培训记录已创建"));
}

QCoro::Task<void> TrainingController::update(QString recordId, std::vector<std::pair<QString, QString>> values,
                                             qint64 hours)
{
    const auto path = recordPath(recordId);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kMissingIdText));
        co_return;
    }
    const JsonObject body = updateBody(values, hours);
    co_await run(*path, body, true, QStringLiteral("培训记录已更新"));
}

QCoro::Task<void> TrainingController::run(QString path, JsonObject body, bool usePut, QString success)
{
    if (m_busy)
        co_return;
    QPointer<TrainingController> self(this);
    setBusy(true);
    PageWrite write;
    if (const auto send = usePut ? m_put : m_post)
        write = [send, path, body]() { return send(path, body); };
    const std::optional<QString> failure = co_await writeThenRefresh(QPointer<QObject>(self.data()), write, m_refresh);
    if (!self)
        co_return;
    Q_EMIT notice(failure ? *failure : success);
    setBusy(false);
}

void TrainingController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

}  // namespace taliro::training
