#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace taliro {

// Where the live stream keeps the id of the last event it handed on, so that the next start
// resumes after it. Every failure is ignored: the stream then starts without a resume id.
class RealtimeCursorStore
{
public:
    virtual ~RealtimeCursorStore() = default;
    // The stored id, trimmed; empty when there is none or it cannot be read.
    virtual QString load() = 0;
    // Replaces the stored id.
    virtual QCoro::Task<void> save(QString id) = 0;
};

// The cursor file "realtime.cursor" in the per-user data folder (storage::userDataFolder()):
// one event id as plain UTF-8 text, written atomically.
class RealtimeCursorFile final : public RealtimeCursorStore
{
public:
    // The file's path; empty when the data folder cannot be created.
    static QString path();

    QString load() override;
    QCoro::Task<void> save(QString id) override;
};

}  // namespace taliro
