#pragma once

// The payment QR pictures of the delivery view, loaded once per address and kept across
// refreshes. Where a picture comes from is serverAddress's rule; the session cookie goes only to
// the platform's own origin (see fetchServerImage).

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace taliro::subject_planning {

class PaymentQrImages : public QObject
{
    Q_OBJECT
public:
    enum class State { none, loading, loaded, failed };

    explicit PaymentQrImages(QObject* parent = nullptr);

    // The picture's state for the base URL and image path; starts loading an address not seen
    // before. `none` when there is no image path or no base URL; `failed` at once when the path
    // names no address on the platform.
    State request(const QString& baseUrl, const QString& imagePath, const QString& cookie);
    // The loaded picture of that address (null unless loaded).
    QPixmap pixmap(const QString& baseUrl, const QString& imagePath) const;

Q_SIGNALS:
    // A picture finished loading or failed.
    void changed();

private:
    struct Entry
    {
        State state = State::loading;
        QPixmap pixmap;
    };
    void load(QString key, QUrl address, QString baseUrl, QString cookie);

    QNetworkAccessManager* m_network;
    QHash<QString, Entry> m_entries;
};

}  // namespace taliro::subject_planning
