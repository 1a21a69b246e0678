/*
 * Binds a client's operations, a fetcher and the AI service factory into one context.
 */
#include "core/api/page_context.h"

#include "core/ai/kestrova_ai_service.h"
#include "core/api/api_client.h"
#include "core/api/authenticated_fetcher.h"

namespace taliro {

PageContext makePageContext(ApiClient* api, RefreshOp refresh)
{
    PageContext context;
    context.ops = api->pageOperations();
    context.refresh = std::move(refresh);
    context.fetcher = std::make_shared<AuthenticatedFetcher>(api);
    // The factory can be called after the client is gone, so it captures a guarded pointer; the
    // service then gets an empty address and cookie.
    QPointer<ApiClient> client(api);
    context.aiService = [client](WorkspaceDocument document) -> std::shared_ptr<AiService> {
        return std::make_shared<KestrovaAiService>(std::move(document), client ? client->baseUrl() : QString(),
                                                   client ? client->cookie() : QString());
    };
    return context;
}

}  // namespace taliro
