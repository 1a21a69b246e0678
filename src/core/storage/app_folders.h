#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace taliro::storage {

// The per-user data folder "TaliroNative": under APPDATA when set, else LOCALAPPDATA when set,
// else the user's XDG data home. Created (0700) when missing; empty when it cannot be created.
QString userDataFolder();

// The path of the file `name` in userDataFolder() (which it creates); empty when the folder
// cannot be created.
QString userDataFile(const QString& name);

// The per-user folder "taliro-attachments" for downloaded files: under the XDG runtime folder,
// else the user's cache folder. Created 0700 when missing; empty when it cannot be created.
QString downloadFolder();

// Creates `path` (and its parents) and restricts it to the user (0700).
bool ensurePrivateFolder(const QString& path);

// Writes `bytes` to `path` through a temporary file and a rename, so a crash never leaves a
// half-written file; the file gets `permissions` (owner read/write by default).
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner);

}  // namespace taliro::storage
