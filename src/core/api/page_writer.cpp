/*
 * Sends page writes through the operations a page was given and carries each through its refresh,
 * callbacks and notice. write() holds the busy flag while it runs and send() leaves it alone;
 * begin() claims the flag ahead of a write and abandon() gives it back. After each wait or
 * callback a run goes on only while the writer exists and its generation is unchanged, because
 * either may end it.
 */
#include "core/api/page_writer.h"

#include "core/app_exception.h"
#include "core/json/lenient.h"

#include <QPointer>

namespace taliro {

QCoro::Task<JsonObject> sendPageWrite(PageOperations operations, PageWriteMethod method,
                                      QString path, JsonObject body)
{
    switch (method) {
    case PageWriteMethod::post:
        if (operations.post)
            co_return co_await operations.post(path, body);
        break;
    case PageWriteMethod::put:
        if (operations.put)
            co_return co_await operations.put(path, body);
        break;
    case PageWriteMethod::del:
        if (operations.del)
            co_return co_await operations.del(path);
        break;
    }
    // Reached when the chosen operation is empty; calling an empty function value would raise an
    // error without a display text.
    throw TextException(QStringLiteral("当前无法提交"));
}

QCoro::Task<JsonObject> sendUpload(PageOperations operations, QByteArray method, QString path,
                                   JsonObject body, UploadProgress* progress)
{
    if (operations.upload)
        co_return co_await operations.upload(method, path, std::move(body), progress);
    // The method is compared exactly, so any other spelling ends in the throw below. These two
    // fallbacks don't touch the progress.
    if (method == "PUT" && operations.put)
        co_return co_await operations.put(path, std::move(body));
    if (method == "POST" && operations.post)
        co_return co_await operations.post(path, std::move(body));
    throw TextException(QStringLiteral("当前无法提交"));
}

PageWriter::PageWriter(QObject* parent) : QObject(parent) { }

void PageWriter::setOperations(PageOperations operations, RefreshOp refresh)
{
    m_operations = std::move(operations);
    m_refresh = std::move(refresh);
}

bool PageWriter::begin()
{
    if (m_busy)
        return false;
    m_claimed = true;
    setBusy(true);
    return true;
}

void PageWriter::abandon(const QString& notice)
{
    if (!m_claimed)
        return;
    m_claimed = false;
    // A slot on the notice may delete the writer, so the flag is released only if it survived.
    // Until then the writer is busy but unclaimed, and begin() or write() called from the slot is
    // refused.
    QPointer<PageWriter> self(this);
    if (!notice.isEmpty())
        Q_EMIT this->notice(notice);
    if (self)
        setBusy(false);
}

QCoro::Task<bool> PageWriter::write(PageWriteRequest request)
{
    // Busy with a claim means the flag was reserved for this call. After begin() the first write()
    // passes and uses up the claim; a second one meanwhile finds busy set and no claim, and
    // returns false without a notice.
    if (m_busy && !m_claimed)
        co_return false;
    m_claimed = false;
    setBusy(true);
    co_return co_await run(std::move(request), true);
}

QCoro::Task<bool> PageWriter::send(PageWriteRequest request)
{
    co_return co_await run(std::move(request), false);
}

void PageWriter::reset()
{
    // Disowns the runs under way: one started at generation 4 finds 5 at its next check and
    // returns false. Its request is not cancelled here.
    ++m_generation;
    m_claimed = false;
    setBusy(false);
}

QCoro::Task<bool> PageWriter::run(PageWriteRequest request, bool exclusive)
{
    QPointer<PageWriter> self(this);
    const quint64 generation = m_generation;
    // Whether the page that started the write still waits for its end.
    const auto current = [&self, generation] { return self && self->m_generation == generation; };
    // The operations of the moment the write starts.
    const PageOperations operations = m_operations;
    const RefreshOp refresh = m_refresh;
    std::exception_ptr failure;
    try {
        JsonObject answer;
        // A delete has no body to report, so it takes the plain path and its progress only hears
        // of the end.
        if (request.progress && request.method != PageWriteMethod::del) {
            UploadProgress* progress = request.progress;
            const QByteArray method = request.method == PageWriteMethod::put ? "PUT" : "POST";
            answer = co_await sendUpload(operations, method, request.path, std::move(request.body),
                                         progress);
        } else {
            answer = co_await sendPageWrite(operations, request.method, request.path, request.body);
        }
        if (request.progress)
            request.progress->finish(true);
        // Called even when the writer was reset or destroyed during the wait, so it must not
        // depend on the page; onWritten is held back in that case. An exception from either counts
        // as a failure of the write.
        if (request.intoDocument)
            request.intoDocument(answer);
        if (current() && request.onWritten)
            request.onWritten(answer);
    } catch (...) {
        failure = std::current_exception();
        if (request.progress)
            request.progress->finish(false);
    }
    if (!current())
        co_return false;
    if (!failure && refresh) {
        try {
            co_await refresh();
        } catch (...) {
            // Otherwise the refresh failure is dropped and the run ends as a success. When it
            // counts, onFailed and the failure notice follow although the write itself went
            // through.
            if (current() && m_refreshFailure == RefreshFailure::failsTheWrite)
                failure = std::current_exception();
        }
        if (!current())
            co_return false;
    }
    if (!failure && request.onDone) {
        request.onDone();
        if (!current())
            co_return false;
    }
    if (failure && request.onFailed) {
        request.onFailed();
        if (!current())
            co_return false;
    }
    if (failure) {
        const QString reason = failureText(failure, m_failureWording);
        Q_EMIT notice(request.failurePrefix + reason);
    } else if (!request.success.isEmpty()) {
        Q_EMIT notice(request.success);
    }
    // The notice's slots may have reset or deleted the writer; a reset one may already be busy
    // with another write, whose flag must stay.
    if (!current())
        co_return false;
    if (exclusive) {
        // With holdBusy the flag stays set and only the claim returns, so the next write() passes
        // while begin() is refused. A failure releases the flag regardless.
        if (!failure && request.holdBusy)
            m_claimed = true;  // the next write of the same work
        else
            setBusy(false);
    }
    co_return !failure;
}

void PageWriter::setBusy(bool busy)
{
    // Signals real changes only: a write() after begin() sets the flag again without a second
    // signal.
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

}  // namespace taliro
