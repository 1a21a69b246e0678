#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>
#include <optional>

namespace taliro::net {

// How long an ordinary request may go without a byte before it fails.
inline constexpr std::chrono::milliseconds kTransferTimeout{60000};
// What such a request fails with: "网络请求超时".
QString transferTimedOutText();

// A manager for talking to the platform: its cookie jar keeps nothing (the client owns the one
// session cookie and sends it itself) and redirects are never followed, so a cookie cannot
// travel to another origin.
QNetworkAccessManager* createNetworkManager(QObject* parent);

// Per-request settings every platform request shares: manual redirects, HTTP/1.1.
void prepareRequest(QNetworkRequest& request);

// Why a finished reply is not a whole answer, whatever status line came before; nothing when it
// is. Either the connection failed (refused, closed early, a broken chunk, TLS, aborted: Qt's
// own error text), or fewer or more body bytes than its Content-Length announced arrived
// (cutShortText()): Qt at times takes a connection closed mid-answer for the end of the
// answer and reports no error at all. Errors that only restate a 4xx/5xx status are not
// failures here. `bodyBytes` is how many body bytes were read from the reply in all.
std::optional<QString> incompleteAnswer(const QNetworkReply& reply, qint64 bodyBytes);

// The answer announced its length (Content-Length), so incompleteAnswer() can tell a cut. A
// chunked answer, or one ended by closing the connection, cannot be told whole by Qt.
bool announcesLength(const QNetworkReply& reply);

// "网络连接中断，服务器的回答不完整": an answer found cut short where Qt saw nothing wrong.
QString cutShortText();

}  // namespace taliro::net
