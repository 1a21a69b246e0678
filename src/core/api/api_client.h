#pragma once

#include "core/api/api_exceptions.h"
#include "core/api/page_operations.h"
#include "core/json/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace taliro {

class UploadProgress;

// One complete HTTP answer as the decoder sees it.
struct ApiAnswer
{
    int status = 0;
    QByteArray setCookie;  // every Set-Cookie header; Qt joins several with "\n"
    QByteArray body;
    // The answer announced its length and all of it came. Without it (chunked, or ended by
    // the close) a body that stops inside its JSON text is taken for one cut short.
    bool lengthChecked = true;
    // The body's value when it was parsed while it arrived (decode parses `body` otherwise).
    std::optional<JsonValue> parsed;
    // Set when a large body was parsed while it arrived and only its beginning was kept in
    // `body` (enough for a failure's preview): what decode needs to know of the whole.
    struct Streamed
    {
        bool validUtf8 = true;
        bool endedEarly = false;  // the beginning of one JSON text that stops before its end
    };
    std::optional<Streamed> streamed;
};

// The one client of the platform REST interface: base URL, session cookie, JSON requests,
// answers decoded to JSON objects, failures raised as ApiRequestException or
// ApiResponseFormatException (NetworkException when no whole HTTP answer came: no connection, a
// connection closed early, no byte for the transfer time-out).
class ApiClient : public QObject
{
    Q_OBJECT
public:
    explicit ApiClient(const QString& baseUrl = {}, QObject* parent = nullptr);
    // Requests go out through `network` (taken as a child) instead of a manager of its own: the
    // fuzzer hands in one whose replies it writes itself.
    ApiClient(const QString& baseUrl, QNetworkAccessManager* network, QObject* parent = nullptr);
    ~ApiClient() override;

    // How much of an answer's body is kept at least before the rest is parsed and let go
    // (kKeptAnswerBytes unless set). The fuzzer sets less, so that short answers cross it.
    static constexpr qsizetype kKeptAnswerBytes = 256 * 1024;
    void setKeptAnswerBytes(qsizetype bytes) { m_keptAnswerBytes = bytes; }

    // The canonical origin of a server address typed by a person or read from a file.
    static QString normalizeBaseUrl(const QString& text);
    // The installation's default server (a build setting). Tests and the demo may point it
    // elsewhere for the whole process.
    static QString defaultServerUrl();
    static void setDefaultServerUrl(const QString& url);

    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString& baseUrl) { m_baseUrl = baseUrl; }
    QString cookie() const { return m_cookie; }
    // Starts another session (signed in, restored, signed out): answers to requests sent before
    // no longer touch the cookie or end the session.
    void setCookie(const QString& cookie)
    {
        m_cookie = cookie;
        ++m_session;
    }
    // Called when the server answers 401 to any path but "/api/login".
    void setOnUnauthorized(std::function<void()> callback)
    {
        m_onUnauthorized = std::move(callback);
    }
    // A request that goes this long without a byte fails with "网络请求超时" (60 s unless set;
    // zero: never).
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }
    std::chrono::milliseconds transferTimeout() const { return m_transferTimeout; }

    QCoro::Task<JsonObject> get(QString path);
    // A GET of a document kept by its sections (the workspace document): each section whose text
    // is the same as in `previous` is taken from it as it is, the others are parsed. The answer is
    // read in steps of a few milliseconds, returning to the event loop between them. Fails as get()
    // does.
    QCoro::Task<SectionedDocument> getDocument(QString path, WorkspaceDocument previous);
    QCoro::Task<JsonObject> post(QString path, JsonObject body);
    // A POST or PUT (`method`) that carries files: as post() and put(), its body's bytes sent
    // reported into `progress`.
    QCoro::Task<JsonObject> upload(QByteArray method, QString path, JsonObject body,
                                   UploadProgress* progress);
    QCoro::Task<JsonObject> put(QString path, JsonObject body);
    QCoro::Task<JsonObject> del(QString path);

    // baseUrl + path, parsed as a URL (the path carries its own query and encoding).
    QUrl uri(const QString& path) const;

    // Turns a complete answer into the caller's map or failure. An answer to a request of the
    // current session (`session`, taken when the request was built; the current one when not
    // given) takes its cookie, and its 401 ends the session; an answer of an earlier session
    // leaves the session alone and only reaches its caller. An answer whose length was not
    // checked and whose JSON text stops early fails as cut short (NetworkException) and changes
    // nothing.
    JsonObject decode(ApiAnswer answer, const QString& path,
                      std::optional<quint64> session = std::nullopt);

    // post/put/delete/get/upload as values bound to this client.
    PageOperations pageOperations();

private:
    // Content-Type always, Cookie while there is a session.
    std::vector<std::pair<QByteArray, QByteArray>> headers() const;
    QCoro::Task<JsonObject> send(QByteArray method, QString path, JsonObject body,
                                 UploadProgress* progress = nullptr);
    QCoro::Task<JsonObject> receive(QNetworkReply* reply, QString path, quint64 session);
    static QString previewBody(const QString& body);
    // The session cookie of an answer: the first name=value pair of its first Set-Cookie header,
    // taken only by an answer of the current session.
    void takeCookie(const QByteArray& setCookie, bool currentSession);

    QNetworkAccessManager* m_network;
    QString m_baseUrl;
    QString m_cookie;
    std::function<void()> m_onUnauthorized;
    // Raised by every setCookie() and by the end of a session on a 401.
    quint64 m_session = 0;
    std::chrono::milliseconds m_transferTimeout;
    qsizetype m_keptAnswerBytes = kKeptAnswerBytes;
};

}  // namespace taliro
