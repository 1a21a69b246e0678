#pragma once

// File-type rules shared by the chat and the tutoring workspaces. The tutoring pages rely on the
// exact results of mimeTypeForFile, pathFileName and formatBytes.

#include <QString>
#include <QtGlobal>

namespace taliro {

// True when the lower-cased name ends in ".mp3", ".wav", ".webm", ".ogg", ".m4a" or ".aac".
bool looksLikeAudioFile(const QString& name);

// The MIME type for the lower-cased name's ending (a bare name or a whole path); the first match
// of a fixed table wins; anything else is "application/octet-stream".
QString mimeTypeForFile(const QString& name);

// The last segment of a path, with backslashes counted as slashes; empty when the path ends in a
// separator; a text without separators unchanged.
QString pathFileName(const QString& path);

// "512 B", "1.3 KB", "1024.0 KB", "1.0 MB", "1.0 GB", "1024.0 GB": one decimal, ties round up,
// the unit chosen before rounding; values below 1024 (negative ones too) in bytes.
QString formatBytes(qint64 bytes);

}  // namespace taliro
