/*
 * Walks UTF-16 text by code point, stepping two units over a surrogate pair, to count characters
 * or find where a cut may fall.
 */
#include "core/text/text_cut.h"

namespace taliro {

namespace {

// The UTF-16 length of the character that starts at `index`.
qsizetype unitsAt(QStringView text, qsizetype index)
{
    return text[index].isHighSurrogate() && index + 1 < text.size()
            && text[index + 1].isLowSurrogate()
        ? 2
        : 1;
}

}  // namespace

qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype index = 0; index < text.size(); index += unitsAt(text, index))
        ++count;
    return count;
}

QString cutText(const QString& text, qsizetype maxCharacters, QStringView tail)
{
    qsizetype end = 0;
    // For "a😀b" cut to 2, `end` goes 1, 3; as 3 is below the size of 4, the tail follows "a😀".
    for (qsizetype count = 0; end < text.size() && count < maxCharacters; ++count)
        end += unitsAt(text, end);
    if (end >= text.size())
        return text;
    QString out = text.left(end);
    out.append(tail);
    return out;
}

}  // namespace taliro
