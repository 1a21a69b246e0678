/*
 * Classifies files by the ending of their name and prepares names and sizes for display; only the
 * texts and counts passed in are looked at, not a file's content. The audio endings stand both in
 * looksLikeAudioFile() and in the table of mimeTypeForFile(), so a new format has to be added to
 * each. formatBytes() picks the unit and leaves the rounding to oneDecimal(), and
 * withoutBidiControls() tests each character with isBidiControl().
 */
#include "core/attachments/file_types.h"

#include <algorithm>
#include <array>
#include <cmath>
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
    // Tested in this order: ".doc" before ".docx" cannot clash, as a name ends in only one of them.
    static const std::array<std::pair<QLatin1String, QLatin1String>, 20> kTypes{{
        {QLatin1String(".jpg"), QLatin1String("image/jpeg")},
        {QLatin1String(".jpeg"), QLatin1String("image/jpeg")},
        {QLatin1String(".png"), QLatin1String("image/png")},
        {QLatin1String(".webp"), QLatin1String("image/webp")},
        {QLatin1String(".pdf"), QLatin1String("application/pdf")},
        {QLatin1String(".doc"), QLatin1String("application/msword")},
        {QLatin1String(".docx"),
         QLatin1String("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QLatin1String(".ppt"), QLatin1String("application/vnd.ms-powerpoint")},
        {QLatin1String(".pptx"),
         QLatin1String(
             "application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QLatin1String(".xls"), QLatin1String("application/vnd.ms-excel")},
        {QLatin1String(".xlsx"),
         QLatin1String("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QLatin1String(".csv"), QLatin1String("text/csv")},
        {QLatin1String(".zip"), QLatin1String("application/zip")},
        {QLatin1String(".mp3"), QLatin1String("audio/mpeg")},
        {QLatin1String(".wav"), QLatin1String("audio/wav")},
        {QLatin1String(".webm"), QLatin1String("audio/webm")},
        {QLatin1String(".ogg"), QLatin1String("audio/ogg")},
        {QLatin1String(".m4a"), QLatin1String("audio/x-m4a")},
        {QLatin1String(".aac"), QLatin1String("audio/aac")},
        {QLatin1String(".txt"), QLatin1String("text/plain")},
    }};
    // The table is in lower case, so "PHOTO.JPG" matches ".jpg". The dot belongs to the ending:
    // "myjpg" falls through to the general type.
    const QString lower = name.toLower();
    for (const auto& [ending, type] : kTypes) {
        if (lower.endsWith(ending))
            return type;
    }
    return QStringLiteral("application/octet-stream");
}

QString pathFileName(const QString& path)
{
    QString normalised = path;
    normalised.replace(u'\\', u'/');
    const qsizetype slash = normalised.lastIndexOf(u'/');
    // A path that ends in a separator gives an empty name: "a\b\" becomes "a/b/", and nothing
    // follows its last slash.
    return slash < 0 ? normalised : normalised.mid(slash + 1);
}

QString oneDecimal(double value)
{
    // std::round takes halves away from zero; the sizes shown here are counts divided by powers
    // of 1024, so value * 10 is exact and 1.25 is a real tie.
    return QString::number(std::round(value * 10.0) / 10.0, 'f', 1);
}

QString formatBytes(qint64 count)
{
    if (count < 1024)
        return QString::number(count) + QStringLiteral(" B");
    const double kilobytes = double(count) / 1024.0;
    // The unit is chosen before rounding, so 1048575 bytes (1023.999 KB) stay in this branch and
    // read "1024.0 KB", while one byte more reads "1.0 MB".
    if (kilobytes < 1024)
        return oneDecimal(kilobytes) + QStringLiteral(" KB");
    const double megabytes = kilobytes / 1024.0;
    if (megabytes < 1024)
        return oneDecimal(megabytes) + QStringLiteral(" MB");
    return oneDecimal(megabytes / 1024.0) + QStringLiteral(" GB");
}

bool isBidiControl(char16_t ch)
{
    // All these code points lie below U+10000 and outside the surrogate range, so testing single
    // UTF-16 units finds each of them and cannot hit half of a pair.
    return (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069) || ch == 0x200E
        || ch == 0x200F || ch == 0x061C;
}

QString withoutBidiControls(const QString& text)
{
    const auto spoofing = [](QChar ch) { return isBidiControl(ch.unicode()); };
    if (std::none_of(text.cbegin(), text.cend(), spoofing))
        return text;  // shared, not copied
    // removeIf() changes this copy only; the caller's text keeps its controls.
    QString shown = text;
    shown.removeIf(spoofing);
    return shown;
}

}  // namespace taliro
