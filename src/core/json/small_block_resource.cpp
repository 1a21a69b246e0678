#include "core/json/small_block_resource.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace taliro {

// Lies at the start of its slab; the blocks follow it.
struct SmallBlockResource::Slab
{
    std::size_t classIndex = 0;
    std::size_t blockBytes = 0;
    std::size_t live = 0;
    char* unused = nullptr;    // the part never cut into blocks yet
    void* freed = nullptr;     // freed blocks, each holding the next
    Slab* previous = nullptr;  // in its size's list of slabs with freed blocks
    Slab* next = nullptr;
    bool listed = false;

    char* firstBlock() { return reinterpret_cast<char*>(this) + sizeof(Slab); }
    char* end() { return reinterpret_cast<char*>(this) + kSlabBytes; }
};

namespace {

std::uintptr_t address(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// A fresh region of kSlabBytes aligned to its size, so a block finds its slab by its address.
void* mapAlignedSlab(std::size_t bytes)
{
    void* region = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        throw std::bad_alloc();
    const std::uintptr_t start = (address(region) + bytes - 1) & ~std::uintptr_t(bytes - 1);
    const std::size_t head = start - address(region);
    const std::size_t tail = bytes - head;
    if (head)
        munmap(region, head);
    if (tail)
        munmap(reinterpret_cast<void*>(start + bytes), tail);
    return reinterpret_cast<void*>(start);
}

}  // namespace

SmallBlockResource::~SmallBlockResource()
{
    // Only the slabs kept for cutting are left once every value made here is gone.
    for (SizeClass& sizeClass : m_classes) {
        if (sizeClass.bumping)
            munmap(sizeClass.bumping, kSlabBytes);
    }
}

boost::json::storage_ptr SmallBlockResource::answers()
{
    static SmallBlockResource* const resource = new SmallBlockResource;
    return boost::json::storage_ptr(resource);
}

SmallBlockResource::Slab* SmallBlockResource::newSlab(std::size_t classIndex)
{
    // A freed block holds the next one; the first block starts on a 16-byte bound.
    static_assert(sizeof(void*) <= 8 && sizeof(Slab) % 16 == 0);
    auto* slab = new (mapAlignedSlab(kSlabBytes)) Slab;
    slab->classIndex = classIndex;
    slab->blockBytes = (classIndex + 1) * 8;
    slab->unused = slab->firstBlock();
    ++m_slabs;
    return slab;
}

void SmallBlockResource::unlinkFree(SizeClass& sizeClass, Slab* slab)
{
    if (slab->previous)
        slab->previous->next = slab->next;
    else
        sizeClass.withFree = slab->next;
    if (slab->next)
        slab->next->previous = slab->previous;
    slab->previous = slab->next = nullptr;
    slab->listed = false;
}

void SmallBlockResource::releaseSlab(Slab* slab)
{
    SizeClass& sizeClass = m_classes[slab->classIndex];
    if (slab->listed)
        unlinkFree(sizeClass, slab);
    if (sizeClass.bumping == slab) {
        // Kept for the next blocks of its size, as if new: no map and unmap per small answer.
        slab->freed = nullptr;
        slab->unused = slab->firstBlock();
        return;
    }
    munmap(slab, kSlabBytes);
    --m_slabs;
}

void* SmallBlockResource::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (bytes > kLargestBlock)
        return boost::json::storage_ptr()->allocate(bytes, alignment);
    if (alignment > 16)
        throw std::bad_alloc();
    std::size_t classIndex = bytes == 0 ? 0 : (bytes - 1) / 8;
    // Blocks of a multiple of 16 bytes lie on 16-byte bounds (the first one too).
    if (alignment > 8 && classIndex % 2 == 0)
        ++classIndex;
    SizeClass& sizeClass = m_classes[classIndex];
    if (Slab* slab = sizeClass.withFree) {
        void* block = slab->freed;
        slab->freed = *static_cast<void**>(block);
        ++slab->live;
        if (!slab->freed)
            unlinkFree(sizeClass, slab);
        return block;
    }
    Slab* slab = sizeClass.bumping;
    if (!slab || slab->end() - slab->unused < std::ptrdiff_t(slab->blockBytes)) {
        // The slab left behind lives on while any of its blocks does.
        slab = newSlab(classIndex);
        sizeClass.bumping = slab;
    }
    void* block = slab->unused;
    slab->unused += slab->blockBytes;
    ++slab->live;
    return block;
}

void SmallBlockResource::do_deallocate(void* block, std::size_t bytes, std::size_t alignment)
{
    // Told apart by size alone: Boost.JSON frees a key with another alignment than it asked for.
    if (bytes > kLargestBlock) {
        boost::json::storage_ptr()->deallocate(block, bytes, alignment);
        return;
    }
    auto* slab = reinterpret_cast<Slab*>(address(block) & ~std::uintptr_t(kSlabBytes - 1));
    if (--slab->live == 0) {
        releaseSlab(slab);
        return;
    }
    *static_cast<void**>(block) = slab->freed;
    slab->freed = block;
    if (!slab->listed) {
        SizeClass& sizeClass = m_classes[slab->classIndex];
        slab->next = sizeClass.withFree;
        if (slab->next)
            slab->next->previous = slab;
        sizeClass.withFree = slab;
        slab->listed = true;
    }
}

}  // namespace taliro
