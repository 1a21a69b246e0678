/*
 * Seals data with a secret key kept in one of several stores and opens it again. protect walks the
 * stores in order until one gives or accepts a key, then encrypts under a fresh nonce and writes
 * the store's tag into the header. unprotect reads that tag and asks just the matching store, and
 * it never creates a key. Both begin with ensureSodium, because the library has to be initialised
 * before its random and cipher functions are used.
 */
#include "platform/sodium_data_protector.h"

#include "platform/key_file_store.h"
#include "platform/secret_service_key_store.h"

#include <QLoggingCategory>

#include <sodium.h>

namespace taliro {

Q_LOGGING_CATEGORY(lcSealing, "taliro.sealing")

namespace {

// Format tag plus the one-byte store tag: 4 + 1 = 5 bytes.
constexpr qsizetype kHeaderBytes = SodiumDataProtector::kFormatTag.size() + 1;

void ensureSodium()
{
    // sodium_init returns 1 when the library is already initialised, so repeated calls are fine
    // and only a negative result is a failure.
    if (sodium_init() < 0)
        throw DataProtectionException(QStringLiteral("加密组件初始化失败。"));
}

bool validKey(const SealingKeyRead& read)
{
    // The length must match exactly because secretbox takes a bare pointer and reads 32 bytes from
    // it; a shorter key would be read past its end.
    return read.status == SealingKeyRead::Status::found
        && read.key.size() == SodiumDataProtector::kKeyBytes;
}

QByteArray randomKey()
{
    QByteArray key(SodiumDataProtector::kKeyBytes, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

}  // namespace

SodiumDataProtector::SodiumDataProtector(std::vector<std::shared_ptr<SealingKeyStore>> stores)
    : m_stores(std::move(stores))
{ }

QCoro::Task<QByteArray> SodiumDataProtector::protect(QByteArray plain)
{
    ensureSodium();
    QByteArray key;
    SealingKeyStore* chosen = nullptr;
    QStringList reasons;  // why the stores before the chosen one were passed over
    for (const auto& store : m_stores) {
        const SealingKeyRead read = co_await store->readKey();
        if (read.status == SealingKeyRead::Status::unavailable) {
            reasons << store->description() + QStringLiteral(": ") + read.detail;
            continue;
        }
        if (read.status == SealingKeyRead::Status::refused) {
            // The key may be right there behind the lock: never seal with another one.
            throw DataProtectionException(QStringLiteral("无法读取会话密钥（%1）：%2")
                                              .arg(store->description(), read.detail));
        }
        if (validKey(read)) {
            key = read.key;
            chosen = store.get();
            break;
        }
        // No key yet (or an unusable one): a fresh random key replaces it.
        const QByteArray fresh = randomKey();
        // The fresh key is used only after the store confirms it, as data sealed with an unsaved
        // key could not be opened later.
        const SealingKeyWrite write = co_await store->writeKey(fresh);
        if (write.status == SealingKeyWrite::Status::stored) {
            key = fresh;
            chosen = store.get();
            break;
        }
        if (write.status == SealingKeyWrite::Status::refused) {
            throw DataProtectionException(QStringLiteral("会话密钥未能保存（%1）：%2")
                                              .arg(store->description(), write.detail));
        }
        // This store cannot keep a key now; nothing of it was used, so the next one may.
        reasons << store->description() + QStringLiteral(" cannot store a key: ") + write.detail;
    }
    if (!chosen) {
        throw DataProtectionException(
            QStringLiteral("没有可用的会话密钥存储：%1").arg(reasons.join(QStringLiteral("; "))));
    }
    // Said once, and again only when the store or the reason changes.
    static QString logged;
    const QString line = reasons.isEmpty()
        ? QStringLiteral("session key kept in %1").arg(chosen->description())
        : QStringLiteral("session key kept in %1 (%2)")
              .arg(chosen->description(), reasons.join(QStringLiteral("; ")));
    if (logged != line) {
        logged = line;
        qCInfo(lcSealing).noquote() << line;
    }

    QByteArray sealed;
    // The final size is 5 header + 24 nonce + 16 MAC bytes plus the plain text: 3 bytes seal to
    // 48, empty input to 45.
    sealed.reserve(kHeaderBytes + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES
                   + plain.size());
    sealed.append(kFormatTag.data(), static_cast<qsizetype>(kFormatTag.size()));
    sealed.append(chosen->tag());
    // Each sealing needs its own nonce, since reusing one under the same key breaks secretbox's
    // secrecy. It is not secret and is stored in the clear before the box.
    QByteArray nonce(crypto_secretbox_NONCEBYTES, Qt::Uninitialized);
    randombytes_buf(nonce.data(), static_cast<size_t>(nonce.size()));
    sealed.append(nonce);
    QByteArray box(crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()),
                          reinterpret_cast<const unsigned char*>(nonce.constData()),
                          reinterpret_cast<const unsigned char*>(key.constData()));
    sealed.append(box);
    co_return sealed;
}

QCoro::Task<QByteArray> SodiumDataProtector::unprotect(QByteArray sealed)
{
    ensureSodium();
    // Checked before any offset is used, which also keeps the length subtractions further down
    // from going below zero. Exactly 45 bytes is accepted: that is sealed empty data.
    const qsizetype minimum
        = kHeaderBytes + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (sealed.size() < minimum
        || !sealed.startsWith(QByteArray::fromRawData(kFormatTag.data(), kFormatTag.size())))
        throw DataProtectionException(QStringLiteral("加密数据格式无法识别。"));
    const char tag = sealed.at(kFormatTag.size());
    SealingKeyStore* store = nullptr;
    // The first store with the tag is taken, so the stores of one protector need distinct tags.
    for (const auto& candidate : m_stores) {
        if (candidate->tag() == tag) {
            store = candidate.get();
            break;
        }
    }
    if (!store)
        throw DataProtectionException(QStringLiteral("加密数据使用了未知的密钥存储。"));

    // Unlike in protect, a missing key is not replaced here: a new one could not open data sealed
    // with the old one.
    const SealingKeyRead read = co_await store->readKey();
    if (!validKey(read)) {
        throw DataProtectionException(
            QStringLiteral("会话密钥不可用（%1）：%2")
                .arg(store->description(),
                     read.detail.isEmpty() ? QStringLiteral("未找到密钥") : read.detail));
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData() + kHeaderBytes);
    const auto* box = nonce + crypto_secretbox_NONCEBYTES;
    // For 48 sealed bytes the box has 48 - 5 - 24 = 19 bytes, of which 16 are the MAC, leaving 3
    // of plain text.
    const auto boxBytes = static_cast<unsigned long long>(sealed.size() - kHeaderBytes
                                                          - crypto_secretbox_NONCEBYTES);
    QByteArray plain(static_cast<qsizetype>(boxBytes - crypto_secretbox_MACBYTES),
                     Qt::Uninitialized);
    // The MAC is verified before decryption, so a wrong key or an altered box gives a nonzero
    // result and no plain text is returned.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, boxBytes,
                                   nonce,
                                   reinterpret_cast<const unsigned char*>(read.key.constData()))
        != 0) {
        throw DataProtectionException(
            QStringLiteral("会话数据无法解密：密钥已更换或数据属于其他用户。"));
    }
    co_return plain;
}

std::shared_ptr<DataProtector> platformDataProtector()
{
    // Built on first use. The list order makes protect try the keyring before the key file.
    static const std::shared_ptr<DataProtector> protector
        = std::make_shared<SodiumDataProtector>(std::vector<std::shared_ptr<SealingKeyStore>>{
            std::make_shared<SecretServiceKeyStore>(), std::make_shared<KeyFileStore>()});
    return protector;
}

}  // namespace taliro
