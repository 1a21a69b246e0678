#include "core/json/small_block_resource.h"

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define TALIRO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALIRO_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(TALIRO_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

namespace taliro {

namespace {

// What the sanitizers are told about this memory (nothing is, in a build without them). To
// AddressSanitizer, every byte not handed out is poisoned: a slab's part never cut, a free block,
// an empty slab, a block's bytes past the size asked for (and a block gets a few such bytes more
// than asked, so a one-byte overflow never lands in the next block); a block handed out is
// unpoisoned for the size asked. To LeakSanitizer, which scans only the heap, the stacks and the
// globals for pointers, every mapping is a root region: a heap block that only a value in a slab
// points to is reachable. Poisoned words are not scanned, so what a free block held keeps nothing
// alive, and a value lost with the block it lay in is reported.
#if defined(TALIRO_ADDRESS_SANITIZER)
constexpr std::size_t kRedzoneBytes = 8;
inline void poison(const void* bytes, std::size_t size)
{
    ASAN_POISON_MEMORY_REGION(bytes, size);
}
inline void unpoison(const void* bytes, std::size_t size)
{
    ASAN_UNPOISON_MEMORY_REGION(bytes, size);
}
inline void scanForPointers(const void* mapping, std::size_t size)
{
    __lsan_register_root_region(mapping, size);
}
// Before the mapping goes back: the next mapping at its address starts clean.
inline void forget(const void* mapping, std::size_t size)
{
    __lsan_unregister_root_region(mapping, size);
    ASAN_UNPOISON_MEMORY_REGION(mapping, size);
}
#else
constexpr std::size_t kRedzoneBytes = 0;
inline void poison(const void*, std::size_t) { }
inline void unpoison(const void*, std::size_t) { }
inline void scanForPointers(const void*, std::size_t) { }
inline void forget(const void*, std::size_t) { }
#endif

// The size of block to cut for `bytes` asked: room for the redzone where a small block has it.
inline std::size_t withRedzone(std::size_t bytes, std::size_t largest)
{
    return bytes + kRedzoneBytes <= largest ? bytes + kRedzoneBytes : bytes;
}

// A free block holds the next free one in its first word.
inline void* nextFree(void* block)
{
    unpoison(block, sizeof(void*));
    return *static_cast<void**>(block);
}
inline void setNextFree(void* block, void* next)
{
    unpoison(block, sizeof(void*));
    *static_cast<void**>(block) = next;
}

// A block of `blockBytes` handed out for `bytes`.
inline void* handOut(void* block, std::size_t bytes, std::size_t blockBytes)
{
    poison(block, blockBytes);
    unpoison(block, bytes);
    return block;
}

// The names kept for keys, in one static block (its pages are backed only once written): at
// most kSlots names of up to kLongest bytes, kBytes in all. A document of another shape (keys
// that are ids) fills it and then keeps its further keys as blocks of their own. Trivially
// destroyed, so the names stay for values that outlive statics.
class KeptKeyNames
{
public:
    static constexpr std::size_t kBytes = 64 * 1024;
    static constexpr std::size_t kSlots = 4096;  // a power of two, at most three quarters used
    static constexpr std::size_t kLongest = 64;

    char* find(std::string_view key)
    {
        if (key.size() > kLongest)
            return nullptr;
        const std::uint32_t hash = hashOf(key);
        std::size_t at = hash & (kSlots - 1);
        for (; m_slots[at].name; at = (at + 1) & (kSlots - 1)) {
            const Slot& slot = m_slots[at];
            if (slot.hash == hash && slot.size == key.size()
                && std::memcmp(slot.name, key.data(), key.size()) == 0)
                return slot.name;
        }
        if (m_count >= kSlots / 4 * 3 || m_used + key.size() + 1 > kBytes)
            return nullptr;
        char* name = m_bytes + m_used;
        std::memcpy(name, key.data(), key.size());
        name[key.size()] = 0;
        m_used += key.size() + 1;
        m_slots[at] = Slot{name, static_cast<std::uint32_t>(key.size()), hash};
        ++m_count;
        return name;
    }
    bool holds(const void* block) const
    {
        const auto* byte = static_cast<const char*>(block);
        return byte >= m_bytes && byte < m_bytes + kBytes;
    }
    std::size_t count() const { return m_count; }

private:
    struct Slot
    {
        char* name;
        std::uint32_t size;
        std::uint32_t hash;
    };
    static std::uint32_t hashOf(std::string_view key)
    {
        std::uint32_t hash = 2166136261u;  // FNV-1a
        for (const char c : key)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        return hash;
    }

    char m_bytes[kBytes];
    Slot m_slots[kSlots];
    std::size_t m_used;
    std::size_t m_count;
};

constinit KeptKeyNames keptNames{};

}  // namespace

// Lies at the start of its slab; the blocks follow it.
struct alignas(16) SmallBlockResource::Slab
{
    SmallBlockResource* owner = nullptr;
    Region* region = nullptr;
    std::size_t classIndex = 0;
    std::size_t blockBytes = 0;
    std::size_t live = 0;
    char* unused = nullptr;  // the part never cut into blocks yet
    void* freed = nullptr;  // freed blocks, each holding the next
    Slab* previous = nullptr;  // in its size's list of slabs with freed blocks
    Slab* next = nullptr;
    bool listed = false;

    char* firstBlock() { return reinterpret_cast<char*>(this) + sizeof(Slab); }
    char* end() { return reinterpret_cast<char*>(this) + kSlabBytes; }
};

// Slabs are cut from its start, and empty ones kept to be cut again until none is in use, when it
// goes back to the system.
struct SmallBlockResource::Region
{
    static constexpr std::size_t kSlabs = kRegionBytes / kSlabBytes;
    static constexpr std::size_t kWordBits = 64;
    static constexpr std::size_t kBackedAhead = 16;  // slabs, 256 KB

    using Slabs = std::array<std::uint64_t, kSlabs / kWordBits>;  // a bit for each slab, by number

    char* base = nullptr;
    std::size_t cut = 0;  // slabs handed out from the start so far
    std::size_t inUse = 0;  // slabs holding blocks now
    Slabs empty{};  // cut slabs holding none
    Slabs givenBack{};  // empty slabs whose memory went back to the system
    bool tailGivenBack = false;  // the part never cut, likewise
    bool waiting = false;  // to give back its empty slabs' memory (see releaseRegionSlab())

    std::size_t number(const void* slab) const
    {
        return (static_cast<const char*>(slab) - base) / kSlabBytes;
    }
    static bool has(const Slabs& slabs, std::size_t slab)
    {
        return (slabs[slab / kWordBits] >> (slab % kWordBits)) & 1;
    }
    static void mark(Slabs& slabs, std::size_t slab, bool on)
    {
        const std::uint64_t bit = std::uint64_t(1) << (slab % kWordBits);
        slabs[slab / kWordBits]
            = on ? slabs[slab / kWordBits] | bit : slabs[slab / kWordBits] & ~bit;
    }
    // An empty slab to use again, or a new one; none when full.
    std::optional<std::size_t> take()
    {
        for (std::size_t word = 0; word < empty.size(); ++word) {
            if (empty[word]) {
                const std::size_t slab
                    = word * kWordBits + static_cast<std::size_t>(std::countr_zero(empty[word]));
                mark(empty, slab, false);
                mark(givenBack, slab, false);
                return slab;
            }
        }
        if (cut < kSlabs) {
            if (cut % kBackedAhead == 0)
                backAhead();
            return cut++;
        }
        return std::nullopt;
    }
    // The next slabs never cut are backed with memory in one call instead of a page fault for
    // each page (some 10 us each on a virtual machine: 4,000 of them took three times as long as
    // parsing a 5 MB document). A system without the call backs them as they are touched.
    void backAhead()
    {
        madvise(base + cut * kSlabBytes, std::min(kBackedAhead, kSlabs - cut) * kSlabBytes,
                MADV_POPULATE_WRITE);
        tailGivenBack = false;
    }
    // The memory of its empty slabs not given back yet, and of the part never cut, goes back: one
    // call for each run of them.
    void giveBackEmpty()
    {
        for (std::size_t first = 0; first < cut;) {
            if (!has(empty, first) || has(givenBack, first)) {
                ++first;
                continue;
            }
            std::size_t end = first;
            for (; end < cut && has(empty, end) && !has(givenBack, end); ++end)
                mark(givenBack, end, true);
            madvise(base + first * kSlabBytes, (end - first) * kSlabBytes, MADV_DONTNEED);
            first = end;
        }
        giveBackTail();
    }
    void giveBackTail()
    {
        if (!tailGivenBack && cut < kSlabs)
            madvise(base + cut * kSlabBytes, (kSlabs - cut) * kSlabBytes, MADV_DONTNEED);
        tailGivenBack = true;
    }
};

namespace {

constexpr std::size_t kPageBytes = 4096;
// Sizes up to 64 go in steps of 8; above, eight sizes to each doubling (72, 80 ... 128, 144 ...).
constexpr std::size_t kTinyClasses = 8;

std::size_t g_mappedBytes = 0;

std::uintptr_t address(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

std::size_t classBytes(std::size_t classIndex)
{
    if (classIndex < kTinyClasses)
        return (classIndex + 1) * 8;
    const std::size_t octave = 6 + (classIndex - kTinyClasses) / 8;
    const std::size_t step = (classIndex - kTinyClasses) % 8;
    return (9 + step) << (octave - 3);
}

std::size_t classFor(std::size_t bytes, std::size_t alignment)
{
    std::size_t classIndex = 0;
    if (bytes <= 64) {
        classIndex = bytes == 0 ? 0 : (bytes - 1) / 8;
    } else {
        const std::size_t last = bytes - 1;
        const auto octave = static_cast<std::size_t>(std::bit_width(last)) - 1;
        classIndex = kTinyClasses + (octave - 6) * 8 + ((last >> (octave - 3)) & 7);
    }
    // Blocks of a multiple of 16 bytes lie on 16-byte bounds (the first one too); the next size
    // up always is one.
    if (alignment > 8 && classBytes(classIndex) % 16 != 0)
        ++classIndex;
    return classIndex;
}

// Larger blocks (a few per document: its longest lists) are mapped alone from this size on, and
// come from the default heap below it.
constexpr std::size_t kMappedAloneBytes = 16 * 1024;

std::size_t largeBytes(std::size_t bytes)
{
    return (bytes + kPageBytes - 1) & ~(kPageBytes - 1);
}

void* mapLarge(std::size_t bytes)
{
    void* region = mmap(nullptr, largeBytes(bytes), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        throw std::bad_alloc();
    g_mappedBytes += largeBytes(bytes);
    scanForPointers(region, largeBytes(bytes));
    poison(static_cast<char*>(region) + bytes, largeBytes(bytes) - bytes);
    return region;
}

void unmapLarge(void* block, std::size_t bytes)
{
    forget(block, largeBytes(bytes));
    munmap(block, largeBytes(bytes));
    g_mappedBytes -= largeBytes(bytes);
}

// A fresh region aligned to its size (a power of two), so a block finds its slab and the slab its
// region by their addresses. Ordinary pages, taken as they are first touched or backed ahead of
// use. Huge pages are not asked for: the part of a region not used yet (the newest one's, while an
// answer is read) would be resident too, about 2 MB more at a refresh's peak for each kind, the
// answers' and the shared. Where the system backs memory with huge pages by itself (transparent
// huge pages "always"), finishMaking() gives such a part back.
void* mapRegion()
{
    constexpr std::size_t bytes = SmallBlockResource::kRegionBytes;
    void* mapped
        = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const std::uintptr_t start = (address(mapped) + bytes - 1) & ~std::uintptr_t(bytes - 1);
    const std::size_t head = start - address(mapped);
    const std::size_t tail = bytes - head;
    if (head)
        munmap(mapped, head);
    if (tail)
        munmap(reinterpret_cast<void*>(start + bytes), tail);
    g_mappedBytes += bytes;
    scanForPointers(reinterpret_cast<void*>(start), bytes);
    poison(reinterpret_cast<void*>(start), bytes);
    return reinterpret_cast<void*>(start);
}

void unmapRegion(void* region)
{
    forget(region, SmallBlockResource::kRegionBytes);
    munmap(region, SmallBlockResource::kRegionBytes);
    g_mappedBytes -= SmallBlockResource::kRegionBytes;
}

static_assert(sizeof(void*) <= 8);

}  // namespace

SmallBlockResource::SmallBlockResource(SmallBlockResource* lender, std::size_t sharedBytes,
                                       SmallBlockResource** made)
    : m_lender(lender), m_lendable(lender ? sharedBytes : 0)
{
    if (made)
        *made = this;
    static_assert(kClasses == kTinyClasses + 8 * (9 - 6));
}

SmallBlockResource::~SmallBlockResource()
{
    // Once every value made here is gone only the slabs kept for cutting are left, and their
    // regions go back with them; memory that still holds blocks (it should not) stays mapped
    // rather than pulled from under them.
    for (SizeClass& sizeClass : m_classes) {
        if (Slab* kept = sizeClass.bumping; kept && kept->live == 0) {
            sizeClass.bumping = nullptr;
            --m_slabs;
            releaseRegionSlab(kept);
        }
    }
    for (const std::unique_ptr<Region>& region : m_regions) {
        if (region->waiting)
            std::erase(waitingRegions(), region.get());
    }
}

SmallBlockResource& SmallBlockResource::shared()
{
    static SmallBlockResource* const resource = new SmallBlockResource;
    return *resource;
}

boost::json::storage_ptr SmallBlockResource::forAnswer()
{
    return AnswerStorage().storage();
}

void SmallBlockResource::finishMaking()
{
    if (!m_regions.empty())
        m_regions.back()->giveBackTail();
    giveBackWaiting();
}

// Regions, of any resource, that have empty slabs to give back (never destroyed: values may
// outlive statics).
std::vector<SmallBlockResource::Region*>& SmallBlockResource::waitingRegions()
{
    static auto* const regions = new std::vector<Region*>;
    return *regions;
}

void SmallBlockResource::giveBackWaiting()
{
    for (Region* region : waitingRegions()) {
        region->giveBackEmpty();
        region->waiting = false;
    }
    waitingRegions().clear();
}

AnswerStorage::AnswerStorage()
    : m_storage(boost::json::make_shared_resource<SmallBlockResource>(
        &SmallBlockResource::shared(), SmallBlockResource::kSharedBytes, &m_resource))
{ }

boost::json::storage_ptr SmallBlockResource::sharedStorage()
{
    return boost::json::storage_ptr(&shared());
}

std::size_t SmallBlockResource::mappedBytes()
{
    return g_mappedBytes;
}

// From the newest region with room: an empty slab again or the next never cut.
void* SmallBlockResource::slabMemory(Region** into)
{
    Region* region = nullptr;
    std::optional<std::size_t> slab;
    for (auto it = m_regions.rbegin(); it != m_regions.rend() && !slab; ++it) {
        region = it->get();
        slab = region->take();
    }
    if (!slab) {
        // Memory waiting to go back goes before more is taken.
        giveBackWaiting();
        m_regions.push_back(std::make_unique<Region>());
        region = m_regions.back().get();
        region->base = static_cast<char*>(mapRegion());
        slab = region->take();
    }
    ++region->inUse;
    *into = region;
    return region->base + *slab * kSlabBytes;
}

SmallBlockResource::Slab* SmallBlockResource::newSlab(std::size_t classIndex)
{
    Region* region = nullptr;
    void* memory = slabMemory(&region);
    unpoison(memory, sizeof(Slab));
    auto* slab = new (memory) Slab;
    slab->owner = this;
    slab->region = region;
    slab->classIndex = classIndex;
    slab->blockBytes = classBytes(classIndex);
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
        // The shared slabs keep one of each tiny size for the next blocks, as if new: no map and
        // unmap per small answer. An answer's own slabs all go back: it may be kept alive for
        // long by a few values copied from it.
        if (!m_lender && slab->classIndex < kTinyClasses) {
            slab->freed = nullptr;
            slab->unused = slab->firstBlock();
            return;
        }
        sizeClass.bumping = nullptr;
    }
    --m_slabs;
    releaseRegionSlab(slab);
}

// An empty slab goes back to its region, and a region with none in use goes back to the system.
// A region with no more than a quarter of its slabs in use (its document is gone, a few values
// copied from it are kept) is to give back the memory of the others: kept, a few blocks would hold
// 2 MB. It does so once the next answer is read or a region is mapped (giveBackWaiting()), not at
// once: while a document is destroyed its regions pass that mark on their way to empty, and a call
// for each slab would be wasted on them.
void SmallBlockResource::releaseRegionSlab(Slab* slab)
{
    Region* region = slab->region;
    poison(slab, kSlabBytes);
    Region::mark(region->empty, region->number(slab), true);
    if (--region->inUse == 0) {
        if (region->waiting)
            std::erase(waitingRegions(), region);
        unmapRegion(region->base);
        const auto found = std::find_if(
            m_regions.begin(), m_regions.end(),
            [region](const std::unique_ptr<Region>& held) { return held.get() == region; });
        m_regions.erase(found);
        return;
    }
    if (region->inUse * 4 <= Region::kSlabs && !region->waiting) {
        region->waiting = true;
        waitingRegions().push_back(region);
    }
}

void* SmallBlockResource::cut(std::size_t classIndex)
{
    SizeClass& sizeClass = m_classes[classIndex];
    if (Slab* slab = sizeClass.withFree) {
        void* block = slab->freed;
        slab->freed = nextFree(block);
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

void SmallBlockResource::free(Slab* slab, void* block)
{
    if (--slab->live == 0) {
        poison(block, slab->blockBytes);
        releaseSlab(slab);
        return;
    }
    setNextFree(block, slab->freed);
    poison(block, slab->blockBytes);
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

void SmallBlockResource::expectKey(std::string_view key)
{
    m_expectedKey = keptNames.find(key);
    m_expectedKeyBytes = key.size() + 1;
}

std::size_t SmallBlockResource::keptKeyNames()
{
    return keptNames.count();
}

bool SmallBlockResource::isKeptKeyName(const void* block)
{
    return keptNames.holds(block);
}

void* SmallBlockResource::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (m_expectedKey && alignment == 1 && bytes == m_expectedKeyBytes) {
        char* name = m_expectedKey;
        m_expectedKey = nullptr;
        return name;
    }
    if (bytes > kLargestBlock)
        return bytes >= kMappedAloneBytes ? mapLarge(bytes)
                                          : boost::json::storage_ptr()->allocate(bytes, alignment);
    if (alignment > 16)
        throw std::bad_alloc();
    const std::size_t classIndex = classFor(withRedzone(bytes, kLargestBlock), alignment);
    if (m_lendable != 0 && bytes <= m_lendable) {
        m_lendable -= bytes;
        return handOut(m_lender->cut(classIndex), bytes, classBytes(classIndex));
    }
    m_lendable = 0;
    return handOut(cut(classIndex), bytes, classBytes(classIndex));
}

void SmallBlockResource::do_deallocate(void* block, std::size_t bytes, std::size_t alignment)
{
    if (keptNames.holds(block))
        return;
    // Told apart by size alone: Boost.JSON frees a key with another alignment than it asked for.
    if (bytes > kLargestBlock) {
        if (bytes >= kMappedAloneBytes)
            unmapLarge(block, bytes);
        else
            boost::json::storage_ptr()->deallocate(block, bytes, alignment);
        return;
    }
    // The block goes back to the slab it was cut from, whichever resource that one belongs to.
    auto* slab = reinterpret_cast<Slab*>(address(block) & ~std::uintptr_t(kSlabBytes - 1));
    slab->owner->free(slab, block);
}

}  // namespace taliro
