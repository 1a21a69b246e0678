/*
 * Guards one reply's signals with flags that are only ever set, never cleared. start() leads once
 * to begin(); deliver(), finish() and fail() then emit only while the stream runs.
 */
#include "core/ai/ai_reply_stream.h"

#include <QPointer>

namespace taliro {

AiReplyStream::AiReplyStream(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<taliro::AiStreamEvent>();
    qRegisterMetaType<std::shared_ptr<const taliro::AppException>>();
}

AiReplyStream::~AiReplyStream() = default;

void AiReplyStream::start()
{
    if (m_started || m_cancelled)
        return;
    m_started = true;
    begin();
}

void AiReplyStream::cancel()
{
    if (m_cancelled || m_ended)
        return;
    m_cancelled = true;
    if (m_started)
        halt();
}

bool AiReplyStream::deliver(const AiStreamEvent& event)
{
    if (!isRunning())
        return false;
    QPointer<AiReplyStream> self(this);
    Q_EMIT eventReceived(event);
    return self && isRunning();
}

void AiReplyStream::finish()
{
    if (!isRunning())
        return;
    // Set before the signal, so a receiver that calls cancel() finds the stream ended, and one
    // that destroys it leaves no later access.
    m_ended = true;
    Q_EMIT finished();
}

void AiReplyStream::fail(std::shared_ptr<const AppException> error)
{
    if (!isRunning())
        return;
    m_ended = true;
    Q_EMIT failed(std::move(error));
}

}  // namespace taliro
