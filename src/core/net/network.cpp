#include "core/net/network.h"

#include "core/net/transport_error_text.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace taliro::net {

namespace {

class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

}  // namespace

QNetworkAccessManager* createNetworkManager(QObject* parent)
{
    auto* manager = new QNetworkAccessManager(parent);
    manager->setCookieJar(new NoCookieJar(manager));
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return manager;
}

void prepareRequest(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
}

QString transferTimedOutText()
{
    return QStringLiteral("网络请求超时");
}

QString cutShortText()
{
    return QStringLiteral("网络连接中断，服务器的回答不完整");
}

namespace {

// An error of the connection itself rather than a restatement of the answer's status.
bool isTransportError(const QNetworkReply& reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    switch (error) {
    case QNetworkReply::NoError:
        return false;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        // Also what an answer of status 407 is told as.
        return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 407;
    case QNetworkReply::ProtocolFailure:
        // A broken answer: a bad chunk, data that does not decompress.
        return true;
    default:
        // Below the content errors lie the connection's and the proxy's own; from there on
        // Qt only restates a 4xx/5xx status (or names an unsupported operation).
        return error < QNetworkReply::ContentAccessDenied;
    }
}

std::optional<qint64> announcedLength(const QNetworkReply& reply)
{
    // Qt drops the header when it decompresses the body itself (the length was the
    // compressed one).
    if (!reply.hasRawHeader("Content-Length"))
        return std::nullopt;
    bool ok = false;
    const qint64 length = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        return std::nullopt;
    // These carry no body whatever their headers say.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 204 || status == 304 || (status >= 100 && status < 200)
        || reply.operation() == QNetworkAccessManager::HeadOperation)
        return std::nullopt;
    return length;
}

}  // namespace

bool announcesLength(const QNetworkReply& reply)
{
    return announcedLength(reply).has_value();
}

std::optional<QString> incompleteAnswer(const QNetworkReply& reply, qint64 bodyBytes)
{
    if (isTransportError(reply))
        return transportErrorText(reply);
    if (const auto length = announcedLength(reply); length && *length != bodyBytes)
        return cutShortText();
    return std::nullopt;
}

}  // namespace taliro::net
