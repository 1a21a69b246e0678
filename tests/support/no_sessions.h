#pragma once

// A session store that holds nothing, for a root whose test signs in itself: every start finds
// no stored session, and a stored one is forgotten at once.

#include "app/app_root.h"

#include <optional>

namespace taliro::testing {

class NoSessions final : public SessionPersistence
{
public:
    QCoro::Task<std::optional<StoredSession>> load() override { co_return std::nullopt; }
    QCoro::Task<void> save(QString, QString) override { co_return; }
    QCoro::Task<void> clear() override { co_return; }
};

}  // namespace taliro::testing
