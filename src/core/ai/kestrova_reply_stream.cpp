/*
 * Posts a message to the gateway and turns the streamed answer into events for the base class. run
 * does the whole exchange: token, request, status, then body chunks that AiReplyStreamReader
 * parses into events for deliver, ending in finish or fail. The current reply sits in m_reply and
 * is let go through releaseReply, by run, halt or the destructor. The stream may be halted or
 * destroyed during a wait or a delivery, so run checks again after these before it touches the
 * stream or the reply.
 */
#include "core/ai/kestrova_reply_stream.h"

#include "core/ai/ai_reply_stream_reader.h"
#include "core/ai/kestrova_ai_service.h"
#include "core/api/api_exceptions.h"
#include "core/net/network.h"
#include "core/net/reply_awaiter.h"
#include "core/net/transport_error_text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace taliro {

namespace {

// Bytes taken from the reply per reader step, and the most Qt may buffer ahead of us.
constexpr qint64 kReadChunk = 64 * 1024;
// With the buffer full, Qt stops reading from the socket, so a slow reader holds the sender back
// instead of filling memory.
constexpr qint64 kReadBuffer = 1024 * 1024;

template<typename Error, typename... Args>
std::shared_ptr<const AppException> failure(Args&&... args)
{
    return std::make_shared<Error>(std::forward<Args>(args)...);
}

// Must be called inside a catch block, since a bare throw without a current exception ends the
// program. Derived types come before AppException, which would otherwise catch them and reduce
// them to their text, losing the status code of a KestrovaConnectionException.
std::shared_ptr<const AppException> currentFailure()
{
    try {
        throw;
    } catch (const KestrovaConnectionException& error) {
        return std::make_shared<KestrovaConnectionException>(error);
    } catch (const NetworkException& error) {
        return std::make_shared<NetworkException>(error);
    } catch (const Utf8DecodeException& error) {
        return std::make_shared<Utf8DecodeException>(error);
    } catch (const AppException& error) {
        return std::make_shared<TextException>(error.message());
    } catch (const std::exception& error) {
        return std::make_shared<TextException>(QString::fromUtf8(error.what()));
    }
}

}  // namespace

KestrovaReplyStream::KestrovaReplyStream(std::shared_ptr<KestrovaAiService> service,
                                         QString conversationId, JsonObject body, QObject* parent)
    : AiReplyStream(parent), m_service(std::move(service)),
      m_conversationId(std::move(conversationId)), m_body(std::move(body))
{ }

KestrovaReplyStream::~KestrovaReplyStream()
{
    releaseReply();
}

void KestrovaReplyStream::begin()
{
    run();
}

void KestrovaReplyStream::halt()
{
    releaseReply();
}

void KestrovaReplyStream::releaseReply()
{
    if (QNetworkReply* reply = m_reply.data()) {
        // Cleared before abort, which emits finished at once and may lead back here; a second call
        // then finds nothing to do. deleteLater allows a call from within one of the reply's own
        // signals.
        m_reply.clear();
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
}

QCoro::Task<void> KestrovaReplyStream::run()
{
    // The stream is held weakly, so this coroutine does not prolong its life. The service is held
    // strongly, as its network manager must outlive the request.
    QPointer<KestrovaReplyStream> self(this);
    const std::shared_ptr<KestrovaAiService> service = m_service;
    QString path;
    try {
        // idSegment throws for an id it refuses, so it stands inside the try and ends in fail like
        // a token error.
        path = QStringLiteral("/v1/conversations/") + KestrovaAiService::idSegment(m_conversationId)
            + QStringLiteral("/messages:stream");
        co_await service->ensureToken();
    } catch (...) {
        if (self)
            fail(currentFailure());
        co_return;
    }
    // The stream may have been halted during the token exchange; then nothing is posted.
    if (!self || !isRunning())
        co_return;

    QNetworkRequest request = service->gatewayRequest(path);
    request.setRawHeader("Accept", "text/event-stream");
    QNetworkReply* reply
        = service->network()->post(request, QByteArray::fromStdString(toJsonText(m_body)));
    reply->setReadBufferSize(kReadBuffer);
    m_reply = reply;
    // releaseReply clears m_reply, so this separate pointer tells whether the reply object itself
    // still exists.
    QPointer<QNetworkReply> guard(reply);

    // 1. The status line.
    int status = 0;
    // A wake-up without a status code means waiting again, unless the reply has finished: then no
    // HTTP answer came, and the transport error is reported.
    for (;;) {
        co_await net::replyResponded(reply);
        if (!self || !isRunning() || !guard)
            co_return;
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (code.isValid()) {
            status = code.toInt();
            break;
        }
        if (reply->isFinished()) {
            const QString why = net::transportErrorText(*reply);
            releaseReply();
            fail(failure<NetworkException>(why));
            co_return;
        }
    }
    if (status < 200 || status > 299) {
        co_await net::replyFinished(reply);
        if (!self || !isRunning() || !guard)
            co_return;
        // The failure's own text is only read from a whole answer.
        const QByteArray bytes = reply->readAll();
        if (const auto cut = net::incompleteAnswer(*reply, bytes.size())) {
            releaseReply();
            fail(failure<NetworkException>(*cut));
            co_return;
        }
        const QString body = QString::fromUtf8(bytes);
        releaseReply();
        fail(std::make_shared<KestrovaConnectionException>(
            KestrovaAiService::requestFailure(status, body)));
        co_return;
    }
    // Sent after a 2xx status and before any body data. When deliver returns false, run stops
    // without calling finish or fail.
    if (!deliver(AiStreamEvent{AiStreamEventType::started, {}, {}}) || !self)
        co_return;

    // 2. The body, line by line as it arrives.
    AiReplyStreamReader reader;
    std::vector<AiStreamEvent> events;
    // Compared at the end with the length the server announced, to detect a cut answer.
    qint64 received = 0;
    for (;;) {
        // Drains what is buffered before waiting again: 150 KiB is read as 64, 64 and 22 KiB.
        while (guard && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kReadChunk);
            received += chunk.size();
            const AiReplyStreamReader::Status read = reader.feed(chunk, events);
            for (AiStreamEvent& event : events) {
                // Read beforehand, so the test below does not depend on what deliver leaves in the
                // event.
                const bool done = event.type == AiStreamEventType::done;
                if (!deliver(event) || !self)
                    co_return;
                // The done event ends the stream even if the connection is still open;
                // releaseReply then aborts it and the rest is not read.
                if (done) {
                    releaseReply();
                    finish();
                    co_return;
                }
            }
            // The vector is reused for the next chunk; without this its events would be delivered
            // twice.
            events.clear();
            // Checked after the loop above, so events parsed before the bad line still reach the
            // receiver.
            if (read == AiReplyStreamReader::Status::LineTooLong) {
                releaseReply();
                fail(failure<KestrovaConnectionException>(
                    QStringLiteral("NuviAI返回了无法识别的数据（") + path
                    + QStringLiteral("）。")));
                co_return;
            }
            if (read == AiReplyStreamReader::Status::InvalidUtf8) {
                releaseReply();
                fail(failure<Utf8DecodeException>());
                co_return;
            }
        }
        // Tested once the buffer is empty, so bytes that arrived together with the end are not
        // lost.
        if (!guard || reply->isFinished())
            break;
        co_await net::replyReadable(reply);
        if (!self || !isRunning())
            co_return;
    }
    // The reply object vanished while the stream was still running, which is reported as a
    // cancelled request.
    if (!guard) {
        fail(failure<NetworkException>(QStringLiteral("请求已取消")));
        co_return;
    }

    // 3. The end: a broken connection is a failure, not an end (also one Qt took for the end of
    // an answer whose length it was told).
    if (const auto cut = net::incompleteAnswer(*reply, received)) {
        releaseReply();
        fail(failure<NetworkException>(*cut));
        co_return;
    }
    releaseReply();
    // Ending the reader may yield last events, and may show that the text stopped inside a UTF-8
    // character.
    const AiReplyStreamReader::Status last = reader.finish(events);
    for (AiStreamEvent& event : events) {
        if (!deliver(event) || !self)
            co_return;
    }
    if (last == AiReplyStreamReader::Status::InvalidUtf8) {
        fail(failure<Utf8DecodeException>());
        co_return;
    }
    // An answer that ends properly without a done event gets one here, so the receiver sees the
    // same closing event either way.
    if (last != AiReplyStreamReader::Status::Done
        && !deliver(AiStreamEvent{AiStreamEventType::done, {}, {}}))
        co_return;
    if (self)
        finish();
}

}  // namespace taliro
