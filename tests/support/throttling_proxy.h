#pragma once

// A TCP proxy on 127.0.0.1 in front of a fake server that reads what the client sends slowly: at
// most `bytesPerTick` of the client's bytes go on to the server per tick (answers come back at
// once), and it can stop reading altogether after a given number of bytes, so a test sees a
// request with a large body half sent, for as long as it likes, without sleeping. The proxy's
// own socket takes in little, so the client's send buffers fill and its upload progress follows
// what the proxy has read.
//
//   ThrottlingProxy proxy(server.port());
//   api.setBaseUrl(proxy.baseUrl());
//   proxy.holdAfter(2 * 1024 * 1024);
//   ... start the upload ...
//   QTRY_VERIFY(proxy.isHolding());   // the request is half way
//   QVERIFY(proxy.untilReported([&] { return progress->percent() > 0; }));
//   proxy.release();                   // the rest goes on; the server answers

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace taliro::testing {

class ThrottlingProxy : public QObject
{
    Q_OBJECT
public:
    explicit ThrottlingProxy(quint16 targetPort, QObject* parent = nullptr);
    ~ThrottlingProxy() override;

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    // Client bytes passed on per tick (64 KB per 2 ms unless set).
    void setRate(qint64 bytesPerTick, std::chrono::milliseconds tick);
    // Stops reading the client once `bytes` more of its bytes have gone on; held() then.
    void holdAfter(qint64 bytes);
    bool isHolding() const { return m_holding; }
    // Reads on (at the rate) without a limit.
    void release();
    // While holding: waits until `reported()` is true, letting a little more through now and then
    // when it is not. Qt reports a request's upload progress at most every 100 ms and drops the
    // counts in between, so the count of the last bytes written before the hold can stay
    // unreported for as long as the upload stands still (on a loaded machine the whole first
    // stretch can fall within one such interval); a few more bytes going on make the client
    // write again and Qt say where it is. Holding again afterwards (or done, when the body ended
    // meanwhile); false when nothing was reported after all.
    bool untilReported(const std::function<bool()>& reported);
    // Client bytes passed on so far.
    qint64 forwarded() const { return m_forwarded; }

Q_SIGNALS:
    void held();

private:
    struct Link
    {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
    };
    void accept();
    void pump();

    quint16 m_targetPort;
    QTcpServer m_listener;
    QTimer m_tick;
    std::vector<Link> m_links;
    qint64 m_bytesPerTick = 64 * 1024;
    std::optional<qint64> m_limit;  // bytes still to pass before holding
    bool m_holding = false;
    qint64 m_forwarded = 0;
};

}  // namespace taliro::testing
