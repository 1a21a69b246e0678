#pragma once

// The state and the writes of the announcements page: the view of the current document, the
// carousel's index and its periodic turn, the busy flag, the celebration after a publish, and
// the five writes, each followed by the root's refresh. Widget-free; the timers are injectable.

#include "core/announcements/announcement_rules.h"
#include "core/announcements/page_timer.h"
#include "core/api/page_writer.h"

#include <QObject>

namespace taliro::announcements {

class AnnouncementsController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCarouselInterval = 5000;
    static constexpr int kCelebration = 1300;

    // What the root hands the page on every change.
    struct Inputs
    {
        WorkspaceDocument document;
        PostOp post;
        PutOp put;
        DeleteOp del;
        RefreshOp refresh;
    };

    explicit AnnouncementsController(PageTimerFactory timers = {}, QObject* parent = nullptr);
    ~AnnouncementsController() override;

    void setInputs(Inputs inputs);
    const AnnouncementsView& view() const { return m_view; }
    bool busy() const { return m_writer.isBusy(); }
    bool celebrating() const { return m_celebrating; }
    int carouselIndex() const { return m_index; }
    // Whether the carousel is on screen; the timer's turn does nothing while it is not.
    void setCarouselShown(bool shown) { m_shown = shown; }
    // The user turned the carousel to `index`.
    void setCarouselIndex(int index) { m_index = index; }
    // One turn of the carousel timer.
    void tick();
    // Stops both timers (the page is going away).
    void stop();

    PageTimer* carouselTimer() const { return m_carouselTimer; }
    PageTimer* celebrationTimer() const { return m_celebrationTimer; }

    // The card and the record of the announcement `id` in the current document; null when it
    // is not (or no longer) there.
    const ManagementCard* card(const QString& id) const;
    const JsonObject* announcement(const QString& id) const;

    // The writes of one announcement take its id and find it in the document current when they
    // run: one that is gone by then sends nothing and gives the notice "该记录已不存在".
    QCoro::Task<void> create(JsonObject body);
    QCoro::Task<void> update(QString id, JsonObject body);
    // "publish" or "retract".
    QCoro::Task<void> changeStatus(QString id, QString action);
    QCoro::Task<void> remove(QString id);

Q_SIGNALS:
    void changed();
    void busyChanged(bool busy);
    void celebratingChanged(bool celebrating);
    // The timer turned the carousel: animate to `index`.
    void carouselMoved(int index);
    void notice(const QString& text);

private:
    // The path of a write to `id`: nothing (and a notice) when the record is gone or its id
    // cannot be a path segment.
    std::optional<QString> writablePath(const QString& id);
    QCoro::Task<void> run(PageWriteMethod method, QString path, JsonObject body, QString success,
                          bool celebrate);
    void celebrate();
    void setCelebrating(bool celebrating);

    WorkspaceDocument m_document;
    AnnouncementsView m_view;
    PageWriter m_writer;
    PageTimer* m_carouselTimer;
    PageTimer* m_celebrationTimer;
    int m_index = 0;
    bool m_shown = false;
    bool m_celebrating = false;
};

}  // namespace taliro::announcements
