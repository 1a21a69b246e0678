/*
 * Relays TCP connections from a loopback port to a target port, slowing and pausing only the
 * client-to-server direction. accept() pairs a client with a server socket; pump(), driven by a
 * timer, moves client bytes within a budget per tick, while server bytes go back as they arrive.
 * holdAfter() sets how many more bytes pass before the flow stops, and release() lifts that limit.
 * The relay needs a running event loop.
 */
#include "throttling_proxy.h"

#include <QHostAddress>
#include <QtCore/qtestsupport_core.h>

#include <algorithm>

namespace taliro::testing {

ThrottlingProxy::ThrottlingProxy(quint16 targetPort, QObject* parent)
    : QObject(parent), m_targetPort(targetPort)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &ThrottlingProxy::accept);
    // Port 0 lets the system pick a free port, which baseUrl() then reports.
    m_listener.listen(QHostAddress::LocalHost, 0);
    m_tick.setInterval(std::chrono::milliseconds(2));
    connect(&m_tick, &QTimer::timeout, this, &ThrottlingProxy::pump);
    m_tick.start();
}

ThrottlingProxy::~ThrottlingProxy()
{
    // A socket being destroyed still says it disconnected; its partner must not hear of it then
    // (the relay would reach into a socket half torn down).
    for (const Link& link : m_links) {
        if (link.client)
            link.client->disconnect();
        if (link.server)
            link.server->disconnect();
    }
    for (const Link& link : m_links) {
        delete link.client.data();
        delete link.server.data();
    }
}

QString ThrottlingProxy::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_listener.serverPort());
}

void ThrottlingProxy::setRate(qint64 bytesPerTick, std::chrono::milliseconds tick)
{
    // At least one byte per tick, so a rate of zero or less still moves data.
    m_bytesPerTick = std::max<qint64>(1, bytesPerTick);
    m_tick.setInterval(tick);
}

void ThrottlingProxy::holdAfter(qint64 bytes)
{
    m_limit = std::max<qint64>(0, bytes);
    // A limit of 0 has to hold here, as pump() starts a hold only after forwarding bytes. A
    // positive limit ends a hold in progress and counts from now.
    m_holding = *m_limit == 0;
    if (m_holding)
        Q_EMIT held();
}

void ThrottlingProxy::release()
{
    m_limit.reset();
    m_holding = false;
}

bool ThrottlingProxy::untilReported(const std::function<bool()>& reported)
{
    // Longer than Qt's interval between two upload progress reports, so that a write after it is
    // reported.
    constexpr int kQuietMs = 500;
    constexpr qint64 kStep = 64 * 1024;
    for (int nudge = 0; nudge < 40; ++nudge) {
        if (QTest::qWaitFor(reported, kQuietMs))
            return true;
        if (!m_holding)
            continue;  // still on its way, or released
        // Lets up to 64 KiB more through before holding again, so the sender has fresh progress to
        // report.
        holdAfter(kStep);
        // Whichever comes first; the loop looks again either way.
        static_cast<void>(QTest::qWaitFor([&] { return m_holding || reported(); }, 30000));
    }
    return reported();
}

void ThrottlingProxy::accept()
{
    while (QTcpSocket* client = m_listener.nextPendingConnection()) {
        // Take in little: what the client has sent waits in its own buffers.
        client->setReadBufferSize(64 * 1024);
        client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        auto* server = new QTcpSocket();
        server->connectToHost(QHostAddress::LocalHost, m_targetPort);
        QPointer<QTcpSocket> to(client);
        QPointer<QTcpSocket> from(server);
        connect(server, &QTcpSocket::readyRead, client, [to, from] {
            if (to && from)
                to->write(from->readAll());
        });
        connect(server, &QTcpSocket::disconnected, client, [to, from] {
            if (to && from) {
                // Passes on what the server sent last before the client's connection is closed.
                to->write(from->readAll());
                to->disconnectFromHost();
            }
        });
        connect(client, &QTcpSocket::disconnected, server, [from] {
            if (from)
                from->disconnectFromHost();
        });
        m_links.push_back(Link{client, server});
    }
}

void ThrottlingProxy::pump()
{
    std::erase_if(m_links, [](const Link& link) {
        const bool gone = !link.client || !link.server
            || (link.client->state() == QAbstractSocket::UnconnectedState
                && link.server->state() == QAbstractSocket::UnconnectedState);
        if (gone) {
            if (link.client)
                link.client->deleteLater();
            if (link.server)
                link.server->deleteLater();
        }
        return gone;
    });
    // All links share one budget in list order: with 1000 bytes per tick and 700 waiting on the
    // first link, the second gets at most 300.
    qint64 budget = m_bytesPerTick;
    for (const Link& link : m_links) {
        if (m_holding || budget <= 0)
            return;
        // Until the server side is connected, the client's bytes stay unread.
        if (link.server->state() != QAbstractSocket::ConnectedState)
            continue;
        qint64 take = std::min(link.client->bytesAvailable(), budget);
        // With 5000 bytes waiting, a budget of 4096 and 1000 left under the limit, 1000 pass and
        // the hold begins.
        if (m_limit)
            take = std::min(take, *m_limit);
        if (take <= 0)
            continue;
        const QByteArray bytes = link.client->read(take);
        link.server->write(bytes);
        budget -= bytes.size();
        m_forwarded += bytes.size();
        if (m_limit) {
            *m_limit -= bytes.size();
            if (*m_limit <= 0) {
                m_holding = true;
                Q_EMIT held();
            }
        }
    }
}

}  // namespace taliro::testing
