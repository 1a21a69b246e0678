#pragma once

// Sealing of small secrets at rest (the stored session) so that only the same user can open
// them again. The Linux implementation (SodiumDataProtector) seals with libsodium and keeps its
// key in the user's keyring, else in a private key file; the app hands it in.

#include "core/app_exception.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

namespace taliro {

// Sealing or opening failed: no key, a locked or changed keyring, damaged or foreign data.
class DataProtectionException : public AppException
{
public:
    explicit DataProtectionException(QString message) : m_message(std::move(message)) { }
    QString message() const override { return m_message; }

private:
    QString m_message;
};

class DataProtector
{
public:
    virtual ~DataProtector() = default;
    // The sealed form of `plain`; fails with DataProtectionException.
    virtual QCoro::Task<QByteArray> protect(QByteArray plain) = 0;
    // The plain bytes of data sealed by protect() for this user; fails with
    // DataProtectionException.
    virtual QCoro::Task<QByteArray> unprotect(QByteArray sealed) = 0;
};

}  // namespace taliro
