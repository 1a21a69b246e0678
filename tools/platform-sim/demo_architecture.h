#pragma once

// The demo tenant's enterprise architecture: departments, positions on catalog roles and demo
// users, channels of several categories, channel runs and stored versions. Added to a demo
// document that has none.

#include "core/json/json.h"

namespace taliro::platformsim {

// Adds "enterpriseArchitecture", "architectureVersions" and "architectureChannelRuns" (each only
// when absent) and the tenant's "tenantType" and "ownerUserId".
void addDemoArchitecture(JsonObject& document);

}  // namespace taliro::platformsim
