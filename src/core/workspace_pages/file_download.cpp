/*
 * Fetches one file over the network and, as a separate step, writes bytes into the download
 * folder, so a caller can use a download without saving it. The finished reply is tested in a
 * fixed order, and bytes are returned only after the last test. Failures found here are thrown as
 * TextException with the text to show.
 */
#include "core/workspace_pages/file_download.h"

#include "core/app_exception.h"
#include "core/net/network.h"
#include "core/net/reply_awaiter.h"
#include "core/net/reply_timeout.h"
#include "core/net/server_address.h"
#include "core/net/transport_error_text.h"
#include "core/storage/app_folders.h"
#include "core/workspace_pages/file_rows.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace taliro::workspace_pages {

QCoro::Task<QByteArray> downloadWorkspaceFile(QNetworkAccessManager* network, QUrl address,
                                              QString baseUrl, QString cookie, DownloadRules rules)
{
    if (!network)
        throw TextException(QStringLiteral("网络不可用"));
    if (!address.isValid())
        throw TextException(rules.invalidAddressText);
    QNetworkRequest request(address);
    net::prepareRequest(request);
    // The cookie goes only to the origin of baseUrl; a link to another host is fetched without it.
    if (!cookie.isEmpty() && net::sameOrigin(address, baseUrl))
        request.setRawHeader("Cookie", cookie.toUtf8());
    std::unique_ptr<QNetworkReply, net::DeleteLater> owned(network->get(request));
    // This pointer turns null if the reply is destroyed during the wait, which owned cannot
    // notice.
    QPointer<QNetworkReply> reply = owned.get();
    const net::ReplyTimeout timeout(reply, rules.transferTimeout);
    co_await net::replyFinished(reply);
    if (!reply) {
        owned.release();  // already gone with its manager
        throw TextException(QStringLiteral("下载已取消"));
    }
    // Asked before the status, so an expired transfer is reported as a timeout and not as a
    // transport error.
    if (timeout.expired())
        throw TextException(net::transferTimedOutText());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status code means no HTTP answer came. A 404 has one and is refused by the range test
    // below.
    if (!status.isValid())
        throw TextException(net::transportErrorText(*reply));
    // A file cut short is never kept or opened.
    const QByteArray bytes = reply->readAll();
    if (const auto cut = net::incompleteAnswer(*reply, bytes.size()))
        throw TextException(*cut);
    const int code = status.toInt();
    if (code < 200 || code > 299)
        throw TextException(rules.statusPrefix + QString::number(code));
    if (bytes.isEmpty() && !rules.allowEmpty)
        throw TextException(rules.emptyText);
    co_return bytes;
}

QString saveDownloadedFile(const QByteArray& bytes, const QString& name,
                           qint64 microsecondsSinceEpoch)
{
    const QString folder = storage::downloadFolder();
    if (folder.isEmpty())
        throw TextException(QStringLiteral("无法创建下载文件夹"));
    // The time in front keeps equal names apart: report.pdf saved at 1000 and at 2000 becomes
    // 1000_report.pdf and 2000_report.pdf.
    const QString path = QDir(folder).filePath(QString::number(microsecondsSinceEpoch) + u'_'
                                               + sanitizedFileName(name));
    QString error;
    if (!storage::writeFileAtomically(path, bytes, &error))
        throw TextException(error.isEmpty() ? QStringLiteral("无法写入文件") : error);
    return path;
}

}  // namespace taliro::workspace_pages
