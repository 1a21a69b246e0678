// Feeds arbitrary bytes as the chat state file ("chat_state_<user>.json") and as a user id, and
// checks that
//  - reading never crashes or trips a sanitizer, whatever the file holds;
//  - what was read, written back and read again is the same state (a save never loses or
//    changes what the next start reads);
//  - the file name made from any user id stays one plain file name in the data folder.
//
// Input: the file's bytes; the same bytes (as UTF-8) are the user id.

#include "core/chat/chat_local_state.h"
#include "core/json/json.h"

#include "fuzz_target.h"

#include <QRegularExpression>

#include <cstdint>

using namespace taliro;
using taliro::fuzz::fail;

TALIRO_FUZZ_TARGET(chat_state_fuzz)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    static const QRegularExpression plainName(
        QStringLiteral("^chat_state_[A-Za-z0-9._%-]+\\.json$"));
    const QString name
        = chatStateFileName(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    if (!plainName.match(name).hasMatch())
        fail("a user id made a file name that is not a plain name");

    const std::optional<JsonValue> file = tryParseJson(bytes);
    if (!file)
        return 0;
    const ChatLocalState state = ChatLocalState::fromJson(*file);
    const QByteArray saved = state.toFileBytes();
    const std::optional<JsonValue> again
        = tryParseJson(std::string_view(saved.constData(), std::size_t(saved.size())));
    if (!again)
        fail("the saved state is not JSON");
    const ChatLocalState reread = ChatLocalState::fromJson(*again);
    if (reread.toJson() != state.toJson())
        fail("the state read back differs from the state saved");
    if (reread.pinned.keys() != state.pinned.keys() || reread.muted.keys() != state.muted.keys())
        fail("pins or mutes changed on the way through the file");
    return 0;
}
