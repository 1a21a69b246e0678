#pragma once

#include "app/app_root.h"
#include "platform/sodium_data_protector.h"

namespace taliro {

// The root's session persistence backed by the protected session file, sealed by `protector`
// (the platform's own unless a test hands in one over its own key stores).
class SecureSessionPersistence final : public SessionPersistence
{
public:
    explicit SecureSessionPersistence(std::shared_ptr<DataProtector> protector
                                      = platformDataProtector())
        : m_protector(std::move(protector))
    { }
    QCoro::Task<std::optional<StoredSession>> load() override
    {
        return SecureSessionStore::load(m_protector);
    }
    QCoro::Task<void> save(QString baseUrl, QString cookie) override
    {
        return AppSessionStore::save(std::move(baseUrl), std::move(cookie), m_protector);
    }
    QCoro::Task<void> clear() override { return SecureSessionStore::clear(); }

private:
    std::shared_ptr<DataProtector> m_protector;
};

}  // namespace taliro
