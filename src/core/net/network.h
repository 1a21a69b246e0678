#pragma once

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace taliro::net {

// A manager for talking to the platform: its cookie jar keeps nothing (the client owns the one
// session cookie and sends it itself) and redirects are never followed, so a cookie cannot
// travel to another origin.
QNetworkAccessManager* createNetworkManager(QObject* parent);

// Per-request settings every platform request shares: manual redirects, HTTP/1.1.
void prepareRequest(QNetworkRequest& request);

}  // namespace taliro::net
