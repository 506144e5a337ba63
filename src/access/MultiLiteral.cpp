// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/MultiLiteral.h"

#include <algorithm>

namespace zel {

namespace {

// The result is a shift that yields 2^log2 cells, at least 16 and at least twice the entries.
// Example: 20 entries with 64 bits gives log2 6 (64 cells) and shift 58.
unsigned shiftFor(size_t entries, unsigned bits)
{
    // At most half full: probes stay short.
    unsigned log2 = 4;
    while ((size_t(1) << log2) < entries * 2)
        ++log2;
    return bits - log2;
}

} // namespace

bool MultiLiteral::add(std::string_view literal, uint32_t id)
{
    if (literal.size() < kMinLength || literal.size() > kMaxLength)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(literal.data());
    // Length is kept apart because the packed key zero-fills its unused bytes. Equal keys of
    // different lengths stay in separate tables.
    m_pending[literal.size()].emplace_back(pack(p, literal.size()), id);
    return true;
}

void MultiLiteral::build()
{
    m_pairMask.assign(65536, 0);
    size_t quads = 0;
    for (size_t length = kMinLength; length <= kMaxLength; ++length)
        quads += length >= 4 ? m_pending[length].size() : 0;
    // Doubling here and again in shiftFor keeps the quad mask about a quarter full. Example: 10
    // quads give 40 and log2 6, so shift 26 and 64 bytes.
    m_quadShift = shiftFor(std::max<size_t>(quads, 1) * 2, 32); // sparse: a cheap first filter
    m_quadMask.assign(size_t(1) << (32 - m_quadShift), 0);

    size_t total = 0;
    for (const auto &pending : m_pending)
        total += pending.size();
    m_ids.clear();
    m_ids.reserve(total);
    // Example: 100 literals take 32 words (32 × 4 ≥ 100). The shift then takes the top 5 bits of
    // the hash.
    unsigned filterLog2 = 1; // of its words: four literals a word
    while ((size_t(1) << filterLog2) * 4 < total)
        ++filterLog2;
    m_filterShift = 64 - filterLog2;
    m_filter.assign(size_t(1) << filterLog2, 0);

    for (size_t length = kMinLength; length <= kMaxLength; ++length) {
        auto &pending = m_pending[length];
        Table &table = m_tables[length];
        if (pending.empty()) {
            table = Table();
            continue;
        }
        // Ids of one literal together, in ascending order.
        std::sort(pending.begin(), pending.end());
        size_t distinct = 0;
        for (size_t i = 0; i < pending.size(); ++i)
            distinct += i == 0 || pending[i].first != pending[i - 1].first;
        // The table is sized by distinct keys, because every id of a key shares one slot.
        table.shift = shiftFor(distinct, 64);
        table.cells.assign(size_t(1) << (64 - table.shift), Slot());
        const size_t mask = table.cells.size() - 1;
        const auto bit = static_cast<uint8_t>(1u << (length - kMinLength));
        for (size_t i = 0; i < pending.size();) {
            const uint64_t key = pending[i].first;
            Slot slot;
            slot.key = key;
            slot.first = static_cast<uint32_t>(m_ids.size());
            for (; i < pending.size() && pending[i].first == key; ++i)
                m_ids.push_back(pending[i].second);
            slot.count = static_cast<uint32_t>(m_ids.size()) - slot.first;
            size_t h = hashOf(key, table.shift);
            // This is linear probing. It ends because the table is at most half full, and a filled
            // slot always has a count of at least 1.
            while (table.cells[h].count != 0)
                h = (h + 1) & mask;
            table.cells[h] = slot;

            const uint64_t hash = filterHash(key, length);
            m_filter[(hash * 0x9E3779B97F4A7C15ull) >> m_filterShift] |= filterBits(hash);
            m_pairMask[key & 0xFFFF] |= bit;
            if (length >= 4)
                m_quadMask[quadHash(static_cast<uint32_t>(key), m_quadShift)] |= bit;
        }
        // The staging vectors are released, so only the built tables take up memory afterwards.
        pending.clear();
        pending.shrink_to_fit();
    }
}

size_t MultiLiteral::memoryBytes() const
{
    // Capacities are counted rather than sizes, because they are what the vectors actually hold.
    size_t bytes = m_ids.capacity() * sizeof(uint32_t) + m_pairMask.capacity()
        + m_quadMask.capacity() + m_filter.capacity() * sizeof(uint64_t);
    for (const Table &table : m_tables)
        bytes += table.cells.capacity() * sizeof(Slot);
    return bytes;
}

} // namespace zel
