/*
 * Reads, stores and deletes one key through QtKeychain jobs, each awaited under a time limit. An
 * operation first checks whether an earlier job is still unanswered, then prepares a job, runs it
 * through runJob and turns its end into a status or an exception. A job that times out goes to
 * leaveToFinish, which records it in a slot shared by the whole process. While that slot holds a
 * live job, new operations on every store object answer at once.
 */
#include "platform/secret_service_key_store.h"

#include "core/net/reply_awaiter.h"
#include "core/ports/data_protector.h"
#include "platform/keychain_outcomes.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace taliro {

namespace {

// Starts a keychain job and resumes once it has finished, is gone or its time ran out, through
// a queued call so the job is never released inside its own signal.
class JobFinished final : public net::QueuedWakeup
{
public:
    JobFinished(QKeychain::Job* job, QTimer* timer) : m_job(job), m_timer(timer) { m_ready = !job; }

private:
    void connectSignals(const std::shared_ptr<State>& state) override
    {
        QKeychain::Job* job = m_job.data();
        if (!job) {
            wake(state);
            return;
        }
        // Connected before the job starts, so a job that finishes inside start() is noticed as
        // well.
        state->connections.push_back(
            QObject::connect(job, &QKeychain::Job::finished, [state] { wake(state); }));
        // A job destroyed without finishing must also wake the waiter, which would otherwise
        // resume only at the time-out.
        state->connections.push_back(
            QObject::connect(job, &QObject::destroyed, [state] { wake(state); }));
        state->connections.push_back(
            QObject::connect(m_timer, &QTimer::timeout, [state] { wake(state); }));
        m_timer->start();
        job->start();
    }

    QPointer<QKeychain::Job> m_job;
    QTimer* m_timer;
};

// Jobs are released with deleteLater once their result is read.
struct JobDeleter
{
    void operator()(QKeychain::Job* job) const
    {
        if (job)
            job->deleteLater();
    }
};
template<typename J>
using JobPtr = std::unique_ptr<J, JobDeleter>;

template<typename J>
JobPtr<J> prepared(const QString& service, const QString& key)
{
    JobPtr<J> job(new J(service));
    // Auto-delete is off because the result is read after finished has fired; the JobPtr decides
    // when the job goes.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

enum class JobEnd { finished, vanished, timedOut };

QCoro::Task<JobEnd> runJob(QKeychain::Job* job, std::chrono::milliseconds timeout)
{
    // Turns null if the job is destroyed during the wait, so it is not touched again afterwards.
    QPointer<QKeychain::Job> watched(job);
    bool finished = false;
    const auto noted
        = QObject::connect(job, &QKeychain::Job::finished, [&finished] { finished = true; });
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(timeout);
    co_await JobFinished(job, &timer);
    if (!watched)
        co_return JobEnd::vanished;
    // The lambda writes to a local of this coroutine, and a timed-out job outlives it, so the
    // connection has to go before returning.
    QObject::disconnect(noted);
    // An answer that came in while the resume was queued still counts.
    co_return finished ? JobEnd::finished : JobEnd::timedOut;
}

// The job that ran out of time, while it still waits for the keyring's answer.
struct LateJob
{
    QPointer<QKeychain::Job> job;
    bool read = false;
};

LateJob& lateJob()
{
    // One slot for all stores in the process; the QPointer clears itself when the job is deleted,
    // which ends the waiting state without further bookkeeping.
    static LateJob late;
    return late;
}

template<typename J>
void leaveToFinish(JobPtr<J> job, bool read)
{
    // Ownership passes from the smart pointer to the job, which deletes itself once finished.
    // Letting the pointer expire here would schedule the deletion while the keyring may still
    // answer.
    QKeychain::Job* raw = job.release();
    QObject::connect(raw, &QKeychain::Job::finished, raw, &QObject::deleteLater);
    lateJob() = LateJob{raw, read};
}

QString timedOutText(std::chrono::milliseconds timeout)
{
    return QStringLiteral("系统密钥环在 %1 毫秒内没有回应").arg(timeout.count());
}

QString stillWaitingText()
{
    return QStringLiteral("系统密钥环仍未回应之前的请求");
}

}  // namespace

SecretServiceKeyStore::SecretServiceKeyStore(QString service, QString key,
                                             std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_key(std::move(key)), m_timeout(timeout)
{ }

QString SecretServiceKeyStore::description() const
{
    return QStringLiteral("Secret Service keyring");
}

bool SecretServiceKeyStore::waitingForLateAnswer()
{
    return !lateJob().job.isNull();
}

QCoro::Task<SealingKeyRead> SecretServiceKeyStore::readKey()
{
    SealingKeyRead read;
    if (const LateJob& late = lateJob(); late.job) {
        // A late read may be an unlock prompt in front of the key: still a refusal. Behind a late
        // store there is no key of ours.
        read.status
            = late.read ? SealingKeyRead::Status::refused : SealingKeyRead::Status::unavailable;
        read.detail = stillWaitingText();
        co_return read;
    }
    auto job = prepared<QKeychain::ReadPasswordJob>(m_service, m_key);
    const JobEnd end = co_await runJob(job.get(), m_timeout);
    if (end == JobEnd::vanished) {
        // The object is already destroyed, so the pointer is given up rather than used for
        // deleteLater.
        job.release();
        read.status = SealingKeyRead::Status::unavailable;
        read.detail = QStringLiteral("keyring job vanished");
        co_return read;
    }
    if (end == JobEnd::timedOut) {
        // Recorded as a read, so later reads are refused too and protect does not move on to
        // another store's key meanwhile.
        leaveToFinish(std::move(job), true);
        read.status = SealingKeyRead::Status::refused;
        read.detail = timedOutText(m_timeout);
        co_return read;
    }
    read.status = keyringReadStatus(job->error());
    if (read.status == SealingKeyRead::Status::found)
        read.key = job->binaryData();
    else
        read.detail = job->errorString();
    co_return read;
}

QCoro::Task<SealingKeyWrite> SecretServiceKeyStore::writeKey(QByteArray key)
{
    SealingKeyWrite write;
    if (lateJob().job) {
        write.detail = stillWaitingText();
        co_return write;
    }
    auto job = prepared<QKeychain::WritePasswordJob>(m_service, m_key);
    job->setBinaryData(key);
    const JobEnd end = co_await runJob(job.get(), m_timeout);
    if (end == JobEnd::vanished) {
        job.release();
        write.detail = QStringLiteral("keyring job vanished");
        co_return write;
    }
    if (end == JobEnd::timedOut) {
        // Recorded as not a read: later reads report unavailable, which lets protect go on to the
        // next store.
        leaveToFinish(std::move(job), false);
        write.detail = timedOutText(m_timeout);
        co_return write;
    }
    write.status = keyringWriteStatus(job->error());
    if (write.status != SealingKeyWrite::Status::stored)
        write.detail = job->errorString();
    co_return write;
}

QCoro::Task<void> SecretServiceKeyStore::removeKey()
{
    // Deletion returns no status, so a pending job, a time-out and a keyring error are reported by
    // exception.
    if (lateJob().job)
        throw DataProtectionException(stillWaitingText());
    auto job = prepared<QKeychain::DeletePasswordJob>(m_service, m_key);
    const JobEnd end = co_await runJob(job.get(), m_timeout);
    if (end == JobEnd::vanished) {
        job.release();
        co_return;
    }
    if (end == JobEnd::timedOut) {
        leaveToFinish(std::move(job), false);
        throw DataProtectionException(timedOutText(m_timeout));
    }
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw DataProtectionException(
            QStringLiteral("无法从系统密钥环删除会话密钥：%1").arg(job->errorString()));
}

}  // namespace taliro
