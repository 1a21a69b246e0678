#pragma once

// DataProtector on libsodium's secretbox (XSalsa20-Poly1305) with a random 32-byte key per user.
//
// Sealed layout: the format tag "TSB1", one byte naming the key store that holds the key, the
// 24-byte nonce, then the secretbox (16-byte MAC + cipher text). Opening asks exactly the store
// the tag names, so data sealed while the keyring was away is not opened with another key.
// Sealing uses the first store that holds a key or can take a new one: a keyring that cannot
// store (no collection, no prompter, no answer in time) hands over to the key file. A store that
// refuses to read (a locked keyring) or whose user declines the store stops the search: a key
// that lives in the keyring never moves to a weaker place behind the user's back. The log
// category "taliro.sealing" says which store keeps the key and why (never the key).

#include "core/ports/data_protector.h"
#include "core/ports/sealing_key_store.h"

#include <memory>
#include <vector>

namespace taliro {

class SodiumDataProtector final : public DataProtector
{
public:
    // `stores` in order of preference.
    explicit SodiumDataProtector(std::vector<std::shared_ptr<SealingKeyStore>> stores);

    QCoro::Task<QByteArray> protect(QByteArray plain) override;
    QCoro::Task<QByteArray> unprotect(QByteArray sealed) override;

    static constexpr std::string_view kFormatTag = "TSB1";
    static constexpr int kKeyBytes = 32;

private:
    std::vector<std::shared_ptr<SealingKeyStore>> m_stores;
};

// The protector of this user on this machine (keyring, else key file), shared by the process.
std::shared_ptr<DataProtector> platformDataProtector();

}  // namespace taliro
