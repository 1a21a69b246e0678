#pragma once

// An in-process HTTP server on 127.0.0.1 that plays the platform server in tests (and in the
// demo's platform simulator). It runs in the caller's event loop, answers from per-route
// scripts, logs every request byte for byte and can hold an event stream open for the test to
// feed.
//
//   FakePlatformServer server;
//   server.on("POST", "/api/login").reply(200, R"({"user":{"id":"u1"}})")
//         .header("Set-Cookie", "sid=abc; Path=/; HttpOnly");
//   server.on("GET", "/api/events").stream();
//   ...
//   QCOMPARE(server.requests().last().header("Cookie"), "sid=abc");
//   server.lastStream()->send("event: business-update\ndata: {}\n\n");

#include "core/json/json.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace taliro::testing {

using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// One request as it arrived.
struct RecordedRequest
{
    QByteArray method;  // "GET", "POST", ...
    QString rawPath;  // path and query exactly as sent, still percent-encoded
    QString path;  // the path alone (encoded), without the query
    HeaderList headers;  // every header in arrival order
    QByteArray body;

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body parsed as a JSON object (empty when it is not one).
    JsonObject json() const;
};

// One scripted answer.
struct FakeResponse
{
    int status = 200;
    HeaderList headers;
    QByteArray body;

    static FakeResponse json(int status, const JsonValue& value);
};

class FakePlatformServer;

// A held-open answer (an event stream). Bytes go out as they are sent; close() ends it.
class FakeStream : public QObject
{
    Q_OBJECT
public:
    FakeStream(QTcpSocket* socket, RecordedRequest request, QObject* parent);

    const RecordedRequest& request() const { return m_request; }
    bool isOpen() const;
    void send(const QByteArray& bytes);
    // One server-sent event block, ended by the blank line.
    void sendEvent(const QByteArray& id, const QByteArray& event, const QByteArray& data);
    void close();

Q_SIGNALS:
    void closedByPeer();

private:
    QPointer<QTcpSocket> m_socket;
    RecordedRequest m_request;
};

// The script of one method + path.
class FakeRoute
{
public:
    // The answer given every time (until replaced), unless queued answers are pending.
    FakeRoute& reply(int status, QByteArray body = {});
    FakeRoute& replyJson(int status, const JsonValue& value);
    // Adds a header to the current answer (call after reply); repeatable ("Set-Cookie" twice).
    FakeRoute& header(const QByteArray& name, const QByteArray& value);
    // Answers computed from the request.
    FakeRoute& respond(std::function<FakeResponse(const RecordedRequest&)> handler);
    // An answer used once, before the standing one; queued answers go out in order.
    FakeRoute& then(FakeResponse response);
    // Hold the answer open as an event stream ("text/event-stream"), fed through FakeStream.
    FakeRoute& stream(int status = 200);
    // These bytes exactly as the answer (status line, headers and all), then the connection
    // closes (an answer cut short, a broken chunk) or, without `close`, stays open and silent
    // (a server that stalls mid-answer).
    FakeRoute& raw(QByteArray bytes, bool close = true);
    // No answer at all: the connection stays open and silent.
    FakeRoute& hold() { return raw({}, false); }

private:
    friend class FakePlatformServer;
    FakeResponse m_response;
    std::function<FakeResponse(const RecordedRequest&)> m_handler;
    std::deque<FakeResponse> m_queued;
    bool m_stream = false;
    std::optional<QByteArray> m_raw;
    bool m_rawCloses = true;
};

class FakePlatformServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    // Listens on 127.0.0.1; port 0 picks a free one.
    explicit FakePlatformServer(quint16 port = 0, QObject* parent = nullptr);
    ~FakePlatformServer() override;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    // The script of method + path. A path ending in "*" matches every path with that prefix;
    // an exact path wins over a prefix, a longer prefix over a shorter one.
    FakeRoute& on(const QByteArray& method, const QString& path);
    // What unscripted paths get (404 {"error": "not found"} unless set).
    FakeRoute& fallback() { return m_fallback; }

    const QList<RecordedRequest>& requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QByteArray& method, const QString& path) const;
    int count(const QByteArray& method, const QString& path) const;
    void clearRequests() { m_requests.clear(); }

    const QList<FakeStream*>& streams() const { return m_streams; }
    FakeStream* lastStream() const { return m_streams.isEmpty() ? nullptr : m_streams.last(); }

    // Closes every open stream (and forgets them).
    void closeStreams();

    // Sends a request of its own to this server over a new connection and returns once it has
    // arrived (it is neither logged nor scripted). A request the code under test had already
    // sent is ahead of it, so "nothing was sent" can be checked without sleeping.
    void fence();

Q_SIGNALS:
    void requestReceived(const taliro::testing::RecordedRequest& request);
    void streamOpened(taliro::testing::FakeStream* stream);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;
    // A subclass may answer a recorded request itself, before the scripts (an answer written
    // piece by piece, say); it returns true when it did.
    virtual bool answerDirectly(const RecordedRequest& request, QTcpSocket* socket);
    // Writes a whole answer with its length and closes the connection.
    static void writeResponse(QTcpSocket* socket, const FakeResponse& response);

private:
    FakeRoute* routeFor(const QByteArray& method, const QString& path);

    quint16 m_port = 0;
    std::vector<std::pair<std::pair<QByteArray, QString>, std::unique_ptr<FakeRoute>>> m_routes;
    FakeRoute m_fallback;
    QList<RecordedRequest> m_requests;
    int m_fencesArrived = 0;
    QList<FakeStream*> m_streams;
};

// The reason phrase of a status, for status lines.
QByteArray reasonPhrase(int status);

// The status line and headers of an answer, ended by the blank line.
QByteArray answerHead(int status, const HeaderList& headers);

// One answer written byte for byte (for FakeRoute::raw).
struct RawAnswer
{
    QByteArray name;
    QByteArray bytes;
    bool whole = false;  // the whole answer, as its framing announces it
    bool announcesLength = false;  // framed by Content-Length (else chunked)
};

// `body` behind `status` and `headers`, framed by Content-Length and in two chunks: each framing
// once whole, and cut short where a connection can end early (before the body, half way through
// it, half way through a chunk, after the first of the two chunks).
//
// Qt does not always report a chunked answer cut short: it takes a connection found closed while
// it reads the body for the end of the body. Only a reader that can judge the bytes themselves
// (a JSON text that stops early) can tell those rows apart from whole answers.
std::vector<RawAnswer> framedAnswers(int status, const HeaderList& headers, const QByteArray& body);

}  // namespace taliro::testing

Q_DECLARE_METATYPE(taliro::testing::RecordedRequest)
