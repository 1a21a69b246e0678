#pragma once

#include "core/json/json.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace taliro {

class AiService;

// A service of the agent platform for a document, authenticated with the session in force
// when it is made.
using AiServiceFactory = std::function<std::shared_ptr<AiService>(WorkspaceDocument document)>;

// The top-level sections of the workspace document a service reads its settings from: the
// first present of the first three, else the platform's entry in "integrations". A service
// made from these sections alone is the service of any document holding the same ones.
const std::vector<std::string_view>& aiIntegrationSections();

}  // namespace taliro
