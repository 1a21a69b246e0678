#pragma once

// File-type rules shared by the chat and the tutoring workspaces.

#include <QString>

namespace taliro {

// True when the lower-cased name ends in ".mp3", ".wav", ".webm", ".ogg", ".m4a" or ".aac".
bool looksLikeAudioFile(const QString& name);

}  // namespace taliro
