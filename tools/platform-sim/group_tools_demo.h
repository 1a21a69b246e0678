#pragma once

// The simulator's side of the chat's group tools: demo meeting cards (joinable, ended and an old
// one without entry), member requests with their review, and the after-lesson feedback written
// from the chat (a draft built from the form; sending posts it into the plan's service group).
// Every change is announced.

#include "fake_platform_server.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

namespace taliro::platformsim {

void addGroupToolsDemoData(JsonObject& document, const QDateTime& now);

struct GroupToolsHooks
{
    std::function<void(const QString& businessType, const QString& eventType,
                       const QString& businessId, const QStringList& refreshScopes)>
        announce;
    // Posts a message into a service group as `userId` (through the message store).
    std::function<testing::FakeResponse(const QString& userId, const JsonObject& message)>
        postGroupMessage;
};

// The answer to a member-request request or to the chat's lesson feedback, else nothing.
std::optional<testing::FakeResponse> groupToolsWrite(JsonObject& document,
                                                     const testing::RecordedRequest& request,
                                                     const JsonObject& user,
                                                     const GroupToolsHooks& hooks);

}  // namespace taliro::platformsim
