#pragma once

#include <QString>

namespace taliro {

// `text` as one component of a URL query, the way HTML forms post it: UTF-8, every byte outside
// [A-Za-z0-9-._~] percent-encoded with upper-case hex digits, a blank as "+".
QString encodeQueryComponent(const QString& text);

}  // namespace taliro
