/*
 * Rebuilds the view whenever a different document arrives, and sends the page's writes through one
 * PageWriter, whose busy and notice signals are passed on. An update, status change or removal
 * first checks its id against the current view in writablePath; create has no id to check and goes
 * straight to run. A publish also hands the writer a callback that raises the celebrating flag,
 * which the one-shot timer lowers again.
 */
#include "core/announcements/announcements_controller.h"

#include "core/models/keyed_row_model.h"

namespace taliro::announcements {

AnnouncementsController::AnnouncementsController(PageTimerFactory timers, QObject* parent)
    : QObject(parent)
{
    // An empty std::function throws when called, so the Qt timers stand in for a factory that was
    // not given.
    if (!timers)
        timers = [](bool periodic, QObject* owner) -> PageTimer* {
            return new QtPageTimer(periodic, owner);
        };
    connect(&m_writer, &PageWriter::busyChanged, this, &AnnouncementsController::busyChanged);
    connect(&m_writer, &PageWriter::notice, this, &AnnouncementsController::notice);
    m_carouselTimer = timers(true, this);
    m_celebrationTimer = timers(false, this);
    connect(m_carouselTimer, &PageTimer::fired, this, &AnnouncementsController::tick);
    connect(m_celebrationTimer, &PageTimer::fired, this, [this] { setCelebrating(false); });
    m_carouselTimer->start(kCarouselInterval);
    // The view holds pointers into its document, so the empty one is static and outlives it.
    static const SectionedDocument kEmpty;
    m_view = announcementsView(kEmpty);
}

AnnouncementsController::~AnnouncementsController()
{
    stop();
}

void AnnouncementsController::stop()
{
    m_carouselTimer->stop();
    m_celebrationTimer->stop();
}

void AnnouncementsController::setInputs(Inputs inputs)
{
    // Set before the early return below, so new operations take effect even when the document is
    // unchanged.
    m_writer.setOperations(
        PageOperations{std::move(inputs.post), std::move(inputs.put), std::move(inputs.del)},
        std::move(inputs.refresh));
    if (inputs.document && inputs.document == m_document)
        return;
    // The view's record pointers refer into m_document, so both are replaced together before
    // changed() lets a listener read them.
    m_document = std::move(inputs.document);
    static const SectionedDocument kEmpty;
    m_view = announcementsView(m_document ? *m_document : kEmpty);
    Q_EMIT changed();
}

void AnnouncementsController::tick()
{
    const int count = int(m_view.published.size());
    if (count < 2 || !m_shown)
        return;
    // With three published announcements, index 2 turns to (2 + 1) mod 3 = 0.
    m_index = nextCarouselIndex(m_index, count);
    Q_EMIT carouselMoved(m_index);
}

QCoro::Task<void> AnnouncementsController::create(JsonObject body)
{
    co_await run(PageWriteMethod::post, QStringLiteral("/api/announcements"), body,
                 QStringLiteral("喜报草稿已保存"), false);
}

const ManagementCard* AnnouncementsController::card(const QString& id) const
{
    return findByKey(m_view.cards, id);
}

const JsonObject* AnnouncementsController::announcement(const QString& id) const
{
    return m_view.announcement(id);
}

std::optional<QString> AnnouncementsController::writablePath(const QString& id)
{
    auto path = announcementPath(id);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kMissingIdText));
        return std::nullopt;
    }
    // The action may have been chosen before a refresh removed the record.
    if (!card(id)) {
        Q_EMIT notice(QString::fromUtf16(kRecordGoneText));
        return std::nullopt;
    }
    return path;
}

QCoro::Task<void> AnnouncementsController::update(QString id, JsonObject body)
{
    const auto path = writablePath(id);
    if (!path)
        co_return;
    co_await run(PageWriteMethod::put, *path, body, QStringLiteral("喜报已更新"), false);
}

QCoro::Task<void> AnnouncementsController::changeStatus(QString id, QString action)
{
    const auto path = writablePath(id);
    if (!path)
        co_return;
    // Only the exact text "publish" celebrates; any other action is sent as given and reported as
    // a retraction.
    const bool publish = action == QLatin1String("publish");
    JsonObject body;
    body["action"] = jsonText(action);
    co_await run(PageWriteMethod::put, *path, body,
                 publish ? QStringLiteral("喜报已发布") : QStringLiteral("喜报已撤回"), publish);
}

QCoro::Task<void> AnnouncementsController::remove(QString id)
{
    const auto path = writablePath(id);
    if (!path)
        co_return;
    co_await run(PageWriteMethod::del, *path, JsonObject{}, QStringLiteral("喜报已删除"), false);
}

QCoro::Task<void> AnnouncementsController::run(PageWriteMethod method, QString path,
                                               JsonObject body, QString success, bool celebrate)
{
    PageWriteRequest request{.method = method,
                             .path = std::move(path),
                             .body = std::move(body),
                             .success = std::move(success)};
    // The celebration waits for the writer to call back instead of starting as the request is
    // handed over.
    if (celebrate)
        request.onDone = [this] { this->celebrate(); };
    co_await m_writer.write(std::move(request));
}

void AnnouncementsController::celebrate()
{
    setCelebrating(true);
    // A second publish while celebrating emits no signal but restarts the full interval: publishes
    // done at 0 and 1000 ms end the celebration at 2300 ms, not 1300.
    m_celebrationTimer->stop();
    m_celebrationTimer->start(kCelebration);
}

void AnnouncementsController::setCelebrating(bool celebrating)
{
    if (m_celebrating == celebrating)
        return;
    m_celebrating = celebrating;
    Q_EMIT celebratingChanged(celebrating);
}

}  // namespace taliro::announcements
