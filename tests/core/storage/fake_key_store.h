/*
 * Lets a test decide what a read of the sealing key reports: the test sets status and key
 * directly, and readKey() packs them into a reply without waiting for anything.
 */
#pragma once

// A key store held in memory; one instance stands for one user's keyring.

#include "platform/data_protector.h"
#include "platform/sealing_key_store.h"

class FakeKeyStore final : public taliro::SealingKeyStore
{
public:
    explicit FakeKeyStore(char tag = 'k') : m_tag(tag) {}

    // A fresh store acts as a keyring that holds no key yet.
    taliro::SealingKeyRead::Status status = taliro::SealingKeyRead::Status::missing;
    QByteArray key;
    int writes = 0;

    char tag() const override { return m_tag; }
    QString description() const override { return QStringLiteral("fake store"); }
    QCoro::Task<taliro::SealingKeyRead> readKey() override
    {
        taliro::SealingKeyRead read;
        read.status = status;
        // The key goes out only with found, so bytes left in key do not leak into a missing,
        // refused or unavailable reply.
        if (status == taliro::SealingKeyRead::Status::found)
            read.key = key;
        read.detail = QStringLiteral("fake");
        co_return read;
    }
    QCoro::Task<void> writeKey(QByteArray newKey) override
    {
        if (status == taliro::SealingKeyRead::Status::unavailable || status == taliro::SealingKeyRead::Status::refused)
            throw taliro::DataProtectionException(QStringLiteral("fake store cannot write"));
        key = newKey;
        status = taliro::SealingKeyRead::Status::found;
        ++writes;
        co_return;
    }

private:
    char m_tag;
};
