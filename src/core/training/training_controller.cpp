/*
 * Turns each new document into the page's view and sends the page's writes through `m_writer`,
 * whose busy and notice signals are passed on. `setInputs` has to supply the operations before a
 * write can go out. A create remembers the record ids of the current view, then compares them with
 * the view present once the write is done to find the new record.
 */
#include "core/training/training_controller.h"

#include "core/json/record_readers.h"

#include <algorithm>

namespace taliro::training {

TrainingController::TrainingController(QObject* parent) : QObject(parent)
{
    connect(&m_writer, &PageWriter::busyChanged, this, &TrainingController::busyChanged);
    connect(&m_writer, &PageWriter::notice, this, &TrainingController::notice);
}

void TrainingController::setInputs(Inputs inputs)
{
    // Set before the early return below, so fresh operations are taken even when the document is
    // the same.
    m_writer.setOperations(
        PageOperations{.post = std::move(inputs.post), .put = std::move(inputs.put)},
        std::move(inputs.refresh));
    // A null document doesn't stop here: it gives an empty view and `changed` each time.
    if (inputs.document && inputs.document == m_document)
        return;
    // The view's records are pointers into this document, so it is held as long as they are;
    // `kEmpty` is static for the same reason.
    m_document = std::move(inputs.document);
    static const SectionedDocument kEmpty;
    m_view = trainingView(m_document ? *m_document : kEmpty);
    Q_EMIT changed();
}

const JsonObject* TrainingController::record(const QString& id) const
{
    // Read as the cards read it: the first record with the id.
    const auto found = std::find_if(
        m_view.records.begin(), m_view.records.end(),
        [&id](const JsonObject* record) { return records::text(field(*record, "id")) == id; });
    return found == m_view.records.end() ? nullptr : *found;
}

QSet<QString> TrainingController::recordIds() const
{
    QSet<QString> ids;
    for (const JsonObject* record : m_view.records)
        ids.insert(records::text(field(*record, "id")));
    return ids;
}

void TrainingController::revealStarted(const QString& userId, const QSet<QString>& known)
{
    // The answer says nothing the page reads; the refreshed document holds the new record.
    QString started;
    // No break, so the last match wins: with a and b known and a, b, c, d now there, c and d both
    // this user's, d is announced.
    for (const JsonObject* record : m_view.records) {
        const QString id = records::text(field(*record, "id"));
        if (!id.isEmpty() && !known.contains(id)
            && records::text(field(*record, "userId")) == userId)
            started = id;
    }
    if (!started.isEmpty())
        Q_EMIT recordStarted(started);
}

QCoro::Task<void> TrainingController::create(QString userId, QString subjectId)
{
    PageWriteRequest request{.path = QStringLiteral("/api/training-records"),
                             .body = createBody(userId, subjectId),
                             .success = QStringLiteral("培训记录已创建")};
    // `recordIds()` runs here, before the write starts; taken any later, the set could already
    // hold the new record and nothing would be announced.
    request.onDone = [this, userId, known = recordIds()] { revealStarted(userId, known); };
    co_await m_writer.write(std::move(request));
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
    // A record can be found and still have an id that makes no path segment; nothing is sent then.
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
