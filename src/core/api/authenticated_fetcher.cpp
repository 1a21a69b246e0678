/*
 * Fetches files and pictures for pages over one network manager. Both downloads take the same
 * path: copy the client's address and cookie, resolve the link against that address, throw a
 * display text if the result is invalid, and otherwise await the shared fetch function.
 */
#include "core/api/authenticated_fetcher.h"

#include "core/api/api_client.h"
#include "core/app_exception.h"
#include "core/net/network.h"
#include "core/net/server_address.h"
#include "core/net/server_image_fetch.h"

#include <QNetworkAccessManager>

namespace taliro {

// The manager is a child of the fetcher and goes with it; the client is only watched, never owned.
AuthenticatedFetcher::AuthenticatedFetcher(ApiClient* api, QObject* parent)
    : QObject(parent), m_api(api), m_network(net::createNetworkManager(this))
{ }

AuthenticatedFetcher::~AuthenticatedFetcher() = default;

QString AuthenticatedFetcher::baseUrl() const
{
    // The guarded pointer reads null once the client is destroyed, which gives an empty address
    // instead of a dangling read.
    return m_api ? m_api->baseUrl() : QString();
}

QUrl AuthenticatedFetcher::address(const QString& link) const
{
    return net::serverAddress(baseUrl(), link);
}

QCoro::Task<QByteArray> AuthenticatedFetcher::download(QString link,
                                                       workspace_pages::DownloadRules rules)
{
    // Everything this needs of the fetcher is taken before the wait; the request keeps running
    // (and fails as cancelled) if the fetcher goes meanwhile.
    const QString base = baseUrl();
    const QString cookie = m_api ? m_api->cookie() : QString();
    const QUrl target = net::serverAddress(base, link);
    // The throw is stored in the task, so the caller meets it when awaiting.
    if (!target.isValid())
        throw TextException(rules.invalidAddressText);
    co_return co_await workspace_pages::downloadWorkspaceFile(m_network, target, base, cookie,
                                                              std::move(rules));
}

QCoro::Task<QByteArray> AuthenticatedFetcher::fetchImage(QString link)
{
    const QString base = baseUrl();
    const QString cookie = m_api ? m_api->cookie() : QString();
    const QUrl target = net::serverAddress(base, link);
    if (!target.isValid())
        throw TextException(QStringLiteral("图片地址无效"));
    co_return co_await net::fetchServerImage(m_network, target, base, cookie);
}

}  // namespace taliro
