#pragma once

#include "core/app_exception.h"
#include "core/net/reply_awaiter.h"
#include "core/realtime/realtime_cursor_store.h"
#include "core/realtime/realtime_event.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace taliro {

// A failed attempt or a broken live stream, as told to RealtimeClient's onError. A non-200
// answer reads "SSE connection failed: HTTP " + status; `status()` is 0 when no HTTP answer came
// or the stream broke after it had opened.
class RealtimeConnectionException : public AppException
{
public:
    RealtimeConnectionException(QString message, QUrl url, int status = 0)
        : m_message(std::move(message)), m_url(std::move(url)), m_status(status)
    { }
    QString message() const override { return m_message; }
    const QUrl& url() const { return m_url; }
    int status() const { return m_status; }

private:
    QString m_message;
    QUrl m_url;
    int m_status;
};

// Tuning of RealtimeClient; the defaults are the production values. Tests shorten them.
struct RealtimeClientOptions
{
    // Pauses between attempts: first, then doubled up to the cap.
    std::chrono::milliseconds firstPause{2000};
    std::chrono::milliseconds maxPause{30000};
    // How a pause is waited for; empty: a timer on the event loop (ended with the client).
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> pause;
    // Where the resume cursor lives; empty: the cursor file in the per-user data folder.
    std::shared_ptr<RealtimeCursorStore> cursor;
    // Longest line and block (data text) the stream may carry before it is failed and reopened.
    qsizetype maxLineLength = 1024 * 1024;
    qsizetype maxBlockLength = 1024 * 1024;
};

// Keeps the platform's server-sent event stream GET "/api/events" open while the user is
// signed in and hands on each new business event.
//
// - Every attempt asks `baseUrl` and `cookie` afresh, and resumes after the last event id seen
//   ("Last-Event-ID" header and "lastEventId" query parameter). The id is kept in the cursor
//   store, written before the event is handed on.
// - Blocks whose event type is empty or "business-update" become RealtimeEvents; other types,
//   unusable data and ids already handed on (the last 500) are dropped.
// - Failures are told to `onError` and retried forever; the pauses run 2, 4, 8, 16, 30, 30 ...
//   seconds, back to 2 seconds after a stream that ended cleanly.
//
// The callbacks are plain functions called on the UI thread:
//  - onEvent(event) for each new event; if it throws, the stream is failed and reopened (the
//    cursor has already moved past the event);
//  - onConnectionChanged(true) when a stream opens, (false) when it ends, fails or is stopped;
//  - onError(error) for each failed attempt or broken stream.
// A callback may call stop() or destroy the client. After stop() (or destruction) nothing of
// the old run calls back, whatever it was waiting for (the network, a pause, the cursor store).
class RealtimeClient : public QObject
{
    Q_OBJECT
public:
    using TextSource = std::function<QString()>;
    using EventHandler = std::function<void(const RealtimeEvent&)>;
    using ConnectionHandler = std::function<void(bool)>;
    using ErrorHandler = std::function<void(const AppException&)>;

    static constexpr int kSeenIdLimit = 500;

    RealtimeClient(TextSource baseUrl, TextSource cookie, EventHandler onEvent,
                   ConnectionHandler onConnectionChanged, ErrorHandler onError,
                   RealtimeClientOptions options = {}, QObject* parent = nullptr);
    ~RealtimeClient() override;

    // Loads the cursor and starts connecting at once; does nothing while running.
    void start();
    // Closes the stream, ends the running loop quietly and tells onConnectionChanged(false).
    void stop();

    bool isRunning() const { return m_running; }
    QString lastEventId() const { return m_lastEventId; }

    // baseUrl without its trailing "/" + "/api/events", with "?lastEventId=" + the encoded id
    // when `lastEventId` is not empty.
    static QUrl streamUrl(const QString& baseUrl, const QString& lastEventId);

private:
    using Failure = std::shared_ptr<const AppException>;
    struct StreamEnd
    {
        bool quiet = false;  // stopped or restarted: no callback
        Failure failure;  // null: the body ended normally
    };

    QCoro::Task<void> connectLoop(quint64 generation);
    QCoro::Task<StreamEnd> openStream(quint64 generation);
    // One parsed block; a failure when onEvent threw.
    QCoro::Task<Failure> takeBlock(quint64 generation, QString eventType, QString id, QString data);
    bool isCurrent(quint64 generation) const { return m_running && m_generation == generation; }
    void tellConnection(bool connected);
    void closeConnection();

    TextSource m_baseUrl;
    TextSource m_cookie;
    EventHandler m_onEvent;
    ConnectionHandler m_onConnectionChanged;
    ErrorHandler m_onError;
    RealtimeClientOptions m_options;

    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_connection;
    // The run's waits on the network and the pause timer: the destructor ends them.
    net::OwnedWaits m_waits;
    bool m_running = false;
    quint64 m_generation = 0;
    QString m_lastEventId;
    std::deque<QString> m_seenOrder;
    QSet<QString> m_seen;
};

}  // namespace taliro
