#pragma once

// The payment QR pictures of the delivery view, loaded once per address and kept across
// refreshes, through the page context's fetcher: where a picture comes from is serverAddress's
// rule, and the session cookie goes only to the platform's own origin.

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <memory>

namespace taliro {
class AuthenticatedFetcher;
}

namespace taliro::subject_planning {

class PaymentQrImages : public QObject
{
    Q_OBJECT
public:
    enum class State { none, loading, loaded, failed };

    explicit PaymentQrImages(QObject* parent = nullptr);

    // The fetcher of the next requests. True when where pictures come from changed (another
    // fetcher, or the platform's address moved since the last call).
    bool setFetcher(std::shared_ptr<AuthenticatedFetcher> fetcher);

    // The picture's state for the image path; starts loading an address not seen before.
    // `none` when there is no image path, no fetcher or no platform address; `failed` at once
    // when the path names no address on the platform.
    State request(const QString& imagePath);
    // The loaded picture of that address (null unless loaded).
    QPixmap pixmap(const QString& imagePath) const;

Q_SIGNALS:
    // A picture finished loading or failed.
    void changed();

private:
    struct Entry
    {
        State state = State::loading;
        QPixmap pixmap;
    };
    QUrl address(const QString& imagePath) const;
    void load(QString key, QString imagePath);

    std::shared_ptr<AuthenticatedFetcher> m_fetcher;
    QString m_baseUrl;
    QHash<QString, Entry> m_entries;
};

}  // namespace taliro::subject_planning
