#pragma once

// Ids that go into a request path as one segment.

#include <QString>

#include <optional>

namespace taliro {

// `text` percent-encoded as exactly one path segment ("/", "?", "#", "%" and the rest encoded).
// Nothing for an empty text and for "." and "..", which no encoding keeps from being read as
// a relative step of the path.
std::optional<QString> encodePathSegment(const QString& text);

}  // namespace taliro
