#pragma once

// A sequence indexed like a vector whose inserts and removals anywhere move few elements.
//
// The elements sit in blocks of kBlock slots, every block but the last full, each block a ring
// (its first element may sit at any slot). An element's block and slot follow from its index by
// a shift and a mask. An insert or removal shifts the shorter side of its own block and then
// carries one element over each later block's boundary (the ring only moves its
// start), so it moves at most kBlock / 2 + size() / kBlock elements where a vector moves
// everything after the place: a removal near the front of 50,000 records moves some 350 of
// them, not 50,000. Small lists are one ring that grows by doubling up to kBlock slots.
//
// Any insert or removal invalidates every iterator and reference, to elements before the place
// too (the shorter side of a block moves), where a vector keeps those before it. Slots that
// hold no element hold a default-constructed T, so T must be default-constructible and
// move-assignable; an element removed from the list is released at once.

#include <algorithm>
#include <bit>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace taliro::canvas {

template<typename T>
class BlockVector
{
    template<bool Const>
    class Iterator;

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    static constexpr std::size_t kBlockBits = 9;
    static constexpr std::size_t kBlock = std::size_t(1) << kBlockBits;

    BlockVector() = default;
    explicit BlockVector(std::size_t count) : BlockVector(count, T()) { }
    BlockVector(std::size_t count, const T& value)
    {
        reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            push_back(value);
    }
    BlockVector(std::initializer_list<T> values) : BlockVector(values.begin(), values.end()) { }
    template<typename InputIt, typename = std::enable_if_t<!std::is_integral_v<InputIt>>>
    BlockVector(InputIt first, InputIt last)
    {
        if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                        typename std::iterator_traits<InputIt>::iterator_category>)
            reserve(static_cast<std::size_t>(std::distance(first, last)));
        for (; first != last; ++first)
            push_back(*first);
    }
    BlockVector(const BlockVector& other) : BlockVector(other.begin(), other.end()) { }
    BlockVector(BlockVector&& other) noexcept
        : m_blocks(std::move(other.m_blocks)), m_size(std::exchange(other.m_size, 0))
    {
        other.m_blocks.clear();
    }
    BlockVector& operator=(const BlockVector& other)
    {
        if (this != &other) {
            BlockVector copy(other);
            swap(copy);
        }
        return *this;
    }
    BlockVector& operator=(BlockVector&& other) noexcept
    {
        if (this != &other) {
            m_blocks = std::move(other.m_blocks);
            m_size = std::exchange(other.m_size, 0);
            other.m_blocks.clear();
        }
        return *this;
    }
    BlockVector& operator=(std::initializer_list<T> values) { return *this = BlockVector(values); }

    void swap(BlockVector& other) noexcept
    {
        m_blocks.swap(other.m_blocks);
        std::swap(m_size, other.m_size);
    }
    friend void swap(BlockVector& a, BlockVector& b) noexcept { a.swap(b); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    T& operator[](std::size_t index)
    {
        Block& block = m_blocks[index >> kBlockBits];
        return block.slot(index & (kBlock - 1));
    }
    const T& operator[](std::size_t index) const
    {
        const Block& block = m_blocks[index >> kBlockBits];
        return block.slot(index & (kBlock - 1));
    }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[m_size - 1]; }
    const T& back() const { return (*this)[m_size - 1]; }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_size); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Sizes the first ring for `count` elements when the list has none yet.
    void reserve(std::size_t count)
    {
        m_blocks.reserve((count + kBlock - 1) / kBlock);
        if (m_blocks.empty() && count > 0)
            m_blocks.emplace_back(std::min(std::bit_ceil(count), kBlock));
    }

    void clear()
    {
        m_blocks.clear();
        m_size = 0;
    }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    template<typename... Args>
    T& emplace_back(Args&&... args)
    {
        T value(std::forward<Args>(args)...);  // first: the arguments may be elements of this list
        makeRoom();
        Block& last = m_blocks.back();
        T& slot = last.slot(last.count);
        slot = std::move(value);
        ++last.count;
        ++m_size;
        return slot;
    }

    void pop_back()
    {
        Block& last = m_blocks.back();
        --last.count;
        last.slot(last.count) = T();
        --m_size;
        if (last.count == 0 && m_blocks.size() > 1)
            m_blocks.pop_back();
    }

    iterator insert(const_iterator at, T value)
    {
        const std::size_t index = at.index();
        makeRoom();
        const std::size_t home = index >> kBlockBits;
        // Each later block takes the last element of the block before it at its front.
        for (std::size_t b = m_blocks.size() - 1; b > home; --b) {
            Block& previous = m_blocks[b - 1];
            Block& block = m_blocks[b];
            block.start = (block.start - 1) & (block.capacity - 1);
            ++block.count;
            block.slot(0) = std::move(previous.slot(previous.count - 1));
            --previous.count;
        }
        // The gap opens on the shorter side: the elements before it move down one with the
        // ring's start, or the ones after it move up one.
        Block& block = m_blocks[home];
        const std::size_t offset = index & (kBlock - 1);
        if (offset < block.count - offset) {
            block.start = (block.start - 1) & (block.capacity - 1);
            for (std::size_t i = 0; i < offset; ++i)
                block.slot(i) = std::move(block.slot(i + 1));
        } else {
            for (std::size_t i = block.count; i > offset; --i)
                block.slot(i) = std::move(block.slot(i - 1));
        }
        ++block.count;
        block.slot(offset) = std::move(value);
        ++m_size;
        return iterator(this, index);
    }
    template<typename InputIt>
    void insert(const_iterator at, InputIt first, InputIt last)
    {
        // Appended, then turned into place: one pass over the tail whatever the count.
        const std::size_t index = at.index(), before = m_size;
        for (; first != last; ++first)
            push_back(T(*first));
        if (index < before)
            std::rotate(begin() + static_cast<difference_type>(index),
                        begin() + static_cast<difference_type>(before), end());
    }

    // The element at `index` (below size()), taken out of the list.
    T take(std::size_t index)
    {
        T taken = std::move((*this)[index]);
        eraseAt(index);
        return taken;
    }

    iterator erase(const_iterator at)
    {
        eraseAt(at.index());
        return iterator(this, at.index());
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        const std::size_t from = first.index(), to = last.index();
        if (from == to)
            return iterator(this, from);
        if ((to - from) * eraseCost() < m_size - from) {
            for (std::size_t i = to; i-- > from;)
                eraseAt(i);
        } else {
            std::move(begin() + static_cast<difference_type>(to), end(),
                      begin() + static_cast<difference_type>(from));
            truncate(m_size - (to - from));
        }
        return iterator(this, from);
    }

    // Removes the elements at `indices` (ascending, without repeats, each below size()),
    // handing each to `taken` first, in ascending order.
    template<typename Taken>
    void erase(const std::vector<int>& indices, Taken&& taken)
    {
        if (indices.empty())
            return;
        for (const int at : indices)
            taken(std::move((*this)[static_cast<std::size_t>(at)]));
        const std::size_t first = static_cast<std::size_t>(indices.front());
        if (indices.size() * eraseCost() < m_size - first) {
            for (auto at = indices.rbegin(); at != indices.rend(); ++at)
                eraseAt(static_cast<std::size_t>(*at));
            return;
        }
        // Many: the elements between the removed ones move down in one pass.
        std::size_t write = first, next = 0;
        for (std::size_t read = first; read < m_size; ++read) {
            if (next < indices.size() && read == static_cast<std::size_t>(indices[next])) {
                ++next;
                continue;
            }
            (*this)[write++] = std::move((*this)[read]);
        }
        truncate(write);
    }

    friend bool operator==(const BlockVector& a, const BlockVector& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    struct Block
    {
        explicit Block(std::size_t size) : capacity(size), values(size) { }
        T& slot(std::size_t offset) { return values[(start + offset) & (capacity - 1)]; }
        const T& slot(std::size_t offset) const
        {
            return values[(start + offset) & (capacity - 1)];
        }

        std::size_t capacity;  // a power of two; kBlock for every block but maybe the last
        std::size_t start = 0;
        std::size_t count = 0;
        std::vector<T> values;
    };

    // About what one erase() costs, in moves of elements: a quarter block on average within its
    // block, and a carry, dearer, over each later block.
    std::size_t eraseCost() const { return kBlock / 4 + 2 * m_blocks.size(); }

    // Room for one more element in the last block.
    void makeRoom()
    {
        if (m_blocks.empty()) {
            m_blocks.emplace_back(4);
            return;
        }
        Block& last = m_blocks.back();
        if (last.count < last.capacity)
            return;
        if (last.capacity == kBlock) {
            m_blocks.emplace_back(kBlock);
            return;
        }
        Block grown(last.capacity * 2);
        for (std::size_t i = 0; i < last.count; ++i)
            grown.values[i] = std::move(last.slot(i));
        grown.count = last.count;
        last = std::move(grown);
    }

    void eraseAt(std::size_t index)
    {
        const std::size_t home = index >> kBlockBits;
        // The gap closes from the shorter side, as in insert(). `stale` is the slot whose
        // element moved on (a moved-from value): released at the end unless filled again.
        Block& block = m_blocks[home];
        const std::size_t offset = index & (kBlock - 1);
        T* stale;
        if (offset < block.count - 1 - offset) {
            for (std::size_t i = offset; i > 0; --i)
                block.slot(i) = std::move(block.slot(i - 1));
            stale = &block.slot(0);
            block.start = (block.start + 1) & (block.capacity - 1);
        } else {
            for (std::size_t i = offset; i + 1 < block.count; ++i)
                block.slot(i) = std::move(block.slot(i + 1));
            stale = &block.slot(block.count - 1);
        }
        --block.count;
        // Each later block hands its first element to the end of the block before it (the
        // slot past a full ring's end is the one its first element left).
        for (std::size_t b = home + 1; b < m_blocks.size(); ++b) {
            Block& previous = m_blocks[b - 1];
            Block& next = m_blocks[b];
            previous.slot(previous.count) = std::move(next.slot(0));
            ++previous.count;
            stale = &next.slot(0);
            next.start = (next.start + 1) & (next.capacity - 1);
            --next.count;
        }
        *stale = T();
        --m_size;
        if (m_blocks.back().count == 0 && m_blocks.size() > 1)
            m_blocks.pop_back();
    }

    void truncate(std::size_t size)
    {
        while (m_size > size)
            pop_back();
    }

    template<bool Const>
    class Iterator
    {
        using List = std::conditional_t<Const, const BlockVector, BlockVector>;

    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const T&, T&>;
        using pointer = std::conditional_t<Const, const T*, T*>;

        Iterator() = default;
        Iterator(List* list, std::size_t index) : m_list(list), m_index(index) { }
        // A list's iterator converts to its const iterator.
        template<bool WasConst, typename = std::enable_if_t<Const && !WasConst>>
        Iterator(const Iterator<WasConst>& other) : m_list(other.m_list), m_index(other.m_index)
        { }

        std::size_t index() const { return m_index; }

        reference operator*() const { return (*m_list)[m_index]; }
        pointer operator->() const { return &(*m_list)[m_index]; }
        reference operator[](difference_type n) const
        {
            return (*m_list)[m_index + static_cast<std::size_t>(n)];
        }

        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++m_index;
            return before;
        }
        Iterator& operator--()
        {
            --m_index;
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator before = *this;
            --m_index;
            return before;
        }
        Iterator& operator+=(difference_type n)
        {
            m_index += static_cast<std::size_t>(n);
            return *this;
        }
        Iterator& operator-=(difference_type n)
        {
            m_index -= static_cast<std::size_t>(n);
            return *this;
        }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b)
        {
            return static_cast<difference_type>(a.m_index)
                - static_cast<difference_type>(b.m_index);
        }
        friend bool operator==(const Iterator& a, const Iterator& b)
        {
            return a.m_index == b.m_index;
        }
        friend auto operator<=>(const Iterator& a, const Iterator& b)
        {
            return a.m_index <=> b.m_index;
        }

    private:
        friend class BlockVector;
        friend class Iterator<!Const>;
        List* m_list = nullptr;
        std::size_t m_index = 0;
    };

    std::vector<Block> m_blocks;
    std::size_t m_size = 0;
};

// Removes the elements that satisfy `predicate`, keeping the others' order (found by argument
// lookup, as std::erase_if is for the standard containers); answers how many went.
template<typename T, typename Predicate>
std::size_t erase_if(BlockVector<T>& list, Predicate predicate)
{
    const auto kept = std::remove_if(list.begin(), list.end(), predicate);
    const std::size_t removed = static_cast<std::size_t>(list.end() - kept);
    list.erase(kept, list.end());
    return removed;
}

}  // namespace taliro::canvas
