#include "core/attachments/file_types.h"

#include <array>

namespace taliro {

bool looksLikeAudioFile(const QString& name)
{
    static const std::array<QString, 6> kExtensions{
        QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".webm"),
        QStringLiteral(".ogg"), QStringLiteral(".m4a"), QStringLiteral(".aac"),
    };
    const QString lower = name.toLower();
    for (const QString& extension : kExtensions) {
        if (lower.endsWith(extension))
            return true;
    }
    return false;
}

}  // namespace taliro
