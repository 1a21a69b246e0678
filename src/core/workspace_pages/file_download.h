#pragma once

// Fetching a workspace file and keeping it on disk.

#include "core/net/network.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace taliro::workspace_pages {

// The failure texts of one kind of download and whether an empty body counts as content.
struct DownloadRules
{
    QString statusPrefix = QStringLiteral("HTTP ");  // followed by the status outside 200..299
    QString emptyText = QStringLiteral("文件内容为空");
    QString invalidAddressText = QStringLiteral("文件地址无效");
    bool allowEmpty = false;
    // No byte for this long fails the download ("网络请求超时").
    std::chrono::milliseconds transferTimeout = net::kTransferTimeout;
};

// GET of `address` (the rules' invalid-address text when it is not valid). The session cookie goes
// along only when it is not empty and `address` is on the server of `baseUrl` (same scheme, host
// and port). Fails (TextException) with the rules' prefix + status outside 200..299, their empty
// text for an empty body (unless allowed), or the network's error (also for a body cut short).
// Redirects are not followed.
QCoro::Task<QByteArray> downloadWorkspaceFile(QNetworkAccessManager* network, QUrl address,
                                              QString baseUrl, QString cookie,
                                              DownloadRules rules = {});

// Writes `bytes` as "<microseconds>_<sanitised name>" into the private download folder (0600,
// never executable) and returns the path. Fails (TextException) when the folder or the file
// cannot be written.
QString saveDownloadedFile(const QByteArray& bytes, const QString& name,
                           qint64 microsecondsSinceEpoch);

}  // namespace taliro::workspace_pages
