#pragma once

// Where a link the platform hands out (a payment QR code, a file's preview or download link) is
// fetched from, and whether the session cookie may go along. One rule for every server picture
// and file:
// - a path ("/uploads/a.png", "uploads/a.png") is joined to the platform's address as a path,
//   with one "/" between them; it can never change the host;
// - a full http(s) address ("https://cdn.example/a.png", any letter case of the scheme) is
//   fetched as it is;
// - anything else has no address: another scheme ("javascript:", "file:"), a host of its own
//   ("//host/x", "\\host\x", "@host/x"), an empty link, or no platform address.
// The cookie goes only to the platform's own origin (same scheme, host and port).

#include <QString>
#include <QUrl>

namespace taliro::net {

// The address of `link` on the platform at `baseUrl` (an origin, a trailing "/" allowed); an
// invalid URL when the link has none.
QUrl serverAddress(const QString& baseUrl, const QString& link);

// Same scheme, host and port (default ports filled in).
bool sameOrigin(const QUrl& address, const QString& baseUrl);

}  // namespace taliro::net
