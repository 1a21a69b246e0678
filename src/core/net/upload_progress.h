#pragma once

// How far a request that carries files is: the names of the files it carries and the bytes of
// its body sent so far. The operation that sends the request reports into it (trackUpload, from
// the reply's upload progress); pages show it (ui::UploadProgressView) while it runs.
//
// The bytes counted are those handed to the connection, which holds megabytes of them before
// they are on their way: the last of them is handed over long before the server has them all.
// So the upload is whole (100 %) only with the server's answer (finish); until then the
// percentage stays below 100, and once every byte is handed over the upload waits for the answer
// (isWaiting).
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
    // The upload ended with the server's answer: a whole one (`ok`) counts as all sent; then it
    // is no longer active.
    void finish(bool ok);

    bool isActive() const { return m_active; }
    // Every byte of the body is handed over and the answer is not in yet.
    bool isWaiting() const { return m_active && m_total > 0 && m_sent >= m_total; }
    const QStringList& names() const { return m_names; }
    qint64 sent() const { return m_sent; }
    qint64 total() const { return m_total; }
    // 0 to 100, rounded down; at most kPercentBeforeAnswer until a whole finish.
    int percent() const;

    static constexpr int kPercentBeforeAnswer = 99;

Q_SIGNALS:
    // start(), a larger count (also the last one, which begins the wait), or finish().
    void changed();

private:
    QStringList m_names;
    qint64 m_sent = 0;
    qint64 m_total = 0;
    bool m_active = false;
    bool m_whole = false;  // finished with the server's answer
};

namespace net {

// Sends `reply`'s upload progress to `progress` (nothing when it is null) for as long as both
// live. Called right after the request is handed to the network, before anything is awaited.
void trackUpload(QNetworkReply* reply, UploadProgress* progress);

}  // namespace net
}  // namespace taliro
