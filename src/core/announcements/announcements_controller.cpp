#include "core/announcements/announcements_controller.h"

#include "core/api/page_write.h"
#include "core/app_exception.h"

#include <QPointer>

namespace taliro::announcements {

AnnouncementsController::AnnouncementsController(PageTimerFactory timers, QObject* parent) : QObject(parent)
{
    if (!timers)
        timers = [](bool periodic, QObject* owner) -> PageTimer* { return new QtPageTimer(periodic, owner); };
    m_carouselTimer = timers(true, this);
    m_celebrationTimer = timers(false, this);
    connect(m_carouselTimer, &PageTimer::fired, this, &AnnouncementsController::tick);
    connect(m_celebrationTimer, &PageTimer::fired, this, [this] { setCelebrating(false); });
    m_carouselTimer->start(kCarouselInterval);
    static const JsonObject kEmpty;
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

void AnnouncementsController::setInputs(WorkspaceDocument document, PostOp post, PutOp put, DeleteOp del,
                                        RefreshOp refresh)
{
    m_post = std::move(post);
    m_put = std::move(put);
    m_del = std::move(del);
    m_refresh = std::move(refresh);
    if (document && document == m_document)
        return;
    m_document = std::move(document);
    static const JsonObject kEmpty;
    m_view = announcementsView(m_document ? *m_document : kEmpty);
    Q_EMIT changed();
}

void AnnouncementsController::tick()
{
    const int count = int(m_view.published.size());
    if (count < 2 || !m_shown)
        return;
    m_index = nextCarouselIndex(m_index, count);
    Q_EMIT carouselMoved(m_index);
}

QCoro::Task<void> AnnouncementsController::create(JsonObject body)
{
    co_await run(Method::post, QStringLiteral("/api/announcements"), body, QStringLiteral("喜报草稿已保存"), false);
}

QCoro::Task<void> AnnouncementsController::update(QString id, JsonObject body)
{
    const auto path = announcementPath(id);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kMissingIdText));
        co_return;
    }
    co_await run(Method::put, *path, body, QStringLiteral("喜报已更新"), false);
}

QCoro::Task<void> AnnouncementsController::changeStatus(QString id, QString action)
{
    const auto path = announcementPath(id);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kMissingIdText));
        co_return;
    }
    const bool publish = action == QLatin1String("publish");
    JsonObject body;
    body["action"] = jsonText(action);
    co_await run(Method::put, *path, body, publish ? QStringLiteral("喜报已发布") : QStringLiteral("喜报已撤回"), publish);
}

QCoro::Task<void> AnnouncementsController::remove(QString id)
{
    const auto path = announcementPath(id);
    if (!path) {
        Q_EMIT notice(QString::fromUtf16(kMissingIdText));
        co_return;
    }
    co_await run(Method::del, *path, JsonObject{}, QStringLiteral("喜报已删除"), false);
}

QCoro::Task<void> AnnouncementsController::run(Method method, QString path, JsonObject body, QString success,
                                               bool celebrate)
{
    QPointer<AnnouncementsController> self(this);
    setBusy(true);
    PageWrite write;
    if (method == Method::post && m_post)
        write = [post = m_post, path, body]() { return post(path, body); };
    else if (method == Method::put && m_put)
        write = [put = m_put, path, body]() { return put(path, body); };
    else if (method == Method::del && m_del)
        write = [del = m_del, path]() { return del(path); };
    const std::optional<QString> failure = co_await writeThenRefresh(QPointer<QObject>(self.data()), write, m_refresh);
    if (!self)
        co_return;
    if (!failure) {
        if (celebrate) {
            setCelebrating(true);
            m_celebrationTimer->stop();
            m_celebrationTimer->start(kCelebration);
        }
        Q_EMIT notice(success);
    } else {
        Q_EMIT notice(*failure);
    }
    setBusy(false);
}

void AnnouncementsController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void AnnouncementsController::setCelebrating(bool celebrating)
{
    if (m_celebrating == celebrating)
        return;
    m_celebrating = celebrating;
    Q_EMIT celebratingChanged(celebrating);
}

}  // namespace taliro::announcements
