/*
 * Picks the text shown for a failed request. Qt's error string is used, trimmed, when it contains
 * a Han character; otherwise the error code selects a fixed Chinese sentence, and codes without
 * one fall back to the HTTP status or to a general sentence.
 */
#include "core/net/transport_error_text.h"

#include <QNetworkReply>

#include <algorithm>

namespace taliro::net {

namespace {

QString ownWords(const QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("服务器拒绝了连接");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("服务器关闭了连接");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到服务器 %1").arg(reply.url().host());
    case QNetworkReply::TimeoutError:
        return QStringLiteral("连接服务器超时");
    // A ReplyTimeout that runs out also ends with this code, because it calls abort(); the code
    // alone cannot tell a time-out from a cancelled request.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("请求已取消");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("无法与服务器建立安全连接（SSL 握手失败）");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("网络暂时不可用");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("无法通过代理服务器连接");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("服务器的重定向无效");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("不支持的地址协议");
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("服务器的应答无法识别");
    default:
        break;
    }
    // Codes that Qt derives from an HTTP status reach this point: a 404 gives
    // ContentNotFoundError, which has no case above, and reads "请求失败：HTTP 404".
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        return QStringLiteral("请求失败：HTTP %1").arg(status.toInt());
    return QStringLiteral("网络请求失败");
}

// One Han character is enough, so a translated sentence with a Latin host name in it still counts.
// An empty text gives false, which sends the caller to ownWords().
bool readsInChinese(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar ch) { return ch.script() == QChar::Script_Han; });
}

}  // namespace

QString transportErrorText(const QNetworkReply& reply)
{
    const QString qtText = reply.errorString().trimmed();
    return readsInChinese(qtText) ? qtText : ownWords(reply);
}

}  // namespace taliro::net
