#pragma once

// The demo gateway's enterprise architect: answers the canvas's planning prompt with an
// "ArchitecturePlan 1.0" built from the prompt itself (its mode, catalog version, roles,
// channels and current canvas), and a request to diagnose with plain advice.

#include "fake_kestrova_gateway.h"

#include <optional>
#include <vector>

namespace taliro::platformsim {

// The reply to a message that begins with the planning prompt's first words; nothing for any
// other message. `answer` gets the stored assistant text.
std::optional<std::vector<testing::FakeKestrovaGateway::ReplyChunk>>
architectReply(const JsonObject& request, JsonObject* answer);

// The plan's JSON text for a planning prompt (empty when the prompt offers no usable role).
QString architectPlanText(const QString& prompt);

}  // namespace taliro::platformsim
