#include "core/ai/gateway_answer.h"

#include "core/net/reply_awaiter.h"
#include "core/net/transport_error_text.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace taliro {

QCoro::Task<GatewayAnswer> readGatewayAnswer(QNetworkReply* reply, std::optional<std::chrono::milliseconds> timeout)
{
    QPointer<QNetworkReply> guard(reply);
    auto timedOut = std::make_shared<bool>(false);
    std::unique_ptr<QTimer> timer;
    if (timeout) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, [guard, timedOut] {
            *timedOut = true;
            if (guard)
                guard->abort();
        });
        timer->start(*timeout);
    }
    co_await net::replyFinished(reply);
    timer.reset();

    GatewayAnswer answer;
    answer.timedOut = *timedOut;
    if (!guard) {
        answer.errorString = QStringLiteral("请求已取消");
        co_return answer;
    }
    const std::unique_ptr<QNetworkReply, net::DeleteLater> owned(reply);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 200 are the connection's own (refused, closed early, aborted): an answer cut
    // short is no answer. Higher ones only restate the HTTP status.
    const bool broken = reply->error() != QNetworkReply::NoError && reply->error() < 200;
    if (status.isValid() && !answer.timedOut && !broken) {
        answer.status = status.toInt();
        answer.body = reply->readAll();
    }
    answer.errorString = net::transportErrorText(*reply);
    co_return answer;
}

}  // namespace taliro
