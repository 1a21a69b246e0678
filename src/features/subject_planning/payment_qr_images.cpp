/*
 * Keeps one entry per resolved picture address and fills it from a coroutine that fetches and
 * decodes the bytes. request() inserts the entry as loading before load() starts, so a later call
 * for the same address returns the stored state, failed ones included, instead of fetching again.
 * The outcome comes back through a callback that writes the entry and then emits changed().
 */
#include "features/subject_planning/payment_qr_images.h"

#include "core/api/authenticated_fetcher.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>

namespace taliro::subject_planning {

namespace {

// The parameters are taken by value because the coroutine can outlive the call that started it;
// references could dangle after the first suspension.
QCoro::Task<void> loadInto(QPointer<PaymentQrImages> owner,
                           std::shared_ptr<AuthenticatedFetcher> fetcher, QString imagePath,
                           std::function<void(QPixmap, bool)> done)
{
    QByteArray bytes;
    bool ok = false;
    try {
        bytes = co_await fetcher->fetchImage(imagePath);
        ok = true;
    } catch (...) { }
    // The owner may have been destroyed during the fetch; the result is then dropped and done is
    // not called.
    if (!owner)
        co_return;
    QImage image;
    // Bytes that arrive but do not decode as an image count as a failure too.
    if (ok)
        ok = image.loadFromData(bytes) && !image.isNull();
    done(ok ? QPixmap::fromImage(image) : QPixmap(), ok);
}

}  // namespace

PaymentQrImages::PaymentQrImages(QObject* parent) : QObject(parent) { }

bool PaymentQrImages::setFetcher(std::shared_ptr<AuthenticatedFetcher> fetcher)
{
    const QString baseUrl = fetcher ? fetcher->baseUrl() : QString();
    const bool moved = fetcher != m_fetcher || baseUrl != m_baseUrl;
    m_fetcher = std::move(fetcher);
    m_baseUrl = baseUrl;
    return moved;
}

QUrl PaymentQrImages::address(const QString& imagePath) const
{
    return m_fetcher ? m_fetcher->address(imagePath) : QUrl();
}

PaymentQrImages::State PaymentQrImages::request(const QString& imagePath)
{
    if (!m_fetcher || m_fetcher->baseUrl().isEmpty() || imagePath.isEmpty())
        return State::none;
    // An image path that names no address on the platform (another host, another scheme)
    // shows the broken picture; nothing is fetched.
    const QUrl target = address(imagePath);
    if (!target.isValid())
        return State::failed;
    const QString key = target.toString();
    const auto it = m_entries.constFind(key);
    if (it != m_entries.constEnd())
        return it->state;
    m_entries.insert(key, Entry{});
    load(key, imagePath);
    // The entry is read again because a fetch that finishes without suspending has already set it
    // to loaded or failed.
    return m_entries.value(key).state;
}

QPixmap PaymentQrImages::pixmap(const QString& imagePath) const
{
    const QUrl target = address(imagePath);
    return target.isValid() ? m_entries.value(target.toString()).pixmap : QPixmap();
}

void PaymentQrImages::load(QString key, QString imagePath)
{
    QPointer<PaymentQrImages> self(this);
    (void)loadInto(self, m_fetcher, imagePath, [self, key](QPixmap pixmap, bool ok) {
        if (!self)
            return;
        Entry& entry = self->m_entries[key];
        entry.state = ok ? State::loaded : State::failed;
        entry.pixmap = std::move(pixmap);
        Q_EMIT self->changed();
    });
}

}  // namespace taliro::subject_planning
