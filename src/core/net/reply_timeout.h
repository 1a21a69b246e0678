#pragma once

// A time-out owned by the operation that waits for a reply.
//
// Its timer aborts the reply and remembers that it did, so the waiting code can tell a time-out
// from any other end of the reply. (QNetworkRequest::setTransferTimeout is not used: its abort
// looks exactly like anyone else's and races the awaiter of the reply.)
//
//   net::ReplyTimeout timeout(reply, std::chrono::seconds(60));
//   co_await net::replyFinished(reply);
//   if (timeout.expired()) ...

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace taliro::net {

class ReplyTimeout
{
public:
    enum class Kind {
        idle,  // restarted by every byte sent or received and by the answer's head
        total,  // counted from the start, whatever arrives
    };

    // A limit of zero or less means no time-out.
    ReplyTimeout(QNetworkReply* reply, std::chrono::milliseconds limit, Kind kind = Kind::idle);
    ReplyTimeout(const ReplyTimeout&) = delete;
    ReplyTimeout& operator=(const ReplyTimeout&) = delete;

    // The timer ran out and aborted the reply.
    bool expired() const { return m_expired; }
    // Time left before the abort (for tests); zero when not running.
    std::chrono::milliseconds remaining() const;

private:
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    bool m_expired = false;
};

}  // namespace taliro::net
