/*
 * Builds a ready page in its constructor: the simulator comes first, the client logs in at its
 * base URL, and the page is filled by a first refresh that is waited for. Later refreshes run the
 * same coroutine, which the page holds as a callback.
 */
#pragma once

// The canvas page against the platform simulator's demo workspace, signed in as the demo
// administrator through the real client. The refresh refetches the bootstrap and feeds the page,
// as the root does.

#include "core/ai/kestrova_ai_service.h"
#include "core/api/api_client.h"
#include "features/enterprise/enterprise_architecture_canvas_page.h"
#include "demo_simulator.h"
#include "recording_toasts.h"
#include "wait_for.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace taliro::testing {

class CanvasDemoSession : public QObject
{
public:
    CanvasDemoSession()
    {
        sim = std::make_unique<platformsim::PlatformSimulator>(
            testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR)));
        api = std::make_unique<ApiClient>(sim->baseUrl());
        JsonObject login{{"account", "admin"}, {"password", "taliro-demo-2026"}};
        waitForTask(api->post(QStringLiteral("/api/login"), login));
        ops = api->pageOperations();
        aiService = KestrovaAiService::factoryOf(api.get());
        page = std::make_unique<enterprise::EnterpriseArchitectureCanvasPage>(&toasts);
        waitForTask(refresh());
    }

    QCoro::Task<void> refresh()
    {
        JsonObject document = co_await api->get(QStringLiteral("/api/bootstrap"));
        // Counted once the bootstrap has arrived, so a constructed session normally starts at 1.
        ++refreshes;
        EnterpriseArchitectureCanvasInputs inputs;
        inputs.document = std::make_shared<const SectionedDocument>(std::move(document));
        inputs.post = ops.post;
        inputs.put = ops.put;
        // Captures this session, so it must outlive any refresh the page starts.
        inputs.refresh = [this]() { return refresh(); };
        inputs.aiService = aiService;
        page->setInputs(inputs);
    }

    // Members are destroyed in reverse order: the page goes before the toasts it points to, and
    // the client before the simulator.
    std::unique_ptr<platformsim::PlatformSimulator> sim;
    std::unique_ptr<ApiClient> api;
    PageOperations ops;
    AiServiceFactory aiService;
    RecordingToasts toasts;
    std::unique_ptr<enterprise::EnterpriseArchitectureCanvasPage> page;
    int refreshes = 0;
};

}  // namespace taliro::testing
