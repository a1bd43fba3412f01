// A sequence kept in bounded blocks, so that an edit anywhere in a large text moves at most one
// block's worth of elements, however long the text. Plain C++ and the standard library only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace richtext {

// Elements in a row of blocks, each a fixed-capacity array of up to `blockBytes` bytes. An insert
// into a full block splits it at the insert; an erase joins a block with a neighbour when the two
// fit in one block. The start of every block is kept, so that finding an element's block is a
// binary search, and an edit updates the starts after it (a few thousand for a text of a
// gigabyte). Elements are copied as bytes.
template <class T, std::size_t blockBytes = std::size_t{1} << 18> class BlockVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // The most elements a block holds.
    static constexpr std::size_t blockCapacity = blockBytes / sizeof(T);
    static_assert(blockCapacity >= 4);
    // The most elements an insert moves within a block, rather than split it.
    static constexpr std::size_t cheap = blockCapacity / 8;

    BlockVector() = default;
    BlockVector(BlockVector&&) noexcept = default;
    BlockVector& operator=(BlockVector&&) noexcept = default;

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    std::size_t blockCount() const noexcept { return m_blocks.size(); }

    T operator[](std::size_t i) const noexcept {
        const std::size_t b = blockOf(i);
        return m_blocks[b].data[i - m_starts[b]];
    }
    T& at(std::size_t i) noexcept {
        const std::size_t b = blockOf(i);
        return m_blocks[b].data[i - m_starts[b]];
    }

    // Calls `f(first, last, index)` for the contiguous runs of elements in [from, to), in order,
    // `index` being that of `*first`; stops when `f` returns false.
    template <class F> void forEachRun(std::size_t from, std::size_t to, F f) const {
        if (from >= to)
            return;
        for (std::size_t b = blockOf(from); b < m_blocks.size() && m_starts[b] < to; ++b) {
            const std::size_t start = m_starts[b];
            const T* const d = m_blocks[b].data.get();
            const std::size_t low = std::max(from, start) - start;
            const std::size_t high = std::min(to, start + m_blocks[b].size) - start;
            if (!f(d + low, d + high, start + low))
                return;
        }
    }
    // The same with the elements writable.
    template <class F> void forEachRun(std::size_t from, std::size_t to, F f) {
        std::as_const(*this).forEachRun(
            from, to, [&](const T* first, const T* last, std::size_t i) {
                return f(const_cast<T*>(first), const_cast<T*>(last), i);
            });
    }

    // The first index whose element `below(index, element)` is false, `below` being true for a
    // first stretch of the elements and false for the rest: a search over the blocks' first
    // elements, then within one block.
    template <class F> std::size_t partitionPoint(F below) const {
        std::size_t low = 0, high = m_blocks.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (below(m_starts[middle], m_blocks[middle].data[0]))
                low = middle + 1;
            else
                high = middle;
        }
        if (low == 0)
            return 0;
        const Block& block = m_blocks[low - 1];
        const std::size_t start = m_starts[low - 1];
        std::size_t first = 1, last = block.size; // its first element is below
        while (first < last) {
            const std::size_t middle = first + (last - first) / 2;
            if (below(start + middle, block.data[middle]))
                first = middle + 1;
            else
                last = middle;
        }
        return start + first;
    }

    // Copies `count` elements from `from` to `out`.
    void copy(std::size_t from, std::size_t count, T* out) const noexcept {
        forEachRun(from, from + count, [&out](const T* first, const T* last, std::size_t) {
            std::memcpy(out, first, std::size_t(last - first) * sizeof(T));
            out += last - first;
            return true;
        });
    }

    // Room for an insert of `count` elements anywhere, so that it cannot fail.
    void reserve(std::size_t count) {
        if (count == 0)
            return;
        // An insert fills the rest of its block, then whole blocks, and may split its block.
        const std::size_t blocks = count / blockCapacity + 2;
        grow(m_blocks, m_blocks.size() + blocks);
        grow(m_starts, m_blocks.size() + blocks);
        while (m_spare.size() < blocks)
            m_spare.push_back(newBlock());
    }

    void insert(std::size_t at, const T* items, std::size_t count) {
        if (count == 0)
            return;
        reserve(count); // all the room first: from here on nothing throws
        if (m_blocks.empty()) {
            m_blocks.push_back({spareBlock(), 0});
            m_starts.push_back(0);
        }
        std::size_t b = at == m_size ? m_blocks.size() - 1 : blockOf(at);
        std::size_t offset = at - m_starts[b];
        // At a block's start, the block before takes it if it can: typing after a split goes
        // there, not into the full block after it.
        if (offset == 0 && b > 0 && m_blocks[b - 1].size + count <= blockCapacity) {
            --b;
            offset = m_blocks[b].size;
        }
        // Moving what follows the insert in its block is cheap when it is short; otherwise the
        // block is split there, so that typing on after the insert moves nothing.
        if (m_blocks[b].size + count <= blockCapacity && m_blocks[b].size - offset <= cheap) {
            Block& block = m_blocks[b];
            T* const d = block.data.get();
            std::memmove(d + offset + count, d + offset, (block.size - offset) * sizeof(T));
            std::memcpy(d + offset, items, count * sizeof(T));
            block.size += count;
            restart(b + 1);
            keepSpares();
            return;
        }
        // The part after the insert moves out of the way, the items fill this block and as many
        // new ones as they need, and the part goes back after them: when it is short, into the
        // last of them or the block after it where it fits, else into a block of its own.
        Block tail{spareBlock(), m_blocks[b].size - offset};
        std::memcpy(tail.data.get(), m_blocks[b].data.get() + offset, tail.size * sizeof(T));
        m_blocks[b].size = offset;
        std::size_t next = b + 1;
        while (count > 0) {
            if (m_blocks[next - 1].size == blockCapacity) {
                m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(next), Block{spareBlock(), 0});
                m_starts.insert(m_starts.begin() + std::ptrdiff_t(next), 0);
                ++next;
            }
            Block& last = m_blocks[next - 1];
            const std::size_t n = std::min(count, blockCapacity - last.size);
            std::memcpy(last.data.get() + last.size, items, n * sizeof(T));
            last.size += n;
            items += n;
            count -= n;
        }
        Block& last = m_blocks[next - 1];
        if (tail.size == 0) {
            m_spare.push_back(std::move(tail.data));
        } else if (tail.size <= cheap && last.size + tail.size <= blockCapacity) {
            std::memcpy(last.data.get() + last.size, tail.data.get(), tail.size * sizeof(T));
            last.size += tail.size;
            m_spare.push_back(std::move(tail.data));
        } else if (next < m_blocks.size() && m_blocks[next].size <= cheap &&
                   m_blocks[next].size + tail.size <= blockCapacity) {
            Block& after = m_blocks[next];
            T* const d = after.data.get();
            std::memmove(d + tail.size, d, after.size * sizeof(T));
            std::memcpy(d, tail.data.get(), tail.size * sizeof(T));
            after.size += tail.size;
            m_spare.push_back(std::move(tail.data));
        } else {
            m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(next), std::move(tail));
            m_starts.insert(m_starts.begin() + std::ptrdiff_t(next), 0);
        }
        restart(b + 1);
        keepSpares();
    }

    void erase(std::size_t at, std::size_t count) noexcept {
        if (count == 0)
            return;
        const std::size_t b = blockOf(at), last = blockOf(at + count - 1);
        const std::size_t offset = at - m_starts[b];
        const std::size_t cut = at + count - m_starts[last]; // of the last block, from its start
        T* const d = m_blocks[last].data.get();
        std::memmove(d + (b == last ? offset : 0), d + cut,
                     (m_blocks[last].size - cut) * sizeof(T));
        m_blocks[last].size -= cut - (b == last ? offset : 0);
        if (b != last)
            m_blocks[b].size = offset;
        // The blocks between go whole, and the two ends if nothing is left of them.
        const std::size_t from = b + (m_blocks[b].size > 0), to = last + (m_blocks[last].size == 0);
        if (from < to) {
            m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(from),
                           m_blocks.begin() + std::ptrdiff_t(to));
            m_starts.erase(m_starts.begin() + std::ptrdiff_t(from),
                           m_starts.begin() + std::ptrdiff_t(to));
        }
        // The edit's neighbours are joined where two fit in one block.
        const std::size_t first = b > 0 ? b - 1 : 0;
        for (std::size_t i = first; i + 1 < m_blocks.size() && i <= b + 1;) {
            if (m_blocks[i].size + m_blocks[i + 1].size <= blockCapacity) {
                Block& left = m_blocks[i];
                const Block& right = m_blocks[i + 1];
                std::memcpy(left.data.get() + left.size, right.data.get(), right.size * sizeof(T));
                left.size += right.size;
                m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(i) + 1);
                m_starts.erase(m_starts.begin() + std::ptrdiff_t(i) + 1);
            } else {
                ++i;
            }
        }
        restart(first);
    }

    // Appends a block filled elsewhere, as it is: `data` from newBlock(), `count` of it used.
    void appendBlock(std::unique_ptr<T[]> data, std::size_t count) {
        if (count == 0)
            return;
        m_starts.push_back(m_size);
        try {
            m_blocks.push_back({std::move(data), count});
        } catch (...) {
            m_starts.pop_back();
            throw;
        }
        m_size += count;
    }
    // An unfilled block of blockCapacity elements: its pages are touched only as it is filled.
    static std::unique_ptr<T[]> newBlock() {
        return std::make_unique_for_overwrite<T[]>(blockCapacity);
    }

    // Appends `count` elements at the end.
    void append(const T* items, std::size_t count) { insert(m_size, items, count); }

private:
    struct Block {
        std::unique_ptr<T[]> data;
        std::size_t size = 0;
    };

    // The block that holds element `i` (the last block for the end).
    std::size_t blockOf(std::size_t i) const noexcept {
        const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), i);
        return after == m_starts.begin() ? 0 : std::size_t(after - m_starts.begin()) - 1;
    }

    std::unique_ptr<T[]> spareBlock() noexcept {
        std::unique_ptr<T[]> block = std::move(m_spare.back());
        m_spare.pop_back();
        return block;
    }

    // Two blocks are kept at hand after an insert, so that the room for the next small edit is
    // taken now, while the edit before it has gone through, and not at that edit, which could
    // then fail for want of a block where it would fit in one that is there: an edit that fails
    // is told to the user. Room a large insert took and left unused is given back.
    void keepSpares() noexcept {
        if (m_spare.size() > 2)
            m_spare.resize(2);
        try {
            while (m_spare.size() < 2)
                m_spare.push_back(newBlock());
        } catch (const std::bad_alloc&) {
            // The next reserve() tries again.
        }
    }

    // Capacity for `n`, growing by half at least, so that a run of splits copies the row seldom.
    template <class V> static void grow(V& v, std::size_t n) {
        if (v.capacity() < n)
            v.reserve(std::max(n, v.capacity() + v.capacity() / 2));
    }

    // The starts of the blocks from `b` on, from the sizes, and the size.
    void restart(std::size_t b) noexcept {
        std::size_t start =
            b > 0 && b <= m_blocks.size() ? m_starts[b - 1] + m_blocks[b - 1].size : 0;
        for (std::size_t i = b; i < m_blocks.size(); ++i) {
            m_starts[i] = start;
            start += m_blocks[i].size;
        }
        m_size = start;
    }

    std::vector<Block> m_blocks;
    std::vector<std::size_t> m_starts;
    std::vector<std::unique_ptr<T[]>> m_spare; // room taken by reserve(), for the next insert
    std::size_t m_size = 0;
};

// The whole as one string: for small texts and tests, never for a document of any size.
template <class T, std::size_t B> std::basic_string<T> toString(const BlockVector<T, B>& v) {
    std::basic_string<T> s(v.size(), T());
    v.copy(0, v.size(), s.data());
    return s;
}

} // namespace richtext
