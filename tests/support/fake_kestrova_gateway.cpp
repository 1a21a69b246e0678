/*
 * Plays the gateway over local HTTP, with its conversations, uploads and streamed replies held in
 * memory. The constructor binds paths to handlers that give one whole response each.
 * answerDirectly() deals with what such a handler cannot do: it checks cookies and the bearer
 * token, holds back loads, and starts replies that are written over time. Conversation calls and
 * made-up replies work on the same `m_conversations`, so a message sent through the stream shows
 * up in a later GET. One counter, `m_nextId`, numbers conversations, messages and files alike.
 */
#include "fake_kestrova_gateway.h"

#include <QTimer>
#include <QUrl>

namespace taliro::testing {

namespace {

// The trailing slash keeps the bare list path from matching this prefix, and cutting off its
// length leaves the path at the id.
const QString kConversations = QStringLiteral("/v1/conversations/");

FakeResponse detail(int status, const char* text)
{
    return FakeResponse::json(status, JsonObject{{"detail", text}});
}

// Qt::ISODate has no milliseconds, so two changes within the same second carry equal times.
QString isoIn(qint64 seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODate);
}

}  // namespace

// The blank line after the data is what ends an event in an event stream.
QByteArray replyEventLine(const JsonValue& event)
{
    return "data: " + QByteArray::fromStdString(toJsonText(event)) + "\n\n";
}

FakeKestrovaGateway::FakeKestrovaGateway(quint16 port, QObject* parent)
    : FakePlatformServer(port, parent)
{
    m_workspace
        = JsonObject{{"agents", JsonArray{JsonObject{{"id", "agent-1"}, {"name", "通用助手"}}}},
                     {"models", JsonArray{JsonObject{{"id", "model-1"}}}},
                     {"tools", JsonArray{"search"}},
                     {"scopes", JsonArray{"chat"}},
                     {"wallet", JsonObject{{"remaining", 100}}}};
    on("POST", QStringLiteral("/v1/token-exchange")).respond([this](const RecordedRequest& r) {
        return exchange(r);
    });
    on("GET", QStringLiteral("/health")).replyJson(200, JsonObject{{"status", "ok"}});
    // Built for each request, so the answer shows `m_workspace` as it is at that moment.
    on("GET", QStringLiteral("/v1/workspace/bootstrap")).respond([this](const RecordedRequest&) {
        return FakeResponse::json(200, m_workspace);
    });
    for (const char* method : {"GET", "POST", "PUT"}) {
        on(method, QStringLiteral("/v1/admin/*")).respond([this](const RecordedRequest& r) {
            return adminOperation(r);
        });
        on(method, QStringLiteral("/v1/platform/*")).respond([this](const RecordedRequest& r) {
            return platformOperation(r);
        });
    }
    // All four methods are bound on both paths, so a method that does not fit reaches
    // conversationOperation() and gets its 405 there.
    for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
        on(method, QStringLiteral("/v1/conversations")).respond([this](const RecordedRequest& r) {
            return conversationOperation(r);
        });
        on(method, QStringLiteral("/v1/conversations/*")).respond([this](const RecordedRequest& r) {
            return conversationOperation(r);
        });
    }
}

// The result points into `m_conversations`. Use it before anything is inserted or erased there,
// since both move the entries. Null when no entry has the id.
JsonObject* FakeKestrovaGateway::conversation(const QString& id)
{
    for (JsonValue& entry : m_conversations) {
        if (JsonObject* object = entry.if_object(); object && textOf(field(*object, "id")) == id)
            return object;
    }
    return nullptr;
}

// The script stays in force for every later message, not just the next. While it is set,
// streamReply() leaves the stored conversations alone.
void FakeKestrovaGateway::setReplyScript(std::vector<ReplyChunk> chunks, ReplyEnd end)
{
    m_script = std::make_pair(std::move(chunks), end);
}

FakeResponse FakeKestrovaGateway::exchange(const RecordedRequest&)
{
    JsonObject answer;
    answer["accessToken"] = fromQString(m_token);
    // Three cases: unset names this server itself, an empty text leaves the field out of the
    // answer, and other text is sent as given.
    const QString gateway = m_exchangeGateway.value_or(baseUrl());
    if (!gateway.isEmpty())
        answer["gatewayBaseUrl"] = fromQString(gateway);
    if (m_expiresAt)
        answer["expiresAt"] = fromQString(m_expiresAt->toUTC().toString(Qt::ISODateWithMs));
    return FakeResponse::json(200, answer);
}

bool FakeKestrovaGateway::answerDirectly(const RecordedRequest& request, QTcpSocket* socket)
{
    // The token exchange has to pass without a bearer token, because it is where the client gets
    // one.
    if (!request.path.startsWith(QLatin1String("/v1/"))
        || request.path == QLatin1String("/v1/token-exchange"))
        return false;
    // Checked ahead of the token, so a request with a cookie gets 400 even when its token is good.
    if (m_rejectCookies && request.hasHeader("Cookie")) {
        writeResponse(socket, detail(400, "gateway requests carry no cookie"));
        return true;
    }
    const QByteArray authorization = request.header("Authorization");
    const QString bearer
        = authorization.startsWith("Bearer ") ? QString::fromUtf8(authorization.mid(7)) : QString();
    // A missing header or another scheme leaves `bearer` empty, which is refused before any
    // comparison. Besides the current token, those in `m_accepted` pass too.
    if (bearer.isEmpty() || (bearer != m_token && !m_accepted.contains(bearer))) {
        writeResponse(socket, detail(401, "登录凭证无效或已过期"));
        return true;
    }
    // Only GET is held; changes sent to the same paths go on as usual.
    if (m_holdLoads && request.method == "GET"
        && (request.path.startsWith(QLatin1String("/v1/admin/"))
            || request.path.startsWith(QLatin1String("/v1/platform/")))) {
        // The answer is worked out now and kept with the socket, so it shows the state at the time
        // of the request, not at its release. The QPointer turns null if the socket is destroyed
        // while waiting.
        m_held.emplace_back(QPointer<QTcpSocket>(socket),
                            request.path.startsWith(QLatin1String("/v1/admin/"))
                                ? adminOperation(request)
                                : platformOperation(request));
        return true;
    }
    if (request.method == "POST" && request.path.startsWith(kConversations)
        && request.path.endsWith(QLatin1String("/messages:stream"))) {
        // sizeof counts the closing null character, hence the minus one.
        // "/v1/conversations/conv-new-3/messages:stream" leaves "conv-new-3".
        const QString segment
            = request.path.mid(kConversations.size()).chopped(int(sizeof("/messages:stream") - 1));
        streamReply(QUrl::fromPercentEncoding(segment.toUtf8()), request, socket);
        return true;
    }
    return false;
}

FakeResponse FakeKestrovaGateway::conversationOperation(const RecordedRequest& request)
{
    const QString& path = request.path;
    if (path == QLatin1String("/v1/conversations")) {
        if (request.method == "GET") {
            JsonArray list;
            for (const JsonValue& entry : m_conversations) {
                // A copy, so dropping the messages from the list answer leaves the stored
                // conversation whole.
                JsonObject summary = entry.as_object();
                summary.erase("messages");
                list.push_back(std::move(summary));
            }
            return FakeResponse::json(200, JsonObject{{"conversations", std::move(list)}});
        }
        if (request.method == "POST") {
            const JsonObject body = request.json();
            JsonObject created{{"id", fromQString(QStringLiteral("conv-new-%1").arg(m_nextId++))},
                               {"title", field(body, "title")},
                               {"agentId", field(body, "agentId")},
                               {"modelId", field(body, "modelId")},
                               {"updatedAt", fromQString(isoIn(0))},
                               {"pinned", false},
                               {"archived", false},
                               {"messages", JsonArray()}};
            // New conversations go to the front, so the list shows them first.
            m_conversations.insert(m_conversations.begin(), created);
            return FakeResponse::json(200, JsonObject{{"conversation", created}});
        }
        return detail(405, "method not allowed");
    }

    // Splits "/v1/conversations/conv-new-1/state" into the id "conv-new-1" and the suffix
    // "/state". The id is decoded only after the split, so an encoded slash inside it does not cut
    // it short.
    QString rest = path.mid(kConversations.size());
    QString suffix;
    if (const qsizetype slash = rest.indexOf(u'/'); slash >= 0) {
        suffix = rest.mid(slash);
        rest.truncate(slash);
    }
    const QString id = QUrl::fromPercentEncoding(rest.toUtf8());
    // Comes before the lookup, so files can be uploaded for an id that is not stored.
    if (request.method == "POST" && suffix == QLatin1String("/files"))
        return upload(id, request);
    JsonObject* found = conversation(id);
    if (!found)
        return detail(404, "会话不存在");
    if (request.method == "GET" && suffix.isEmpty())
        return FakeResponse::json(200, JsonObject{{"conversation", *found}});
    if (request.method == "PUT" && (suffix.isEmpty() || suffix == QLatin1String("/state"))) {
        // The bare path changes only the title, "/state" only the two flags. Other fields are
        // ignored without an error, and `updatedAt` moves on even if nothing else changed.
        for (const auto& entry : request.json()) {
            if (suffix.isEmpty() ? entry.key() == "title"
                                 : (entry.key() == "pinned" || entry.key() == "archived"))
                (*found)[entry.key()] = entry.value();
        }
        (*found)["updatedAt"] = fromQString(isoIn(0));
        return FakeResponse::json(200, JsonObject{{"conversation", *found}});
    }
    if (request.method == "DELETE" && suffix.isEmpty()) {
        // Erasing needs an iterator, which conversation() does not give, so the entry is looked up
        // again. The loop must stop after the erase, as `it` is no longer valid.
        for (auto it = m_conversations.begin(); it != m_conversations.end(); ++it) {
            if (it->is_object() && textOf(field(it->as_object(), "id")) == id) {
                m_conversations.erase(it);
                break;
            }
        }
        return FakeResponse::json(200, JsonObject{{"ok", true}});
    }
    return detail(405, "method not allowed");
}

FakeResponse FakeKestrovaGateway::upload(const QString&, const RecordedRequest& request)
{
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        return detail(400, "expected multipart/form-data");
    // Takes everything after "boundary=", so the boundary has to be the last parameter of the
    // header. Quotes around it are not part of it.
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;

    JsonArray files;
    const QByteArray& body = request.body;
    qsizetype pos = body.indexOf(delimiter);
    // Each round starts with `pos` on a delimiter. Two dashes right after it mark the closing one.
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2;  // CRLF after the delimiter
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the part's bytes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (headEnd < 0 || next < 0)
            return detail(400, "malformed multipart body");
        UploadedPart part;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. The numbers 20 and 13 are the lengths of the two header names with their
        // colons.
        for (const QByteArray& line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-disposition:"))
                part.disposition = trimmed.mid(20).trimmed();
            else if (trimmed.toLower().startsWith("content-type:"))
                part.contentType = trimmed.mid(13).trimmed();
        }
        // Skips the four bytes of the blank line. With `headEnd` at 100 and `next` at 150, the
        // part is the 46 bytes from 104 on; an empty file gives 0.
        part.bytes = body.mid(headEnd + 4, next - headEnd - 4);
        QByteArray name = "附件";
        // Reads up to the last quote of the header, so the file name has to be its last quoted
        // value. A part without one keeps the default name.
        if (const qsizetype fn = part.disposition.indexOf("filename=\""); fn >= 0)
            name = part.disposition.mid(fn + 10, part.disposition.lastIndexOf('"') - fn - 10);
        files.push_back(JsonObject{{"id", fromQString(QStringLiteral("file-%1").arg(m_nextId++))},
                                   {"name", fromQString(QString::fromUtf8(name))}});
        m_uploads.push_back(std::move(part));
        // Steps over the line break only, which puts `pos` on the next delimiter as the loop
        // expects.
        pos = next + 2;
    }
    return FakeResponse::json(200, JsonObject{{"files", std::move(files)}});
}

std::vector<FakeKestrovaGateway::ReplyChunk>
FakeKestrovaGateway::madeUpReply(const JsonObject& request, JsonObject* answer) const
{
    // A maker set by the test decides both the chunks and what goes into `answer`, the message
    // that streamReply() stores.
    if (m_replyMaker)
        return m_replyMaker(request, answer);
    const QString text = QStringLiteral("已收到：") + textOf(field(request, "content"));
    (*answer)["content"] = fromQString(text);
    std::vector<ReplyChunk> chunks;
    chunks.push_back({0, replyEventLine(JsonObject{{"event", "route"}, {"model", "model-1"}})});
    // Sends four UTF-16 units at a time. For "hello" the text has 9 units and goes out as "已收到：",
    // "hell" and "o".
    for (qsizetype at = 0; at < text.size(); at += 4)
        chunks.push_back({10,
                          replyEventLine(JsonObject{{"event", "content"},
                                                    {"delta", fromQString(text.mid(at, 4))}})});
    chunks.push_back({10, replyEventLine(JsonObject{{"event", "usage"}, {"creditsUsed", 1}})});
    chunks.push_back({0, replyEventLine(JsonObject{{"event", "done"}})});
    return chunks;
}

void FakeKestrovaGateway::streamReply(const QString& id, const RecordedRequest& request,
                                      QTcpSocket* socket)
{
    std::vector<ReplyChunk> chunks;
    ReplyEnd end = ReplyEnd::Close;
    if (m_script) {
        chunks = m_script->first;
        end = m_script->second;
    } else {
        const JsonObject body = request.json();
        // The assistant message takes its number before the user message does. From 5 on, the
        // answer is msg-5 and the question msg-6, though the question is stored first.
        JsonObject assistant{{"id", fromQString(QStringLiteral("msg-%1").arg(m_nextId++))},
                             {"role", "assistant"},
                             {"content", ""},
                             {"createdAt", fromQString(isoIn(0))},
                             {"agentId", field(body, "agentId")},
                             {"modelId", field(body, "modelId")}};
        chunks = madeUpReply(body, &assistant);
        // The whole exchange is stored before the first byte goes out, so a reload during the
        // reply already finds the full answer. An unknown id still gets its reply, but nothing is
        // stored.
        if (JsonObject* found = conversation(id)) {
            JsonValue& slot = (*found)["messages"];
            if (!slot.is_array())
                slot = JsonArray();
            slot.as_array().push_back(
                JsonObject{{"id", fromQString(QStringLiteral("msg-%1").arg(m_nextId++))},
                           {"role", "user"},
                           {"content", field(body, "content")},
                           {"createdAt", fromQString(isoIn(0))}});
            slot.as_array().push_back(assistant);
            (*found)["updatedAt"] = fromQString(isoIn(0));
        }
    }

    qsizetype total = 0;
    for (const ReplyChunk& chunk : chunks)
        total += chunk.bytes.size();
    QByteArray head
        = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n";
    // Promises 64 bytes more than will be sent, so the close leaves the body visibly incomplete:
    // 200 bytes go out under a length of 264. In the other modes there is no length, and the close
    // itself ends the body.
    if (end == ReplyEnd::CutShort)
        head += "Content-Length: " + QByteArray::number(total + 64) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->flush();

    // Tells the two ways of closing apart. The flag is shared because the handler and the closing
    // timer both outlive this call.
    auto ended = std::make_shared<bool>(false);
    QPointer<QTcpSocket> guard(socket);
    connect(socket, &QTcpSocket::disconnected, this, [this, ended] {
        if (!*ended) {
            *ended = true;
            ++m_closedByClient;
            Q_EMIT replyClosedByClient();
        }
    });
    // Each delay counts from the chunk before it, so delays of 0, 10 and 10 are sent at 0, 10 and
    // 20 ms.
    int at = 0;
    for (const ReplyChunk& chunk : chunks) {
        at += chunk.delayMs;
        // The bytes are copied into the timer's function because `chunks` is gone by the time it
        // runs. With the socket as context, the timer is dropped if the socket is destroyed.
        QTimer::singleShot(at, socket, [guard, bytes = chunk.bytes] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState) {
                guard->write(bytes);
                guard->flush();
            }
        });
    }
    // HoldOpen sets no closing timer, so the connection stays up until the client leaves.
    if (end != ReplyEnd::HoldOpen) {
        // The flag is set before the disconnect, or the server's own close would be counted as the
        // client's. disconnectFromHost() still sends what is waiting to be written.
        QTimer::singleShot(at, socket, [guard, ended] {
            *ended = true;
            if (guard)
                guard->disconnectFromHost();
        });
    }
}

}  // namespace taliro::testing
