#pragma once

// Memory for the values of answers from the server. A workspace document is some hundred
// thousand blocks, most of them tiny (every key is a block of its own, most under 16 bytes).
// From the general heap each would cost at least 32 bytes, and a document's blocks would lie
// mixed with everything else made while it was read, so a replaced document would leave holes
// behind that the heap fills only in part and cannot give back.
//
// Here blocks of up to 512 bytes (all but a handful of a document's) are cut from 16 KB slabs
// cut for one size each (sizes an eighth apart at most); a slab whose blocks are all free is cut
// again for any size, and the region of 2 MB it lies in goes back to the system once none of its
// slabs holds blocks. Of the larger blocks, those of 16 KB and more are mapped on their own, the
// others come from the default heap. Blocks are aligned to 8 bytes, or to 16 when asked.
//
// Each answer has storage of its own (forAnswer()). Its first blocks come from slabs the process
// shares, so a small answer maps nothing of its own; past its first kSharedBytes a large answer
// cuts its blocks from slabs of its own, which hold nothing of any other answer and so all go back
// once its values are gone. A value copied from an answer's value takes the answer's storage
// (Boost.JSON copies keep the source's): a copy kept after its document was replaced holds the
// slabs its own blocks lie in, and the rest of their regions goes back (giveBackWaiting()).
//
// Object keys are the same few dozen names in every record of a document. The reader of an
// answer tells its resource the name of the key it makes next (expectKey()); the block asked
// for it is then the process's one copy of that name, never given back, and the key costs no
// block of its own. Boost.JSON asks for a key's block, of one byte's alignment, while it makes
// the key, and then writes the name (the same bytes) into it; any other block, or a name not
// kept (a long one, or once the names kept are many), is cut as usual.
//
// One thread only: the UI thread's.

#include <boost/json/memory_resource.hpp>
#include <boost/json/storage_ptr.hpp>

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace taliro {

class SmallBlockResource final : public boost::json::memory_resource
{
public:
    static constexpr std::size_t kSlabBytes = 16 * 1024;
    static constexpr std::size_t kLargestBlock = 512;
    // What an answer takes from the shared slabs before it cuts slabs of its own.
    static constexpr std::size_t kSharedBytes = 1024 * 1024;
    // An answer's own slabs are cut from regions of this size.
    static constexpr std::size_t kRegionBytes = 2 * 1024 * 1024;

    // Slabs of its own only; or, with a lender, the first `sharedBytes` of blocks from the
    // lender's slabs. The lender must outlive every block this resource hands out. `made` is
    // told where the resource is: one made inside a storage_ptr is out of reach otherwise (the
    // pointer's get() gives the counted wrapper around it).
    explicit SmallBlockResource(SmallBlockResource* lender = nullptr, std::size_t sharedBytes = 0,
                                SmallBlockResource** made = nullptr);
    ~SmallBlockResource() override;
    SmallBlockResource(const SmallBlockResource&) = delete;
    SmallBlockResource& operator=(const SmallBlockResource&) = delete;

    // The slabs the process shares (never destroyed: values may outlive statics).
    static SmallBlockResource& shared();
    // Storage for the values of one answer (see above); it lives as long as one of them does.
    static boost::json::storage_ptr forAnswer();
    // Storage in the shared slabs: for copies that may outlive the answer they were made from.
    static boost::json::storage_ptr sharedStorage();

    // Its values are all made (an answer read whole): the part of its newest region never cut
    // into slabs goes back (the slabs backed ahead of use, or all of it where the system backs it
    // with a huge page), and so does what giveBackWaiting() gives.
    void finishMaking();
    // The memory of empty slabs in regions, of every resource, that hold few slabs in use now.
    static void giveBackWaiting();

    // The next block of one byte's alignment and key.size() + 1 bytes is for this key: it is
    // handed the kept copy of the name, if there is one. Until forgetExpectedKey().
    void expectKey(std::string_view key);
    void forgetExpectedKey() { m_expectedKey = nullptr; }
    // Names kept for keys so far, and whether `block` is one of them.
    static std::size_t keptKeyNames();
    static bool isKeptKeyName(const void* block);

    // Slabs this resource has in use now.
    std::size_t slabCount() const { return m_slabs; }
    // Bytes every resource has mapped now (slabs and large blocks).
    static std::size_t mappedBytes();

private:
    struct Slab;
    struct Region;
    struct SizeClass
    {
        Slab* bumping = nullptr;  // the newest slab, still cut from its unused end
        Slab* withFree = nullptr;  // slabs holding freed blocks, to be used again first
    };
    static constexpr std::size_t kClasses = 32;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const boost::json::memory_resource& other) const noexcept override
    {
        return this == &other;
    }

    void* cut(std::size_t classIndex);
    void free(Slab* slab, void* block);
    Slab* newSlab(std::size_t classIndex);
    void* slabMemory(Region** region);
    void releaseSlab(Slab* slab);
    void releaseRegionSlab(Slab* slab);
    static void unlinkFree(SizeClass& sizeClass, Slab* slab);
    static std::vector<Region*>& waitingRegions();

    std::array<SizeClass, kClasses> m_classes{};
    std::size_t m_slabs = 0;
    std::vector<std::unique_ptr<Region>> m_regions;  // its slabs lie in these
    SmallBlockResource* m_lender = nullptr;
    std::size_t m_lendable = 0;  // what the lender may still give
    char* m_expectedKey = nullptr;  // the kept name the next key's block is (expectKey())
    std::size_t m_expectedKeyBytes = 0;
};

// The storage of one answer's values (SmallBlockResource::forAnswer()), for the reader that makes
// them: once the answer is read whole it says so, and the storage gives back what it took but
// does not need.
class AnswerStorage
{
public:
    AnswerStorage();
    const boost::json::storage_ptr& storage() const { return m_storage; }
    SmallBlockResource& resource() const { return *m_resource; }
    void finishReading() { m_resource->finishMaking(); }

private:
    SmallBlockResource* m_resource = nullptr;  // owned by m_storage
    boost::json::storage_ptr m_storage;
};

}  // namespace taliro
