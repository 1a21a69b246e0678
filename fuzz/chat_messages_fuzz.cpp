// Feeds arbitrary answers of "/api/chat/messages" (and "/api/chat/conversations") through what
// the chat does with them, and checks that
//  - nothing crashes or trips a sanitizer, whatever the shapes of the items;
//  - the message store, merging page after page in place, always holds exactly what a full
//    merge of the same pages gives (mergeWorkspaceMessages), in the same order;
//  - what the store says changed stays inside the rows it holds;
//  - the conversation directory reads the same items without harm.
//
// Input: one JSON value; an array is a run of page answers, anything else one answer.

#include "core/chat/conversation_message_store.h"
#include "core/chat/workspace_conversation.h"
#include "core/json/json.h"
#include "core/json/lenient.h"

#include "fuzz_target.h"

#include <cstdint>

using namespace taliro;
using taliro::fuzz::fail;

namespace {

void checkChange(const ConversationMessageStore::Change& change, std::size_t before,
                 std::size_t after)
{
    if (change.reset)
        return;
    if (change.insertedCount < 0 || after != before + std::size_t(change.insertedCount))
        fail("the reported insertion does not match the new row count");
    if (change.insertedCount > 0
        && (change.insertedFirst < 0 || std::size_t(change.insertedFirst) > before))
        fail("insertion outside the rows");
    for (const int row : change.replacedRows) {
        if (row < 0 || std::size_t(row) >= after)
            fail("a replaced row outside the rows");
    }
}

}  // namespace

TALIRO_FUZZ_TARGET(chat_messages_fuzz)
{
    std::optional<JsonValue> input
        = tryParseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!input)
        return 0;
    JsonArray pages;
    if (JsonArray* list = input->if_array())
        pages = std::move(*list);
    else
        pages.push_back(std::move(*input));

    ConversationMessageStore store;
    std::vector<JsonObject> expected;
    for (const JsonValue& answer : pages) {
        const JsonObject reply = asMap(answer);
        const std::vector<JsonObject> page = listOfMaps(field(reply, "items"));
        (void)chatInteger(field(reply, "nextCursor"));
        (void)parseWorkspaceConversations(field(reply, "items"));

        const std::size_t before = store.size();
        const ConversationMessageStore::Change change = store.merge(page);
        checkChange(change, before, store.size());
        expected = mergeWorkspaceMessages(expected, page);
        if (store.size() != expected.size())
            fail("the store holds another number of messages than a full merge");
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (store.messages()[i] != expected[i])
                fail("the store's order or copies differ from a full merge");
        }
    }
    return 0;
}
