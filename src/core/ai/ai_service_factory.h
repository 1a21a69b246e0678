#pragma once

#include "core/json/json.h"

#include <functional>
#include <memory>

namespace taliro {

class AiService;

// A service of the agent platform for a document, authenticated with the session in force
// when it is made.
using AiServiceFactory = std::function<std::shared_ptr<AiService>(WorkspaceDocument document)>;

}  // namespace taliro
