#pragma once

// The demo workspace's channel runs, identity names and member tenure: the people's titles,
// departments and tenure states, position families, subjects, file categories and custom
// identity names; and the writes of the architecture canvas for them.

#include "core/json/json.h"
#include "fake_platform_server.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace taliro::platformsim {

// Adds what the canvas's position dialog and members dialog read, each only when absent.
void addArchitectureEditingDemo(JsonObject& document);

struct ArchitectureEditingChange
{
    QString businessType;
    QString eventType;
    QString businessId;
    QStringList scopes;
};

// POST "/api/architecture-channel-runs", POST "/api/architecture-channel-runs/<id>/actions" of
// a stored run (the actions of a task without a run are left to the caller), PUT
// "/api/tenant-settings/identity-labels" and PUT "/api/users/<id>". Nothing for any other
// request. `change` is set when the document changed.
std::optional<testing::FakeResponse>
architectureEditingWrite(JsonObject& document, const testing::RecordedRequest& request,
                         std::optional<ArchitectureEditingChange>* change);

}  // namespace taliro::platformsim
