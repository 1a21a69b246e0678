#pragma once

// The sealing key in the user's OS keyring (Secret Service, KWallet) through QtKeychain. Its
// plaintext fallback is never enabled: without a keyring the store reports itself unavailable.
//
// Every keyring job is bounded: one that has no answer within the time-out (a prompt nobody
// sees) counts as a refusal for a read and as unavailable for a store. QtKeychain runs one job at
// a time and its libsecret backend keeps a plain pointer to the job until the keyring answers,
// so such a job is left to finish on its own and released (deleteLater) when it does; until
// then reads and stores answer at once instead of queueing behind it.

#include "core/ports/sealing_key_store.h"

#include <chrono>

namespace taliro {

class SecretServiceKeyStore final : public SealingKeyStore
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{60000};

    explicit SecretServiceKeyStore(QString service = QStringLiteral("TaliroNative"),
                                   QString key = QStringLiteral("session-sealing-key"),
                                   std::chrono::milliseconds timeout = kDefaultTimeout);

    char tag() const override { return 'k'; }
    QString description() const override;
    QCoro::Task<SealingKeyRead> readKey() override;
    QCoro::Task<SealingKeyWrite> writeKey(QByteArray key) override;
    // Forgets the key (test clean-up; a missing key is no failure). Fails with
    // DataProtectionException.
    QCoro::Task<void> removeKey();

    // A job that ran out of time still waits for the keyring's answer.
    static bool waitingForLateAnswer();

private:
    QString m_service;
    QString m_key;
    std::chrono::milliseconds m_timeout;
};

}  // namespace taliro
