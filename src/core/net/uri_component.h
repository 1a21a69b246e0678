#pragma once

#include <QString>

namespace taliro {

// `text` as one URI component, the way a browser's encodeURIComponent writes it: UTF-8, every
// byte outside A-Z a-z 0-9 - _ . ! ~ * ' ( ) percent-encoded with upper-case hex digits.
QString encodeUriComponent(const QString& text);

}  // namespace taliro
