#pragma once

// The demo workspace for a screenshot program: the platform simulator serving it, its accounts,
// and a client signed in as one of them with the workspace document its bootstrap gives,
// normalised as the root does.
//
//     const testing::DemoServer demo = testing::serveDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
//     ApiClient api(demo.simulator->baseUrl());
//     const JsonObject document = testing::signInToDemo(api, demo.accounts.front());

#include "core/api/api_client.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "demo_simulator.h"
#include "wait_for.h"

#include <QLatin1String>

#include <memory>
#include <vector>

namespace taliro::testing {

struct DemoServer
{
    std::vector<platformsim::DemoAccount> accounts;
    std::unique_ptr<platformsim::PlatformSimulator> simulator;

    const platformsim::DemoAccount& account(QLatin1String name) const
    {
        for (const auto& account : accounts)
            if (account.account == name)
                return account;
        qFatal("demo workspace: no account %s", name.data());
    }
};

inline DemoServer serveDemo(const QString& demoDir)
{
    platformsim::DemoWorkspace workspace = loadDemo(demoDir);
    DemoServer demo;
    demo.accounts = workspace.accounts;
    demo.simulator = startDemoSimulator(std::move(workspace));
    return demo;
}

inline JsonObject signInToDemo(ApiClient& api, const platformsim::DemoAccount& account)
{
    JsonObject login{{"account", fromQString(account.account)},
                     {"password", fromQString(account.password)}};
    waitForTask(api.post(QStringLiteral("/api/login"), login));
    const JsonObject raw = waitForTask(api.get(QStringLiteral("/api/bootstrap")));
    return normalizeWorkspaceBootstrap(raw);
}

}  // namespace taliro::testing
