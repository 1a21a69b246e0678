#include "core/realtime/realtime_cursor_store.h"

#include "core/storage/app_folders.h"

namespace taliro {

namespace {

// An id is a short text; anything larger is not a cursor this client wrote.
constexpr qint64 kMaxCursorBytes = 64 * 1024;

}  // namespace

QString RealtimeCursorFile::path()
{
    // The user's own 0700 data folder, like the session: a shared temporary folder would let
    // another account of the machine read or plant the resume id.
    return storage::userDataFile(QStringLiteral("realtime.cursor"));
}

QString RealtimeCursorFile::load()
{
    const QString file = path();
    if (file.isEmpty())
        return {};
    const storage::PrivateFileRead read = storage::readPrivateFile(file, kMaxCursorBytes);
    if (read.status != storage::PrivateFileRead::Status::found)
        return {};
    return QString::fromUtf8(read.bytes).trimmed();
}

QCoro::Task<void> RealtimeCursorFile::save(QString id)
{
    // A few bytes through a temporary file and a rename, done at once on the calling thread for
    // every live event: handed to the system without waiting on the disk, which could stall the
    // window for a tenth of a second. A power cut may cost the resume id; the stream then starts
    // without one.
    const QString file = path();
    if (!file.isEmpty())
        storage::writeFileAtomically(file, id.toUtf8(), nullptr, storage::FileSync::toSystem);
    co_return;
}

}  // namespace taliro
