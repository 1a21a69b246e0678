#pragma once

// What a person reads when a request failed on the way (no server, refused, closed early, a
// failed TLS handshake ...).

#include <QString>

class QNetworkReply;

namespace taliro::net {

// Qt's own description of the reply's error when it reads in Chinese (Qt's translations are
// installed at start-up), else the client's own words for that kind of failure: a machine
// without the translations, or a text Qt leaves untranslated, still shows Chinese.
QString transportErrorText(const QNetworkReply& reply);

}  // namespace taliro::net
