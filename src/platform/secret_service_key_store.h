#pragma once

// The sealing key in the user's OS keyring (Secret Service, KWallet) through QtKeychain. Its
// plaintext fallback is never enabled: without a keyring the store reports itself unavailable.

#include "platform/sealing_key_store.h"

namespace taliro {

class SecretServiceKeyStore final : public SealingKeyStore
{
public:
    explicit SecretServiceKeyStore(QString service = QStringLiteral("TaliroNative"),
                                   QString key = QStringLiteral("session-sealing-key"));

    char tag() const override { return 'k'; }
    QString description() const override;
    QCoro::Task<SealingKeyRead> readKey() override;
    QCoro::Task<void> writeKey(QByteArray key) override;
    // Forgets the key (test clean-up; a missing key is no failure).
    QCoro::Task<void> removeKey();

private:
    QString m_service;
    QString m_key;
};

}  // namespace taliro
