// Feeds arbitrary answers of the AI gateway to KestrovaAiService::decode and reads what it gives
// as the service does (the workspace bootstrap with the conversation list, a conversation, an
// upload's files), and checks that
//  - nothing crashes or trips a sanitizer, and decoding fails only with the client's own failures
//    (no answer, bad UTF-8, a refused request with its text, data it cannot read);
//  - a 2xx answer whose body is an object decodes to that object, in whatever storage it is made;
//    any other 2xx JSON body to {}, a blank one to {};
//  - the records read never hold an agent or model without an id, and every conversation of the
//    list is read (the list's non-empty objects).
//
// Input layout: byte 0 picks the status (none for 0x0f), the rest is the body.

#include "core/ai/kestrova_ai_service.h"
#include "core/api/api_exceptions.h"
#include "core/json/json.h"
#include "core/json/small_block_resource.h"

#include "fuzz_target.h"

#include <array>
#include <cstdint>

using namespace taliro;
using taliro::fuzz::fail;

namespace {

constexpr std::array<int, 15> kStatuses{200, 200, 201, 204, 299, 400, 401, 402,
                                        403, 404, 409, 429, 500, 502, 302};

std::size_t nonEmptyObjectCount(const JsonValue& list)
{
    const JsonArray* array = list.if_array();
    if (!array)
        return 0;
    std::size_t count = 0;
    for (const JsonValue& item : *array)
        count += item.is_object() && !item.get_object().empty();
    return count;
}

}  // namespace

TALIRO_FUZZ_TARGET(ai_gateway_fuzz)
{
    if (size < 1)
        return 0;
    fuzz::ensureApplication();
    GatewayAnswer answer;
    if ((data[0] & 0x0f) != 0x0f)
        answer.status = kStatuses[data[0] & 0x0f];
    else
        answer.errorString = QStringLiteral("Connection refused");
    answer.body = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const std::string_view bytes(answer.body.constData(), std::size_t(answer.body.size()));
    const std::optional<JsonValue> parsed = tryParseJson(bytes);

    JsonObject decoded;
    try {
        decoded = KestrovaAiService::decode(answer, QStringLiteral("/v1/conversations"));
        const JsonObject inAnswerStorage = KestrovaAiService::decode(
            answer, QStringLiteral("/v1/conversations"), SmallBlockResource::forAnswer());
        if (inAnswerStorage != decoded)
            fail("the storage an answer is made in changes its value");
    } catch (const AppException& error) {
        if (answer.isSuccess() && parsed)
            fail("a 2xx JSON answer failed");
        if (error.message().isEmpty() && answer.status)
            fail("a failure without text");
        return 0;
    } catch (...) {
        fail("a failure that is not the client's own");
    }
    if (!answer.isSuccess())
        fail("a failing answer decoded");
    if (parsed && parsed->is_object() && decoded != parsed->get_object())
        fail("the object differs from the body");
    if (parsed && !parsed->is_object() && !decoded.empty())
        fail("a body that is not an object gave something");

    const AiWorkspaceSnapshot snapshot = KestrovaAiService::workspaceSnapshot(decoded, decoded);
    for (const AiAgent& agent : snapshot.agents) {
        if (agent.id.isEmpty())
            fail("an agent without an id");
    }
    for (const AiModel& model : snapshot.models) {
        if (model.id.isEmpty())
            fail("a model without an id");
    }
    const JsonValue& list
        = decoded.contains("conversations") && !decoded.at("conversations").is_null()
        ? decoded.at("conversations")
        : field(decoded, "data");
    if (snapshot.conversations.size() != nonEmptyObjectCount(list))
        fail("a conversation of the list was dropped or made up");
    const AiConversation conversation = KestrovaAiService::conversationOf(decoded);
    if (conversation.title.isEmpty())
        fail("a conversation without a title");
    for (const AiMessage& message : conversation.messages) {
        if (message.role.isEmpty())
            fail("a message without a role");
    }
    KestrovaAiService::uploadedAttachments(decoded);
    return 0;
}
