/*
 * Turns a parsed JSON answer into an AiAdminSnapshot and supplies the memory that such answers can
 * be parsed into. A caller makes one pool with recordBlocks, draws an arena from it with
 * recordStorage for an answer, and passes the parsed answer to fromJson as an rvalue. The records
 * either stay in that arena or are copied out of it. A block that a dying arena gives back to the
 * pool serves the next arena.
 */
#include "core/ai/ai_admin_snapshot.h"

#include "core/ai/ai_service.h"
#include "core/json/lenient.h"

#include <map>
#include <new>

namespace taliro {

namespace ai_json {

JsonObject objectOf(const JsonValue& value)
{
    if (const JsonObject* object = value.if_object())
        return *object;
    return {};
}

std::vector<JsonObject> nonEmptyObjects(const JsonValue& value)
{
    std::vector<JsonObject> out;
    if (const JsonArray* list = value.if_array()) {
        out.reserve(list->size());
        for (const JsonValue& item : *list) {
            if (const JsonObject* object = item.if_object(); object && !object->empty())
                out.push_back(*object);
        }
    }
    return out;
}

std::vector<JsonObject> takeNonEmptyObjects(JsonValue& value)
{
    std::vector<JsonObject> out;
    if (JsonArray* list = value.if_array()) {
        out.reserve(list->size());
        for (JsonValue& item : *list) {
            // Moving keeps an object's memory resource, so a taken record still lives in the
            // memory of its answer. The list keeps its length, but the entries taken are left
            // without their contents.
            if (JsonObject* object = item.if_object(); object && !object->empty())
                out.push_back(std::move(*object));
        }
    }
    return out;
}

}  // namespace ai_json

AiAdminSnapshot AiAdminSnapshot::fromJson(const JsonObject& answer)
{
    // The copy is there to be emptied: the rvalue overload moves records out of its argument, and
    // the caller's answer must stay as it was.
    return fromJson(JsonObject(answer));
}

namespace {

// Keeps the blocks given back, by size, and hands them out again for the same or a little
// smaller size (an arena asks for the same sizes each time: they double).
class RecycledBlocks final : public boost::json::memory_resource
{
public:
    RecycledBlocks() = default;
    RecycledBlocks(const RecycledBlocks&) = delete;
    RecycledBlocks& operator=(const RecycledBlocks&) = delete;
    ~RecycledBlocks() override
    {
        // The unsized form: clang leaves sized deallocation off unless asked for.
        for (const auto& kept : m_kept)
            ::operator delete(kept.second.pointer, std::align_val_t(kept.second.alignment));
    }

private:
    struct Block
    {
        void* pointer;
        std::size_t alignment;
    };
    // The limit covers idle blocks alone, 67,108,864 bytes in all; blocks in use by an arena are
    // not counted.
    static constexpr std::size_t kKeptBytes = std::size_t(64) << 20;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        // The search runs from the smallest kept block that fits up to twice the request: asking
        // for 1000 bytes accepts a block of 1000 to 2000. Larger ones are passed over so that a
        // small request does not tie up a big block.
        for (auto found = m_kept.lower_bound(bytes);
             found != m_kept.end() && found->first <= bytes * 2; ++found) {
            if (found->second.alignment == alignment) {
                void* pointer = found->second.pointer;
                m_keptBytes -= found->first;
                // The arena will give the block back with the size it asked for, so the true size
                // is noted here for do_deallocate.
                m_sizes.emplace(pointer, found->first);
                m_kept.erase(found);
                return pointer;
            }
        }
        void* pointer = ::operator new(bytes, std::align_val_t(alignment));
        m_sizes.emplace(pointer, bytes);
        return pointer;
    }

    void do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment) override
    {
        // A block handed out again may be larger than asked for this time.
        const auto size = m_sizes.find(pointer);
        // A block of 1500 bytes lent for a request of 1000 comes back as 1000 but is kept as 1500.
        // Without this, its recorded size would shrink at each reuse.
        const std::size_t real = size != m_sizes.end() ? size->second : bytes;
        if (size != m_sizes.end())
            m_sizes.erase(size);
        if (m_keptBytes + real <= kKeptBytes) {
            m_kept.emplace(real, Block{pointer, alignment});
            m_keptBytes += real;
            return;
        }
        ::operator delete(pointer, std::align_val_t(alignment));
    }

    bool do_is_equal(const boost::json::memory_resource& other) const noexcept override
    {
        // Blocks are tracked per instance, so memory from one pool must not be given back to
        // another.
        return this == &other;
    }

    std::multimap<std::size_t, Block> m_kept;
    std::map<void*, std::size_t> m_sizes;
    std::size_t m_keptBytes = 0;
};

}  // namespace

boost::json::storage_ptr AiAdminSnapshot::recordStorage(boost::json::storage_ptr blocks)
{
    return boost::json::make_shared_resource<boost::json::monotonic_resource>(std::size_t(1024),
                                                                              std::move(blocks));
}

boost::json::storage_ptr AiAdminSnapshot::recordBlocks()
{
    return boost::json::make_shared_resource<RecycledBlocks>();
}

AiAdminSnapshot AiAdminSnapshot::fromJson(JsonObject&& answer)
{
    using namespace ai_json;
    const auto take = [&answer](std::string_view key) {
        const auto found = answer.find(key);
        // A missing key reads as an empty list, as a value that is not a list does.
        return found == answer.end() ? std::vector<JsonObject>{}
                                     : takeNonEmptyObjects(found->value());
    };
    // Records on the default heap: taken over when they are there already, else copied.
    const bool ownHeap = answer.storage().get() == boost::json::storage_ptr().get();
    const auto onHeap = [ownHeap](std::vector<JsonObject> records) {
        if (ownHeap)
            return records;
        // (An assignment would keep the target's memory: new objects are made instead.)
        std::vector<JsonObject> copies;
        copies.reserve(records.size());
        // The explicit default storage is what detaches a copy from the memory of the answer.
        for (const JsonObject& record : records)
            copies.emplace_back(record, boost::json::storage_ptr());
        return copies;
    };
    const auto objectOnHeap = [](const JsonValue& value) {
        const JsonObject* object = value.if_object();
        return object ? JsonObject(*object, boost::json::storage_ptr()) : JsonObject();
    };
    AiAdminSnapshot snapshot;
    snapshot.wallet = objectOnHeap(field(answer, "wallet"));
    snapshot.agents = onHeap(take("agents"));
    snapshot.usage = onHeap(take("usage"));
    snapshot.usageSummary = objectOnHeap(field(answer, "usageSummary"));
    snapshot.auditEvents = onHeap(take("auditEvents"));
    // These three skip onHeap, so their records share ownership of the answer's memory and keep it
    // alive as long as one of them exists.
    snapshot.userGrants = take("userGrants");
    snapshot.subjectGrants = take("subjectGrants");
    snapshot.userPolicies = take("userPolicies");
    snapshot.rechargeRequests = onHeap(take("rechargeRequests"));
    snapshot.scopes = strings(field(answer, "scopes"));
    return snapshot;
}

}  // namespace taliro
