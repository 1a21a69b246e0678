#include "core/attachments/file_types.h"

#include <array>
#include <utility>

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

QString mimeTypeForFile(const QString& name)
{
    static const std::array<std::pair<QLatin1StringView, QLatin1StringView>, 20> kTypes{{
        {QLatin1StringView(".jpg"), QLatin1StringView("image/jpeg")},
        {QLatin1StringView(".jpeg"), QLatin1StringView("image/jpeg")},
        {QLatin1StringView(".png"), QLatin1StringView("image/png")},
        {QLatin1StringView(".webp"), QLatin1StringView("image/webp")},
        {QLatin1StringView(".pdf"), QLatin1StringView("application/pdf")},
        {QLatin1StringView(".doc"), QLatin1StringView("application/msword")},
        {QLatin1StringView(".docx"),
         QLatin1StringView("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QLatin1StringView(".ppt"), QLatin1StringView("application/vnd.ms-powerpoint")},
        {QLatin1StringView(".pptx"),
         QLatin1StringView("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QLatin1StringView(".xls"), QLatin1StringView("application/vnd.ms-excel")},
        {QLatin1StringView(".xlsx"),
         QLatin1StringView("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QLatin1StringView(".csv"), QLatin1StringView("text/csv")},
        {QLatin1StringView(".zip"), QLatin1StringView("application/zip")},
        {QLatin1StringView(".mp3"), QLatin1StringView("audio/mpeg")},
        {QLatin1StringView(".wav"), QLatin1StringView("audio/wav")},
        {QLatin1StringView(".webm"), QLatin1StringView("audio/webm")},
        {QLatin1StringView(".ogg"), QLatin1StringView("audio/ogg")},
        {QLatin1StringView(".m4a"), QLatin1StringView("audio/x-m4a")},
        {QLatin1StringView(".aac"), QLatin1StringView("audio/aac")},
        {QLatin1StringView(".txt"), QLatin1StringView("text/plain")},
    }};
    const QString lower = name.toLower();
    for (const auto& [suffix, type] : kTypes) {
        if (lower.endsWith(suffix))
            return QString(type);
    }
    return QStringLiteral("application/octet-stream");
}

QString pathFileName(const QString& path)
{
    QString normalised = path;
    normalised.replace(u'\\', u'/');
    const qsizetype slash = normalised.lastIndexOf(u'/');
    return slash < 0 ? normalised : normalised.mid(slash + 1);
}

namespace {

// bytes / divisor with one decimal, rounded to the nearest tenth with an exact tie rounding up
// (printf would round ties to even). Whole-number arithmetic, so the quotient is exact.
QString oneDecimal(qint64 bytes, qint64 divisor)
{
    const __int128 twice = __int128(bytes) * 20 + divisor;  // 2 * (tenths + 1/2) * divisor
    const auto tenths = static_cast<long long>(twice / (__int128(divisor) * 2));
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
}

}  // namespace

QString formatBytes(qint64 bytes)
{
    constexpr qint64 kKilo = 1024;
    if (bytes < kKilo)
        return QString::number(bytes) + QStringLiteral(" B");
    // The unit is chosen on the unrounded quotient: 1048575 bytes are 1024.0 KB.
    if (bytes < kKilo * kKilo)
        return oneDecimal(bytes, kKilo) + QStringLiteral(" KB");
    if (bytes < kKilo * kKilo * kKilo)
        return oneDecimal(bytes, kKilo * kKilo) + QStringLiteral(" MB");
    return oneDecimal(bytes, kKilo * kKilo * kKilo) + QStringLiteral(" GB");
}

}  // namespace taliro
