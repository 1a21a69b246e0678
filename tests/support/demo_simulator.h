#pragma once

// The platform simulator serving the demo workspace of `demoDir` (the folder of
// tools/platform-sim/demo), its live events sent at once. For tests linking taliro_platform_sim.

#include "demo_workspace.h"
#include "platform_simulator.h"

#include <QString>

#include <memory>

namespace taliro::testing {

inline platformsim::DemoWorkspace loadDemo(const QString& demoDir)
{
    platformsim::DemoWorkspaceSources sources;
    sources.demoDir = demoDir;
    platformsim::DemoWorkspace workspace;
    QString error;
    if (!platformsim::loadDemoWorkspace(sources, &workspace, &error))
        qFatal("demo workspace: %s", qPrintable(error));
    return workspace;
}

// The simulator, or a class of the test's own deriving from it.
template<class Simulator = platformsim::PlatformSimulator>
std::unique_ptr<Simulator> startDemoSimulator(platformsim::DemoWorkspace workspace)
{
    auto simulator = std::make_unique<Simulator>(std::move(workspace));
    simulator->setEventInterval(0);
    return simulator;
}

inline std::unique_ptr<platformsim::PlatformSimulator> startDemoSimulator(const QString& demoDir)
{
    return startDemoSimulator(loadDemo(demoDir));
}

}  // namespace taliro::testing
