// Feeds arbitrary names (and file entries) to the file name readers and checks that
//  - a name from the server becomes one plain file name: not empty, trimmed, no character a file
//    name may not hold (<>:"/\|?* and U+0000..U+001F), no bidirectional control, so the shown
//    suffix is the real one; made plain once, it stays as it is;
//  - the name an entry is opened by carries no bidirectional control either and is never empty.
//
// Input: the name's bytes; where they are a JSON object, also a file entry.

#include "core/attachments/file_types.h"
#include "core/workspace_pages/file_rows.h"

#include "fuzz_json.h"
#include "fuzz_target.h"

using namespace taliro;
using taliro::fuzz::fail;

namespace {

bool hasBidiControl(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar ch) { return isBidiControl(ch.unicode()); });
}

}  // namespace

TALIRO_FUZZ_TARGET(file_name_fuzz)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString plain = workspace_pages::sanitizedFileName(name);
    if (plain.isEmpty() || plain != plain.trimmed())
        fail("a file name that is empty or not trimmed");
    for (const QChar ch : plain) {
        if (ch.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(ch))
            fail("a file name with a character names may not hold");
    }
    if (hasBidiControl(plain))
        fail("a file name with a bidirectional control");
    if (workspace_pages::sanitizedFileName(plain) != plain)
        fail("a plain name changed when made plain again");
    workspace_pages::mayOpenWithDesktop(plain);

    const std::optional<JsonObject> entry = fuzz::answerObject(data, size);
    if (!entry)
        return 0;
    const workspace_pages::FileOpenTarget target = workspace_pages::fileOpenTarget(*entry);
    if (target.name.isEmpty())
        fail("an entry opened without a name");
    if (hasBidiControl(target.name))
        fail("an entry's name keeps a bidirectional control");
    return 0;
}
