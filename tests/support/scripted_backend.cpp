/*
 * Turns a page's posts, puts and refreshes into entries a test can read back. The operations
 * handed out are lambdas that capture this backend, so it must outlive them; posts and puts both
 * end in reply().
 */
#include "scripted_backend.h"

#include "core/api/api_exceptions.h"

#include <QCoro/QCoroSignal>

namespace taliro::testing {

QCoro::Task<JsonObject> ScriptedBackend::reply(QString method, QString path, JsonObject body)
{
    // Logged before any wait, so paths() shows a held call at once.
    calls.push_back({method, path, body});
    Reply next = replies.empty() ? Reply(JsonObject{}) : replies.front();
    if (!replies.empty())
        replies.pop_front();
    // Checked once per call: clearing the flag later does not wake a call already waiting, only
    // released() does.
    if (hold)
        co_await qCoro(this, &ScriptedBackend::released);
    if (const QString* error = std::get_if<QString>(&next))
        throw ApiRequestException(*error);
    co_return std::get<JsonObject>(next);
}

QCoro::Task<void> ScriptedBackend::refresh()
{
    ++refreshes;
    if (onRefresh)
        onRefresh();
    co_return;
}

PostOp ScriptedBackend::postOp()
{
    return
        [this](QString path, JsonObject body) { return reply(QStringLiteral("POST"), path, body); };
}

PutOp ScriptedBackend::putOp()
{
    return
        [this](QString path, JsonObject body) { return reply(QStringLiteral("PUT"), path, body); };
}

RefreshOp ScriptedBackend::refreshOp()
{
    return [this]() { return refresh(); };
}

std::function<void(const QString&)> ScriptedBackend::noticeSink()
{
    return [this](const QString& text) { notices.push_back(text); };
}

QStringList ScriptedBackend::paths() const
{
    QStringList out;
    for (const Call& call : calls)
        out.push_back(call.method + u' ' + call.path);
    return out;
}

void ScriptedBackend::release()
{
    Q_EMIT released();
}

}  // namespace taliro::testing
