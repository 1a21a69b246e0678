/*
 * A label that floats over its parent outside any layout, so it works out its own size and
 * position in place(). Showing a message sets the text, places it, raises it and restarts the
 * timer that hides it; parent resizes arrive through an event filter and place it again while it
 * is visible.
 */
#include "ui/toast_widget.h"

#include "ui/theme/theme.h"

#include <QEvent>

#include <algorithm>

namespace taliro::ui {

namespace {

constexpr int kBottomMargin = 28;
constexpr int kMaxWidth = 560;

}  // namespace

Toast::Toast(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("shell-toast"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(theme::sheet(QStringLiteral(
        "QLabel#shell-toast { background: @toastFill; color: white; border-radius: 10px;"
        " padding: 12px 20px; font-size: @size.body; }")));
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDefaultDurationMs);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
    if (parent)
        parent->installEventFilter(this);
    hide();
}

void Toast::showToast(const QString& text)
{
    setText(text);
    place();
    show();
    raise();
    m_timer.start();
}

void Toast::setBottomInset(int pixels)
{
    m_bottomInset = std::max(0, pixels);
    if (isVisible())
        place();
}

bool Toast::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}

void Toast::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    // The style sheet's font must be applied before the text is measured below.
    ensurePolished();
    const int available = std::max(120, host->width() - 48);
    // The 48 covers the sheet's 20 px padding on both sides, plus 8. With a 400 px parent and 600
    // px of text, available is 352 and natural 648, so the toast is 352 wide at x = 24.
    const int natural = fontMetrics().horizontalAdvance(text()) + 48;
    const int width = std::min({kMaxWidth, available, natural});
    setFixedWidth(width);
    const int height = heightForWidth(width);
    setFixedHeight(height > 0 ? height : sizeHint().height());
    move((host->width() - width) / 2,
         host->height() - m_bottomInset - this->height() - kBottomMargin);
}

}  // namespace taliro::ui
