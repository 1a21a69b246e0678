#pragma once

// Cutting a text to a number of characters for display (a failure's message, a preview of an
// answer, a conversation title ...). A character is a Unicode code point: an emoji or any other
// character outside the Basic Multilingual Plane counts once and is never split in two.

#include <QString>
#include <QStringView>

namespace taliro {

// The number of characters of `text`; a lone surrogate counts as one.
qsizetype characterCount(QStringView text);

// `text` unchanged when it has at most `maxCharacters` characters; else its first
// `maxCharacters` characters followed by `tail` (for example "..." or "…").
QString cutText(const QString& text, qsizetype maxCharacters, QStringView tail);

}  // namespace taliro
