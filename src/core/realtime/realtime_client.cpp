/*
 * Keeps one event stream open through a coroutine per start: connectLoop repeats openStream, which
 * feeds the reply's body to the parser and hands each block to takeBlock, then pauses before the
 * next attempt. Starting, stopping and destroying the client raise the generation, so an older
 * coroutine that wakes up finds its number out of date and ends quietly. A wait or a handler may
 * also see the client destroyed, so a QPointer is tested before members are used again. Failures
 * travel up as values, and connectLoop reports them.
 */
#include "core/realtime/realtime_client.h"

#include "core/net/network.h"
#include "core/net/reply_awaiter.h"
#include "core/realtime/event_stream_parser.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <utility>
#include <vector>

namespace taliro {

namespace {

// Bytes taken from the reply per parser step, and the most Qt may buffer ahead of us.
constexpr qint64 kReadChunk = 64 * 1024;
constexpr qint64 kReadBuffer = 1024 * 1024;

// Releases the stream's reply when the reading coroutine ends, whichever way it ends. The
// reply may already be gone with its manager.
class ReplyRelease
{
public:
    explicit ReplyRelease(QNetworkReply* reply) : m_reply(reply) { }
    ReplyRelease(const ReplyRelease&) = delete;
    ReplyRelease& operator=(const ReplyRelease&) = delete;
    ~ReplyRelease()
    {
        if (!m_reply)
            return;
        if (m_reply->isRunning())
            m_reply->abort();
        // Deleted later rather than at once, because the coroutine may be ending inside one of the
        // reply's own signals.
        m_reply->deleteLater();
    }

private:
    QPointer<QNetworkReply> m_reply;
};

bool hasControlCharacter(const QString& text)
{
    // Stricter than line breaks alone: a tab or DEL also keeps an id out of the header.
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7f; });
}

std::shared_ptr<const AppException> failure(QString message, const QUrl& url, int status = 0)
{
    return std::make_shared<RealtimeConnectionException>(std::move(message), url, status);
}

}  // namespace

RealtimeClient::RealtimeClient(TextSource baseUrl, TextSource cookie, EventHandler onEvent,
                               ConnectionHandler onConnectionChanged, ErrorHandler onError,
                               RealtimeClientOptions options, QObject* parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_cookie(std::move(cookie)),
      m_onEvent(std::move(onEvent)), m_onConnectionChanged(std::move(onConnectionChanged)),
      m_onError(std::move(onError)), m_options(std::move(options)),
      m_network(net::createNetworkManager(this))
{
    // Later code uses the cursor without a null test and relies on this default.
    if (!m_options.cursor)
        m_options.cursor = std::make_shared<RealtimeCursorFile>();
}

RealtimeClient::~RealtimeClient()
{
    // Ends every pending wait quietly: they all check the generation (or this object) first.
    // The waits on the stream and the pause resume here and now, so the run's frames end with
    // the client instead of waiting for an event loop that may never run again.
    m_running = false;
    ++m_generation;
    // QPointers to this object are cleared only in ~QObject, so coroutines resumed here still see
    // a live client. It is isCurrent, already false by now, that sends them out, which is why this
    // call must follow the two lines above.
    m_waits.endAll();
    closeConnection();
}

QUrl RealtimeClient::streamUrl(const QString& baseUrl, const QString& lastEventId)
{
    QString base = baseUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base + QStringLiteral("/api/events"), QUrl::TolerantMode);
    // The id is encoded so that its characters cannot split the query: "a&b=c" travels as
    // "a%26b%3Dc".
    if (!lastEventId.isEmpty())
        url.setQuery(QStringLiteral("lastEventId=")
                         + QString::fromLatin1(QUrl::toPercentEncoding(lastEventId)),
                     QUrl::StrictMode);
    return url;
}

void RealtimeClient::start()
{
    if (m_running)
        return;
    m_running = true;
    const quint64 generation = ++m_generation;
    m_lastEventId = m_options.cursor->load();
    // A QCoro task starts at once and runs on after its Task object is dropped, so start() returns
    // when the loop first suspends.
    connectLoop(generation);
}

void RealtimeClient::stop()
{
    m_running = false;
    // Raised before the abort below, which can signal the reply's end at once and wake the
    // coroutine inside this call.
    ++m_generation;
    closeConnection();
    // Stays last because the handler may destroy the client. It is told even if no stream was
    // open.
    tellConnection(false);
}

void RealtimeClient::closeConnection()
{
    if (QNetworkReply* reply = m_connection.data()) {
        // Cleared before the abort, so code that runs on the reply's signals and comes back here
        // finds nothing to close.
        m_connection = nullptr;
        reply->abort();
    }
}

void RealtimeClient::tellConnection(bool connected)
{
    // A copy: the handler may destroy this client.
    const ConnectionHandler handler = m_onConnectionChanged;
    if (handler)
        handler(connected);
}

QCoro::Task<void> RealtimeClient::connectLoop(quint64 generation)
{
    QPointer<RealtimeClient> self(this);
    std::chrono::milliseconds pause = m_options.firstPause;
    while (isCurrent(generation)) {
        const StreamEnd end = co_await openStream(generation);
        if (!self || end.quiet)
            co_return;
        if (!end.failure) {
            // Only a clean end resets the pause; a stream that opened and then broke keeps the
            // grown one.
            pause = m_options.firstPause;
        } else {
            if (!isCurrent(generation))
                co_return;
            // Each failed attempt tells this, even when no stream had opened, and before the error
            // itself.
            tellConnection(false);
            if (!self || !isCurrent(generation))
                co_return;
            const ErrorHandler handler = m_onError;
            if (handler)
                handler(*end.failure);
            if (!self)
                co_return;
        }
        if (!isCurrent(generation))
            co_return;

        if (m_options.pause) {
            // The copy keeps the function and its captures alive while its coroutine is suspended,
            // even if the client is destroyed meanwhile.
            const auto wait = m_options.pause;
            co_await wait(pause);
        } else {
            co_await net::TimerElapsed(pause, &m_waits);
        }
        if (!self)
            co_return;
        // With the defaults, 16 s doubles to 32 s and is capped at 30 s. This also runs after a
        // clean end: that wait is 2 s, and a failure right after it waits 4 s.
        pause = std::min(pause * 2, m_options.maxPause);
    }
}

QCoro::Task<RealtimeClient::StreamEnd> RealtimeClient::openStream(quint64 generation)
{
    QPointer<RealtimeClient> self(this);
    closeConnection();

    const QUrl url = streamUrl(m_baseUrl ? m_baseUrl() : QString(), m_lastEventId);
    QNetworkRequest request(url);
    net::prepareRequest(request);
    request.setRawHeader("Accept", "text/event-stream");
    request.setRawHeader("Cache-Control", "no-cache");
    const QString cookie = m_cookie ? m_cookie() : QString();
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie.toUtf8());
    // The id comes from the server's data; one holding a line break would end the header early,
    // so such an id travels in the (encoded) query parameter alone.
    if (!m_lastEventId.isEmpty() && !hasControlCharacter(m_lastEventId))
        request.setRawHeader("Last-Event-ID", m_lastEventId.toUtf8());

    QNetworkReply* reply = m_network->get(request);
    reply->setReadBufferSize(kReadBuffer);
    m_connection = reply;
    // Declared before the first wait, so each co_return below releases the reply.
    const ReplyRelease release(reply);
    const QPointer<QNetworkReply> guard(reply);

    // 1. The status line.
    int status = 0;
    // Waking up does not prove that a status has arrived, so the loop goes on until there is one
    // or the reply has finished without it. The latter is a failure with status 0.
    for (;;) {
        co_await net::replyResponded(reply, &m_waits);
        if (!self || !guard || !isCurrent(generation))
            co_return StreamEnd{true, nullptr};
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (code.isValid()) {
            status = code.toInt();
            break;
        }
        if (reply->isFinished())
            co_return StreamEnd{false, failure(reply->errorString(), url)};
    }
    // Other success codes, such as 204, count as failures too.
    if (status != 200) {
        reply->abort();
        co_return StreamEnd{
            false,
            failure(QStringLiteral("SSE connection failed: HTTP ") + QString::number(status), url,
                    status)};
    }
    tellConnection(true);
    if (!self || !isCurrent(generation))
        co_return StreamEnd{true, nullptr};

    // 2. The body, block by block as it arrives.
    EventStreamParser parser(m_options.maxLineLength, m_options.maxBlockLength);
    std::vector<EventStreamBlock> blocks;
    qint64 received = 0;
    for (;;) {
        // Drains the buffer before isFinished is looked at, so bytes that arrived together with
        // the end are still parsed.
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kReadChunk);
            received += chunk.size();
            // The result is held back until the blocks completed before the faulty line have been
            // handed on.
            const EventStreamParser::Status parsed = parser.feed(chunk, blocks);
            for (EventStreamBlock& block : blocks) {
                const Failure failed
                    = co_await takeBlock(generation, std::move(block.eventType),
                                         std::move(block.id), std::move(block.data));
                if (!self || !guard || !isCurrent(generation))
                    co_return StreamEnd{true, nullptr};
                if (failed) {
                    reply->abort();
                    co_return StreamEnd{false, failed};
                }
            }
            // The parser appends to this vector, so blocks left in it would be delivered again
            // with the next chunk.
            blocks.clear();
            if (parsed != EventStreamParser::Status::Ok) {
                reply->abort();
                const bool line = parsed == EventStreamParser::Status::LineTooLong;
                const QString what = line ? QStringLiteral("SSE line longer than %1 characters")
                                          : QStringLiteral("SSE event longer than %1 characters");
                const qsizetype limit = line ? m_options.maxLineLength : m_options.maxBlockLength;
                co_return StreamEnd{false, failure(what.arg(limit), url)};
            }
        }
        if (reply->isFinished())
            break;
        co_await net::replyReadable(reply, &m_waits);
        if (!self || !guard || !isCurrent(generation))
            co_return StreamEnd{true, nullptr};
    }

    // A broken connection is a failure, not an end (also one Qt took for the end of an answer
    // whose length it was told).
    if (const auto cut = net::incompleteAnswer(*reply, received))
        co_return StreamEnd{false, failure(*cut, url)};
    // A clean end is told here, a failure by connectLoop, so neither is told twice.
    tellConnection(false);
    // The handler just called may have stopped or destroyed the client, which turns this end into
    // a quiet one.
    co_return StreamEnd{!self || !isCurrent(generation), nullptr};
}

QCoro::Task<RealtimeClient::Failure>
RealtimeClient::takeBlock(quint64 generation, QString eventType, QString id, QString data)
{
    QPointer<RealtimeClient> self(this);
    if (!eventType.isEmpty() && eventType != QLatin1String("business-update"))
        co_return Failure();
    std::optional<RealtimeEvent> event = RealtimeEvent::tryParse(data, id);
    // Dropped blocks leave the cursor where it was.
    if (!event || m_seen.contains(event->eventId()))
        co_return Failure();

    const QString eventId = event->eventId();
    m_seen.insert(eventId);
    m_seenOrder.push_back(eventId);
    // The set answers lookups and the deque remembers the order: the 501st id pushes out the
    // oldest from both. Neither is emptied by stop(), so a restart still recognises ids seen
    // earlier.
    while (m_seenOrder.size() > static_cast<size_t>(kSeenIdLimit)) {
        m_seen.remove(m_seenOrder.front());
        m_seenOrder.pop_front();
    }
    m_lastEventId = eventId;

    // The cursor moves before the event is handed on, so an event whose handling fails is
    // not asked for again.
    const std::shared_ptr<RealtimeCursorStore> cursor = m_options.cursor;
    // The local shared_ptr keeps the store alive until the save ends, even if the client is
    // destroyed during the wait.
    co_await cursor->save(eventId);
    if (!self || !isCurrent(generation))
        co_return Failure();

    const EventHandler handler = m_onEvent;
    if (!handler)
        co_return Failure();
    // A throwing handler becomes a returned failure, on which openStream aborts the reply and
    // connectLoop reports the text and reconnects after the pause.
    try {
        handler(*event);
    } catch (const AppException& error) {
        co_return Failure(std::make_shared<TextException>(error.message()));
    } catch (const std::exception& error) {
        co_return Failure(std::make_shared<TextException>(QString::fromUtf8(error.what())));
    }
    co_return Failure();
}

}  // namespace taliro
