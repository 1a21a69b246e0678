#pragma once

// A key store held in memory; one instance stands for one user's keyring or key file.

#include "core/ports/data_protector.h"
#include "core/ports/sealing_key_store.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <optional>

class FakeKeyStore final : public taliro::SealingKeyStore
{
public:
    explicit FakeKeyStore(char tag = 'k') : m_tag(tag) { }

    // What a read finds; a found key is handed out as it is (any length).
    taliro::SealingKeyRead::Status status = taliro::SealingKeyRead::Status::missing;
    QByteArray key;
    // What a store answers; when it is stored, reads find the new key from then on. Unset:
    // stored while reads answer (missing or found), else unavailable.
    std::optional<taliro::SealingKeyWrite::Status> writeStatus;
    // Each answer comes this much later (a slow keyring, or one whose bound runs out).
    std::chrono::milliseconds delay{0};
    int reads = 0;
    int writes = 0;

    char tag() const override { return m_tag; }
    QString description() const override
    {
        return QStringLiteral("fake store %1").arg(QLatin1Char(m_tag));
    }
    QCoro::Task<taliro::SealingKeyRead> readKey() override
    {
        ++reads;
        co_await later();
        taliro::SealingKeyRead read;
        read.status = status;
        if (status == taliro::SealingKeyRead::Status::found)
            read.key = key;
        read.detail = QStringLiteral("fake");
        co_return read;
    }
    QCoro::Task<taliro::SealingKeyWrite> writeKey(QByteArray newKey) override
    {
        ++writes;
        co_await later();
        using Status = taliro::SealingKeyRead::Status;
        taliro::SealingKeyWrite write;
        write.status = writeStatus.value_or(status == Status::missing || status == Status::found
                                                ? taliro::SealingKeyWrite::Status::stored
                                                : taliro::SealingKeyWrite::Status::unavailable);
        write.detail = QStringLiteral("fake");
        if (write.status == taliro::SealingKeyWrite::Status::stored) {
            key = newKey;
            status = Status::found;
        }
        co_return write;
    }

private:
    struct Later
    {
        std::chrono::milliseconds delay;
        bool await_ready() const noexcept { return delay.count() <= 0; }
        void await_suspend(std::coroutine_handle<> handle) const
        {
            QTimer::singleShot(delay, QCoreApplication::instance(), [handle] { handle.resume(); });
        }
        void await_resume() const noexcept { }
    };
    Later later() const { return Later{delay}; }

    char m_tag;
};
