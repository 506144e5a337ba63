// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace zel {

// Finds, in one pass over a text, the literals of a set that the text marks out itself: a
// literal is looked for at each position q whose preceding byte is one of its "before" bytes,
// and it must run exactly up to the first of its terminator bytes from q on (or up to the end
// of the text, when that ends it too). So each such position is one lookup of a whole string,
// whatever the number of literals: the domains of host rules, looked up at each label of an
// address, are the case this is made for.
//
// Literals are kept by a 64-bit hash and found by 32 bits of it: a report is a candidate
// (in about one lookup in four billion, a literal that is not there is reported too); every
// occurrence of every literal is reported. Immutable once built; scan() may run on several
// threads at once.
class DelimitedLiterals {
public:
    using ByteSet = std::array<uint64_t, 4>; // bit b: byte b

    struct Delimiters {
        ByteSet before {};
        ByteSet terminators {};
        bool endTerminates = false;

        bool operator==(const Delimiters &) const = default;
    };

    // Kinds of delimiters one set holds (each kind costs a pass over the text).
    static constexpr size_t kMaxKinds = 4;

    static bool has(const ByteSet &set, unsigned char b) { return (set[b >> 6] >> (b & 63)) & 1; }

    // Collects a literal; refused (false) when it is empty, holds one of its terminators, or
    // would bring a kind of delimiters beyond kMaxKinds. The same literal may be added under
    // several ids.
    bool add(std::string_view literal, const Delimiters &delimiters, uint32_t id);
    // Builds the tables; add() may not be called after it.
    void build();

    // Calls onHit(id, position) for each literal found at a position, in no particular order.
    template <class F> void scan(std::string_view text, F &&onHit) const;

    bool empty() const { return m_kinds.empty(); }
    // Bytes the built structure holds.
    size_t memoryBytes() const;

private:
    // tag: 32 bits of the hash, never 0 (0: an empty slot). ref: an id, or with kList set the
    // place in m_lists of a count followed by that many ids.
    struct Slot {
        uint32_t tag = 0;
        uint32_t ref = 0;
    };
    static constexpr uint32_t kList = 0x80000000u;

    // Bits of Kind::classes.
    static constexpr uint8_t kBefore = 1;
    static constexpr uint8_t kTerminator = 2;

    struct Kind {
        Delimiters delimiters;
        std::array<uint8_t, 256> classes {}; // kBefore, kTerminator by byte
        size_t shortest = SIZE_MAX;
        size_t longest = 0;
        std::vector<std::pair<uint64_t, uint32_t>> pending; // hash, id
        std::vector<Slot> cells;
        unsigned shift = 64;
        // A bit filter of the literals, some sixteen bits each: most lookups are of strings
        // that are not there, and the filter answers them from the processor's cache where
        // the table (too big for it in a large list) would cost a trip to memory.
        std::vector<uint64_t> filter;
        unsigned filterShift = 64;
    };
    // The two bits of a hash in the filter's word.
    static uint64_t filterBits(uint64_t hash)
    {
        return (uint64_t(1) << (hash & 63)) | (uint64_t(1) << ((hash >> 6) & 63));
    }
    static size_t filterWord(uint64_t hash, unsigned filterShift)
    {
        return static_cast<size_t>((hash * 0xD6E8FEB86659FD93ull) >> filterShift);
    }

    static uint64_t load64(const unsigned char *p)
    {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    static uint64_t load32(const unsigned char *p)
    {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }
    static uint64_t mix(uint64_t h, uint64_t w)
    {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }
    static uint64_t hashOf(const unsigned char *p, size_t length)
    {
        uint64_t h = 0xC2B2AE3D27D4EB4Full ^ length;
        if (length >= 8) {
            size_t i = 0;
            for (; i + 8 <= length; i += 8)
                h = mix(h, load64(p + i));
            if (i < length)
                h = mix(h, load64(p + length - 8)); // the last bytes again, overlapping
        } else if (length >= 4) {
            h = mix(h, load32(p) | (load32(p + length - 4) << 32));
        } else if (length > 0) {
            h = mix(h, p[0] | (uint64_t(p[length / 2]) << 8) | (uint64_t(p[length - 1]) << 16));
        }
        return mix(h, h >> 32);
    }
    static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash) | 1u; }
    // Reports the literals of kind that are text[q, end), for each q of positions.
    template <class F>
    void lookUpAll(const Kind &kind, const unsigned char *p, const size_t *positions, size_t count,
        size_t end, F &onHit) const;
    template <class F>
    void lookUpAt(const Kind &kind, const unsigned char *p, size_t q, size_t end, F &onHit) const;
    // Positions a scan keeps waiting for their terminator at most.
    static constexpr size_t kWaiting = 32;

    std::vector<Kind> m_kinds;
    std::vector<uint32_t> m_lists;
};

template <class F> void DelimitedLiterals::scan(std::string_view text, F &&onHit) const
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (const Kind &kind : m_kinds) {
        const uint8_t *classes = kind.classes.data();
        // One pass: the positions after "before" bytes wait for the terminator that ends them
        // all; most bytes are neither.
        size_t waiting[kWaiting];
        size_t count = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t c = classes[p[i]];
            if (!c)
                continue;
            if (c & kTerminator) {
                lookUpAll(kind, p, waiting, count, i, onHit);
                count = 0;
            }
            if (c & kBefore) {
                if (count == kWaiting) {
                    // Too many to keep: their terminator is the next one from here.
                    size_t end = i;
                    while (end < n && !(classes[p[end]] & kTerminator))
                        ++end;
                    if (end < n || kind.delimiters.endTerminates)
                        lookUpAll(kind, p, waiting, count, end, onHit);
                    count = 0;
                }
                waiting[count++] = i + 1;
            }
        }
        if (kind.delimiters.endTerminates)
            lookUpAll(kind, p, waiting, count, n, onHit);
    }
}

template <class F>
void DelimitedLiterals::lookUpAll(const Kind &kind, const unsigned char *p, const size_t *positions,
    size_t count, size_t end, F &onHit) const
{
    for (size_t k = 0; k < count; ++k)
        lookUpAt(kind, p, positions[k], end, onHit);
}

template <class F>
void DelimitedLiterals::lookUpAt(
    const Kind &kind, const unsigned char *p, size_t q, size_t end, F &onHit) const
{
    const size_t length = end - q;
    if (length < kind.shortest || length > kind.longest)
        return;
    const uint64_t hash = hashOf(p + q, length);
    const uint64_t bits = filterBits(hash);
    if ((kind.filter[filterWord(hash, kind.filterShift)] & bits) != bits)
        return;
    const uint32_t tag = tagOf(hash);
    const size_t mask = kind.cells.size() - 1;
    // Every slot of the probe run with this tag: two literals may share one.
    for (size_t h = static_cast<size_t>(hash >> kind.shift);; h = (h + 1) & mask) {
        const Slot &slot = kind.cells[h];
        if (slot.tag == 0)
            return;
        if (slot.tag != tag)
            continue;
        if (!(slot.ref & kList)) {
            onHit(slot.ref, q);
            continue;
        }
        const uint32_t *list = m_lists.data() + (slot.ref & ~kList);
        for (uint32_t k = 1; k <= list[0]; ++k)
            onHit(list[k], q);
    }
}

} // namespace zel
