#pragma once

// A timer a page's behaviour depends on, behind a small interface so tests fire it by hand.
// The Qt form wraps a QTimer on the UI event loop.

#include <QObject>

#include <functional>

class QTimer;

namespace taliro::announcements {

class PageTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // (Re)starts the timer: a periodic one fires every `milliseconds`, a one-shot once.
    virtual void start(int milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    void fired();
};

class QtPageTimer final : public PageTimer
{
    Q_OBJECT
public:
    QtPageTimer(bool periodic, QObject* parent);
    void start(int milliseconds) override;
    void stop() override;
    bool isActive() const override;

private:
    QTimer* m_timer;
};

// Makes the page's timers: `periodic` for the carousel, one-shot for the celebration.
using PageTimerFactory = std::function<PageTimer*(bool periodic, QObject* parent)>;

}  // namespace taliro::announcements
