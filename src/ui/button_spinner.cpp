/*
 * Turns a button's icon into a rotating arc while work is under way. Starting saves the button's
 * icon, icon size and label and lets a timer call tick(), which draws one frame and advances the
 * angle; stopping ends the timer and puts the saved values back.
 */
#include "ui/button_spinner.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>

namespace taliro::ui {

namespace {

// A turn is 360 / 30 = 12 frames of 80 ms, so just under a second.
constexpr int kTickMs = 80;
constexpr int kStepDegrees = 30;

}  // namespace

ButtonSpinner::ButtonSpinner(QAbstractButton* button, int size, QColor color)
    : QObject(button), m_button(button), m_size(size), m_color(std::move(color))
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &ButtonSpinner::tick);
}

void ButtonSpinner::setRunning(bool running)
{
    // A second start must not get through: it would save the spinner's own frame and the emptied
    // label as the originals.
    if (running == m_running || !m_button)
        return;
    m_running = running;
    if (running) {
        m_icon = m_button->icon();
        m_iconSize = m_button->iconSize();
        m_text = m_button->text();
        // Without an accessible name a button is announced by its text, so the label is copied
        // before it is cleared.
        if (m_button->accessibleName().isEmpty() && !m_text.isEmpty())
            m_button->setAccessibleName(m_text);
        m_button->setText(QString());
        m_button->setIconSize(QSize(m_size, m_size));
        m_angle = 0;
        tick();
        m_timer.start();
    } else {
        m_timer.stop();
        m_button->setIcon(m_icon);
        m_button->setIconSize(m_iconSize);
        m_button->setText(m_text);
    }
}

void ButtonSpinner::tick()
{
    if (!m_button)
        return;
    const qreal ratio = m_button->devicePixelRatioF();
    QPixmap pixmap(QSize(m_size, m_size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Size 18 gives a 2-pixel pen and a box from 1 to 17, so the stroke stays inside the pixmap.
    const qreal pen = std::max(1.5, m_size / 9.0);
    p.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF box(pen / 2, pen / 2, m_size - pen, m_size - pen);
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock: the arc starts at twelve
    // and covers 270 degrees clockwise.
    p.drawArc(box, (90 - m_angle) * 16, -270 * 16);
    p.end();
    m_button->setIcon(QIcon(pixmap));
    m_angle = (m_angle + kStepDegrees) % 360;
}

}  // namespace taliro::ui
