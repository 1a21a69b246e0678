#include "core/net/reply_awaiter.h"

#include <QCoreApplication>

namespace taliro::net {

void QueuedWakeup::await_suspend(std::coroutine_handle<> handle)
{
    auto state = std::make_shared<State>();
    state->handle = handle;
    connectSignals(state);
}

void QueuedWakeup::wake(const std::shared_ptr<State>& state)
{
    if (state->fired)
        return;
    state->fired = true;
    for (const auto& connection : state->connections)
        QObject::disconnect(connection);
    const auto handle = state->handle;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

ReplyFinished::ReplyFinished(QNetworkReply* reply) : m_reply(reply)
{
    m_ready = !reply || reply->isFinished();
}

void ReplyFinished::connectSignals(const std::shared_ptr<State>& state)
{
    QNetworkReply* reply = m_reply.data();
    if (!reply) {
        wake(state);
        return;
    }
    state->connections.push_back(
        QObject::connect(reply, &QNetworkReply::finished, [state] { wake(state); }));
    state->connections.push_back(
        QObject::connect(reply, &QObject::destroyed, [state] { wake(state); }));
}

ReplyReadable::ReplyReadable(QNetworkReply* reply) : m_reply(reply)
{
    m_ready = !reply || reply->isFinished() || reply->bytesAvailable() > 0;
}

void ReplyReadable::connectSignals(const std::shared_ptr<State>& state)
{
    QNetworkReply* reply = m_reply.data();
    if (!reply) {
        wake(state);
        return;
    }
    state->connections.push_back(
        QObject::connect(reply, &QIODevice::readyRead, [state] { wake(state); }));
    state->connections.push_back(
        QObject::connect(reply, &QNetworkReply::finished, [state] { wake(state); }));
    state->connections.push_back(
        QObject::connect(reply, &QObject::destroyed, [state] { wake(state); }));
}

ReplyResponded::ReplyResponded(QNetworkReply* reply) : m_reply(reply)
{
    m_ready = !reply || reply->isFinished() || reply->bytesAvailable() > 0 ||
              reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

void ReplyResponded::connectSignals(const std::shared_ptr<State>& state)
{
    QNetworkReply* reply = m_reply.data();
    if (!reply) {
        wake(state);
        return;
    }
    state->connections.push_back(
        QObject::connect(reply, &QNetworkReply::metaDataChanged, [state] { wake(state); }));
    state->connections.push_back(QObject::connect(reply, &QIODevice::readyRead, [state] { wake(state); }));
    state->connections.push_back(QObject::connect(reply, &QNetworkReply::finished, [state] { wake(state); }));
    state->connections.push_back(QObject::connect(reply, &QObject::destroyed, [state] { wake(state); }));
}

}  // namespace taliro::net
