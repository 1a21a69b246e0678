#include "features/subject_planning/payment_qr_images.h"

#include "core/net/network.h"
#include "core/net/server_address.h"
#include "core/net/server_image_fetch.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>

namespace taliro::subject_planning {

namespace {

QCoro::Task<void> loadInto(QPointer<PaymentQrImages> owner, QNetworkAccessManager* network, QUrl address,
                           QString baseUrl, QString cookie, std::function<void(QPixmap, bool)> done)
{
    QByteArray bytes;
    bool ok = false;
    try {
        bytes = co_await net::fetchServerImage(network, address, baseUrl, cookie);
        ok = true;
    } catch (...) {
    }
    if (!owner)
        co_return;
    QImage image;
    if (ok)
        ok = image.loadFromData(bytes) && !image.isNull();
    done(ok ? QPixmap::fromImage(image) : QPixmap(), ok);
}

}  // namespace

PaymentQrImages::PaymentQrImages(QObject* parent) : QObject(parent), m_network(net::createNetworkManager(this)) {}

PaymentQrImages::State PaymentQrImages::request(const QString& baseUrl, const QString& imagePath,
                                                const QString& cookie)
{
    if (baseUrl.isEmpty() || imagePath.isEmpty())
        return State::none;
    // An image path that names no address on the platform (another host, another scheme)
    // shows the broken picture; nothing is fetched.
    const QUrl address = net::serverAddress(baseUrl, imagePath);
    if (!address.isValid())
        return State::failed;
    const QString key = address.toString();
    const auto it = m_entries.constFind(key);
    if (it != m_entries.constEnd())
        return it->state;
    m_entries.insert(key, Entry{});
    load(key, address, baseUrl, cookie);
    return m_entries.value(key).state;
}

QPixmap PaymentQrImages::pixmap(const QString& baseUrl, const QString& imagePath) const
{
    const QUrl address = net::serverAddress(baseUrl, imagePath);
    return address.isValid() ? m_entries.value(address.toString()).pixmap : QPixmap();
}

void PaymentQrImages::load(QString key, QUrl address, QString baseUrl, QString cookie)
{
    QPointer<PaymentQrImages> self(this);
    (void)loadInto(self, m_network, address, baseUrl, cookie, [self, key](QPixmap pixmap, bool ok) {
        if (!self)
            return;
        Entry& entry = self->m_entries[key];
        entry.state = ok ? State::loaded : State::failed;
        entry.pixmap = std::move(pixmap);
        Q_EMIT self->changed();
    });
}

}  // namespace taliro::subject_planning
