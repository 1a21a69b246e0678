#pragma once

// The one way a page writes: the request goes through the page's operation for its method, the
// root's refresh follows, and the outcome is one notice (the success text, or the failure
// prefix + the failure's own text). While a write and its refresh run the writer is busy and a
// second write sends nothing. A writer destroyed meanwhile (its page gone) ends without a notice,
// a refresh or a change of its busy flag.
//
// Pages that put the server's answer into the document themselves (the student plans) give the
// writer no refresh and take the answer in `intoDocument`, which gets it even when the page is
// gone by then; work of several writes (an upload of several files) holds the flag from one
// write to the next.

#include "core/api/page_operations.h"
#include "core/app_exception.h"
#include "core/net/upload_progress.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

namespace taliro {

// The notice of an action on a record that is no longer in the document (a refresh removed it
// while the action's menu, dialog or confirmation was open): nothing is sent.
inline constexpr char16_t kRecordGoneText[] = u"该记录已不存在";

enum class PageWriteMethod { post, put, del };

struct PageWriteRequest
{
    PageWriteMethod method = PageWriteMethod::post;
    QString path;
    JsonObject body;  // not sent with del
    // The notice of a write that went through; none when empty.
    QString success;
    // Put before the failure's text.
    QString failurePrefix;
    // With the answer as soon as it arrives, also when the writer is gone (or reset) by then:
    // where a page puts the answer into the document instead of refetching it.
    std::function<void(const JsonObject& answer)> intoDocument;
    // With the answer once the write went through, before the refresh. A throw from it fails
    // the write with the thrown failure's text (an answer the page cannot use).
    std::function<void(const JsonObject& answer)> onWritten;
    // Once the write and its refresh went through, before the success notice.
    std::function<void()> onDone;
    // Once the write failed, before the failure notice.
    std::function<void()> onFailed;
    // More writes of the same work follow (the next file of an upload): after this one went
    // through the writer stays busy for the next write() (or abandon()); a failure ends the work.
    bool holdBusy = false;
    // A POST or PUT that carries files: sent through the page's upload operation, its bytes sent
    // reported here; the writer ends it (whole, or not) once the answer is in. The caller
    // start()s it with the names of the files.
    QPointer<UploadProgress> progress;
};

// Sends `body` to `path` through the operation of `method`; fails with "当前无法提交" when the
// page has no such operation, else as the operation does.
QCoro::Task<JsonObject> sendPageWrite(PageOperations operations, PageWriteMethod method,
                                      QString path, JsonObject body);

class PageWriter : public QObject
{
    Q_OBJECT
public:
    // How a failure reads in its notice: the failure's own message (the default), or the plain
    // words the chat and task tools show.
    using FailureWording = taliro::FailureWording;
    // Whether a failed refresh counts as the write's failure (the chat's reload) or is the
    // root's to report (the root's refresh, the default).
    enum class RefreshFailure { rootReports, failsTheWrite };

    explicit PageWriter(QObject* parent = nullptr);

    // The operations in force from now on; a write already running keeps those it started with.
    void setOperations(PageOperations operations, RefreshOp refresh);
    void setFailureWording(FailureWording wording) { m_failureWording = wording; }
    void setRefreshFailure(RefreshFailure rule) { m_refreshFailure = rule; }

    bool isBusy() const { return m_busy; }

    // Takes the busy flag for the work before a write (reading files): false, and nothing
    // changes, while a write runs. The next write() is the one it was taken for.
    bool begin();
    // Gives the flag taken by begin() back without writing: raises `notice` (when not empty),
    // then clears busy.
    void abandon(const QString& notice = {});

    // The page's write: busy from the call until the notice is out. Sends nothing and gives
    // false while another write runs; true when the write (and the refresh, where its failure
    // counts) went through.
    QCoro::Task<bool> write(PageWriteRequest request);
    // A write beside the page's others (marking one notification read, one invitation): it
    // neither waits for them nor sets busy; notice and hooks as write().
    QCoro::Task<bool> send(PageWriteRequest request);

    // The page shows another record now: the writes running end as if the writer were gone
    // (only their intoDocument still gets the answer; no refresh, hook, notice or change of the
    // flag), and the writer is free at once.
    void reset();

Q_SIGNALS:
    void busyChanged(bool busy);
    void notice(const QString& text);

private:
    QCoro::Task<bool> run(PageWriteRequest request, bool exclusive);
    void setBusy(bool busy);

    PageOperations m_operations;
    RefreshOp m_refresh;
    FailureWording m_failureWording = FailureWording::message;
    RefreshFailure m_refreshFailure = RefreshFailure::rootReports;
    bool m_busy = false;
    bool m_claimed = false;
    quint64 m_generation = 0;  // counts reset()
};

}  // namespace taliro
