#include "ui/elided_label.h"

#include <QEvent>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace taliro::ui {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setAccessibleName(text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // Rounded up: a text of 80.3 pixels does not fit in 80 and would be cut.
    const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_fullText)));
    return QSize(text + 2 * margin() + margins.left() + margins.right(),
                 minimumSizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(0, fontMetrics().height() + 2 * margin() + margins.top() + margins.bottom());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A style sheet or font change measures the text anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedLabel::elide()
{
    // Cut when shown: a hidden label has neither the width it is shown at nor, until its style
    // applies, its font, and measuring it then would be for nothing.
    if (!isVisible()) {
        if (text() != m_fullText)
            QLabel::setText(m_fullText);
        return;
    }
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(0, room));
    if (shown != text())
        QLabel::setText(shown);
    setToolTip(shown != m_fullText ? m_fullText : QString());
}

}  // namespace taliro::ui
