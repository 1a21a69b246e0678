// Feeds arbitrary texts to parseAppDateTime (every time the server or a file sends) and checks
//  - it never crashes, overflows or trips a sanitizer;
//  - a time it reads, written with formatAppDateTime, reads back as the same point in time and
//    the same kind (UTC or local wall clock).
//
// Input: the text (as UTF-8).

#include "core/json/json.h"
#include "core/json/lenient.h"

#include "fuzz_target.h"

#include <cstdint>

using namespace taliro;
using taliro::fuzz::fail;

TALIRO_FUZZ_TARGET(date_time_fuzz)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<AppDateTime> time = parseAppDateTime(JsonValue(fromQString(text)));
    if (!time)
        return 0;
    const QString written = formatAppDateTime(*time);
    const std::optional<AppDateTime> again = parseAppDateTime(JsonValue(fromQString(written)));
    if (!again)
        fail("a written time does not read back");
    if (again->isUtc != time->isUtc
        || again->microsecondsSinceEpoch != time->microsecondsSinceEpoch)
        fail("a written time reads back as another time");
    return 0;
}
