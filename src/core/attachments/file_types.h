#pragma once

// File-type rules shared by the chat and the tutoring workspaces.

#include <QString>
#include <QtGlobal>

namespace taliro {

// True when the lower-cased name ends in ".mp3", ".wav", ".webm", ".ogg", ".m4a" or ".aac".
bool looksLikeAudioFile(const QString& name);

// The MIME type by the lower-cased name's ending (".jpg"/".jpeg", ".png", ".webp", ".pdf",
// ".doc", ".docx", ".ppt", ".pptx", ".xls", ".xlsx", ".csv", ".zip", ".mp3", ".wav", ".webm",
// ".ogg", ".m4a", ".aac", ".txt"); "application/octet-stream" for anything else.
QString mimeTypeForFile(const QString& name);

// The part after the last "/" once every backslash is turned into "/" (the whole text when it
// holds none).
QString pathFileName(const QString& path);

// "1023 B", "1.0 KB", "1024.0 KB" ... "1.0 GB": below 1024 the count and " B", else one decimal
// (ties away from zero) of the first unit below 1024 among KB, MB, then GB.
QString formatBytes(qint64 count);

// `value` with one decimal, a tie rounded away from zero (1.25 gives "1.3").
QString oneDecimal(double value);

// The bidirectional controls (embeddings and overrides U+202A..U+202E, isolates U+2066..U+2069,
// the marks U+200E, U+200F and U+061C) that can make a name read backwards.
bool isBidiControl(char16_t ch);
// `text` without them. Every file name from the server (and every text that carries one) is shown
// and saved through this, so "invoice\u202Efdp.exe" reads "invoicefdp.exe": the suffix a user
// sees is the real one.
QString withoutBidiControls(const QString& text);

}  // namespace taliro
