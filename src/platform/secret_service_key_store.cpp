#include "platform/secret_service_key_store.h"

#include "core/net/reply_awaiter.h"
#include "platform/data_protector.h"

#include <QPointer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace taliro {

namespace {

// Starts a keychain job and resumes once it has finished (or is gone), through a queued call
// so the job is never released inside its own signal.
class JobFinished final : public net::QueuedWakeup
{
public:
    explicit JobFinished(QKeychain::Job* job) : m_job(job) { m_ready = !job; }

private:
    void connectSignals(const std::shared_ptr<State>& state) override
    {
        QKeychain::Job* job = m_job.data();
        if (!job) {
            wake(state);
            return;
        }
        state->connections.push_back(QObject::connect(job, &QKeychain::Job::finished, [state] { wake(state); }));
        state->connections.push_back(QObject::connect(job, &QObject::destroyed, [state] { wake(state); }));
        job->start();
    }

    QPointer<QKeychain::Job> m_job;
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
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

SealingKeyRead::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SealingKeyRead::Status::found;
    case QKeychain::EntryNotFound:
        return SealingKeyRead::Status::missing;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return SealingKeyRead::Status::refused;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
    default:
        // No keyring service on the bus, or no session bus at all.
        return SealingKeyRead::Status::unavailable;
    }
}

}  // namespace

SecretServiceKeyStore::SecretServiceKeyStore(QString service, QString key)
    : m_service(std::move(service)), m_key(std::move(key))
{
}

QString SecretServiceKeyStore::description() const
{
    return QStringLiteral("Secret Service keyring");
}

QCoro::Task<SealingKeyRead> SecretServiceKeyStore::readKey()
{
    auto job = prepared<QKeychain::ReadPasswordJob>(m_service, m_key);
    QPointer<QKeychain::ReadPasswordJob> watched(job.get());
    co_await JobFinished(job.get());
    SealingKeyRead read;
    if (!watched) {
        job.release();
        read.status = SealingKeyRead::Status::unavailable;
        read.detail = QStringLiteral("keyring job vanished");
        co_return read;
    }
    read.status = statusOf(job->error());
    if (read.status == SealingKeyRead::Status::found)
        read.key = job->binaryData();
    else
        read.detail = job->errorString();
    co_return read;
}

QCoro::Task<void> SecretServiceKeyStore::writeKey(QByteArray key)
{
    auto job = prepared<QKeychain::WritePasswordJob>(m_service, m_key);
    job->setBinaryData(key);
    QPointer<QKeychain::WritePasswordJob> watched(job.get());
    co_await JobFinished(job.get());
    if (!watched) {
        job.release();
        throw DataProtectionException(QStringLiteral("无法把会话密钥存入系统密钥环。"));
    }
    if (job->error() != QKeychain::NoError)
        throw DataProtectionException(QStringLiteral("无法把会话密钥存入系统密钥环：%1").arg(job->errorString()));
}

QCoro::Task<void> SecretServiceKeyStore::removeKey()
{
    auto job = prepared<QKeychain::DeletePasswordJob>(m_service, m_key);
    QPointer<QKeychain::DeletePasswordJob> watched(job.get());
    co_await JobFinished(job.get());
    if (!watched) {
        job.release();
        co_return;
    }
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw DataProtectionException(QStringLiteral("无法从系统密钥环删除会话密钥：%1").arg(job->errorString()));
}

}  // namespace taliro
