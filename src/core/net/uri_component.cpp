/*
 * Percent-encodes through Qt, which spares its own unreserved characters plus the five marks.
 */
#include "core/net/uri_component.h"

#include <QUrl>

namespace taliro {

QString encodeUriComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

}  // namespace taliro
