#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkReply>
#include <QString>

#include <chrono>
#include <optional>

namespace taliro {

// A whole answer of the gateway, its bridge or the exchange, as it came.
struct GatewayAnswer
{
    std::optional<int> status;  // absent: no HTTP answer
    QByteArray body;
    bool timedOut = false;  // the request was stopped by its time-out
    QString errorString;  // why there is no answer

    bool isSuccess() const { return status && *status >= 200 && *status <= 299; }
};

// Waits for `reply` to finish and reads it whole; the reply is released. An answer cut short
// (the connection closed after the status line) counts as none. With a time-out, counted from
// the start, a timer of this call aborts the reply and records why.
QCoro::Task<GatewayAnswer> readGatewayAnswer(QNetworkReply* reply,
                                             std::optional<std::chrono::milliseconds> timeout
                                             = std::nullopt);

}  // namespace taliro
