/*
 * Keeps the byte counts of one upload and emits changed() when they move. start() resets them,
 * report() takes the reply's progress signals, and finish() closes the upload, after which reports
 * are ignored until the next start().
 */
#include "core/net/upload_progress.h"

#include <QNetworkReply>

#include <algorithm>

namespace taliro {

UploadProgress::UploadProgress(QObject* parent) : QObject(parent) { }

void UploadProgress::start(QStringList names)
{
    m_names = std::move(names);
    m_sent = 0;
    m_total = 0;
    m_active = true;
    m_whole = false;
    Q_EMIT changed();
}

void UploadProgress::report(qint64 sent, qint64 total)
{
    if (!m_active || total <= 0 || sent < 0)
        return;
    sent = std::min(sent, total);
    // A new total is a new body (a redirect sends it again): the count only grows all the same.
    if (total == m_total && sent <= m_sent)
        return;
    // For a new total the shares are compared: after 50 of 100, a report of 80 of 200 is dropped
    // (0.4 against 0.5) and 120 of 200 is taken.
    if (total != m_total && m_total > 0
        && double(sent) / double(total) <= double(m_sent) / double(m_total))
        return;
    m_sent = sent;
    m_total = total;
    Q_EMIT changed();
}

void UploadProgress::finish(bool ok)
{
    if (!m_active)
        return;
    if (ok) {
        // When no total was ever reported, 1 of 1 makes percent() give 100 instead of 0.
        if (m_total <= 0)
            m_total = 1;
        m_sent = m_total;
        m_whole = true;
    }
    m_active = false;
    Q_EMIT changed();
}

int UploadProgress::percent() const
{
    if (m_total <= 0)
        return 0;
    const int share = int((m_sent * 100) / m_total);
    // With 200 of 200 bytes sent the share is 100, but 99 is returned until finish(true).
    return m_whole ? share : std::min(share, kPercentBeforeAnswer);
}

namespace net {

void trackUpload(QNetworkReply* reply, UploadProgress* progress)
{
    if (!reply || !progress)
        return;
    QObject::connect(reply, &QNetworkReply::uploadProgress, progress, &UploadProgress::report);
}

}  // namespace net
}  // namespace taliro
