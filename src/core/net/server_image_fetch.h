#pragma once

// Fetching a small picture the platform serves (a payment QR code) from the address
// serverAddress gives for its image path; the session cookie goes along only to the base URL's
// own origin; redirects are never followed and the body is cut off at a limit.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace taliro::net {

inline constexpr qint64 kMaxServerImageBytes = 5LL * 1024 * 1024;
inline constexpr int kServerImageTimeoutMs = 20000;

// GET of `address`. Fails (TextException) for an invalid address, a status outside 200..299
// (3xx included), a body over kMaxServerImageBytes, an empty body, a network error or no answer
// within kServerImageTimeoutMs.
QCoro::Task<QByteArray> fetchServerImage(QNetworkAccessManager* network, QUrl address,
                                         QString baseUrl, QString cookie);

}  // namespace taliro::net
