/*
 * Lays the text out line by line, keeps at most the asked number of lines and joins them with
 * newlines, shortening the last one if text remains.
 */
#include "ui/wrapped_lines.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

namespace taliro::ui {

QString firstWrappedLines(const QString& text, const QFont& font, int width, int lines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList kept;
    int end = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && kept.size() < lines;
         line = layout.createLine()) {
        line.setLineWidth(width);
        kept << text.mid(line.textStart(), line.textLength()).trimmed();
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Appending the dots first marks the cut even when the last line is short; elidedText() then
    // trims whatever exceeds the width. With no kept lines, last() would be invalid.
    if (end < text.size() && !kept.isEmpty())
        kept.last() = QFontMetrics(font).elidedText(kept.last() + QStringLiteral("……"),
                                                    Qt::ElideRight, width);
    return kept.join(u'\n');
}

}  // namespace taliro::ui
