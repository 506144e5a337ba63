// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/DelimitedLiterals.h"

#include <algorithm>

namespace zel {

bool DelimitedLiterals::add(std::string_view literal, const Delimiters &delimiters, uint32_t id)
{
    // An id with the top bit set is refused, because a slot's ref uses that bit to mark a list.
    if (literal.empty() || (id & kList))
        return false;
    auto kind = std::find_if(
        m_kinds.begin(), m_kinds.end(), [&](const Kind &k) { return k.delimiters == delimiters; });
    Kind fresh;
    Kind *target = kind != m_kinds.end() ? &*kind : &fresh;
    // A new kind gets its byte classes from its before and terminator sets, so that a scan reads
    // one table per byte.
    if (target == &fresh) {
        if (m_kinds.size() == kMaxKinds)
            return false;
        fresh.delimiters = delimiters;
        for (unsigned b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            fresh.classes[b] = static_cast<uint8_t>((has(delimiters.before, byte) ? kBefore : 0)
                | (has(delimiters.terminators, byte) ? kTerminator : 0));
        }
    }
    const auto *p = reinterpret_cast<const unsigned char *>(literal.data());
    for (size_t i = 0; i < literal.size(); ++i) {
        if (target->classes[p[i]] & kTerminator)
            return false;
    }
    // The fresh kind is stored only now, so a refused literal never takes up one of the kMaxKinds
    // places.
    if (target == &fresh)
        target = &m_kinds.emplace_back(std::move(fresh));
    // lookUpAt skips any candidate whose length lies outside this range without hashing it.
    target->shortest = std::min(target->shortest, literal.size());
    target->longest = std::max(target->longest, literal.size());
    target->pending.emplace_back(hashOf(p, literal.size()), id);
    return true;
}

void DelimitedLiterals::build()
{
    for (Kind &kind : m_kinds) {
        auto &pending = kind.pending;
        // The ids of one literal together.
        std::sort(pending.begin(), pending.end());
        size_t distinct = 0;
        for (size_t i = 0; i < pending.size(); ++i)
            distinct += i == 0 || pending[i].first != pending[i - 1].first;
        // At most half full: a lookup of a string that is not there ends after a probe or two.
        unsigned log2 = 4;
        while ((size_t(1) << log2) < distinct * 2)
            ++log2;
        kind.shift = 64 - log2;
        kind.cells.assign(size_t(1) << log2, Slot());
        unsigned filterLog2 = 1; // of its words: four literals a word
        // For example, 100 distinct hashes give filterLog2 5: 32 words, for four literals each, is
        // at least 100.
        while ((size_t(1) << filterLog2) * 4 < distinct)
            ++filterLog2;
        kind.filterShift = 64 - filterLog2;
        kind.filter.assign(size_t(1) << filterLog2, 0);
        const size_t mask = kind.cells.size() - 1;
        for (size_t i = 0; i < pending.size();) {
            const uint64_t hash = pending[i].first;
            kind.filter[filterWord(hash, kind.filterShift)] |= filterBits(hash);
            size_t j = i;
            while (j < pending.size() && pending[j].first == hash)
                ++j;
            Slot slot;
            slot.tag = tagOf(hash);
            // A hash with one id stores it in the slot. Several ids go to m_lists as a count
            // followed by the ids, and ref holds that place with kList set.
            if (j - i == 1) {
                slot.ref = pending[i].second;
            } else {
                slot.ref = static_cast<uint32_t>(m_lists.size()) | kList;
                m_lists.push_back(static_cast<uint32_t>(j - i));
                for (size_t k = i; k < j; ++k)
                    m_lists.push_back(pending[k].second);
            }
            size_t h = static_cast<size_t>(hash >> kind.shift);
            // Linear probing always ends, because the table is at most half full.
            while (kind.cells[h].tag != 0)
                h = (h + 1) & mask;
            kind.cells[h] = slot;
            i = j;
        }
        // Once pending is freed, a later add() would not reach the built tables.
        pending.clear();
        pending.shrink_to_fit();
    }
    m_lists.shrink_to_fit();
}

size_t DelimitedLiterals::memoryBytes() const
{
    // The sizes are counted by capacity, not by size, to give what the vectors actually hold.
    size_t bytes = m_lists.capacity() * sizeof(uint32_t) + m_kinds.capacity() * sizeof(Kind);
    for (const Kind &kind : m_kinds)
        bytes += kind.cells.capacity() * sizeof(Slot) + kind.filter.capacity() * sizeof(uint64_t);
    return bytes;
}

} // namespace zel
