#pragma once

// The one way pages fetch a file or a picture the platform hands out a link to (a shared file, a
// chat attachment, a payment QR code). Where a link is fetched from is serverAddress's rule, read
// against the platform's address in force at the call; the session cookie is read from the
// client at the call too (so a sign-in after the page was fed is the one used) and goes only to
// the platform's own origin. Redirects are never followed. The fetcher owns the one network
// manager these downloads share.

#include "core/workspace_pages/file_download.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace taliro {

class ApiClient;

class AuthenticatedFetcher : public QObject
{
    Q_OBJECT
public:
    explicit AuthenticatedFetcher(ApiClient* api, QObject* parent = nullptr);
    ~AuthenticatedFetcher() override;

    // The platform's address now; empty without a client.
    QString baseUrl() const;
    // Where `link` is fetched from now; an invalid URL when it names no address (another scheme,
    // a host hidden in a path, no platform address).
    QUrl address(const QString& link) const;

    // downloadWorkspaceFile of address(link). Fails with the rules' invalid-address text when
    // the link names no address (nothing is sent), else with the download's texts.
    QCoro::Task<QByteArray> download(QString link, workspace_pages::DownloadRules rules = {});
    // fetchServerImage of address(link) ("图片地址无效" when it names none; nothing is sent).
    QCoro::Task<QByteArray> fetchImage(QString link);

private:
    QPointer<ApiClient> m_api;
    QNetworkAccessManager* m_network;
};

}  // namespace taliro
