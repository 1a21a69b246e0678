/*
 * Runs scripted HTTP answers for tests. A request enters handleRequest, which logs it and emits
 * requestReceived, lets a subclass answer through answerDirectly, then takes the route from
 * routeFor or the fallback. That route is tried in a fixed order: queued answer, handler, raw
 * bytes, open stream, standing answer. Requests sent by fence() are turned aside first, so they
 * neither reach the log nor use up a queued answer. FakeStream objects are children of the server
 * and stay listed until closeStreams drops them.
 */
#include "fake_platform_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace taliro::testing {

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

JsonObject RecordedRequest::json() const
{
    // The view borrows the body without copying it. Text that fails to parse and valid JSON of
    // another kind, such as [1], both end in the empty object below.
    auto value = tryParseJson(std::string_view(body.constData(), static_cast<size_t>(body.size())));
    if (value && value->is_object())
        return value->get_object();
    return {};
}

FakeResponse FakeResponse::json(int status, const JsonValue& value)
{
    FakeResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    response.body = QByteArray::fromStdString(toJsonText(value));
    return response;
}

// ---- FakeStream ----

FakeStream::FakeStream(QTcpSocket* socket, RecordedRequest request, QObject* parent)
    : QObject(parent), m_socket(socket), m_request(std::move(request))
{
    // The socket's signal does not tell which side hung up, so closedByPeer can also follow a
    // close() made here.
    connect(socket, &QTcpSocket::disconnected, this, &FakeStream::closedByPeer);
}

bool FakeStream::isOpen() const
{
    // The QPointer turns null once the socket is destroyed. A socket still draining after close()
    // is no longer in ConnectedState, so it counts as not open either.
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void FakeStream::send(const QByteArray& bytes)
{
    if (isOpen()) {
        m_socket->write(bytes);
        // write only fills the socket's buffer; flush hands over what it can now instead of
        // waiting for the next event loop pass.
        m_socket->flush();
    }
}

void FakeStream::sendEvent(const QByteArray& id, const QByteArray& event, const QByteArray& data)
{
    QByteArray block;
    if (!id.isEmpty())
        block += "id: " + id + '\n';
    if (!event.isEmpty())
        block += "event: " + event + '\n';
    // The event format ends a field at a newline, so each line of data needs its own field: "a\nb"
    // goes out as "data: a" and "data: b". Empty data still splits into one empty piece and gives
    // one empty data field.
    for (const QByteArray& line : data.split('\n'))
        block += "data: " + line + '\n';
    block += '\n';
    send(block);
}

void FakeStream::close()
{
    if (m_socket)
        m_socket->disconnectFromHost();
}

// ---- FakeRoute ----

FakeRoute& FakeRoute::reply(int status, QByteArray body)
{
    // Each call that sets an answer clears the modes handleRequest tests before it; a leftover
    // handler or raw answer would win over the new one. Answers queued by then() are kept.
    m_raw.reset();
    // The whole response is replaced, so headers added by an earlier header() call are lost.
    m_response = FakeResponse{status, {}, std::move(body)};
    m_handler = nullptr;
    m_stream = false;
    return *this;
}

FakeRoute& FakeRoute::replyJson(int status, const JsonValue& value)
{
    m_raw.reset();
    m_response = FakeResponse::json(status, value);
    m_handler = nullptr;
    m_stream = false;
    return *this;
}

FakeRoute& FakeRoute::header(const QByteArray& name, const QByteArray& value)
{
    // Only m_response is changed: computed, queued and raw answers do not pick this header up.
    m_response.headers.emplace_back(name, value);
    return *this;
}

FakeRoute& FakeRoute::respond(std::function<FakeResponse(const RecordedRequest&)> handler)
{
    m_raw.reset();
    m_handler = std::move(handler);
    m_stream = false;
    return *this;
}

FakeRoute& FakeRoute::then(FakeResponse response)
{
    // Each queued answer serves one request and goes before whichever mode the route is in, even a
    // stream or a held one.
    m_queued.push_back(std::move(response));
    return *this;
}

FakeRoute& FakeRoute::stream(int status)
{
    m_raw.reset();
    // handleRequest takes only the status and headers from this response; the body comes later
    // through FakeStream.
    m_response = FakeResponse{
        status, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}}, {}};
    m_handler = nullptr;
    m_stream = true;
    return *this;
}

FakeRoute& FakeRoute::raw(QByteArray bytes, bool close)
{
    // Even an empty array sets the optional, and hold() depends on that: the route counts as raw,
    // writes nothing and leaves the socket open.
    m_raw = std::move(bytes);
    m_rawCloses = close;
    m_handler = nullptr;
    m_stream = false;
    return *this;
}

// ---- FakePlatformServer ----

FakePlatformServer::FakePlatformServer(quint16 port, QObject* parent) : QAbstractHttpServer(parent)
{
    qRegisterMetaType<taliro::testing::RecordedRequest>();
    // listen returns the port really bound, so asking for 0 stores the number the system picked;
    // on failure it returns 0.
    m_port = listen(QHostAddress::LocalHost, port);
    m_fallback.replyJson(404, JsonObject{{"error", "not found"}});
}

FakePlatformServer::~FakePlatformServer() = default;

QString FakePlatformServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Asking again for the same method and path returns the same route, so a test can change a script
// midway. The routes sit behind unique_ptr, which keeps returned references valid when the vector
// grows.
FakeRoute& FakePlatformServer::on(const QByteArray& method, const QString& path)
{
    const QByteArray upper = method.toUpper();
    for (auto& [key, route] : m_routes) {
        if (key.first == upper && key.second == path)
            return *route;
    }
    m_routes.emplace_back(std::make_pair(upper, path), std::make_unique<FakeRoute>());
    return *m_routes.back().second;
}

FakeRoute* FakePlatformServer::routeFor(const QByteArray& method, const QString& path)
{
    FakeRoute* best = nullptr;
    // Starts below zero so that a bare "*", whose prefix has length 0, can still match.
    qsizetype bestLength = -1;
    for (auto& [key, route] : m_routes) {
        if (key.first != method)
            continue;
        if (key.second == path)
            return route.get();
        if (key.second.endsWith(u'*')) {
            const QString prefix = key.second.chopped(1);
            if (path.startsWith(prefix) && prefix.size() > bestLength) {
                best = route.get();
                bestLength = prefix.size();
            }
        }
    }
    return best;
}

// Compares the path without its query and gives "*" no special meaning, unlike routeFor. The
// result holds copies, so it survives clearRequests().
QList<RecordedRequest> FakePlatformServer::requestsTo(const QByteArray& method,
                                                      const QString& path) const
{
    QList<RecordedRequest> out;
    for (const auto& request : m_requests) {
        if (request.method == method.toUpper() && request.path == path)
            out.push_back(request);
    }
    return out;
}

int FakePlatformServer::count(const QByteArray& method, const QString& path) const
{
    return static_cast<int>(requestsTo(method, path).size());
}

void FakePlatformServer::closeStreams()
{
    for (FakeStream* stream : std::as_const(m_streams)) {
        stream->close();
        // Deletion is deferred so that a stream stays valid even if this runs inside a handler of
        // one of its own signals.
        stream->deleteLater();
    }
    m_streams.clear();
}

namespace {

// The names must be upper case, because on() stores its keys that way and routeFor compares them
// exactly.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

}  // namespace

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        // A status not listed still gets a valid line: 418 becomes "HTTP/1.1 418 Status".
        return "Status";
    }
}

namespace {

// The status line and the headers, without the blank line that ends them.
QByteArray responseHead(int status, const HeaderList& headers)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    return out;
}

}  // namespace

QByteArray answerHead(int status, const HeaderList& headers)
{
    return responseHead(status, headers) + "\r\n";
}

// Splits the body at half its size. For the 7 bytes {"a":1} the chunks hold 3 and 4 bytes; the
// first is 8 bytes with its framing, so "half a chunk" sends 4 of them: the size line and one byte
// of data. The body needs at least two bytes, since an empty first half would be written as the
// zero chunk that ends an answer.
std::vector<RawAnswer> framedAnswers(int status, const HeaderList& headers, const QByteArray& body)
{
    HeaderList sized = headers;
    sized.emplace_back("Content-Length", QByteArray::number(body.size()));
    HeaderList chunked = headers;
    chunked.emplace_back("Transfer-Encoding", "chunked");
    const QByteArray length = answerHead(status, sized);
    const QByteArray chunks = answerHead(status, chunked);
    const auto chunk = [](const QByteArray& bytes) {
        // Chunk sizes are hexadecimal: 26 bytes are announced as 1a.
        return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
    };
    const QByteArray first = chunk(body.left(body.size() / 2));
    const QByteArray second = chunk(body.mid(body.size() / 2));
    return {
        {"whole", length + body, true, true},
        {"whole, chunked", chunks + first + second + "0\r\n\r\n", true, false},
        {"closed before the body", length, false, true},
        {"half the body", length + body.left(body.size() / 2), false, true},
        {"half a chunk", chunks + first.left(first.size() / 2), false, false},
        {"one chunk of two", chunks + first, false, false},
    };
}

void FakePlatformServer::writeResponse(QTcpSocket* socket, const FakeResponse& response)
{
    QByteArray out = responseHead(response.status, response.headers);
    bool hasType = false;
    for (const auto& header : response.headers)
        hasType = hasType || header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    // JSON is assumed only for a body without a type of its own; an empty body gets no type.
    if (!hasType && !response.body.isEmpty())
        out += "Content-Type: application/json; charset=utf-8\r\n";
    // Length and Connection are written here for every answer, so scripted headers should not
    // contain them, or they would go out twice.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    // The socket closes only after the buffered bytes have been written.
    socket->disconnectFromHost();
}

namespace {
// Matched by path alone and before the routes, so a script set on this path is never reached.
constexpr QLatin1String kFencePath("/__fence__");
}  // namespace

// Counts arrivals instead of using a flag, so each call waits for one more than it found: after
// two fences it waits for the third. The wait runs the event loop, in which this server answers
// the request. After 30 seconds it only warns and returns, so the calling test does not fail by
// itself.
void FakePlatformServer::fence()
{
    const int wanted = m_fencesArrived + 1;
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(baseUrl() + kFencePath));
    QNetworkReply* reply = manager.get(request);
    if (!QTest::qWaitFor([&] { return m_fencesArrived >= wanted && reply->isFinished(); }, 30000))
        qWarning("fake server: the fence request did not arrive");
    // Deleted while the manager that created it still exists.
    delete reply;
}

bool FakePlatformServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    if (request.url().path() == kFencePath) {
        ++m_fencesArrived;
        writeResponse(socket, FakeResponse{204, {}, {}});
        return true;
    }
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    const QUrl url = request.url();
    // Escapes are kept, so a path with a space arrives as "/a%20b" and has to be scripted in that
    // form.
    recorded.path = url.path(QUrl::FullyEncoded);
    recorded.rawPath = recorded.path;
    // True for a bare "?" as well, so "/x?" keeps its question mark in rawPath while path is "/x".
    if (url.hasQuery())
        recorded.rawPath += u'?' + url.query(QUrl::FullyEncoded);
    for (const auto& [name, value] : request.headers())
        recorded.headers.emplace_back(name, value);
    recorded.body = request.body();
    // Logged before the signal and before any answer, so a slot, or a client that has its reply,
    // already finds the request in requests().
    m_requests.push_back(recorded);
    Q_EMIT requestReceived(recorded);
    if (answerDirectly(recorded, socket))
        return true;

    FakeRoute* route = routeFor(recorded.method, recorded.path);
    // The fallback is a full route, so it can queue, compute, stream or hold as well.
    if (!route)
        route = &m_fallback;

    if (!route->m_queued.empty()) {
        // Moved out first, because pop_front destroys the element.
        const FakeResponse response = std::move(route->m_queued.front());
        route->m_queued.pop_front();
        writeResponse(socket, response);
        return true;
    }
    if (route->m_handler) {
        writeResponse(socket, route->m_handler(recorded));
        return true;
    }
    if (route->m_raw) {
        socket->write(*route->m_raw);
        if (route->m_rawCloses)
            socket->disconnectFromHost();
        else
            socket->flush();
        // True means handled, even if nothing was written; false would make Qt call
        // missingHandler, which would answer a held request.
        return true;
    }
    if (route->m_stream) {
        // No length: the answer runs until the test closes it.
        QByteArray head = responseHead(route->m_response.status, route->m_response.headers);
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        socket->flush();
        // The server owns the stream but not the socket. The stream is listed before the signal,
        // so a slot can already use lastStream(), and the head is written first, so anything the
        // slot sends follows it.
        auto* stream = new FakeStream(socket, recorded, this);
        m_streams.push_back(stream);
        Q_EMIT streamOpened(stream);
        return true;
    }
    writeResponse(socket, route->m_response);
    return true;
}

bool FakePlatformServer::answerDirectly(const RecordedRequest&, QTcpSocket*)
{
    return false;
}

void FakePlatformServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    // Answers a request that handleRequest declined. The reply is fixed and does not follow
    // changes made through fallback().
    writeResponse(socket, FakeResponse::json(404, JsonObject{{"error", "not found"}}));
}

}  // namespace taliro::testing
