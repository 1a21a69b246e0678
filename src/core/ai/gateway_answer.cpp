/*
 * Turns a network reply into a GatewayAnswer. The coroutine suspends until the reply ends, then
 * checks in turn for a deleted reply, a missing HTTP status, a time-out and a body cut short. The
 * status is set after the last check, so each early return gives an answer for which isSuccess()
 * is false.
 */
#include "core/ai/gateway_answer.h"

#include "core/json/json.h"
#include "core/net/network.h"
#include "core/net/reply_awaiter.h"
#include "core/net/reply_timeout.h"
#include "core/net/transport_error_text.h"

#include <QPointer>

#include <memory>

namespace taliro {

QCoro::Task<GatewayAnswer> readGatewayAnswer(QNetworkReply* reply,
                                             std::optional<std::chrono::milliseconds> timeout)
{
    QPointer<QNetworkReply> guard(reply);
    const net::ReplyTimeout deadline(reply, timeout.value_or(std::chrono::milliseconds(0)),
                                     net::ReplyTimeout::Kind::total);
    co_await net::replyFinished(reply);

    GatewayAnswer answer;
    answer.timedOut = deadline.expired();
    // The reply can be destroyed during the wait, so it must not be touched before this check.
    if (!guard) {
        answer.errorString = QStringLiteral("请求已取消");
        co_return answer;
    }
    const std::unique_ptr<QNetworkReply, net::DeleteLater> owned(reply);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.errorString = net::transportErrorText(*reply);
    // A reply whose status line came before the time-out still counts as unanswered.
    if (!status.isValid() || answer.timedOut)
        co_return answer;
    // An answer cut short is no answer (the gateway answers JSON: without an announced length,
    // a JSON text that stops early is one cut short).
    QByteArray body = reply->readAll();
    if (const auto cut = net::incompleteAnswer(*reply, body.size())) {
        answer.errorString = *cut;
        co_return answer;
    }
    if (!net::announcesLength(*reply)
        && isTruncatedJson(std::string_view(body.constData(), std::size_t(body.size())))) {
        answer.errorString = net::cutShortText();
        co_return answer;
    }
    answer.status = status.toInt();
    answer.body = std::move(body);
    co_return answer;
}

}  // namespace taliro
