#pragma once

// The demo's agent-platform gateway: a second loopback listener with demo agents, models,
// tools and conversations, whose replies stream in over about a second and a half. The
// simulator's token exchange hands out the tokens it takes.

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

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
};

}  // namespace taliro::platformsim
