// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace zel {

// Finds, in one pass over a text, every occurrence of any of a set of short literals (2 to 8
// bytes; longer ones are represented by a window of theirs by the caller). Exact: a report
// means the literal's bytes are at that position.
//
// A literal of up to 8 bytes is its own 64-bit key, so the set is a hash table per length.
// Most text positions are passed over after one look into a small table of the first two
// bytes; the rest look into a hashed table of first four bytes before the tables are probed.
// Immutable once built; scan() may run on several threads at once.
class MultiLiteral {
public:
    static constexpr size_t kMinLength = 2;
    static constexpr size_t kMaxLength = 8;

    // Collects literals; literals shorter than kMinLength or longer than kMaxLength are
    // refused (false). The same literal may be added under several ids.
    bool add(std::string_view literal, uint32_t id);
    // Builds the tables; add() may not be called after it.
    void build();

    // Calls onHit(id) for each id of each literal found, once per occurrence, in text order.
    template <class F> void scan(std::string_view text, F &&onHit) const;

    bool empty() const { return m_ids.empty(); }
    // Bytes the built structure holds.
    size_t memoryBytes() const;

private:
    struct Slot {
        uint64_t key = 0;
        uint32_t first = 0; // into m_ids
        uint32_t count = 0; // 0: empty slot
    };
    struct Table {
        std::vector<Slot> cells;
        unsigned shift = 64;
    };

    static uint64_t pack(const unsigned char *p, size_t length)
    {
        uint64_t key = 0;
        std::memcpy(&key, p, length);
        return key;
    }
    static size_t hashOf(uint64_t key, unsigned shift)
    {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    }
    static uint16_t littleEndian(uint16_t v)
    {
        if constexpr (std::endian::native == std::endian::big)
            return static_cast<uint16_t>((v >> 8) | (v << 8));
        return v;
    }
    static size_t quadHash(uint32_t quad, unsigned shift)
    {
        return static_cast<size_t>((quad * 0x9E3779B1u) >> shift);
    }
    // A bit filter of the literals themselves, some sixteen bits each, looked at before a table:
    // in a big set most positions that pass the masks hold no literal, and the filter answers
    // most of them without the trip to memory a table costs.
    static uint64_t filterHash(uint64_t key, size_t length)
    {
        const uint64_t h = (key ^ (uint64_t(length) << 58)) * 0xD6E8FEB86659FD93ull;
        return h ^ (h >> 32);
    }
    static uint64_t filterBits(uint64_t hash)
    {
        return (uint64_t(1) << (hash & 63)) | (uint64_t(1) << ((hash >> 6) & 63));
    }

    std::vector<std::pair<uint64_t, uint32_t>> m_pending[kMaxLength + 1]; // key, id
    Table m_tables[kMaxLength + 1];
    std::vector<uint32_t> m_ids;
    // Bit (length - 2) set: some literal of that length begins with these bytes.
    std::vector<uint8_t> m_pairMask; // 65536, by the first two bytes
    std::vector<uint8_t> m_quadMask; // by a hash of the first four bytes (lengths 4..8)
    unsigned m_quadShift = 32;
    std::vector<uint64_t> m_filter;
    unsigned m_filterShift = 64;
};

template <class F> void MultiLiteral::scan(std::string_view text, F &&onHit) const
{
    if (m_ids.empty() || text.size() < kMinLength)
        return;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    // In locals, so that they stay in registers whatever onHit writes to.
    const uint8_t *pairMask = m_pairMask.data();
    const uint8_t *quadMask = m_quadMask.data();
    const unsigned quadShift = m_quadShift;
    const uint64_t *filter = m_filter.data();
    const unsigned filterShift = m_filterShift;
    constexpr uint8_t kShortLengths = 0x03; // lengths 2 and 3
    for (size_t i = 0; i + kMinLength <= n; ++i) {
        uint16_t pair; // the first byte in the low half, as the mask was built
        std::memcpy(&pair, p + i, 2);
        uint8_t lengths = pairMask[littleEndian(pair)];
        if (!lengths)
            continue;
        if (lengths & ~kShortLengths) {
            if (i + 4 <= n) {
                uint32_t quad;
                std::memcpy(&quad, p + i, 4);
                lengths
                    = (lengths & kShortLengths) | (lengths & quadMask[quadHash(quad, quadShift)]);
            } else {
                lengths &= kShortLengths;
            }
        }
        while (lengths) {
            const size_t length = static_cast<size_t>(__builtin_ctz(lengths)) + kMinLength;
            lengths &= static_cast<uint8_t>(lengths - 1);
            if (i + length > n)
                break; // longer lengths do not fit either
            const uint64_t key = pack(p + i, length);
            const uint64_t hash = filterHash(key, length);
            const uint64_t bits = filterBits(hash);
            if ((filter[(hash * 0x9E3779B97F4A7C15ull) >> filterShift] & bits) != bits)
                continue;
            const Table &table = m_tables[length];
            const size_t mask = table.cells.size() - 1;
            for (size_t h = hashOf(key, table.shift);; h = (h + 1) & mask) {
                const Slot &slot = table.cells[h];
                if (slot.count == 0)
                    break;
                if (slot.key == key) {
                    for (uint32_t k = 0; k < slot.count; ++k)
                        onHit(m_ids[slot.first + k]);
                    break;
                }
            }
        }
    }
}

} // namespace zel
