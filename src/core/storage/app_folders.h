#pragma once

// The client's own folders and the one way files are written into and read from them.
//
// A data folder must be a real directory owned by the user (never a symbolic link); it is kept
// at 0700. Writes never follow a link: the bytes go to a new temporary file of the same folder
// (created exclusively, 0600, never through a link) that is renamed over the name, which replaces
// a link planted there instead of writing through it. Reads refuse links too, and a file found
// with a looser mode than 0600 is tightened.

#include <QByteArray>
#include <QString>

#include <chrono>

namespace taliro::storage {

// The per-user data folder "TaliroNative": under APPDATA when set, else LOCALAPPDATA when set,
// else the user's XDG data home. Created (0700) when missing; empty when it cannot be created or
// is refused (see ensurePrivateFolder).
QString userDataFolder();

// The path of the file `name` in userDataFolder() (which it creates); empty when there is no
// usable folder.
QString userDataFile(const QString& name);

// The per-user folder "taliro-attachments" for downloaded files: under the XDG runtime folder,
// else the user's cache folder. Created 0700 when missing; empty when it cannot be created.
QString downloadFolder();

// Creates `path` (its parents as needed) as the user's private folder (0700), or checks the one
// there: a symbolic link, anything but a directory, or a directory of another user is refused
// (false, with one log line per folder).
bool ensurePrivateFolder(const QString& path);

// Writes `bytes` as the whole content of `path` (0600) through a new temporary file of the same
// folder and a rename, so a crash never leaves a half-written file and a link at `path` is
// replaced, never followed. The folder itself must not be a link.
// `toDisk` waits until the bytes are on the disk before the rename, so a power cut leaves the old
// or the new content; `toSystem` hands them to the system only, for a file written so often that
// waiting on the disk would stall the caller and whose loss costs little (a power cut may then
// leave it empty).
enum class FileSync { toDisk, toSystem };
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         FileSync sync = FileSync::toDisk);

// Whether `name` is one of the files the client keeps in its data folder ("session.dpapi",
// "realtime.cursor", "remembered_brand.json", "chat_state_" + user + ".json").
bool isOwnDataFileName(const QString& name);

// Removes from `folder` the temporaries that writes cut short (a kill, a crash between create and
// rename) left there: only those of names `isOwnDataFileName` accepts ("." + name + "." + the
// random part writeFileAtomically gives), only regular files of this user (never a link, never
// through one), and only those last changed before `startedAt`, so a write under way now keeps its
// file. Returns how many were removed.
int removeStaleTemporaries(const QString& folder, std::chrono::system_clock::time_point startedAt);

// One read of a file of a private folder.
struct PrivateFileRead
{
    enum class Status {
        found,  // `bytes` holds the whole file
        missing,  // no such file
        refused,  // a link, not a regular file, another user's, or unreadable (`detail` says why)
        tooLarge,  // larger than asked for; `bytes` holds its first bytes
    };
    Status status = Status::missing;
    QByteArray bytes;
    QString detail;
};

// Reads at most `maxBytes` of `path`, never through a link (of the file or of its folder) and
// only a regular file of this user; a file others may read or write is tightened to 0600 first.
PrivateFileRead readPrivateFile(const QString& path, qint64 maxBytes);

}  // namespace taliro::storage
