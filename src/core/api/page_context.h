#pragma once

// What the root hands every page: the shared document, the operations bound to the one client,
// the root's refresh, the one authenticated fetcher for files and pictures, and the factory of
// the AI service. Built once by the root (makePageContext); only the document changes from one
// feed to the next. Pages never see the session cookie or build a service themselves. Cheap to
// copy: the document and the fetcher are shared.

#include "core/api/page_operations.h"
#include "core/json/json.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace taliro {

class AiService;
class ApiClient;
class AuthenticatedFetcher;

// A service of the agent platform for a document, authenticated with the session in force
// when it is made.
using AiServiceFactory = std::function<std::shared_ptr<AiService>(WorkspaceDocument document)>;

struct PageContext
{
    WorkspaceDocument document;
    PageOperations ops;
    RefreshOp refresh;
    std::shared_ptr<AuthenticatedFetcher> fetcher;
    AiServiceFactory aiService;
    // For the pages whose controllers talk to the client themselves (chat, meetings, plans).
    QPointer<ApiClient> api;
};

// The context of `api`: its operations, a fetcher reading its address and cookie at each call,
// and KestrovaAiService made with its address and cookie at each call of the factory. The
// document starts empty.
PageContext makePageContext(ApiClient* api, RefreshOp refresh);

}  // namespace taliro
