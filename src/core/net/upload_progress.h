#pragma once

// How far a request that carries files is: the names of the files it carries and the bytes of
// its body sent so far. The operation that sends the request reports into it (trackUpload, from
// the reply's upload progress); pages show it (ui::UploadProgressView) while it runs.
//
// One object per place that uploads, owned there; an upload that outlives its owner reports
// nowhere (the connection ends with the object).

#include <QObject>
#include <QStringList>

class QNetworkReply;

namespace taliro {

class UploadProgress : public QObject
{
    Q_OBJECT
public:
    explicit UploadProgress(QObject* parent = nullptr);

    // A new upload of `names` begins: active, nothing sent.
    void start(QStringList names);
    // `sent` of `total` body bytes are out. Ignored while no upload runs or while the total is
    // not known; never goes back (a smaller count of the same upload is dropped).
    void report(qint64 sent, qint64 total);
    // The upload ended: a whole one (`ok`) counts as all sent; then it is no longer active.
    void finish(bool ok);

    bool isActive() const { return m_active; }
    const QStringList& names() const { return m_names; }
    qint64 sent() const { return m_sent; }
    qint64 total() const { return m_total; }
    // 0 to 100, rounded down (100 only once everything is out).
    int percent() const;

Q_SIGNALS:
    // start(), a larger count, or finish().
    void changed();

private:
    QStringList m_names;
    qint64 m_sent = 0;
    qint64 m_total = 0;
    bool m_active = false;
};

namespace net {

// Sends `reply`'s upload progress to `progress` (nothing when it is null) for as long as both
// live. Called right after the request is handed to the network, before anything is awaited.
void trackUpload(QNetworkReply* reply, UploadProgress* progress);

}  // namespace net
}  // namespace taliro
