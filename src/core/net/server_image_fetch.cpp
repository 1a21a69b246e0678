/*
 * Downloads one image into memory as a coroutine, under a size limit and a total time limit. It
 * sends the request, appends bytes each time the reply becomes readable, and judges the outcome
 * after the loop in a fixed order: reply gone, too large, no status, cut short, bad status, empty.
 * Each of these ends in a TextException; otherwise the bytes are returned.
 */
#include "core/net/server_image_fetch.h"

#include "core/app_exception.h"
#include "core/net/network.h"
#include "core/net/reply_awaiter.h"
#include "core/net/reply_timeout.h"
#include "core/net/server_address.h"
#include "core/net/transport_error_text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace taliro::net {

QCoro::Task<QByteArray> fetchServerImage(QNetworkAccessManager* network, QUrl address,
                                         QString baseUrl, QString cookie)
{
    if (!network || !address.isValid())
        throw TextException(QStringLiteral("图片地址无效"));
    QNetworkRequest request(address);
    prepareRequest(request);
    if (!cookie.isEmpty() && sameOrigin(address, baseUrl))
        request.setRawHeader("Cookie", cookie.toUtf8());
    std::unique_ptr<QNetworkReply, DeleteLater> owned(network->get(request));
    // The manager may delete the reply while this coroutine waits; the QPointer then turns null,
    // which the unique_ptr would not notice.
    QPointer<QNetworkReply> reply = owned.get();
    // A picture that does not arrive in time is given up.
    const ReplyTimeout deadline(reply, std::chrono::milliseconds(kServerImageTimeoutMs),
                                ReplyTimeout::Kind::total);
    QByteArray bytes;
    bool tooLarge = false;
    while (reply && !reply->isFinished()) {
        co_await replyReadable(reply);
        if (!reply)
            break;
        bytes.append(reply->readAll());
        // Exactly 5 MiB (5242880 bytes) still passes; one byte more aborts the transfer.
        if (bytes.size() > kMaxServerImageBytes) {
            tooLarge = true;
            reply->abort();
            break;
        }
    }
    if (!reply) {
        owned.release();  // gone with its manager
        throw TextException(QStringLiteral("图片加载已取消"));
    }
    if (tooLarge)
        throw TextException(QStringLiteral("图片过大"));
    // The loop is skipped when the reply has already finished, so what is left is read here and
    // the limit checked again.
    bytes.append(reply->readAll());
    if (bytes.size() > kMaxServerImageBytes)
        throw TextException(QStringLiteral("图片过大"));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status line no HTTP answer began, so the text comes from the transport error.
    if (!status.isValid())
        throw TextException(transportErrorText(*reply));
    // A picture cut short is no picture.
    if (const auto cut = incompleteAnswer(*reply, bytes.size()))
        throw TextException(*cut);
    const int code = status.toInt();
    if (code < 200 || code > 299)
        throw TextException(QStringLiteral("HTTP ") + QString::number(code));
    if (bytes.isEmpty())
        throw TextException(QStringLiteral("图片内容为空"));
    co_return bytes;
}

}  // namespace taliro::net
