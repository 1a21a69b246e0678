#pragma once

// The demo of the gateway's administration and platform operation: the enterprise's wallet,
// usage and its groupings, grants, policies, recharge requests, audited conversations, and the
// operators' platform agents, model providers and recharge review.

#include "fake_kestrova_gateway.h"

namespace taliro::platformsim {

enum class AiAdminDemoRole {
    platformOperator,  // every AI scope: the operators' console
    enterpriseAdministrator  // the tenant's AI administrator: no platform scope, may ask for
                             // credits
};

void seedAiAdminDemo(testing::FakeKestrovaGateway& gateway, AiAdminDemoRole role);
// The scope codes a role holds.
JsonArray aiAdminDemoScopes(AiAdminDemoRole role);

}  // namespace taliro::platformsim
