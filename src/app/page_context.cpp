/*
 * Binds the page operations, the fetcher and the AI service factory to one client, which must not
 * be null, and leaves the other members default-constructed.
 */
#include "app/page_context.h"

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
    context.aiService = KestrovaAiService::factoryOf(api);
    return context;
}

}  // namespace taliro
