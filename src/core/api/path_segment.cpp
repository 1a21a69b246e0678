/*
 * Refuses the texts that cannot stay one path segment, then percent-encodes the rest, whose result
 * is ASCII.
 */
#include "core/api/path_segment.h"

#include <QUrl>

namespace taliro {

std::optional<QString> encodePathSegment(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

}  // namespace taliro
