#include "core/api/api_client.h"

#include "core/api/body_reader.h"

#include "core/json/lenient.h"
#include "core/json/sectioned_json_reader.h"
#include "core/text/ascii.h"
#include "core/net/network.h"
#include "core/net/reply_awaiter.h"
#include "core/net/reply_timeout.h"
#include "core/net/transport_error_text.h"
#include "core/net/upload_progress.h"
#include "core/text/text_cut.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace taliro {

QString ApiResponseFormatException::message() const
{
    return QStringLiteral("服务器接口返回了网页/非 JSON 内容，客户端已拦截。接口：") + m_path
        + QStringLiteral("，HTTP ") + QString::number(m_statusCode)
        + QStringLiteral("。请检查后端 API 路由或旧品牌配置。返回片段：") + m_bodyPreview;
}

QString Utf8DecodeException::message() const
{
    return QStringLiteral("服务器返回的内容不是有效的 UTF-8 文本。");
}

ApiClient::ApiClient(const QString& baseUrl, QObject* parent)
    : ApiClient(baseUrl, net::createNetworkManager(nullptr), parent)
{ }

ApiClient::ApiClient(const QString& baseUrl, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_network(network), m_baseUrl(normalizeBaseUrl(baseUrl)),
      m_transferTimeout(net::kTransferTimeout)
{
    m_network->setParent(this);
}

ApiClient::~ApiClient() = default;

namespace {

QString& defaultServerUrlSetting()
{
    static QString url = QStringLiteral(TALIRO_DEFAULT_SERVER_URL);
    return url;
}

}  // namespace

QString ApiClient::defaultServerUrl()
{
    return defaultServerUrlSetting();
}

void ApiClient::setDefaultServerUrl(const QString& url)
{
    defaultServerUrlSetting() = url;
}

QString ApiClient::normalizeBaseUrl(const QString& input)
{
    QString text = input.trimmed();
    if (text.isEmpty())
        return defaultServerUrl();
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
        text.prepend(QLatin1String("https://"));

    const QUrl url(text, QUrl::TolerantMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
        const QString scheme = url.scheme().toLower();
        const QString host = url.host().toLower();
        if (host == QLatin1String(TALIRO_LEGACY_SERVER_ADDRESS))
            return defaultServerUrl();
        const int schemeDefault = scheme == QLatin1String("http") ? 80
            : scheme == QLatin1String("https")                    ? 443
                                                                  : -1;
        const QString portPart = url.port() != -1 && url.port() != schemeDefault
            ? QStringLiteral(":%1").arg(url.port())
            : QString();
        const QString hostPart = host.contains(u':') ? u'[' + host + u']' : host;
        // Plain http to the default host is upgraded to the default's https (an installation
        // whose default server is itself plain http, such as a local simulator, keeps http).
        const QUrl defaultUrl(defaultServerUrl());
        if (scheme == QLatin1String("http") && host == defaultUrl.host().toLower()
            && defaultUrl.scheme() == QLatin1String("https"))
            return QStringLiteral("https://") + hostPart + portPart;
        return scheme + QStringLiteral("://") + hostPart + portPart;
    }
    if (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

QUrl ApiClient::uri(const QString& path) const
{
    return QUrl(m_baseUrl + path, QUrl::TolerantMode);
}

std::vector<std::pair<QByteArray, QByteArray>> ApiClient::headers() const
{
    std::vector<std::pair<QByteArray, QByteArray>> out;
    out.emplace_back("Content-Type", "application/json; charset=utf-8");
    if (!m_cookie.isEmpty())
        out.emplace_back("Cookie", m_cookie.toUtf8());
    return out;
}

namespace {

QNetworkRequest buildRequest(const QUrl& url,
                             const std::vector<std::pair<QByteArray, QByteArray>>& headers)
{
    QNetworkRequest request(url);
    net::prepareRequest(request);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

constexpr qint64 kReadAhead = 1024 * 1024;
// A step of reading a document: about a third of a frame, and at most this much of its text
// taken at once.
constexpr std::chrono::milliseconds kDocumentStep{5};
constexpr qint64 kDocumentStepBytes = 256 * 1024;

bool isBlank(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), isAsciiBlank);
}

// The status of a finished reply; a reply that timed out or got no status line throws.
int answeredStatus(const QNetworkReply& reply, const net::ReplyTimeout& timeout)
{
    if (timeout.expired())
        throw NetworkException(net::transferTimedOutText());
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw NetworkException(net::transportErrorText(reply));
    return status.toInt();
}

// The answer of a finished reply with `status`, its body the rest of the reply read by
// `reader`. Only a whole answer is decoded: one cut short after its status line (the connection
// closed, fewer bytes than announced, half a chunk) fails like no answer at all.
ApiAnswer wholeAnswer(QNetworkReply& reply, int status, BodyReader& reader)
{
    ApiAnswer answer;
    answer.status = status;
    answer.setCookie = reply.rawHeader("Set-Cookie");
    reader.take(reply);
    if (const auto cut = net::incompleteAnswer(reply, reader.received()))
        throw NetworkException(*cut);
    answer.lengthChecked = net::announcesLength(reply);
    answer.parsed = reader.value();
    answer.streamed = reader.streamed();
    answer.body = reader.takeBody();
    return answer;
}

}  // namespace

QCoro::Task<JsonObject> ApiClient::get(QString path)
{
    // The request is complete (URL, cookie) before anything is awaited.
    const QNetworkRequest request = buildRequest(uri(path), headers());
    QNetworkReply* reply = m_network->get(request);
    co_return co_await receive(reply, std::move(path), m_session);
}

QCoro::Task<JsonObject> ApiClient::post(QString path, JsonObject body)
{
    return send("POST", std::move(path), std::move(body));
}

QCoro::Task<JsonObject> ApiClient::upload(QByteArray method, QString path, JsonObject body,
                                          UploadProgress* progress)
{
    return send(std::move(method), std::move(path), std::move(body), progress);
}

QCoro::Task<JsonObject> ApiClient::put(QString path, JsonObject body)
{
    return send("PUT", std::move(path), std::move(body));
}

QCoro::Task<JsonObject> ApiClient::del(QString path)
{
    return send("DELETE", std::move(path), JsonObject{});
}

QCoro::Task<JsonObject> ApiClient::send(QByteArray method, QString path, JsonObject body,
                                        UploadProgress* progress)
{
    const QNetworkRequest request = buildRequest(uri(path), headers());
    // The body is written from where it lies (a file's data URL is not copied once more).
    const QByteArray payload = QByteArray::fromStdString(toJsonText(JsonValue(std::move(body))));
    QNetworkReply* reply = m_network->sendCustomRequest(request, method, payload);
    net::trackUpload(reply, progress);
    co_return co_await receive(reply, std::move(path), m_session);
}

QCoro::Task<JsonObject> ApiClient::receive(QNetworkReply* reply, QString path, quint64 session)
{
    QPointer<ApiClient> self(this);
    QPointer<QNetworkReply> guard(reply);
    const net::ReplyTimeout timeout(reply, m_transferTimeout);
    const auto reader = std::make_shared<BodyReader>(m_keptAnswerBytes);
    // The network thread reads no further ahead than this while the body is parsed here: left
    // unbounded it takes in a large document's bytes faster than they are parsed, and they wait
    // in its memory beside the value being built from them.
    reply->setReadBufferSize(kReadAhead);
    const QMetaObject::Connection reading
        = connect(reply, &QIODevice::readyRead, reply, [reader, reply] { reader->take(*reply); });
    co_await net::replyFinished(reply);
    if (!guard || !self)
        throw NetworkException(QStringLiteral("请求已取消"));
    disconnect(reading);
    const std::unique_ptr<QNetworkReply, net::DeleteLater> owned(reply);

    const int status = answeredStatus(*reply, timeout);
    co_return decode(wholeAnswer(*reply, status, *reader), path, session);
}

JsonObject ApiClient::decode(ApiAnswer answer, const QString& path, std::optional<quint64> session)
{
    // A late answer to a request of an earlier session (signed out, or signed in again since)
    // brings back no cookie and ends no session: the session it belonged to is over already.
    const bool currentSession = !session || *session == m_session;

    // 2-3. The body: strict UTF-8 JSON; a blank body is an empty object. A body that parses is
    // valid UTF-8 already (the parser checks every string), so the separate check only runs
    // when parsing fails. It is read before anything changes, so that an answer found cut
    // short leaves the client as it was.
    // In the memory the parsed value came in: moving it into a value of another resource
    // would copy it whole.
    JsonValue value(answer.parsed ? answer.parsed->storage() : boost::json::storage_ptr());
    bool blank = isBlank(answer.body);
    enum class Fault { none, utf8, format } fault = Fault::none;
    if (!blank) {
        const std::string_view bytes(answer.body.constData(),
                                     static_cast<size_t>(answer.body.size()));
        std::optional<JsonValue> parsed = std::move(answer.parsed);
        // A body let go of after its beginning was parsed as it came: the beginning alone may be
        // a JSON text (digits of a longer number), but it is not the answer.
        if (!parsed && !answer.streamed)
            parsed = tryParseJson(bytes);
        if (parsed) {
            value = std::move(*parsed);
        } else if (answer.streamed) {
            // Only the body's beginning is here; it holds text (the preview's) and parsed.
            if (!answer.lengthChecked && answer.streamed->endedEarly)
                throw NetworkException(net::cutShortText());
            fault = answer.streamed->validUtf8 ? Fault::format : Fault::utf8;
        } else if (!answer.lengthChecked && isTruncatedJson(bytes)) {
            throw NetworkException(net::cutShortText());
        } else if (!isValidUtf8(bytes)) {
            fault = Fault::utf8;
        } else if (!QString::fromUtf8(answer.body).trimmed().isEmpty()) {
            fault = Fault::format;
        } else {
            blank = true;
        }
    }
    if (blank)
        value = JsonObject{};

    // 1. The session cookie, also when the body is then refused.
    takeCookie(answer.setCookie, currentSession);
    if (fault == Fault::utf8)
        throw Utf8DecodeException();
    if (fault == Fault::format)
        throw ApiResponseFormatException(path, answer.status,
                                         previewBody(QString::fromUtf8(answer.body)));

    // 4. Success.
    if (answer.status >= 200 && answer.status <= 299) {
        if (auto* object = value.if_object())
            return std::move(*object);
        JsonObject wrapped(value.storage());
        wrapped["data"] = std::move(value);
        return wrapped;
    }

    // 5-6. Unauthorised.
    if (answer.status == 401) {
        if (path == QLatin1String("/api/login"))
            throw ApiRequestException(
                QStringLiteral("账号或密码不正确，或者服务端登录接口未正确放行。"));
        if (currentSession) {
            m_cookie.clear();
            ++m_session;
            if (m_onUnauthorized)
                m_onUnauthorized();
        }
    }

    // 7. Any other status.
    QString message;
    bool found = false;
    if (const auto* object = value.if_object()) {
        const JsonValue& error = field(*object, "error");
        const JsonValue& fallback = field(*object, "message");
        if (!error.is_null()) {
            message = textOf(error);
            found = true;
        } else if (!fallback.is_null()) {
            message = textOf(fallback);
            found = true;
        }
    }
    if (!found)
        message = QStringLiteral("请求失败：HTTP ") + QString::number(answer.status);
    throw ApiRequestException(message);
}

void ApiClient::takeCookie(const QByteArray& setCookie, bool currentSession)
{
    if (!currentSession || setCookie.isEmpty())
        return;
    QByteArray first = setCookie;
    first.truncate(first.indexOf('\n') < 0 ? first.size() : first.indexOf('\n'));
    const qsizetype semicolon = first.indexOf(';');
    const QString pair = QString::fromUtf8(semicolon < 0 ? first : first.left(semicolon)).trimmed();
    if (!pair.isEmpty())
        m_cookie = pair;
}

QCoro::Task<SectionedDocument> ApiClient::getDocument(QString path, WorkspaceDocument previous)
{
    const QNetworkRequest request = buildRequest(uri(path), headers());
    QNetworkReply* reply = m_network->get(request);
    const quint64 session = m_session;
    QPointer<ApiClient> self(this);
    QPointer<QNetworkReply> guard(reply);
    const net::ReplyTimeout timeout(reply, m_transferTimeout);
    reply->setReadBufferSize(kReadAhead);
    SectionedJsonReader sections(std::move(previous));
    // The body's beginning, for a failure's preview: kept until it holds text enough for one.
    QByteArray head;
    qsizetype headText = 0;
    std::optional<BodyReader> other;  // an answer that is not a success is read as any other
    for (;;) {
        co_await net::replyReadable(reply);
        if (!guard || !self)
            throw NetworkException(QStringLiteral("请求已取消"));
        if (!other && sections.received() == 0 && reply->bytesAvailable() > 0) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status < 200 || status > 299)
                other.emplace(m_keptAnswerBytes);
        }
        // What is here is read a step at a time; between steps the thread's other events (a key
        // typed, a paint) go first.
        for (bool more = true; more;) {
            more = false;
            if (other) {
                other->take(*reply);
                break;
            }
            const auto deadline = SectionedJsonReader::Clock::now() + kDocumentStep;
            do {
                const QByteArray bytes = reply->read(kDocumentStepBytes);
                if (bytes.isEmpty())
                    break;
                for (qsizetype i = 0; i < bytes.size() && headText < BodyReader::kPreviewBytes;
                     ++i) {
                    head.append(bytes[i]);
                    if (bytes[i] > ' ' && bytes[i] < 0x7f)
                        ++headText;  // no trimming or folding of white space takes it away
                }
                sections.append(std::string_view(bytes.constData(), size_t(bytes.size())));
                more = sections.step(deadline);
            } while (!more && SectionedJsonReader::Clock::now() < deadline);
            more = more || reply->bytesAvailable() > 0;
            if (more) {
                co_await net::TimerElapsed(std::chrono::milliseconds(0));
                if (!guard || !self)
                    throw NetworkException(QStringLiteral("请求已取消"));
            }
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
    }
    const std::unique_ptr<QNetworkReply, net::DeleteLater> owned(reply);
    const int status = answeredStatus(*reply, timeout);
    if (other || status < 200 || status > 299) {
        if (!other)
            other.emplace(m_keptAnswerBytes);  // no body at all
        // Only a failure comes this way; decode throws it.
        co_return SectionedDocument(decode(wholeAnswer(*reply, status, *other), path, session));
    }
    if (const auto cut = net::incompleteAnswer(*reply, qint64(sections.received())))
        throw NetworkException(*cut);
    std::optional<SectionedDocument> document = sections.finish();
    if (!document && !net::announcesLength(*reply) && sections.endedEarly())
        throw NetworkException(net::cutShortText());
    takeCookie(reply->rawHeader("Set-Cookie"), session == m_session);
    if (!document) {
        if (!sections.validUtf8())
            throw Utf8DecodeException();
        // White space of any kind alone is an empty answer, as for any other request.
        if (head.size() == qsizetype(sections.received())
            && QString::fromUtf8(head).trimmed().isEmpty())
            co_return SectionedDocument();
        throw ApiResponseFormatException(path, status, previewBody(QString::fromUtf8(head)));
    }
    co_return std::move(*document);
}

QString ApiClient::previewBody(const QString& body)
{
    const QString collapsed = body.simplified();
    if (collapsed.isEmpty())
        return QStringLiteral("空响应");
    return cutText(collapsed, 120, u"...");
}

namespace {

QCoro::Task<JsonObject> clientGone()
{
    throw NetworkException(QStringLiteral("请求已取消"));
    co_return JsonObject{};
}

}  // namespace

PageOperations ApiClient::pageOperations()
{
    QPointer<ApiClient> self(this);
    PageOperations ops;
    ops.post = [self](QString path, JsonObject body) {
        return self ? self->post(std::move(path), std::move(body)) : clientGone();
    };
    ops.put = [self](QString path, JsonObject body) {
        return self ? self->put(std::move(path), std::move(body)) : clientGone();
    };
    ops.del = [self](QString path) { return self ? self->del(std::move(path)) : clientGone(); };
    ops.get = [self](QString path) { return self ? self->get(std::move(path)) : clientGone(); };
    ops.upload = [self](QByteArray method, QString path, JsonObject body,
                        UploadProgress* progress) {
        return self ? self->upload(std::move(method), std::move(path), std::move(body), progress)
                    : clientGone();
    };
    return ops;
}

}  // namespace taliro
