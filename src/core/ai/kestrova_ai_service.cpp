/*
 * Talks to the agent gateway in JSON over HTTP for the signed-in user. exchangeToken() trades the
 * session cookie for an access token and learns the gateway's base address; the service keeps
 * both, and ensureToken() renews them when needed before a request. get() and send() issue the
 * request, receive() waits for it, and decode() turns the answer into a JSON object or an
 * exception. The chat, administration and platform operations supply paths and bodies and read
 * their results from that object. The coroutines hold a shared owner, so the service outlives
 * their suspensions.
 */
#include "core/ai/kestrova_ai_service.h"

#include "core/ai/ai_admin_snapshot.h"
#include "core/ai/kestrova_reply_stream.h"
#include "core/api/api_client.h"
#include "core/api/api_exceptions.h"
#include "core/api/path_segment.h"
#include "core/json/lenient.h"
#include "core/net/network.h"
#include "core/net/upload_progress.h"
#include "core/text/ascii.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <exception>

namespace taliro {

namespace {

using namespace ai_json;

// Thrown when the address for the token exchange is refused, before the cookie is sent anywhere.
const QString kNotConfigured = QStringLiteral("企业尚未配置NuviAI安全登录服务。");
const QString kTokenFailed = QStringLiteral("NuviAI登录凭证签发失败。");
// Used when the settings give neither an exchange path nor a gateway. Like a configured bridge, it
// has to pass the loopback check in exchangeToken().
const QString kDefaultBridge = QStringLiteral("http://127.0.0.1:18080");

// Accepts entries that are plain texts or objects and keeps their order; an entry whose name comes
// out empty is dropped. For example ["search", {"id": "files"}] gives search and files, and a
// value that is not an array gives an empty list.
QStringList toolNames(const JsonValue& value)
{
    QStringList out;
    if (const JsonArray* list = arrayOrNull(value)) {
        for (const JsonValue& item : *list) {
            const QString name = item.is_object()
                ? text(firstPresent(item.get_object(), {"name", "id"}))
                : text(item);
            if (!name.isEmpty())
                out.push_back(name);
        }
    }
    return out;
}

// QUrl also accepts addresses without a host or with other schemes, such as file:, so validity
// alone is not enough before a cookie or token is sent there.
bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

// Fills in the scheme's default port, so an address without a port equals one that spells it out:
// https with no port and https with :443 both give 443. A scheme other than https counts as 80, so
// isWebUrl() has to be checked first.
int effectivePort(const QUrl& url)
{
    return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
}

}  // namespace

// Rebuilds scheme, host and port and leaves out path, query and user info. QUrl::host() returns an
// IPv6 address without its brackets, so a host with a colon gets them back; otherwise its colons
// would run into the port. A default port is left out: https on 443 ends at the host, https on
// 8443 ends in :8443.
QString KestrovaAiService::originOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().contains(u':') ? u'[' + url.host() + u']' : url.host();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const QString port = url.port() != -1 && url.port() != defaultPort
        ? u':' + QString::number(url.port())
        : QString();
    return scheme + QStringLiteral("://") + host + port;
}

namespace {

// Whether a body holds nothing but white space, as QString::trimmed sees it. An answer usually
// starts with "{": only a body that begins with other than ASCII is converted to tell.
bool isBlank(const QByteArray& body)
{
    // Stops at the first byte that decides the matter, so a large JSON answer costs one look at
    // its "{". An empty body skips the loop and counts as blank.
    for (const char c : body) {
        if (isAsciiBlank(c))
            continue;
        // Plain char may be signed; without the cast a byte such as 0xE3 would be negative and
        // pass for ASCII.
        if (static_cast<unsigned char>(c) < 0x80)
            return false;
        // For example, the ideographic space U+3000 is E3 80 80 in UTF-8. After the conversion
        // trimmed() sees it as white space, so a body of nothing else is blank.
        return QString::fromUtf8(body).trimmed().isEmpty();
    }
    return true;
}

QByteArray bodyBytes(const JsonObject& body)
{
    return QByteArray::fromStdString(toJsonText(body));
}

// A file name inside the quoted filename parameter of a part header.
QByteArray quotedFileName(const QString& name)
{
    QByteArray out;
    // A quote would end the parameter and a line break would end the header, so these three are
    // percent-encoded: a"b.txt becomes a%22b.txt. Going byte by byte works for UTF-8, because the
    // bytes of a multi-byte character are all 0x80 or above and never match.
    for (const char ch : name.toUtf8()) {
        if (ch == '"')
            out += "%22";
        else if (ch == '\r')
            out += "%0D";
        else if (ch == '\n')
            out += "%0A";
        else
            out += ch;
    }
    return out;
}

}  // namespace

// A null document is replaced by an empty one, so m_bootstrap can be dereferenced later without a
// check. The cookie given here serves as long as no cookie source has been set.
KestrovaAiService::KestrovaAiService(WorkspaceDocument bootstrap, QString platformBaseUrl,
                                     QString cookie, KestrovaTimings timings)
    : m_bootstrap(bootstrap ? std::move(bootstrap) : std::make_shared<const SectionedDocument>()),
      m_platformBaseUrl(std::move(platformBaseUrl)), m_cookie(std::move(cookie)),
      m_timings(std::move(timings)), m_network(net::createNetworkManager(nullptr))
{
    // Passed through clockOrSystem() once here, so ensureToken() calls the clock without a test of
    // its own.
    m_timings.now = clockOrSystem(std::move(m_timings.now));
}

KestrovaAiService::~KestrovaAiService() = default;

// Must name the same sections integrationConfig() reads. If one were read there but missing here,
// documents with different settings would look alike to a caller comparing these sections. The
// list is built on the first call, and the reference stays valid afterwards.
const std::vector<std::string_view>& aiIntegrationSections()
{
    static const std::vector<std::string_view> kSections
        = {"kestrovaIntegration", "kestRovaIntegration", "aiWorkspace", "integrations"};
    return kSections;
}

// One section decides as a whole: once a direct section yields a non-empty object, "integrations"
// is not looked at, and fields of the two are not merged. An empty result leads exchangeToken() to
// the default bridge.
JsonObject KestrovaAiService::integrationConfig(const SectionedDocument& bootstrap)
{
    const JsonObject direct = objectOf(
        firstPresent(bootstrap, {"kestrovaIntegration", "kestRovaIntegration", "aiWorkspace"}));
    if (!direct.empty())
        return direct;
    const JsonObject integrations = objectOf(field(bootstrap, "integrations"));
    return objectOf(firstPresent(integrations, {"kestrova", "kestRova"}));
}

// The paths appended later begin with a slash, so a trailing one is dropped: "base/ " becomes
// "base". Only one goes, so "base//" becomes "base/".
QString KestrovaAiService::normalizeBaseUrl(const QString& text)
{
    QString out = text.trimmed();
    if (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

bool KestrovaAiService::isLoopback(const QString& host)
{
    const QString lower = host.toLower();
    return lower == QLatin1String("localhost") || lower == QLatin1String("127.0.0.1")
        || lower == QLatin1String("::1") || lower == QLatin1String("[::1]");
}

// Prefers the explanation the gateway put into its JSON. The generic text, which shows the status,
// stands in when the body is not JSON or offers no such text. The status goes into the exception
// either way.
KestrovaConnectionException KestrovaAiService::requestFailure(int status, const QString& body)
{
    const QString generic = QStringLiteral("NuviAI请求失败（%1）。").arg(status);
    const QByteArray utf8 = body.toUtf8();
    const auto parsed
        = tryParseJson(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    if (!parsed)
        return KestrovaConnectionException(generic, status);
    const JsonObject map = objectOf(*parsed);
    return KestrovaConnectionException(
        text(firstPresent(map, {"message", "detail", "error"}), generic), status);
}

// Checks from the outside in: no HTTP answer, then an error status, then the body. Each failure
// throws, so a returned object always comes from a 2xx answer, though it may be empty. The path
// serves only the error text for unreadable data.
JsonObject KestrovaAiService::decode(const GatewayAnswer& answer, const QString& path,
                                     boost::json::storage_ptr storage)
{
    if (!answer.status)
        throw NetworkException(answer.errorString);
    const std::string_view bytes(answer.body.constData(), static_cast<size_t>(answer.body.size()));
    if (!answer.isSuccess()) {
        // QString::fromUtf8 replaces malformed bytes without reporting them, so they are checked
        // before the body is used as a message.
        if (!isValidUtf8(bytes))
            throw Utf8DecodeException();
        throw requestFailure(*answer.status, QString::fromUtf8(answer.body));
    }
    // A success without content, as with status 204, is a valid empty result; the parser would
    // reject it.
    if (isBlank(answer.body))
        return {};
    // A body that parses is well-formed UTF-8 (the parser checks every text), so the bytes are
    // checked on their own only when the parse fails.
    auto parsed = tryParseJson(bytes, nullptr, std::move(storage));
    if (!parsed && !isValidUtf8(bytes))
        throw Utf8DecodeException();
    if (!parsed)
        throw KestrovaConnectionException(QStringLiteral("NuviAI返回了无法识别的数据（") + path
                                          + QStringLiteral("）。"));
    // Moved out: an administration answer holds tens of thousands of records.
    if (JsonObject* object = parsed->if_object())
        return std::move(*object);
    // Valid JSON of another kind, such as [1, 2], counts as an empty object: callers find their
    // fields missing and get no exception from here.
    return {};
}

// Throws when the id cannot be encoded, so the callers build their path first and no request goes
// out for a bad id. As they are coroutines, the exception reaches their caller through the awaited
// task.
QString KestrovaAiService::idSegment(const QString& id)
{
    const auto segment = encodePathSegment(id);
    if (!segment)
        throw KestrovaConnectionException(QStringLiteral("NuviAI请求缺少有效的编号。"));
    return *segment;
}

// ---- Token ----

QCoro::Task<void> KestrovaAiService::ensureToken()
{
    // The coroutine frame holds this owner: the caller may drop the service while the call is
    // suspended, and members are still used afterwards. lock() gives null, without throwing, for
    // an object that no shared_ptr owns.
    const auto keep = weak_from_this().lock();
    // The 120 seconds leave the coming request time to arrive before the token lapses. At 10:00:00
    // a token ending at 10:01:59 is renewed, and one ending at 10:02:00 is kept. A token without a
    // known expiry is not renewed here.
    if (m_accessToken.isEmpty()
        || (m_expiresAt && *m_expiresAt < localDateTimeOf(m_timings.now()).addSecs(120)))
        co_await exchangeToken();
}

// Two routes lead to a token. With an exchange path in the settings, the cookie goes to the
// platform server in a Cookie header; otherwise it goes to a bridge on this machine in a header of
// its own. Both answers are read the same way. The token, address and expiry stay unchanged until
// decode() has succeeded, so a failed connection leaves the earlier ones in place.
QCoro::Task<void> KestrovaAiService::exchangeToken()
{
    const auto keep = weak_from_this().lock();
    const JsonObject settings = integrationConfig(*m_bootstrap);
    // Asked at each exchange, so a renewal uses the session in force now and not the one from
    // construction.
    const QString cookie = m_cookieSource ? m_cookieSource() : m_cookie;
    const QString exchangePath
        = text(firstPresent(settings, {"tokenExchangePath", "exchangePath"}));
    const QString configuredGateway
        = normalizeBaseUrl(text(firstPresent(settings, {"gatewayBaseUrl", "baseUrl"})));

    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers{
        {"Content-Type", "application/json; charset=utf-8"}};
    if (!exchangePath.isEmpty()) {
        // The session cookie goes to the platform server only: a path that moves the URL to
        // another scheme, host or port ("@other/x", ".other.example/x") is refused.
        const QUrl platform(m_platformBaseUrl, QUrl::StrictMode);
        url = QUrl(m_platformBaseUrl + exchangePath, QUrl::StrictMode);
        // Scheme and host are compared in lower case and ports by their effective value, so a
        // different spelling of the same server still matches. The web checks come first because
        // effectivePort() gives 80 for any scheme but https.
        if (!isWebUrl(platform) || !isWebUrl(url)
            || url.scheme().toLower() != platform.scheme().toLower()
            || url.host().toLower() != platform.host().toLower()
            || effectivePort(url) != effectivePort(platform) || !url.userInfo().isEmpty())
            throw KestrovaConnectionException(kNotConfigured);
        if (!cookie.isEmpty())
            headers.emplace_back("Cookie", cookie.toUtf8());
    } else {
        const QUrl bridge(configuredGateway.isEmpty() ? kDefaultBridge : configuredGateway,
                          QUrl::StrictMode);
        // The bridge receives the session cookie, so a gateway from the settings is accepted here
        // only if it is on this machine; a remote one needs an exchange path.
        if (!isWebUrl(bridge) || !bridge.userInfo().isEmpty() || !isLoopback(bridge.host()))
            throw KestrovaConnectionException(kNotConfigured);
        co_await KestrovaLocalBridge::ensure(bridge, m_timings.bridge);
        url = QUrl(bridge.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash)
                   + QStringLiteral("/v1/token-exchange"));
        if (!cookie.isEmpty())
            headers.emplace_back("X-Taliro-Cookie", cookie.toUtf8());
    }

    QNetworkRequest request(url);
    net::prepareRequest(request);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    JsonObject body;
    body["client"] = "taliro-windows";
    body["taliroBaseUrl"] = fromQString(m_platformBaseUrl);
    QNetworkReply* reply = m_network->post(request, bodyBytes(body));
    const GatewayAnswer answer = co_await readGatewayAnswer(reply, m_timings.exchangeTimeout);
    // timedOut separates a server that was too slow from the other cases in which no whole answer
    // came.
    if (!answer.status) {
        throw KestrovaConnectionException(answer.timedOut ? QStringLiteral("NuviAI服务连接超时。")
                                                          : QStringLiteral("NuviAI服务尚未启动。"));
    }
    const JsonObject decoded = decode(answer, url.path());

    m_accessToken = text(firstPresent(decoded, {"accessToken", "access_token"}));
    QString gateway
        = normalizeBaseUrl(text(firstPresent(decoded, {"gatewayBaseUrl", "gateway_base_url"})));
    // The gateway address comes from the answer, else from the settings, else from the server that
    // did the exchange. With the default bridge and nothing else given, originOf() drops
    // /v1/token-exchange and keeps port 18080.
    if (gateway.isEmpty())
        gateway = configuredGateway;
    if (gateway.isEmpty())
        gateway = originOf(url);
    m_gatewayBaseUrl = gateway;
    const auto expiry = parseAppDateTime(firstPresent(decoded, {"expiresAt", "expires_at"}));
    // A missing expiry also replaces the old one; otherwise ensureToken() would judge the new
    // token by the time of the previous one.
    m_expiresAt = expiry ? std::optional<QDateTime>(expiry->toQDateTime()) : std::nullopt;
    if (m_accessToken.isEmpty())
        throw KestrovaConnectionException(kTokenFailed);
    // The token is only ever sent to a web address with a host.
    if (!isWebUrl(QUrl(m_gatewayBaseUrl, QUrl::StrictMode))) {
        // The empty token makes the next ensureToken() exchange again. Left in place, it would go
        // out with later requests to the refused address.
        m_accessToken.clear();
        throw KestrovaConnectionException(kTokenFailed);
    }
}

// ---- Request frame ----

QUrl KestrovaAiService::uri(const QString& path) const
{
    // Usable once an exchange has set m_gatewayBaseUrl. A path that is part of the base stays in
    // front of the given one.
    return QUrl(m_gatewayBaseUrl + path, QUrl::TolerantMode);
}

// Has to be built after ensureToken(): token and address are copied in at this moment, and a later
// renewal does not reach a request already made.
QNetworkRequest KestrovaAiService::gatewayRequest(const QString& path) const
{
    QNetworkRequest request(uri(path));
    net::prepareRequest(request);
    request.setRawHeader("Authorization", "Bearer " + m_accessToken.toUtf8());
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    return request;
}

// Gives no time-out, so the wait lasts until the reply itself ends. The path is taken by value
// because the error text needs it after the suspension.
QCoro::Task<JsonObject> KestrovaAiService::receive(QNetworkReply* reply, QString path,
                                                   boost::json::storage_ptr storage)
{
    const auto keep = weak_from_this().lock();
    const GatewayAnswer answer = co_await readGatewayAnswer(reply);
    co_return decode(answer, path, std::move(storage));
}

// The path is used for the request first and only then moved into receive(). The storage is handed
// down to the parser, so the caller decides where the parsed object is allocated.
QCoro::Task<JsonObject> KestrovaAiService::get(QString path, boost::json::storage_ptr storage)
{
    const auto keep = weak_from_this().lock();
    co_await ensureToken();
    QNetworkReply* reply = m_network->get(gatewayRequest(path));
    co_return co_await receive(reply, std::move(path), std::move(storage));
}

// Shared by POST, PUT and DELETE. The arguments are taken by value, so the coroutine frame owns
// them while ensureToken() waits and the caller's own may be gone.
QCoro::Task<JsonObject> KestrovaAiService::send(QByteArray method, QString path, JsonObject body)
{
    const auto keep = weak_from_this().lock();
    co_await ensureToken();
    QNetworkReply* reply
        = m_network->sendCustomRequest(gatewayRequest(path), method, bodyBytes(body));
    co_return co_await receive(reply, std::move(path));
}

// Not a coroutine: it returns the task of send(), whose frame owns the moved arguments and the
// shared owner, so no owner is held here. put() and del() work the same way.
QCoro::Task<JsonObject> KestrovaAiService::post(QString path, JsonObject body)
{
    return send("POST", std::move(path), std::move(body));
}

QCoro::Task<JsonObject> KestrovaAiService::put(QString path, JsonObject body)
{
    return send("PUT", std::move(path), std::move(body));
}

// Sends {} as the body, in keeping with the JSON content type set by gatewayRequest().
QCoro::Task<JsonObject> KestrovaAiService::del(QString path)
{
    return send("DELETE", std::move(path), JsonObject{});
}

// ---- Operations ----

QCoro::Task<AiWorkspaceSnapshot> KestrovaAiService::connect()
{
    const auto keep = weak_from_this().lock();
    // Exchanges even when the held token is still valid, so connecting picks up the present
    // session before the two requests below use it.
    co_await exchangeToken();
    // Both requests go out before either is awaited.
    QCoro::Task<JsonObject> workspaceCall = get(QStringLiteral("/v1/workspace/bootstrap"));
    QCoro::Task<JsonObject> listCall = get(QStringLiteral("/v1/conversations"));
    // Each call is awaited in its own try block, so the second is seen through even if the first
    // fails. The failure is rethrown after both have ended; if both fail, the workspace error is
    // the one reported.
    std::exception_ptr failure;
    JsonObject workspace;
    JsonObject list;
    try {
        workspace = co_await std::move(workspaceCall);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        list = co_await std::move(listCall);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);

    co_return workspaceSnapshot(workspace, list);
}

// Accepts both {"conversation": {"id": "7"}} and a bare {"id": "7"}: when the inner field is null,
// the answer itself is taken as the conversation.
AiConversation KestrovaAiService::conversationOf(const JsonObject& answer)
{
    const JsonValue& inner = field(answer, "conversation");
    return AiConversation::fromJson(inner.is_null() ? answer : objectOf(inner));
}

// Agents and models are chosen by id in createConversation() and sendMessage(), so entries without
// one are dropped. Conversations are taken over without that check.
AiWorkspaceSnapshot KestrovaAiService::workspaceSnapshot(const JsonObject& workspace,
                                                         const JsonObject& list)
{
    AiWorkspaceSnapshot snapshot;
    for (const JsonObject& map : nonEmptyObjects(firstPresent(workspace, {"agents", "data"}))) {
        AiAgent agent = AiAgent::fromJson(map);
        if (!agent.id.isEmpty())
            snapshot.agents.push_back(std::move(agent));
    }
    for (const JsonObject& map : nonEmptyObjects(field(workspace, "models"))) {
        AiModel model = AiModel::fromJson(map);
        if (!model.id.isEmpty())
            snapshot.models.push_back(std::move(model));
    }
    snapshot.tools = toolNames(field(workspace, "tools"));
    snapshot.scopes = strings(field(workspace, "scopes"));
    snapshot.remainingCredits = integer(field(objectOf(field(workspace, "wallet")), "remaining"));
    snapshot.conversationAuditNotice
        = text(field(objectOf(field(workspace, "policy")), "conversationAuditNotice"));
    for (const JsonObject& map : nonEmptyObjects(firstPresent(list, {"conversations", "data"})))
        snapshot.conversations.push_back(AiConversation::fromJson(map));
    return snapshot;
}

QCoro::Task<AiConversation> KestrovaAiService::createConversation(QString agentId, QString modelId,
                                                                  QString title)
{
    const auto keep = weak_from_this().lock();
    JsonObject body;
    body["title"] = fromQString(title);
    body["agentId"] = fromQString(agentId);
    body["modelId"] = fromQString(modelId);
    const JsonObject answer = co_await post(QStringLiteral("/v1/conversations"), body);
    co_return conversationOf(answer);
}

// A bad id fails in idSegment(), before a token is renewed or a request is sent.
QCoro::Task<AiConversation> KestrovaAiService::getConversation(QString conversationId)
{
    const auto keep = weak_from_this().lock();
    const QString path = QStringLiteral("/v1/conversations/") + idSegment(conversationId);
    const JsonObject answer = co_await get(path);
    co_return conversationOf(answer);
}

// The result is read from the gateway's answer, so its title is the one the gateway reports and
// not the argument.
QCoro::Task<AiConversation> KestrovaAiService::renameConversation(QString conversationId,
                                                                  QString title)
{
    const auto keep = weak_from_this().lock();
    const QString path = QStringLiteral("/v1/conversations/") + idSegment(conversationId);
    JsonObject body;
    body["title"] = fromQString(title);
    const JsonObject answer = co_await put(path, body);
    co_return conversationOf(answer);
}

// Absent values are left out of the body, which keeps "not given" apart from false. With pinned
// true and no archived the body is {"pinned": true}; with only archived false it is {"archived":
// false}.
QCoro::Task<AiConversation> KestrovaAiService::updateConversationState(QString conversationId,
                                                                       std::optional<bool> pinned,
                                                                       std::optional<bool> archived)
{
    const auto keep = weak_from_this().lock();
    const QString path = QStringLiteral("/v1/conversations/") + idSegment(conversationId)
        + QStringLiteral("/state");
    JsonObject body;
    if (pinned)
        body["pinned"] = *pinned;
    if (archived)
        body["archived"] = *archived;
    const JsonObject answer = co_await put(path, body);
    co_return conversationOf(answer);
}

// The content of the answer is ignored, but it has to be awaited: an error status surfaces here as
// an exception.
QCoro::Task<void> KestrovaAiService::deleteConversation(QString conversationId)
{
    const auto keep = weak_from_this().lock();
    const QString path = QStringLiteral("/v1/conversations/") + idSegment(conversationId);
    co_await del(path);
}

// The order is: open the files, renew the token, post, then hand the form to the reply. Until that
// last step the unique_ptr owns the form, so an exception on the way releases it together with the
// files opened so far.
QCoro::Task<std::vector<AiAttachment>>
KestrovaAiService::uploadFiles(QString conversationId, std::vector<PickedAttachment> files,
                               UploadProgress* progress)
{
    const auto keep = weak_from_this().lock();
    // The token may be renewed first: the progress may be gone by the time the files go up.
    const QPointer<UploadProgress> tracked(progress);
    const QString path = QStringLiteral("/v1/conversations/") + idSegment(conversationId)
        + QStringLiteral("/files");

    // Every file is opened before anything is sent; the parts then stream from disk.
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const PickedAttachment& file : files) {
        // As a child of the form, the file stays open while the form can still be read and is
        // deleted with it.
        auto* device = new QFile(file.path, multipart.get());
        if (!device->open(QIODevice::ReadOnly))
            throw TextException(QStringLiteral("无法读取文件 ") + file.name + QStringLiteral("：")
                                + device->errorString());
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=\"files\"; filename=\"" + quotedFileName(file.name)
                              + '"');
        part.setRawHeader("Content-Type", "application/octet-stream");
        part.setBodyDevice(device);
        multipart->append(part);
    }

    co_await ensureToken();
    const QUrl url = uri(path);
    // gatewayRequest() does not fit here because it sets a JSON content type. With none set, Qt
    // writes the multipart type itself, including the boundary the server needs to split the
    // parts.
    QNetworkRequest request(url);
    net::prepareRequest(request);
    request.setRawHeader("Authorization", "Bearer " + m_accessToken.toUtf8());
    QNetworkReply* reply = m_network->post(request, multipart.get());
    // The form is read while the upload runs, so it must live as long as the reply; as its child
    // it is deleted along with it.
    multipart.release()->setParent(reply);
    net::trackUpload(reply, tracked);
    const GatewayAnswer answer = co_await readGatewayAnswer(reply);
    const JsonObject decoded = decode(answer, url.path());

    co_return uploadedAttachments(decoded);
}

// The list may stand under "files" or "attachments". With neither, the result is empty and no
// error is raised, so a caller that needs every file has to compare the counts.
std::vector<AiAttachment> KestrovaAiService::uploadedAttachments(const JsonObject& answer)
{
    std::vector<AiAttachment> attachments;
    for (const JsonObject& map : nonEmptyObjects(firstPresent(answer, {"files", "attachments"})))
        attachments.push_back(AiAttachment::fromJson(map));
    return attachments;
}

// Sends nothing itself: it packs the body and gives it to the reply stream with a shared owner of
// this service. shared_from_this() throws if no shared_ptr owns the service, unlike the weak form
// used in the coroutines.
std::unique_ptr<AiReplyStream> KestrovaAiService::sendMessage(QString agentId, QString content,
                                                              QString conversationId,
                                                              QString modelId, QString requestId,
                                                              bool toolsEnabled,
                                                              QStringList attachmentIds)
{
    JsonObject body;
    body["content"] = fromQString(content);
    body["agentId"] = fromQString(agentId);
    body["modelId"] = fromQString(modelId);
    // Without attachments the list still goes out, as [].
    JsonArray ids;
    for (const QString& id : attachmentIds)
        ids.push_back(jsonText(id));
    body["attachmentIds"] = std::move(ids);
    body["toolsEnabled"] = toolsEnabled;
    body["requestId"] = fromQString(requestId);
    return std::make_unique<KestrovaReplyStream>(shared_from_this(), std::move(conversationId),
                                                 std::move(body));
}

}  // namespace taliro

// ---- Enterprise administration and platform operation ----

namespace taliro {

namespace {

// Ends in a slash, so routes are appended directly. kPlatformAgents has none, as it is also a
// route by itself, and code that extends it adds the slash.
const QString kAdmin = QStringLiteral("/v1/admin/");
const QString kPlatformAgents = QStringLiteral("/v1/platform/agents");

}  // namespace

// The QPointer turns null when the client is destroyed, so a factory or service that outlives it
// reads empty texts and not a dangling pointer. The base address is fixed when the service is
// made, while the cookie is read anew at each exchange.
AiServiceFactory KestrovaAiService::factoryOf(ApiClient* api)
{
    QPointer<ApiClient> client(api);
    return [client](WorkspaceDocument document) -> std::shared_ptr<AiService> {
        auto service = std::make_shared<KestrovaAiService>(std::move(document),
                                                           client ? client->baseUrl() : QString(),
                                                           client ? client->cookie() : QString());
        service->setCookieSource([client] { return client ? client->cookie() : QString(); });
        return service;
    };
}

// The same object under its administration interface, so both views share one token and one
// network manager. The returned pointer keeps the whole service alive.
std::shared_ptr<AiManagementService> KestrovaAiService::management()
{
    return shared_from_this();
}

QCoro::Task<AiAdminSnapshot> KestrovaAiService::loadAdmin(boost::json::storage_ptr recordBlocks)
{
    const auto keep = weak_from_this().lock();
    const QString route = kAdmin + QStringLiteral("bootstrap");
    // Tens of thousands of grant records: allocated together and released together.
    JsonObject answer
        = co_await get(route, AiAdminSnapshot::recordStorage(std::move(recordBlocks)));
    // Handed on as an rvalue, so no copy of the records is made on the way to the snapshot.
    co_return AiAdminSnapshot::fromJson(std::move(answer));
}

QCoro::Task<std::vector<JsonObject>> KestrovaAiService::loadAuditedConversations()
{
    const auto keep = weak_from_this().lock();
    const QString route = kAdmin + QStringLiteral("audited-conversations");
    const JsonObject answer = co_await get(route);
    co_return ai_json::nonEmptyObjects(field(answer, "conversations"));
}

// Brings two answer shapes into one. {"conversation": {"id": "c", "messages": [{"id": "1"}]}}
// gives a conversation of {"id": "c"} and, beside it, the list of messages, just as if the list
// had stood at the top level.
QCoro::Task<JsonObject> KestrovaAiService::loadAuditedConversation(QString conversationId)
{
    const auto keep = weak_from_this().lock();
    const QString path
        = kAdmin + QStringLiteral("audited-conversations/") + idSegment(conversationId);
    const JsonObject answer = co_await get(path);
    JsonObject conversation = ai_json::objectOf(field(answer, "conversation"));
    const JsonValue& outer = field(answer, "messages");
    // A list at the top level wins even if it is empty; only null turns to the one inside the
    // conversation. The messages are copied here, so this has to come before the erase() below.
    const std::vector<JsonObject> messages
        = ai_json::nonEmptyObjects(outer.is_null() ? field(conversation, "messages") : outer);
    conversation.erase("messages");
    JsonArray list;
    list.reserve(messages.size());
    for (const JsonObject& message : messages)
        list.push_back(message);
    JsonObject result;
    result["conversation"] = std::move(conversation);
    result["messages"] = std::move(list);
    co_return result;
}

// The platform lists here and below follow one pattern: fetch a route and keep the objects under
// one field. Failures arrive as exceptions, so an empty vector means a successful answer without
// usable entries.
QCoro::Task<std::vector<JsonObject>> KestrovaAiService::loadPlatformAgents()
{
    const auto keep = weak_from_this().lock();
    const QString route = kPlatformAgents;
    const JsonObject answer = co_await get(route);
    co_return ai_json::nonEmptyObjects(field(answer, "agents"));
}

QCoro::Task<std::vector<JsonObject>> KestrovaAiService::loadPlatformProviders()
{
    const auto keep = weak_from_this().lock();
    const QString route = QStringLiteral("/v1/platform/providers");
    const JsonObject answer = co_await get(route);
    co_return ai_json::nonEmptyObjects(field(answer, "providers"));
}

QCoro::Task<std::vector<JsonObject>> KestrovaAiService::loadPlatformRechargeRequests()
{
    const auto keep = weak_from_this().lock();
    const QString route = QStringLiteral("/v1/platform/recharge-requests");
    const JsonObject answer = co_await get(route);
    co_return ai_json::nonEmptyObjects(field(answer, "requests"));
}

// One call both grants and withdraws, depending on enabled. Like the other setters that return
// nothing, it drops the content of the answer and reports failure through the exceptions of
// decode().
QCoro::Task<void> KestrovaAiService::setUserAgentGrant(QString userId, QString agentId,
                                                       bool enabled)
{
    const auto keep = weak_from_this().lock();
    JsonObject body;
    body["userId"] = fromQString(userId);
    body["agentId"] = fromQString(agentId);
    body["enabled"] = enabled;
    const QString route = kAdmin + QStringLiteral("user-agent-grants");
    co_await post(route, body);
}

// Sends the whole policy each time, so a caller changing one value must pass the others as they
// stand. The limits go out as given, with no range check here.
QCoro::Task<void> KestrovaAiService::setUserAiPolicy(QString userId, bool enabled,
                                                     qint64 dailyLimit, qint64 monthlyLimit,
                                                     bool toolsEnabled, bool computerEnabled,
                                                     bool filesEnabled)
{
    const auto keep = weak_from_this().lock();
    JsonObject body;
    body["userId"] = fromQString(userId);
    body["enabled"] = enabled;
    body["dailyLimit"] = dailyLimit;
    body["monthlyLimit"] = monthlyLimit;
    body["toolsEnabled"] = toolsEnabled;
    body["computerEnabled"] = computerEnabled;
    body["filesEnabled"] = filesEnabled;
    const QString route = kAdmin + QStringLiteral("user-ai-policies");
    co_await post(route, body);
}

// Unlike setUserAgentGrant(), the receiver is named by a type and an id. The type is passed on as
// given, so the caller must use a text the gateway knows.
QCoro::Task<void> KestrovaAiService::setSubjectAgentGrant(QString subjectType, QString subjectId,
                                                          QString agentId, bool enabled)
{
    const auto keep = weak_from_this().lock();
    JsonObject body;
    body["subjectType"] = fromQString(subjectType);
    body["subjectId"] = fromQString(subjectId);
    body["agentId"] = fromQString(agentId);
    body["enabled"] = enabled;
    const QString route = kAdmin + QStringLiteral("subject-agent-grants");
    co_await post(route, body);
}

QCoro::Task<void> KestrovaAiService::setEnterpriseAgentSupplement(QString agentId,
                                                                  QString supplementPrompt)
{
    const auto keep = weak_from_this().lock();
    JsonObject body;
    body["agentId"] = fromQString(agentId);
    body["supplementPrompt"] = fromQString(supplementPrompt);
    const QString route = kAdmin + QStringLiteral("enterprise-agent-customizations");
    co_await post(route, body);
}

// The grant and the multiplier travel in one body, so switching an agent off sends a multiplier
// too.
QCoro::Task<void> KestrovaAiService::setEnterpriseAgentGrant(QString agentId, bool enabled,
                                                             double creditMultiplier)
{
    const auto keep = weak_from_this().lock();
    JsonObject body;
    body["agentId"] = fromQString(agentId);
    body["enabled"] = enabled;
    body["creditMultiplier"] = creditMultiplier;
    const QString route = kAdmin + QStringLiteral("enterprise-agent-grants");
    co_await post(route, body);
}

// Sends the same body as topUpCredits(); the route alone tells the two apart. Both return the
// gateway's object as it came, without reading it.
QCoro::Task<JsonObject> KestrovaAiService::requestCreditRecharge(qint64 amount, QString note)
{
    const auto keep = weak_from_this().lock();
    JsonObject body;
    body["amount"] = amount;
    body["note"] = fromQString(note);
    const QString route = kAdmin + QStringLiteral("recharge-requests");
    co_return co_await post(route, body);
}

QCoro::Task<JsonObject> KestrovaAiService::topUpCredits(qint64 amount, QString note)
{
    const auto keep = weak_from_this().lock();
    JsonObject body;
    body["amount"] = amount;
    body["note"] = fromQString(note);
    const QString route = kAdmin + QStringLiteral("wallet/top-up");
    co_return co_await post(route, body);
}

// Creating posts to the collection with the id in the body; changing puts to the agent's own path
// and leaves the id out of the body. For id "a1" that is POST /v1/platform/agents with "id": "a1",
// or PUT /v1/platform/agents/a1. So idSegment() checks the id only when changing.
QCoro::Task<JsonObject>
KestrovaAiService::savePlatformAgent(bool create, QString id, QString name, QString description,
                                     QString rolePrompt, QStringList knowledge, QStringList tools,
                                     JsonObject modelStrategy, QString category)
{
    const auto keep = weak_from_this().lock();
    const QString path = create ? kPlatformAgents : kPlatformAgents + u'/' + idSegment(id);
    JsonObject body;
    if (create)
        body["id"] = fromQString(id);
    body["name"] = fromQString(name);
    body["description"] = fromQString(description);
    body["rolePrompt"] = fromQString(rolePrompt);
    body["knowledge"] = jsonTextArray(knowledge);
    body["tools"] = jsonTextArray(tools);
    body["modelStrategy"] = std::move(modelStrategy);
    body["category"] = fromQString(category);
    body["icon"] = "";
    body["usage"] = "";
    const QByteArray method = create ? QByteArray("POST") : QByteArray("PUT");
    co_return co_await send(method, path, body);
}

// The agent goes into the path through idSegment(), the version into the body as a number.
QCoro::Task<void> KestrovaAiService::rollbackPlatformAgent(QString agentId, qint64 version)
{
    const auto keep = weak_from_this().lock();
    const QString path = kPlatformAgents + u'/' + idSegment(agentId) + QStringLiteral("/rollback");
    JsonObject body;
    body["version"] = version;
    co_await post(path, body);
}

// The path says everything, but post() takes an object, so {} is sent.
QCoro::Task<void> KestrovaAiService::disablePlatformAgent(QString agentId)
{
    const auto keep = weak_from_this().lock();
    const QString path = kPlatformAgents + u'/' + idSegment(agentId) + QStringLiteral("/disable");
    const JsonObject empty;
    co_await post(path, empty);
}

// Built like disablePlatformAgent(); the last path segment alone selects the action.
QCoro::Task<void> KestrovaAiService::publishPlatformAgent(QString agentId)
{
    const auto keep = weak_from_this().lock();
    const QString path = kPlatformAgents + u'/' + idSegment(agentId) + QStringLiteral("/publish");
    const JsonObject empty;
    co_await post(path, empty);
}

// A returned object means that the call itself succeeded; what the test showed has to be read from
// it by the caller.
QCoro::Task<JsonObject> KestrovaAiService::testPlatformAgent(QString agentId, QString prompt)
{
    const auto keep = weak_from_this().lock();
    const QString path = kPlatformAgents + u'/' + idSegment(agentId) + QStringLiteral("/test");
    JsonObject body;
    body["prompt"] = fromQString(prompt);
    co_return co_await post(path, body);
}

// There is no create flag as in savePlatformAgent(): the same POST is used whatever the id. The id
// travels in the body and so does not pass through idSegment().
QCoro::Task<JsonObject> KestrovaAiService::savePlatformProvider(QString id, QString providerName,
                                                                QString baseUrl,
                                                                QStringList modelIds,
                                                                QString apiKey, bool enabled,
                                                                JsonObject pricing)
{
    const auto keep = weak_from_this().lock();
    JsonObject body;
    body["id"] = fromQString(id);
    body["providerName"] = fromQString(providerName);
    body["baseUrl"] = fromQString(baseUrl);
    body["modelIds"] = jsonTextArray(modelIds);
    body["apiKey"] = fromQString(apiKey);
    body["enabled"] = enabled;
    body["pricing"] = std::move(pricing);
    const QString route = QStringLiteral("/v1/platform/providers");
    co_return co_await post(route, body);
}

// Names the provider by id alone; neither address nor key is sent, so edits not yet saved have no
// part in the test.
QCoro::Task<JsonObject> KestrovaAiService::testPlatformProvider(QString providerId)
{
    const auto keep = weak_from_this().lock();
    const QString path = QStringLiteral("/v1/platform/providers/") + idSegment(providerId)
        + QStringLiteral("/test");
    const JsonObject empty;
    co_return co_await post(path, empty);
}

// One route serves both outcomes: approved tells acceptance from refusal, and the note is sent
// with either.
QCoro::Task<void> KestrovaAiService::reviewRechargeRequest(QString requestId, bool approved,
                                                           QString note)
{
    const auto keep = weak_from_this().lock();
    const QString path = QStringLiteral("/v1/platform/recharge-requests/") + idSegment(requestId)
        + QStringLiteral("/review");
    JsonObject body;
    body["approved"] = approved;
    body["note"] = fromQString(note);
    co_await post(path, body);
}

}  // namespace taliro
