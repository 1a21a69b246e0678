#include "features/plans/lines_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace taliro::plans {

LinesEdit::LinesEdit(int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minLines(minLines), m_maxLines(maxLines)
{
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, &LinesEdit::fit);
    // Wrapped lines are known only once the layout has run again after a change.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &LinesEdit::fit);
    fit();
}

namespace {

// The height of one line of text in `font` as the layout gives it: Chinese text falls back to a
// CJK font whose lines are taller than the field's own font says.
qreal textLineHeight(const QFont& font)
{
    QTextLayout layout(QStringLiteral("国Ag"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    layout.endLayout();
    return std::max<qreal>(QFontMetricsF(font).lineSpacing(), line.height());
}

}  // namespace

void LinesEdit::fit()
{
    if (m_lineHeight <= 0)
        m_lineHeight = textLineHeight(font());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, m_minLines, m_maxLines);
    // What the frame, the theme's padding and the border take around the text.
    const int chrome
        = viewport()->height() > 0 ? height() - viewport()->height() : 2 * frameWidth();
    setFixedHeight(int(std::ceil(lines * m_lineHeight)) + int(document()->documentMargin() * 2)
                   + chrome + 2);
}

void LinesEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_lineHeight = 0;
        fit();
    }
}

void LinesEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fit();
}

}  // namespace taliro::plans
