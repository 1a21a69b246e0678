#pragma once

// Memory for the values of answers from the server. A workspace document is some hundred
// thousand tiny blocks (every key is a block of its own, most of them under 16 bytes); from the
// general heap each costs at least 32 bytes and a header, from here its size rounded up to 8.
// Blocks are cut from 64 KB slabs mapped for one size each; a slab whose blocks are all free
// again goes back to the system at once, so a replaced document leaves nothing resident behind.
// Larger blocks come from the default resource. Blocks are aligned to 8 bytes, or to 16 when
// asked.
//
// Values copied from such a value share its resource (Boost.JSON copies keep the source's
// storage), so the resource lives as long as the process. One thread only: the UI thread's.

#include <boost/json/memory_resource.hpp>
#include <boost/json/storage_ptr.hpp>

#include <array>
#include <cstddef>

namespace taliro {

class SmallBlockResource final : public boost::json::memory_resource
{
public:
    static constexpr std::size_t kSlabBytes = 64 * 1024;
    static constexpr std::size_t kLargestBlock = 64;

    SmallBlockResource() = default;
    ~SmallBlockResource() override;
    SmallBlockResource(const SmallBlockResource&) = delete;
    SmallBlockResource& operator=(const SmallBlockResource&) = delete;

    // The process's one resource for answers (never destroyed: values may outlive statics).
    static boost::json::storage_ptr answers();

    // Slabs mapped now, for all sizes.
    std::size_t slabCount() const { return m_slabs; }

private:
    struct Slab;
    struct SizeClass
    {
        Slab* bumping = nullptr;  // the newest slab, still cut from its unused end
        Slab* withFree = nullptr;  // slabs holding freed blocks, to be used again first
    };

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const boost::json::memory_resource& other) const noexcept override { return this == &other; }

    Slab* newSlab(std::size_t classIndex);
    void releaseSlab(Slab* slab);
    static void unlinkFree(SizeClass& sizeClass, Slab* slab);

    std::array<SizeClass, kLargestBlock / 8> m_classes{};
    std::size_t m_slabs = 0;
};

}  // namespace taliro
