#pragma once

// The demo's agent-platform gateway: a second loopback listener with demo agents, models,
// tools and conversations, whose replies stream in over about a second and a half. The
// simulator's token exchange hands out the tokens it takes.

#include "demo_ai_admin.h"
#include "fake_kestrova_gateway.h"

namespace taliro::platformsim {

// Cuts a reply text into about `pieces` content deltas, never next to white space.
QStringList replyDeltas(const QString& text, int pieces);

class DemoAiGateway : public testing::FakeKestrovaGateway
{
    Q_OBJECT
public:
    explicit DemoAiGateway(QObject* parent = nullptr);

    // A new token for one exchange, taken by the gateway from now on.
    QString issueToken();
    // Who the signed-in user is to the AI management dialog (the platform operator unless
    // told): the scope codes of the workspace (which show "AI管理") and of the administration
    // answer.
    void setAdminRole(AiAdminDemoRole role);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    bool answerDirectly(const testing::RecordedRequest& request, QTcpSocket* socket) override;

private:
    void titleFromFirstMessage(const testing::RecordedRequest& request);
};

}  // namespace taliro::platformsim
