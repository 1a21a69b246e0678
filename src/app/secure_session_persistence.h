#pragma once

#include "app/app_root.h"

namespace taliro {

// The root's session persistence backed by the protected session file.
class SecureSessionPersistence final : public SessionPersistence
{
public:
    QCoro::Task<std::optional<StoredSession>> load() override { return SecureSessionStore::load(); }
    QCoro::Task<void> save(QString baseUrl, QString cookie) override
    {
        return AppSessionStore::save(std::move(baseUrl), std::move(cookie));
    }
    QCoro::Task<void> clear() override { return SecureSessionStore::clear(); }
};

}  // namespace taliro
