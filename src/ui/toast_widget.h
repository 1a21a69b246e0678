#pragma once

// The shell's one snack bar: a dark rounded message at the bottom centre of its parent, shown
// for 4 seconds. A new message replaces the one shown and starts the time again.

#include "ui/toast.h"

#include <QLabel>
#include <QTimer>

namespace taliro::ui {

class Toast : public QLabel, public ToastHost
{
    Q_OBJECT

public:
    static constexpr int kDefaultDurationMs = 4000;

    explicit Toast(QWidget* parent);

    void showToast(const QString& text) override;

    int duration() const { return m_timer.interval(); }
    // Tests shorten it.
    void setDuration(int milliseconds) { m_timer.setInterval(milliseconds); }
    // Room to leave free at the bottom of the parent (a bottom bar).
    void setBottomInset(int pixels);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QTimer m_timer;
    int m_bottomInset = 0;
};

}  // namespace taliro::ui
