/*
 * Runs a single-shot timer beside a reply and aborts the reply when it runs out; the reply's
 * finish stops the timer, and in idle mode its progress signals restart it.
 */
#include "core/net/reply_timeout.h"

namespace taliro::net {

ReplyTimeout::ReplyTimeout(QNetworkReply* reply, std::chrono::milliseconds limit, Kind kind)
    : m_reply(reply)
{
    // With no timer started, expired() stays false and remaining() gives zero.
    if (!reply || limit.count() <= 0 || reply->isFinished())
        return;
    m_timer.setSingleShot(true);
    m_timer.setInterval(limit);
    // Every connection has the timer as its context, so none outlives this object.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        if (!m_reply || m_reply->isFinished())
            return;
        // Set before abort(), which emits finished: code run from that signal already sees
        // expired() as true.
        m_expired = true;
        m_reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &m_timer, [this] { m_timer.stop(); });
    if (kind == Kind::idle) {
        const auto restart = [this] {
            // Without this check a late progress signal would start the timer again after it had
            // run out or been stopped.
            if (m_timer.isActive())
                m_timer.start();
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_timer, restart);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &m_timer, restart);
        QObject::connect(reply, &QNetworkReply::uploadProgress, &m_timer, restart);
    }
    m_timer.start();
}

std::chrono::milliseconds ReplyTimeout::remaining() const
{
    return m_timer.isActive() ? std::chrono::milliseconds(m_timer.remainingTime())
                              : std::chrono::milliseconds(0);
}

}  // namespace taliro::net
