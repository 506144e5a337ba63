// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/Pattern.h"

#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string.h> // memmem
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zel {

void lowerAscii(std::string &text)
{
    platform::lowerAsciiInPlace(text);
}

std::string loweredAscii(std::string_view text)
{
    return platform::toLowerAscii(text);
}

namespace {

// Deep nesting is only ever a mistake or an attack on the parser's own stack.
constexpr int kMaxNesting = 400;
// Per-pattern limits of the lazily built DFA; beyond them the search continues on state sets.
constexpr size_t kMaxDfaStates = 2000;
constexpr size_t kMaxDfaTransitionBytes = 1u << 20;
constexpr size_t kMaxDfaSetBytes = 1u << 20;
// The memo of the backtracking search (bits: instructions x positions).
constexpr size_t kMaxMemoBits = size_t(1) << 25;

// One character at p (p < end). A byte that does not start a valid UTF-8 sequence is the
// character of the same number, so any byte string is a text.
inline size_t decodeChar(const unsigned char *p, const unsigned char *end, char32_t &cp)
{
    const unsigned b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    const size_t avail = static_cast<size_t>(end - p);
    auto cont = [&](size_t k) { return avail > k && (p[k] & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (cont(1)) {
            cp = ((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            return 2;
        }
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (cont(1) && cont(2)) {
            const char32_t c = ((b0 & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
                cp = c;
                return 3;
            }
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (cont(1) && cont(2) && cont(3)) {
            const char32_t c = ((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6)
                | (p[3] & 0x3Fu);
            if (c >= 0x10000 && c <= 0x10FFFF) {
                cp = c;
                return 4;
            }
        }
    }
    cp = b0;
    return 1;
}

void decodeAll(std::string_view text, std::u32string &out)
{
    out.resize(text.size()); // never more characters than bytes
    auto *p = reinterpret_cast<const unsigned char *>(text.data());
    auto *end = p + text.size();
    size_t n = 0;
    while (p < end) {
        if (*p < 0x80) {
            out[n++] = *p++;
            continue;
        }
        char32_t cp;
        p += decodeChar(p, end, cp);
        out[n++] = cp;
    }
    out.resize(n);
}

constexpr char32_t kLastChar = 0x10FFFF;

struct CharSet {
    bool negated = false;
    std::array<uint64_t, 2> ascii {};
    std::vector<std::pair<char32_t, char32_t>> ranges; // above ASCII, inclusive, sorted, merged

    void add(char32_t lo, char32_t hi)
    {
        for (char32_t c = lo; c <= hi && c < 128; ++c)
            ascii[c >> 6] |= uint64_t(1) << (c & 63);
        if (hi >= 128)
            ranges.emplace_back(std::max<char32_t>(lo, 128), hi);
    }
    void finish()
    {
        std::sort(ranges.begin(), ranges.end());
        std::vector<std::pair<char32_t, char32_t>> merged;
        for (const auto &r : ranges) {
            if (!merged.empty() && r.first <= merged.back().second + 1)
                merged.back().second = std::max(merged.back().second, r.second);
            else
                merged.push_back(r);
        }
        ranges = std::move(merged);
    }
    bool contains(char32_t c) const
    {
        bool in;
        if (c < 128) {
            in = (ascii[c >> 6] >> (c & 63)) & 1;
        } else {
            auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(c, kLastChar));
            in = it != ranges.begin() && std::prev(it)->second >= c;
        }
        return in != negated;
    }
    bool matchesNothing() const
    {
        const bool noMember = ascii[0] == 0 && ascii[1] == 0 && ranges.empty();
        const bool allMembers = ascii[0] == ~uint64_t(0) && ascii[1] == ~uint64_t(0)
            && ranges.size() == 1 && ranges[0].first == 128 && ranges[0].second >= kLastChar;
        return negated ? allMembers : noMember;
    }
};

// ---- syntax tree ---------------------------------------------------------------------------

enum class NodeKind : uint8_t {
    Empty,
    Char,
    Any,
    Set,
    Concat,
    Alt,
    Repeat,
    Group,
    Capture,
    Backref,
    NotAhead,
    EndAssert,
};

enum class RepeatKind : uint8_t { Optional, Star, Plus };

// The tree of one pattern lives in an arena that is dropped as a whole after compiling: a
// list holds patterns by the hundred thousand, and one allocation per node would dominate
// the time it takes to load it. The arena starts in a buffer of the caller (on its stack)
// and continues in heap blocks when a pattern is large.
class Arena {
public:
    Arena(std::byte *buffer, size_t size)
        : m_next(buffer)
        , m_end(buffer + size)
    {
    }
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    void *allocate(size_t bytes, size_t align)
    {
        std::byte *at = aligned(m_next, align);
        if (at > m_end || static_cast<size_t>(m_end - at) < bytes) {
            const size_t block = std::max<size_t>(bytes + align, 16384);
            m_blocks.push_back(std::make_unique<std::byte[]>(block));
            m_next = m_blocks.back().get();
            m_end = m_next + block;
            at = aligned(m_next, align);
        }
        m_next = at + bytes;
        return at;
    }

private:
    static std::byte *aligned(std::byte *p, size_t align) // align: a power of two
    {
        const auto address = reinterpret_cast<uintptr_t>(p);
        return p + (((address + align - 1) & ~uintptr_t(align - 1)) - address);
    }
    std::byte *m_next;
    std::byte *m_end;
    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
};

struct Node;

// The children of a node: pointers in arena memory, never freed one by one.
class NodeList {
public:
    explicit NodeList(Arena &arena)
        : m_arena(&arena)
    {
    }
    void push_back(Node *node)
    {
        if (m_size == m_capacity) {
            const uint32_t capacity = m_capacity ? 2 * m_capacity : 4;
            auto *items = static_cast<Node **>(
                m_arena->allocate(capacity * sizeof(Node *), alignof(Node *)));
            if (m_size)
                std::memcpy(items, m_items, m_size * sizeof(Node *));
            m_items = items;
            m_capacity = capacity;
        }
        m_items[m_size++] = node;
    }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Node *operator[](size_t i) const { return m_items[i]; }
    Node *front() const { return m_items[0]; }
    Node *back() const { return m_items[m_size - 1]; }
    Node *const *begin() const { return m_items; }
    Node *const *end() const { return m_items + m_size; }

private:
    Arena *m_arena;
    Node **m_items = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
};

struct Node {
    NodeKind kind = NodeKind::Empty;
    RepeatKind rep = RepeatKind::Optional;
    bool greedy = true;
    char32_t ch = 0; // Char
    uint32_t index = 0; // Set: set index; Capture, Backref: group number
    NodeList kids;

    Node(NodeKind k, Arena &arena)
        : kind(k)
        , kids(arena)
    {
    }
};
using NodePtr = Node *;

// The one character test an element stands for, or null (defined with the tree facts).
const Node *singleTest(const Node &n);

class Parser {
public:
    // sets: where the character sets go (cleared here); nodes refer to them by index.
    Parser(std::u32string_view s, Arena &arena, std::vector<CharSet> &setsOut)
        : sets(setsOut)
        , m_s(s)
        , m_arena(arena)
    {
        sets.clear();
    }

    std::vector<CharSet> &sets;
    uint32_t kinds = 0; // bit per NodeKind in the tree
    bool searchNeeded = false; // a back-reference, or "!" before more than one character test
    uint32_t groups = 0;
    bool anchored = false;
    bool failed = false;
    PatternError error;

    NodePtr parse()
    {
        if (!m_s.empty() && m_s[0] == '^') {
            anchored = true;
            m_i = 1;
        }
        NodePtr root = parseAlt(0);
        if (failed)
            return nullptr;
        if (m_i < m_s.size()) {
            // parseAlt stops only at a ")" or "}" nobody opened.
            fail(m_i, m_s[m_i] == ')' ? "unbalanced ')'" : "unbalanced '}'");
            return nullptr;
        }
        for (const auto &[group, column] : m_backrefs) {
            if (group >= groups) {
                fail(column,
                    "back-reference to group " + std::to_string(group) + ", which does not exist");
                return nullptr;
            }
        }
        return root;
    }

private:
    std::u32string_view m_s;
    Arena &m_arena;
    size_t m_i = 0;

    // Nodes are never destroyed one by one: the arena goes away with the whole tree.
    NodePtr make(NodeKind kind)
    {
        kinds |= 1u << static_cast<unsigned>(kind);
        return new (m_arena.allocate(sizeof(Node), alignof(Node))) Node(kind, m_arena);
    }
    NodePtr makeChar(char32_t c)
    {
        NodePtr n = make(NodeKind::Char);
        n->ch = c;
        return n;
    }
    std::vector<std::pair<uint32_t, size_t>> m_backrefs; // group, position

    void fail(size_t position, std::string reason)
    {
        if (failed)
            return;
        failed = true;
        error.column = static_cast<uint32_t>(position + 1);
        error.reason = std::move(reason);
    }
    bool atEnd() const { return m_i >= m_s.size(); }
    static bool isQuantifier(char32_t c) { return c == '?' || c == '*' || c == '+'; }

    NodePtr parseAlt(int depth)
    {
        if (depth > kMaxNesting) {
            fail(m_i, "nested too deeply");
            return nullptr;
        }
        NodePtr first = parseConcat(depth);
        if (failed)
            return nullptr;
        if (atEnd() || m_s[m_i] != '|')
            return first;
        auto alt = make(NodeKind::Alt);
        alt->kids.push_back(std::move(first));
        while (!atEnd() && m_s[m_i] == '|') {
            ++m_i;
            NodePtr next = parseConcat(depth);
            if (failed)
                return nullptr;
            alt->kids.push_back(std::move(next));
        }
        return alt;
    }

    NodePtr parseConcat(int depth)
    {
        auto concat = make(NodeKind::Concat);
        while (!atEnd()) {
            const char32_t c = m_s[m_i];
            if (c == '|' || c == ')' || c == '}')
                break;
            NodePtr element = parseRepeat(depth);
            if (failed)
                return nullptr;
            concat->kids.push_back(std::move(element));
        }
        if (concat->kids.empty())
            return make(NodeKind::Empty);
        if (concat->kids.size() == 1)
            return std::move(concat->kids.front());
        return concat;
    }

    NodePtr parseRepeat(int depth)
    {
        if (depth > kMaxNesting) {
            fail(m_i, "nested too deeply");
            return nullptr;
        }
        if (m_s[m_i] == '!') {
            const size_t bang = m_i++;
            if (atEnd() || m_s[m_i] == '|' || m_s[m_i] == ')' || m_s[m_i] == '}') {
                fail(bang, "'!' without an element after it");
                return nullptr;
            }
            NodePtr inner = parseRepeat(depth + 1);
            if (failed)
                return nullptr;
            auto node = make(NodeKind::NotAhead);
            node->kids.push_back(std::move(inner));
            if (!singleTest(*inner))
                searchNeeded = true;
            return node;
        }
        NodePtr atom = parseAtom(depth);
        if (failed)
            return nullptr;
        if (!atEnd() && isQuantifier(m_s[m_i])) {
            auto rep = make(NodeKind::Repeat);
            const char32_t q = m_s[m_i++];
            rep->rep = q == '?' ? RepeatKind::Optional
                                : (q == '*' ? RepeatKind::Star : RepeatKind::Plus);
            if (!atEnd() && m_s[m_i] == '?') {
                rep->greedy = false;
                ++m_i;
            }
            rep->kids.push_back(std::move(atom));
            atom = std::move(rep);
            if (!atEnd() && isQuantifier(m_s[m_i])) {
                fail(m_i, "nothing to repeat");
                return nullptr;
            }
        }
        return atom;
    }

    NodePtr group(NodeKind kind, char32_t close, int depth)
    {
        const size_t open = m_i++;
        NodePtr inner = parseAlt(depth + 1);
        if (failed)
            return nullptr;
        if (atEnd()) {
            fail(open, close == ')' ? "'(' without ')'" : "'{' without '}'");
            return nullptr;
        }
        if (m_s[m_i] != close) {
            fail(m_i, m_s[m_i] == ')' ? "unbalanced ')'" : "unbalanced '}'");
            return nullptr;
        }
        ++m_i;
        auto node = make(kind);
        node->kids.push_back(std::move(inner));
        return node;
    }

    NodePtr setNode(CharSet set)
    {
        set.finish();
        auto node = make(NodeKind::Set);
        node->index = static_cast<uint32_t>(sets.size());
        sets.push_back(std::move(set));
        return node;
    }
    NodePtr rangeSet(
        std::initializer_list<std::pair<char32_t, char32_t>> ranges, bool negated = false)
    {
        CharSet set;
        set.negated = negated;
        for (const auto &r : ranges)
            set.add(r.first, r.second);
        return setNode(std::move(set));
    }
    NodePtr oneOrMore(NodePtr element)
    {
        auto rep = make(NodeKind::Repeat);
        rep->rep = RepeatKind::Plus;
        rep->kids.push_back(std::move(element));
        return rep;
    }
    NodePtr quoted(char32_t quote)
    {
        auto concat = make(NodeKind::Concat);
        concat->kids.push_back(makeChar(quote));
        auto star = make(NodeKind::Repeat);
        star->rep = RepeatKind::Star;
        star->kids.push_back(rangeSet({ { quote, quote } }, true));
        concat->kids.push_back(std::move(star));
        concat->kids.push_back(makeChar(quote));
        return concat;
    }

    NodePtr abbreviation(char32_t letter)
    {
        switch (letter) {
        case 'a':
            return rangeSet({ { 'a', 'z' }, { 'A', 'Z' }, { '0', '9' } });
        case 'b':
            return rangeSet({ { ' ', ' ' }, { '\t', '\t' } });
        case 'c':
            return rangeSet({ { 'a', 'z' }, { 'A', 'Z' } });
        case 'd':
            return rangeSet({ { '0', '9' } });
        case 'h':
            return rangeSet({ { '0', '9' }, { 'a', 'f' }, { 'A', 'F' } });
        case 'n': {
            auto alt = make(NodeKind::Alt);
            auto crlf = make(NodeKind::Concat);
            crlf->kids.push_back(makeChar('\r'));
            crlf->kids.push_back(makeChar('\n'));
            alt->kids.push_back(std::move(crlf));
            alt->kids.push_back(makeChar('\n'));
            alt->kids.push_back(makeChar('\r'));
            return alt;
        }
        case 'q': {
            auto alt = make(NodeKind::Alt);
            alt->kids.push_back(quoted('"'));
            alt->kids.push_back(quoted('\''));
            return alt;
        }
        case 'w':
            return oneOrMore(rangeSet({ { 'a', 'z' }, { 'A', 'Z' } }));
        case 'z':
            return oneOrMore(rangeSet({ { '0', '9' } }));
        default:
            return nullptr;
        }
    }

    NodePtr parseAtom(int depth)
    {
        const size_t at = m_i;
        const char32_t c = m_s[m_i];
        switch (c) {
        case '(':
            return group(NodeKind::Group, ')', depth);
        case '{': {
            const uint32_t number = groups++;
            NodePtr node = group(NodeKind::Capture, '}', depth);
            if (node)
                node->index = number;
            return node;
        }
        case '[':
            return parseSet();
        case '.':
            ++m_i;
            return make(NodeKind::Any);
        case ']':
            fail(at, "unbalanced ']'");
            return nullptr;
        case '?':
        case '*':
        case '+':
            fail(at, "nothing to repeat");
            return nullptr;
        case '$':
            ++m_i;
            if (m_i == m_s.size())
                return make(NodeKind::EndAssert);
            return makeChar('$');
        case '\\': {
            ++m_i;
            if (atEnd()) {
                fail(at, "'\\' at the end of the pattern");
                return nullptr;
            }
            const char32_t e = m_s[m_i++];
            if (e >= '0' && e <= '9') {
                auto node = make(NodeKind::Backref);
                searchNeeded = true;
                node->index = e - '0';
                m_backrefs.emplace_back(node->index, at);
                return node;
            }
            if (NodePtr abbr = abbreviation(e))
                return abbr;
            return makeChar(e);
        }
        default:
            ++m_i;
            return makeChar(c);
        }
    }

    bool setChar(char32_t &out)
    {
        if (m_s[m_i] == '\\') {
            if (m_i + 1 >= m_s.size()) {
                fail(m_i, "'\\' at the end of the pattern");
                return false;
            }
            const char32_t e = m_s[m_i + 1];
            out = e == 't' ? U'\t' : e;
            m_i += 2;
            return true;
        }
        out = m_s[m_i++];
        return true;
    }

    NodePtr parseSet()
    {
        const size_t open = m_i++;
        CharSet set;
        if (!atEnd() && m_s[m_i] == '^') {
            set.negated = true;
            ++m_i;
        }
        for (;;) {
            if (atEnd()) {
                fail(open, "'[' without ']'");
                return nullptr;
            }
            if (m_s[m_i] == ']') {
                ++m_i;
                break;
            }
            const size_t start = m_i;
            char32_t lo;
            if (!setChar(lo))
                return nullptr;
            if (!atEnd() && m_s[m_i] == '-') {
                const size_t dash = m_i++;
                if (atEnd()) {
                    fail(dash, "range without an end character");
                    return nullptr;
                }
                if (m_s[m_i] == ']') {
                    fail(dash, "range ends with ']'");
                    return nullptr;
                }
                char32_t hi;
                if (!setChar(hi))
                    return nullptr;
                if (hi < lo) {
                    fail(start, "range end below its start");
                    return nullptr;
                }
                set.add(lo, hi);
            } else {
                set.add(lo, lo);
            }
        }
        return setNode(std::move(set));
    }
};

// ---- facts about the tree ------------------------------------------------------------------

// May match without consuming text (zero-width elements count as possibly empty).
bool maybeEmpty(const Node &n)
{
    switch (n.kind) {
    case NodeKind::Empty:
    case NodeKind::Backref:
    case NodeKind::NotAhead:
    case NodeKind::EndAssert:
        return true;
    case NodeKind::Char:
    case NodeKind::Any:
    case NodeKind::Set:
        return false;
    case NodeKind::Concat:
        return std::all_of(n.kids.begin(), n.kids.end(), [](auto &k) { return maybeEmpty(*k); });
    case NodeKind::Alt:
        return std::any_of(n.kids.begin(), n.kids.end(), [](auto &k) { return maybeEmpty(*k); });
    case NodeKind::Repeat:
        return n.rep != RepeatKind::Plus || maybeEmpty(*n.kids[0]);
    case NodeKind::Group:
    case NodeKind::Capture:
        return maybeEmpty(*n.kids[0]);
    }
    return true;
}

// Surely matches the empty string at any position (no zero-width conditions on the way).
bool surelyEmptyAnywhere(const Node &n)
{
    switch (n.kind) {
    case NodeKind::Empty:
        return true;
    case NodeKind::Backref:
    case NodeKind::NotAhead:
    case NodeKind::EndAssert:
    case NodeKind::Char:
    case NodeKind::Any:
    case NodeKind::Set:
        return false;
    case NodeKind::Concat:
        return std::all_of(
            n.kids.begin(), n.kids.end(), [](auto &k) { return surelyEmptyAnywhere(*k); });
    case NodeKind::Alt:
        return std::any_of(
            n.kids.begin(), n.kids.end(), [](auto &k) { return surelyEmptyAnywhere(*k); });
    case NodeKind::Repeat:
        return n.rep != RepeatKind::Plus || surelyEmptyAnywhere(*n.kids[0]);
    case NodeKind::Group:
    case NodeKind::Capture:
        return surelyEmptyAnywhere(*n.kids[0]);
    }
    return false;
}

bool neverMatches(const Node &n, const std::vector<CharSet> &sets)
{
    switch (n.kind) {
    case NodeKind::Set:
        return sets[n.index].matchesNothing();
    case NodeKind::Concat:
        return std::any_of(
            n.kids.begin(), n.kids.end(), [&](auto &k) { return neverMatches(*k, sets); });
    case NodeKind::Alt:
        return std::all_of(
            n.kids.begin(), n.kids.end(), [&](auto &k) { return neverMatches(*k, sets); });
    case NodeKind::Repeat:
        return n.rep == RepeatKind::Plus && neverMatches(*n.kids[0], sets);
    case NodeKind::Group:
    case NodeKind::Capture:
        return neverMatches(*n.kids[0], sets);
    case NodeKind::NotAhead:
        return surelyEmptyAnywhere(*n.kids[0]);
    default:
        return false;
    }
}

bool contains(const Node &n, NodeKind kind)
{
    if (n.kind == kind)
        return true;
    return std::any_of(n.kids.begin(), n.kids.end(), [&](auto &k) { return contains(*k, kind); });
}

// The one character test an element stands for ("x", ".", "[...]", "\\d", "(x)"), or null.
const Node *singleTest(const Node &n)
{
    switch (n.kind) {
    case NodeKind::Char:
    case NodeKind::Any:
    case NodeKind::Set:
        return &n;
    case NodeKind::Group:
        return singleTest(*n.kids[0]);
    default:
        return nullptr;
    }
}

// Back-references, and "!" before anything but one character test, need the search.
bool needsSearch(const Node &n)
{
    if (n.kind == NodeKind::Backref)
        return true;
    if (n.kind == NodeKind::NotAhead && !singleTest(*n.kids[0]))
        return true;
    return std::any_of(n.kids.begin(), n.kids.end(), [](auto &k) { return needsSearch(*k); });
}

// Collects literal runs into a vector of strings that is reused from pattern to pattern, so
// that the strings keep their storage.
class RunCollector {
public:
    explicit RunCollector(std::vector<std::string> &out)
        : m_out(out)
    {
    }
    std::string &start()
    {
        if (m_used == m_out.size())
            m_out.emplace_back();
        std::string &run = m_out[m_used++];
        run.clear();
        return run;
    }
    void finish() { m_out.resize(m_used); }

private:
    std::vector<std::string> &m_out;
    size_t m_used = 0;
};

// ASCII literal runs every match must contain.
void requiredLiterals(const Node &n, RunCollector &out)
{
    switch (n.kind) {
    case NodeKind::Char:
        if (n.ch < 128)
            out.start() += static_cast<char>(n.ch);
        break;
    case NodeKind::Concat: {
        std::string *run = nullptr;
        for (const Node *k : n.kids) {
            if (k->kind == NodeKind::Char && k->ch < 128) {
                if (!run)
                    run = &out.start();
                *run += static_cast<char>(k->ch);
                continue;
            }
            run = nullptr; // the collector may move its strings from here on
            requiredLiterals(*k, out);
        }
        break;
    }
    case NodeKind::Repeat:
        if (n.rep == RepeatKind::Plus)
            requiredLiterals(*n.kids[0], out);
        break;
    case NodeKind::Group:
    case NodeKind::Capture:
        requiredLiterals(*n.kids[0], out);
        break;
    default:
        break;
    }
}

// A choice of ASCII literals of which every match contains one; empty when none is known.
using Choice = std::vector<std::string>;

// More literals than this are no help to an index.
constexpr size_t kMaxChoice = 16;

size_t shortestOf(const Choice &c)
{
    size_t shortest = SIZE_MAX;
    for (const std::string &l : c)
        shortest = std::min(shortest, l.size());
    return shortest;
}

// The better of two choices for an index: the one whose shortest literal is longer, then the
// one with fewer literals.
bool betterChoice(const Choice &a, const Choice &b)
{
    if (b.empty())
        return !a.empty();
    if (a.empty())
        return false;
    const size_t sa = shortestOf(a), sb = shortestOf(b);
    return sa != sb ? sa > sb : a.size() < b.size();
}

Choice choiceOf(const Node &n)
{
    switch (n.kind) {
    case NodeKind::Char:
        if (n.ch < 128)
            return { std::string(1, static_cast<char>(n.ch)) };
        return {};
    case NodeKind::Concat: {
        // Each run of characters, and each element, is passed by every match: the best one.
        Choice best;
        std::string run;
        auto consider = [&](Choice c) {
            if (betterChoice(c, best))
                best = std::move(c);
        };
        for (const Node *k : n.kids) {
            if (k->kind == NodeKind::Char && k->ch < 128) {
                run += static_cast<char>(k->ch);
                continue;
            }
            if (!run.empty())
                consider({ std::move(run) });
            run.clear();
            consider(choiceOf(*k));
        }
        if (!run.empty())
            consider({ std::move(run) });
        return best;
    }
    case NodeKind::Alt: {
        // Every alternative must bring a literal of its own.
        Choice all;
        for (const Node *k : n.kids) {
            Choice c = choiceOf(*k);
            if (c.empty() || all.size() + c.size() > kMaxChoice)
                return {};
            std::move(c.begin(), c.end(), std::back_inserter(all));
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }
    case NodeKind::Repeat:
        if (n.rep == RepeatKind::Plus)
            return choiceOf(*n.kids[0]);
        return {};
    case NodeKind::Group:
    case NodeKind::Capture:
        return choiceOf(*n.kids[0]);
    default:
        return {};
    }
}

// Whether the tree is a non-empty run of ASCII characters, optionally ending in "$"; and
// whether it ends so.
std::pair<bool, bool> plainLiteralForm(const Node &n)
{
    auto ascii = [](const Node &k) { return k.kind == NodeKind::Char && k.ch < 128; };
    if (ascii(n))
        return { true, false };
    if (n.kind != NodeKind::Concat)
        return { false, false };
    size_t count = n.kids.size();
    const bool end = count > 1 && n.kids.back()->kind == NodeKind::EndAssert;
    if (end)
        --count;
    for (size_t i = 0; i < count; ++i) {
        if (!ascii(*n.kids[i]))
            return { false, false };
    }
    return { true, end };
}

// ---- program -------------------------------------------------------------------------------

enum class Op : uint8_t {
    Char, // y: the character
    Any, //
    Set, // y: set index
    Split, // x preferred, y alternative
    Jmp, // x
    Save, // y: capture slot
    Mark, // y: register; remembers the position where a loop iteration began
    Check, // y: register; fails when the iteration consumed nothing
    Backref, // y: group
    NotAhead, // body at pc + 1 ending in SubMatch; x: continuation; y: lookahead number
    NotNext, // "!" of one character test: y: the test; x: continuation
    SubMatch, //
    AssertEnd, //
    Match, //
};

struct Inst {
    Op op;
    uint32_t x;
    uint32_t y;
};

struct LookaheadInfo {
    uint32_t body = 0; // first instruction of the body
    uint32_t end = 0; // its SubMatch
    // No back-reference or "!" inside: the answer depends on the position only.
    bool regular = false;
};

class Compiler {
public:
    // Scratch space kept by the caller between patterns; the program copies what it keeps.
    Compiler(std::vector<Inst> &codeBuffer, std::vector<uint8_t> &lookaheadBuffer)
        : code(codeBuffer)
        , inLookahead(lookaheadBuffer)
    {
        code.clear();
        inLookahead.clear();
    }

    std::vector<Inst> &code;
    std::vector<uint8_t> &inLookahead;
    std::vector<LookaheadInfo> lookaheads;
    uint32_t registers = 0;

    void generate(const Node &n)
    {
        switch (n.kind) {
        case NodeKind::Empty:
            break;
        case NodeKind::Char:
            emit(Op::Char, next(), n.ch);
            break;
        case NodeKind::Any:
            emit(Op::Any, next());
            break;
        case NodeKind::Set:
            emit(Op::Set, next(), n.index);
            break;
        case NodeKind::Concat:
            for (const auto &k : n.kids)
                generate(*k);
            break;
        case NodeKind::Alt: {
            std::vector<uint32_t> jumps;
            for (size_t i = 0; i + 1 < n.kids.size(); ++i) {
                const uint32_t split = emit(Op::Split, next(), 0);
                generate(*n.kids[i]);
                jumps.push_back(emit(Op::Jmp, 0));
                code[split].y = pc();
            }
            generate(*n.kids.back());
            for (uint32_t j : jumps)
                code[j].x = pc();
            break;
        }
        case NodeKind::Group:
            generate(*n.kids[0]);
            break;
        case NodeKind::Capture:
            emit(Op::Save, next(), 2 * n.index);
            generate(*n.kids[0]);
            emit(Op::Save, next(), 2 * n.index + 1);
            break;
        case NodeKind::Backref:
            emit(Op::Backref, next(), n.index);
            break;
        case NodeKind::EndAssert:
            emit(Op::AssertEnd, next());
            break;
        case NodeKind::NotAhead: {
            if (const Node *test = singleTest(*n.kids[0])) {
                // Decided by the next character alone: the automata can carry it.
                const uint32_t at = emit(Op::NotNext, 0, 0);
                ++m_lookaheadDepth;
                code[at].y = pc();
                generate(*test);
                --m_lookaheadDepth;
                code[at].x = pc();
                break;
            }
            const uint32_t number = static_cast<uint32_t>(lookaheads.size());
            const uint32_t at = emit(Op::NotAhead, 0, number);
            LookaheadInfo info;
            info.body = pc();
            info.regular = !contains(*n.kids[0], NodeKind::Backref) && !needsSearch(*n.kids[0]);
            lookaheads.push_back(info);
            ++m_lookaheadDepth;
            generate(*n.kids[0]);
            lookaheads[number].end = emit(Op::SubMatch, 0);
            --m_lookaheadDepth;
            code[at].x = pc();
            break;
        }
        case NodeKind::Repeat:
            repeat(n);
            break;
        }
    }

    void finish() { emit(Op::Match, 0); }

private:
    int m_lookaheadDepth = 0;

    uint32_t pc() const { return static_cast<uint32_t>(code.size()); }
    uint32_t next() const { return pc() + 1; }
    uint32_t emit(Op op, uint32_t x, uint32_t y = 0)
    {
        code.push_back({ op, x, y });
        inLookahead.push_back(m_lookaheadDepth > 0);
        return pc() - 1;
    }
    void setSplit(uint32_t split, bool greedy, uint32_t body, uint32_t after)
    {
        code[split].x = greedy ? body : after;
        code[split].y = greedy ? after : body;
    }

    // Loops whose body may match empty get a progress check, so that the backtracking search
    // never goes round without consuming; the automata ignore it (their state sets stop such
    // loops anyway).
    void repeat(const Node &n)
    {
        const Node &body = *n.kids[0];
        const bool guard = maybeEmpty(body);
        switch (n.rep) {
        case RepeatKind::Optional: {
            const uint32_t split = emit(Op::Split, 0, 0);
            const uint32_t start = pc();
            generate(body);
            setSplit(split, n.greedy, start, pc());
            break;
        }
        case RepeatKind::Star: {
            const uint32_t loop = emit(Op::Split, 0, 0);
            const uint32_t start = pc();
            loopBody(body, guard, loop, n.greedy);
            setSplit(loop, n.greedy, start, pc());
            break;
        }
        case RepeatKind::Plus: {
            const uint32_t start = pc();
            loopBody(body, guard, start, n.greedy);
            break;
        }
        }
    }
    void loopBody(const Node &body, bool guard, uint32_t loopTo, bool greedy)
    {
        uint32_t reg = 0;
        if (guard) {
            reg = registers++;
            emit(Op::Mark, next(), reg);
        }
        generate(body);
        const uint32_t split = emit(Op::Split, 0, 0);
        const uint32_t again = pc();
        if (guard)
            emit(Op::Check, next(), reg);
        emit(Op::Jmp, loopTo);
        setSplit(split, greedy, again, pc());
    }
};

// ---- state sets ----------------------------------------------------------------------------

// The epsilon closure over a program: Split, Jmp, Save, Mark and Check are followed;
// AssertEnd only at the end of the text.
class Closure {
public:
    explicit Closure(const std::vector<Inst> &code)
        : m_code(code)
        , m_stamp(code.size(), 0)
    {
    }

    void newGeneration()
    {
        if (++m_generation == 0) {
            std::fill(m_stamp.begin(), m_stamp.end(), 0);
            m_generation = 1;
        }
    }
    // Adds the instructions reachable from pc to out; true when accept was reached.
    bool add(std::vector<uint32_t> &out, uint32_t pc, bool atEnd, bool keepEndAsserts, Op accept)
    {
        bool accepted = false;
        m_stack.push_back(pc);
        while (!m_stack.empty()) {
            const uint32_t p = m_stack.back();
            m_stack.pop_back();
            if (m_stamp[p] == m_generation)
                continue;
            m_stamp[p] = m_generation;
            const Inst &in = m_code[p];
            switch (in.op) {
            case Op::Split:
                m_stack.push_back(in.y);
                m_stack.push_back(in.x);
                break;
            case Op::Jmp:
            case Op::Save:
            case Op::Mark:
            case Op::Check:
                m_stack.push_back(in.x);
                break;
            case Op::AssertEnd:
                if (atEnd)
                    m_stack.push_back(in.x);
                else if (keepEndAsserts)
                    out.push_back(p);
                break;
            case Op::Match:
            case Op::SubMatch:
                if (in.op == accept)
                    accepted = true;
                out.push_back(p);
                break;
            case Op::NotNext:
                // Waits for the next character; at the end there is none, so it holds.
                if (atEnd)
                    m_stack.push_back(in.x);
                else
                    out.push_back(p);
                break;
            case Op::Char:
            case Op::Any:
            case Op::Set:
                out.push_back(p);
                break;
            case Op::Backref:
            case Op::NotAhead:
                break; // never in programs the automata run
            }
        }
        return accepted;
    }

private:
    const std::vector<Inst> &m_code;
    std::vector<uint32_t> m_stamp;
    uint32_t m_generation = 0;
    std::vector<uint32_t> m_stack;
};

} // namespace

// ---- rules of a fixed shape: matched without instructions ----------------------------------

// A set of characters as the fixed-shape matcher tests it: ASCII by bitmap, and every
// character above ASCII in or out as one (sets written with ASCII characters only).
struct AsciiSet {
    std::array<uint64_t, 2> bits {};
    bool aboveAscii = false;

    bool has(unsigned char b) const
    {
        return b < 128 ? (bits[b >> 6] >> (b & 63)) & 1 : aboveAscii;
    }
    void add(unsigned char lo, unsigned char hi)
    {
        for (unsigned c = lo; c <= hi; ++c)
            bits[c >> 6] |= uint64_t(1) << (c & 63);
    }
};

enum class StepKind : uint8_t {
    Literal, // the bytes [begin, end) of text
    Optional, // ch or nothing
    Choice, // one of the alternatives [begin, end) (ranges of text)
    Test, // one character of set
    Run, // min or more characters of set, as many as there are (nothing that may follow can
         // begin with a character of set, so there is only one way)
    Prefix, // "(S*c)?": nothing, or min or more characters of set followed by ch; the next
            // step is a Literal
    NotNext, // the next character is not in set (the end of the text passes)
    End, // the end of the text
};

struct Step {
    StepKind kind;
    uint8_t set = 0; // into sets
    uint8_t min = 0; // Run, Prefix
    char ch = 0; // Optional, Prefix
    uint16_t begin = 0;
    uint16_t end = 0;
};

// Administrators' host rules, "^https?://([^/]*\.)?example\.com(/|:|$)" and their kin, are
// the bulk of big URL lists. Their shape (anchored; literals, optional characters, choices of
// literals, one-character tests, an optional sub-domain prefix) is matched directly: loading
// skips the syntax tree, a check generates no instructions and builds no automaton, and the
// work is a few comparisons and one search for the domain.
struct FastProgram {
    std::string text;
    std::vector<Step> steps;
    std::vector<std::pair<uint16_t, uint16_t>> choices; // ranges of text
    std::vector<AsciiSet> sets;
    // Scratch of the recogniser: the alternatives of one group.
    std::string groupChars;
    std::vector<uint16_t> groupEnds;

    void clear()
    {
        text.clear();
        steps.clear();
        choices.clear();
        sets.clear();
    }
};

// The part of a program that rules of one form share: the sets' bitmaps, the steps and the
// choices (whose offsets refer to each rule's own text). Host rules differ in their domain
// only, and a list of them has a few dozen forms (one per length of domain): the forms stay in
// the processor's cache while a check reads a rule, and each rule keeps just its text.
// Layout in 64-bit words: the sets' bitmaps (two words each), the steps, the choices.
struct FastShape {
    std::vector<uint64_t> words;
    uint8_t steps = 0;
    uint8_t sets = 0;
    uint8_t choices = 0;
    uint8_t aboveAscii = 0; // bit per set
    uint16_t stepsAt = 0; // in bytes
    uint16_t choicesAt = 0;

    const unsigned char *bytes() const
    {
        return reinterpret_cast<const unsigned char *>(words.data());
    }
};

// The shape of f, shared with the programs this thread compiled before it when it is theirs.
std::shared_ptr<const FastShape> sharedShape(const FastProgram &f)
{
    // Built in scratch space first: most shapes are met before.
    thread_local FastShape shape;
    shape.steps = static_cast<uint8_t>(f.steps.size());
    shape.sets = static_cast<uint8_t>(f.sets.size());
    shape.choices = static_cast<uint8_t>(f.choices.size());
    shape.aboveAscii = 0;
    shape.stepsAt = static_cast<uint16_t>(2 * shape.sets * sizeof(uint64_t));
    shape.choicesAt = static_cast<uint16_t>(shape.stepsAt + shape.steps * sizeof(Step));
    const size_t bytes = shape.choicesAt + shape.choices * 2 * sizeof(uint16_t);
    shape.words.assign((bytes + 7) / 8, 0);
    auto *out = reinterpret_cast<unsigned char *>(shape.words.data());
    for (size_t i = 0; i < f.sets.size(); ++i) {
        std::memcpy(out + 16 * i, f.sets[i].bits.data(), 16);
        if (f.sets[i].aboveAscii)
            shape.aboveAscii |= static_cast<uint8_t>(1u << i);
    }
    if (shape.steps)
        std::memcpy(out + shape.stepsAt, f.steps.data(), shape.steps * sizeof(Step));
    for (size_t i = 0; i < f.choices.size(); ++i) {
        const uint16_t range[2] = { f.choices[i].first, f.choices[i].second };
        std::memcpy(out + shape.choicesAt + 4 * i, range, 4);
    }

    // The shapes this thread met last, by a hash of their words: kept per thread, so that
    // compiling takes no lock, and few, so that they cannot pile up (the programs keep their
    // shapes alive).
    constexpr size_t kKnown = 256; // the top eight bits of a hash
    thread_local std::array<std::shared_ptr<const FastShape>, kKnown> known;
    uint64_t hash = (uint64_t(shape.aboveAscii) << 24) | (uint64_t(shape.sets) << 16)
        | (uint64_t(shape.steps) << 8) | shape.choices;
    for (uint64_t word : shape.words)
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    // A product carries differences upwards only: the slot is taken from the top bits.
    std::shared_ptr<const FastShape> &slot
        = known[(hash ^ (hash >> 31)) * 0x9E3779B97F4A7C15ull >> 56];
    if (slot && slot->words == shape.words && slot->aboveAscii == shape.aboveAscii
        && slot->sets == shape.sets && slot->steps == shape.steps && slot->choices == shape.choices)
        return slot;
    slot = std::make_shared<const FastShape>(shape);
    return slot;
}

// A program of the fixed shape: its form, shared, and its text, kept in itself when it is as
// short as a host rule's (so that reading a rule reaches one block of memory).
class PackedFastProgram {
public:
    PackedFastProgram() = default;
    explicit PackedFastProgram(const FastProgram &f)
        : m_shape(sharedShape(f))
        , m_textSize(static_cast<uint16_t>(f.text.size()))
    {
        char *text = m_inline;
        if (m_textSize > kInlineText) {
            m_heap = std::make_unique<char[]>(m_textSize);
            text = m_heap.get();
        }
        if (m_textSize)
            std::memcpy(text, f.text.data(), m_textSize);
    }

    // The program's parts where a match reads them, worked out once per match.
    class View {
    public:
        explicit View(const PackedFastProgram &f)
            : m_words(f.m_shape->words.data())
            , m_steps(f.m_shape->bytes() + f.m_shape->stepsAt)
            , m_choices(f.m_shape->bytes() + f.m_shape->choicesAt)
            , m_text(f.text())
            , m_stepCount(f.m_shape->steps)
            , m_aboveAscii(f.m_shape->aboveAscii)
        {
        }
        size_t steps() const { return m_stepCount; }
        Step step(size_t k) const
        {
            Step s;
            std::memcpy(&s, m_steps + k * sizeof(Step), sizeof(Step));
            return s;
        }
        bool has(uint8_t set, unsigned char b) const
        {
            return b < 128 ? (m_words[2 * set + (b >> 6)] >> (b & 63)) & 1 : aboveAscii(set);
        }
        bool aboveAscii(uint8_t set) const { return (m_aboveAscii >> set) & 1; }
        // The set as bytes: bit b for byte b (bytes above ASCII all in or all out).
        std::array<uint64_t, 4> byteSet(uint8_t set) const
        {
            const uint64_t high = aboveAscii(set) ? ~uint64_t(0) : 0;
            return { m_words[2 * set], m_words[2 * set + 1], high, high };
        }
        std::string_view text() const { return m_text; }
        std::string_view choice(size_t c) const
        {
            uint16_t range[2];
            std::memcpy(range, m_choices + 4 * c, 4);
            return m_text.substr(range[0], range[1] - range[0]);
        }

    private:
        const uint64_t *m_words;
        const unsigned char *m_steps;
        const unsigned char *m_choices;
        std::string_view m_text;
        uint8_t m_stepCount;
        uint8_t m_aboveAscii;
    };

    View view() const { return View(*this); }
    bool empty() const { return !m_shape; }
    std::string_view text() const
    {
        return { m_textSize > kInlineText ? m_heap.get() : m_inline, m_textSize };
    }

private:
    // Text a program keeps in itself: "https://" and a domain of thirty characters.
    static constexpr size_t kInlineText = 38;

    std::shared_ptr<const FastShape> m_shape;
    char m_inline[kInlineText] = {};
    uint16_t m_textSize = 0;
    std::unique_ptr<char[]> m_heap; // the text, when longer
};

namespace {

// Recognises the fixed shape in a lowered pattern, exactly as the parser reads it; anything
// else (and everything the parser would refuse) is left to the general compiler.
class FastRecogniser {
public:
    explicit FastRecogniser(std::string_view s)
        : m_s(s)
    {
    }

    // runs: the literal runs every match contains, as requiredLiterals() derives them.
    bool recognise(FastProgram &out, std::vector<std::string> &runs)
    {
        m_out = &out;
        out.clear();
        // Offsets are 16 bits; host rules are far shorter.
        if (m_s.size() < 2 || m_s[0] != '^' || m_s.size() > 4000)
            return false;
        for (char c : m_s) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        }
        m_i = 1;
        while (m_i < m_s.size()) {
            if (!element())
                return false;
        }
        return check(runs);
    }

private:
    struct Atom {
        bool isChar = false;
        char ch = 0;
        AsciiSet set;
        bool plus = false; // "\w" and "\z" are one or more already
    };

    std::string_view m_s;
    size_t m_i = 0;
    FastProgram *m_out = nullptr;

    bool atEnd() const { return m_i >= m_s.size(); }
    static bool isQuantifier(char c) { return c == '?' || c == '*' || c == '+'; }

    // The quantifier after an element: 0 for none; false when two follow (a compile error).
    bool quantifier(char &q)
    {
        q = 0;
        if (atEnd() || !isQuantifier(m_s[m_i]))
            return true;
        q = m_s[m_i++];
        if (!atEnd() && m_s[m_i] == '?')
            ++m_i; // non-greedy: not observable
        return atEnd() || !isQuantifier(m_s[m_i]);
    }

    static AsciiSet range(std::initializer_list<std::pair<char, char>> ranges)
    {
        AsciiSet set;
        for (const auto &r : ranges)
            set.add(static_cast<unsigned char>(r.first), static_cast<unsigned char>(r.second));
        return set;
    }

    bool setChar(char &out)
    {
        if (m_s[m_i] == '\\') {
            if (m_i + 1 >= m_s.size())
                return false;
            const char e = m_s[m_i + 1];
            out = e == 't' ? '\t' : e;
            m_i += 2;
            return true;
        }
        out = m_s[m_i++];
        return true;
    }

    bool set(Atom &a)
    {
        ++m_i;
        bool negated = false;
        if (!atEnd() && m_s[m_i] == '^') {
            negated = true;
            ++m_i;
        }
        bool any = false;
        for (;;) {
            if (atEnd())
                return false;
            if (m_s[m_i] == ']') {
                ++m_i;
                break;
            }
            char lo;
            if (!setChar(lo))
                return false;
            char hi = lo;
            if (!atEnd() && m_s[m_i] == '-') {
                ++m_i;
                if (atEnd() || m_s[m_i] == ']' || !setChar(hi) || hi < lo)
                    return false;
            }
            a.set.add(static_cast<unsigned char>(lo), static_cast<unsigned char>(hi));
            any = true;
        }
        if (!any && !negated)
            return false; // "[]" matches nothing: the general compiler knows what to say
        if (negated) {
            a.set.bits[0] = ~a.set.bits[0];
            a.set.bits[1] = ~a.set.bits[1];
            a.set.aboveAscii = true;
        }
        return true;
    }

    // One character, set, "." or abbreviation; false for anything else.
    bool atom(Atom &a)
    {
        a = Atom();
        const char c = m_s[m_i];
        switch (c) {
        case '[':
            return set(a);
        case '.':
            a.set.bits = { ~uint64_t(0), ~uint64_t(0) };
            a.set.aboveAscii = true;
            ++m_i;
            return true;
        case '\\': {
            if (m_i + 1 >= m_s.size())
                return false;
            const char e = m_s[m_i + 1];
            m_i += 2;
            switch (e) {
            case 'a':
                a.set = range({ { 'a', 'z' }, { 'A', 'Z' }, { '0', '9' } });
                return true;
            case 'b':
                a.set = range({ { ' ', ' ' }, { '\t', '\t' } });
                return true;
            case 'c':
                a.set = range({ { 'a', 'z' }, { 'A', 'Z' } });
                return true;
            case 'd':
                a.set = range({ { '0', '9' } });
                return true;
            case 'h':
                a.set = range({ { '0', '9' }, { 'a', 'f' }, { 'A', 'F' } });
                return true;
            case 'w':
                a.set = range({ { 'a', 'z' }, { 'A', 'Z' } });
                a.plus = true;
                return true;
            case 'z':
                a.set = range({ { '0', '9' } });
                a.plus = true;
                return true;
            case 'n':
            case 'q':
                return false;
            default:
                if (e >= '0' && e <= '9')
                    return false; // a back-reference
                a.isChar = true;
                a.ch = e;
                return true;
            }
        }
        case '$':
            if (m_i + 1 == m_s.size())
                return false; // the end assertion, not a character
            [[fallthrough]];
        default:
            if (c == '(' || c == ')' || c == '{' || c == '}' || c == ']' || c == '|' || c == '!'
                || isQuantifier(c))
                return false;
            a.isChar = true;
            a.ch = c;
            ++m_i;
            return true;
        }
    }

    uint8_t addSet(const AsciiSet &set)
    {
        m_out->sets.push_back(set);
        return static_cast<uint8_t>(m_out->sets.size() - 1);
    }
    uint16_t textSize() const { return static_cast<uint16_t>(m_out->text.size()); }

    void appendLiteral(std::string_view chars)
    {
        std::vector<Step> &steps = m_out->steps;
        if (steps.empty() || steps.back().kind != StepKind::Literal
            || steps.back().end != textSize()) {
            Step step { StepKind::Literal };
            step.begin = step.end = textSize();
            steps.push_back(step);
        }
        m_out->text += chars;
        steps.back().end = textSize();
    }
    void literal(char c) { appendLiteral(std::string_view(&c, 1)); }

    // Characters that stand for themselves wherever they are (but "$" at the very end).
    static bool plain(char c)
    {
        switch (c) {
        case '\\':
        case '.':
        case '[':
        case ']':
        case '(':
        case ')':
        case '{':
        case '}':
        case '|':
        case '?':
        case '*':
        case '+':
        case '!':
            return false;
        default:
            return true;
        }
    }

    // "(...)": literal alternatives, or the sub-domain prefix "(S*c)?".
    bool group()
    {
        ++m_i;
        // The alternatives' characters, and where each alternative ends.
        std::string &chars = m_out->groupChars;
        std::vector<uint16_t> &ends = m_out->groupEnds;
        chars.clear();
        ends.clear();
        Atom prefixSet, prefixEnd;
        bool prefixForm = false;
        char prefixRepeat = 0;
        for (;;) {
            if (atEnd())
                return false;
            const char c = m_s[m_i];
            if (c == ')') {
                ++m_i;
                break;
            }
            if (c == '|') {
                ++m_i;
                ends.push_back(static_cast<uint16_t>(chars.size()));
                continue;
            }
            Atom a;
            char q;
            if (!atom(a) || !quantifier(q))
                return false;
            if (a.isChar && q == 0) {
                chars += a.ch;
                continue;
            }
            // "S*c" or "S+c" as the whole of the only alternative.
            if (prefixForm || !ends.empty() || !chars.empty() || a.isChar || a.plus
                || (q != '*' && q != '+') || atEnd())
                return false;
            prefixRepeat = q;
            if (!atom(prefixEnd) || !prefixEnd.isChar || !quantifier(q) || q != 0 || atEnd()
                || m_s[m_i] != ')')
                return false;
            prefixSet = a;
            prefixForm = true;
        }
        ends.push_back(static_cast<uint16_t>(chars.size()));
        char q;
        if (!quantifier(q))
            return false;
        if (prefixForm) {
            if (q != '?')
                return false;
            Step step { StepKind::Prefix };
            step.set = addSet(prefixSet.set);
            step.min = prefixRepeat == '+' ? 1 : 0;
            step.ch = prefixEnd.ch;
            m_out->steps.push_back(step);
            return true;
        }
        bool single = true;
        for (size_t k = 0; k < ends.size(); ++k) {
            const size_t length = ends[k] - (k ? ends[k - 1] : 0);
            if (length == 0)
                return false;
            single = single && length == 1;
        }
        if (q == 0 && ends.size() < 2)
            return false; // "(abc)": its own run; rare, left to the general compiler
        if (q != 0 && q != '?')
            return false;
        if (q == 0 && single) {
            // "(/|:|$)": one character test.
            AsciiSet set;
            for (char ch : chars)
                set.add(static_cast<unsigned char>(ch), static_cast<unsigned char>(ch));
            Step step { StepKind::Test };
            step.set = addSet(set);
            m_out->steps.push_back(step);
            return true;
        }
        Step step { StepKind::Choice };
        step.begin = static_cast<uint16_t>(m_out->choices.size());
        const uint16_t at = textSize();
        m_out->text += chars;
        for (size_t k = 0; k < ends.size(); ++k)
            m_out->choices.emplace_back(at + (k ? ends[k - 1] : 0), at + ends[k]);
        if (q == '?')
            m_out->choices.emplace_back(textSize(), textSize());
        step.end = static_cast<uint16_t>(m_out->choices.size());
        m_out->steps.push_back(step);
        return true;
    }

    bool element()
    {
        const char c = m_s[m_i];
        if (c == '$' && m_i + 1 == m_s.size()) {
            ++m_i;
            m_out->steps.push_back({ StepKind::End });
            return true;
        }
        if (c == '(')
            return group();
        if (plain(c)) {
            // A run of characters that stand for themselves, in one go (the last one may
            // carry a quantifier, and a "$" that ends the pattern is the end assertion).
            size_t j = m_i + 1;
            while (j < m_s.size() && plain(m_s[j]))
                ++j;
            if (j == m_s.size() && m_s[j - 1] == '$')
                --j;
            if (j < m_s.size() && isQuantifier(m_s[j]))
                --j;
            if (j > m_i) {
                appendLiteral(m_s.substr(m_i, j - m_i));
                m_i = j;
                return true;
            }
        }
        char q;
        Atom a;
        if (c == '!') {
            // "!" before one character test (and no repetition): decided by the next
            // character alone.
            ++m_i;
            if (atEnd() || !atom(a) || a.plus || !quantifier(q) || q != 0)
                return false;
            if (a.isChar)
                a.set.add(static_cast<unsigned char>(a.ch), static_cast<unsigned char>(a.ch));
            Step step { StepKind::NotNext };
            step.set = addSet(a.set);
            m_out->steps.push_back(step);
            return true;
        }
        if (!atom(a) || !quantifier(q))
            return false;
        if (a.isChar) {
            if (q == 0) {
                literal(a.ch);
                return true;
            }
            if (q != '?')
                return false;
            Step step { StepKind::Optional };
            step.ch = a.ch;
            m_out->steps.push_back(step);
            return true;
        }
        if (a.plus && q != 0)
            return false;
        if (q == '?')
            return false;
        Step step { q == 0 && !a.plus ? StepKind::Test : StepKind::Run };
        step.set = addSet(a.set);
        step.min = q == '+' || a.plus ? 1 : 0;
        m_out->steps.push_back(step);
        return true;
    }

    // Whether a run can end in one way only, as long as it goes: what follows it cannot
    // begin with a character of its set (the characters above ASCII count as one).
    bool endsOneWay(const Step &run, const Step *next) const
    {
        const AsciiSet &set = m_out->sets[run.set];
        if (!next || next->kind == StepKind::End)
            return true; // the longest run matches whenever a shorter one does
        switch (next->kind) {
        case StepKind::Literal:
            return !set.has(static_cast<unsigned char>(m_out->text[next->begin]));
        case StepKind::Test: {
            // The test's set and the run's have nothing in common.
            const AsciiSet &test = m_out->sets[next->set];
            return (set.bits[0] & test.bits[0]) == 0 && (set.bits[1] & test.bits[1]) == 0
                && !(set.aboveAscii && test.aboveAscii);
        }
        case StepKind::NotNext: {
            // A run that stopped early is followed by a character of its set, which the "!"
            // refuses when the set is part of the refused one.
            const AsciiSet &refused = m_out->sets[next->set];
            return (set.bits[0] & ~refused.bits[0]) == 0 && (set.bits[1] & ~refused.bits[1]) == 0
                && (!set.aboveAscii || refused.aboveAscii);
        }
        default:
            return false;
        }
    }

    // The shape the matcher relies on, and the facts the general compiler would derive.
    bool check(std::vector<std::string> &runs)
    {
        const std::vector<Step> &steps = m_out->steps;
        size_t branches = 1, literals = 0, others = 0;
        bool prefixSeen = false;
        for (size_t k = 0; k < steps.size(); ++k) {
            const Step &step = steps[k];
            const Step *next = k + 1 < steps.size() ? &steps[k + 1] : nullptr;
            switch (step.kind) {
            case StepKind::Literal:
                ++literals;
                continue;
            case StepKind::Optional:
                branches *= 2;
                break;
            case StepKind::Choice:
                branches *= step.end - step.begin;
                break;
            case StepKind::Run:
                // Only before the prefix, so that a check stays linear.
                if (prefixSeen || !endsOneWay(step, next))
                    return false;
                break;
            case StepKind::Prefix:
                if (prefixSeen || !next || next->kind != StepKind::Literal)
                    return false;
                prefixSeen = true;
                break;
            case StepKind::Test:
            case StepKind::NotNext:
            case StepKind::End:
                break;
            }
            if (step.kind != StepKind::End)
                ++others;
            if (branches > 16)
                return false;
        }
        // Nothing but characters is a plain literal, which the general compiler decides by
        // comparing bytes.
        if (literals == 0 || others == 0)
            return false;
        if (steps.size() > 64 || m_out->sets.size() > 8 || m_out->choices.size() > 64)
            return false; // beyond what the packed form counts

        RunCollector collector(runs);
        for (const Step &step : steps) {
            if (step.kind == StepKind::Literal)
                collector.start().assign(m_out->text, step.begin, step.end - step.begin);
        }
        collector.finish();
        return true;
    }
};

// The few bytes of a step's literal: compared in place, as a call costs more than they do.
inline bool sameBytes(const unsigned char *a, const char *b, size_t length)
{
    auto same = [&](size_t at, size_t width) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a + at, width);
        std::memcpy(&y, b + at, width);
        return x == y;
    };
    if (length >= 8) {
        for (size_t at = 0; at + 8 < length; at += 8) {
            if (!same(at, 8))
                return false;
        }
        return same(length - 8, 8); // the last word, overlapping the one before
    }
    if (length >= 4)
        return same(0, 4) && same(length - 4, 4);
    return length == 0
        || (a[0] == static_cast<unsigned char>(b[0])
            && a[length / 2] == static_cast<unsigned char>(b[length / 2])
            && a[length - 1] == static_cast<unsigned char>(b[length - 1]));
}

// No position given for the literal after the prefix: it is searched for.
constexpr size_t kUnpinned = SIZE_MAX;

// Whether steps k on match text from pos; with pin, only where the literal after the prefix
// begins at pin.
bool fastMatches(
    const PackedFastProgram::View &f, std::string_view text, size_t k, size_t pos, size_t pin)
{
    const auto *base = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    const std::string_view strings = f.text();
    for (; k < f.steps(); ++k) {
        const Step step = f.step(k);
        switch (step.kind) {
        case StepKind::Literal: {
            const size_t length = step.end - step.begin;
            if (n - pos < length || !sameBytes(base + pos, strings.data() + step.begin, length))
                return false;
            pos += length;
            break;
        }
        case StepKind::Optional:
            if (pos < n && text[pos] == step.ch) {
                // Before a literal that begins otherwise ("s" in "https?://") the character
                // must be taken: without it the literal would begin with it.
                if (k + 1 < f.steps()) {
                    const Step next = f.step(k + 1);
                    if (next.kind == StepKind::Literal && strings[next.begin] != step.ch) {
                        ++pos;
                        break;
                    }
                }
                if (fastMatches(f, text, k + 1, pos + 1, pin))
                    return true;
            }
            break;
        case StepKind::Choice: {
            for (size_t c = step.begin; c + 1 < step.end; ++c) {
                const std::string_view a = f.choice(c);
                if (text.substr(pos, a.size()) == a
                    && fastMatches(f, text, k + 1, pos + a.size(), pin))
                    return true;
            }
            const std::string_view a = f.choice(step.end - 1);
            if (text.substr(pos, a.size()) != a)
                return false;
            pos += a.size();
            break;
        }
        case StepKind::Test: {
            if (pos >= n)
                return false;
            if (base[pos] < 0x80) {
                if (!f.has(step.set, base[pos]))
                    return false;
                ++pos;
            } else {
                if (!f.aboveAscii(step.set))
                    return false;
                char32_t c;
                pos += decodeChar(base + pos, base + n, c);
            }
            break;
        }
        case StepKind::Run: {
            // Bytes above ASCII are all in or all out, like the characters they make up.
            const size_t from = pos;
            while (pos < n && f.has(step.set, base[pos]))
                ++pos;
            if (pos - from < step.min)
                return false;
            break;
        }
        case StepKind::Prefix: {
            // The next step's literal at q, where q is pos (no prefix) or follows ch that
            // follows min or more characters of the set, all from pos on.
            const Step domain = f.step(k + 1);
            const std::string_view literal
                = strings.substr(domain.begin, domain.end - domain.begin);
            if (pin != kUnpinned) {
                const size_t q = pin;
                if (q < pos || n - q < literal.size()
                    || !sameBytes(base + q, literal.data(), literal.size()))
                    return false;
                if (q != pos) {
                    if (q < pos + step.min + 1
                        || base[q - 1] != static_cast<unsigned char>(step.ch))
                        return false;
                    for (size_t i = pos; i + 1 < q; ++i) {
                        if (!f.has(step.set, base[i]))
                            return false;
                    }
                }
                return fastMatches(f, text, k + 2, q + literal.size(), kUnpinned);
            }
            size_t stop = pos; // the first byte outside the set
            while (stop < n && f.has(step.set, base[stop]))
                ++stop;
            const size_t last = std::min(n, stop + 1); // the latest q
            const size_t windowEnd = std::min(n, last + literal.size());
            for (size_t q = pos; q + literal.size() <= windowEnd; ++q) {
                const void *at = ::memmem(base + q, windowEnd - q, literal.data(), literal.size());
                if (!at)
                    break;
                q = static_cast<size_t>(static_cast<const unsigned char *>(at) - base);
                if ((q == pos
                        || (q >= pos + step.min + 1
                            && base[q - 1] == static_cast<unsigned char>(step.ch)))
                    && fastMatches(f, text, k + 2, q + literal.size(), kUnpinned))
                    return true;
            }
            return false;
        }
        case StepKind::NotNext:
            if (pos < n) {
                if (base[pos] < 0x80 ? f.has(step.set, base[pos]) : f.aboveAscii(step.set))
                    return false;
            }
            break;
        case StepKind::End:
            if (pos != n)
                return false;
            break;
        }
    }
    return true;
}

} // namespace

struct PatternDfa;

struct PatternCode {
    std::vector<Inst> code;
    std::vector<CharSet> sets;
    std::vector<LookaheadInfo> lookaheads;
    std::vector<uint8_t> memoizable; // backtracking only: outcome depends on (pc, position) alone
    uint32_t groups = 0;
    uint32_t registers = 0;
    bool anchored = false;
    bool backtracking = false;

    mutable std::atomic<bool> dfaBusy { false };
    mutable std::unique_ptr<PatternDfa> dfa;

    ~PatternCode();

    bool consumes(const Inst &in, char32_t c) const
    {
        switch (in.op) {
        case Op::Char:
            return in.y == c;
        case Op::Any:
            return true;
        case Op::Set:
            return sets[in.y].contains(c);
        default:
            return false;
        }
    }
};

// What compiling a pattern keeps for every line of a list: the facts the index and the
// linter ask about, and the pattern itself. The instructions are generated from it when the
// pattern is first matched: a list is loaded as a whole, but a check only ever reaches the
// few lines its index names. Plain literals are compared directly and never need them.
// The part of a program that only patterns outside the fixed shape have: a list of host rules
// keeps none of it.
struct GeneralProgram {
    std::string literal;
    std::string source; // lowered; emptied once the code exists
    mutable std::once_flag generated;
    std::unique_ptr<PatternCode> code;
};

struct PatternProgram {
    uint32_t groups = 0;
    bool anchored = false;
    bool backtracking = false;
    bool never = false;
    bool everyText = false;
    bool plainLiteral = false;
    bool endAnchored = false;
    PackedFastProgram fast; // the fixed shape: no code, no source (next to what match() reads)
    std::unique_ptr<GeneralProgram> general; // null for the fixed shape, whose program holds it
};

namespace {

// ---- state-set simulation (linear; used when no DFA is at hand, and for "!" bodies) --------

// One character step of a state set into out: every thread that consumes c continues after
// it. A thread waiting on a "!" test that c does not pass goes on at this position first
// (here), so its own character tests see c too; reaching accept there is a match that ended
// before c. Returns true when accept was reached.
bool stepSet(const PatternCode &prog, const std::vector<uint32_t> &set, char32_t c, bool atEnd,
    bool keepEndAsserts, Op accept, Closure &next, Closure &here, std::vector<uint32_t> &out,
    std::vector<uint32_t> &pending);

// ---- state-set simulation (linear; used when no DFA is at hand, and for "!" bodies) --------

struct SetSimulation {
    const PatternCode &prog;
    Closure closure, here;
    std::vector<uint32_t> current, following, pending;
    uint64_t steps = 0;

    explicit SetSimulation(const PatternCode &p)
        : prog(p)
        , closure(p.code)
        , here(p.code)
    {
    }

    // From pos, with current already holding the state set there (or, when fresh, the start
    // closure is computed here). Anchored runs add the start only at pos.
    bool run(std::string_view text, size_t pos, uint32_t start, bool anchored, Op accept,
        bool fresh, uint64_t budget, bool &exhausted)
    {
        const auto *base = reinterpret_cast<const unsigned char *>(text.data());
        const auto *end = base + text.size();
        bool accepted = false;
        if (fresh) {
            current.clear();
            closure.newGeneration();
            accepted = closure.add(current, start, pos == text.size(), false, accept);
        } else {
            // A set handed over from the DFA may hold end assertions; re-close at this position.
            std::vector<uint32_t> seeds;
            seeds.swap(current);
            closure.newGeneration();
            for (uint32_t pc : seeds)
                accepted |= closure.add(current, pc, pos == text.size(), false, accept);
        }
        while (!accepted && pos < text.size()) {
            if (current.empty() && anchored)
                return false;
            char32_t c;
            const size_t len = decodeChar(base + pos, end, c);
            pos += len;
            const bool atEnd = pos == text.size();
            following.clear();
            closure.newGeneration();
            accepted |= stepSet(
                prog, current, c, atEnd, false, accept, closure, here, following, pending);
            if (!anchored)
                accepted |= closure.add(following, start, atEnd, false, accept);
            steps += current.size() + 1;
            if (steps > budget) {
                exhausted = true;
                return false;
            }
            current.swap(following);
        }
        return accepted;
    }
};

bool stepSet(const PatternCode &prog, const std::vector<uint32_t> &set, char32_t c, bool atEnd,
    bool keepEndAsserts, Op accept, Closure &next, Closure &here, std::vector<uint32_t> &out,
    std::vector<uint32_t> &pending)
{
    bool accepted = false;
    bool hereStarted = false;
    pending.clear();
    auto visit = [&](uint32_t pc) {
        const Inst &in = prog.code[pc];
        if (in.op == Op::NotNext) {
            if (prog.consumes(prog.code[in.y], c))
                return;
            if (!hereStarted) {
                here.newGeneration();
                hereStarted = true;
            }
            accepted |= here.add(pending, in.x, false, false, accept);
        } else if (prog.consumes(in, c)) {
            accepted |= next.add(out, in.x, atEnd, keepEndAsserts, accept);
        }
    };
    for (uint32_t pc : set)
        visit(pc);
    for (size_t i = 0; i < pending.size(); ++i)
        visit(pending[i]);
    return accepted;
}

} // namespace

// ---- lazily built DFA ----------------------------------------------------------------------

struct PatternDfa {
    static constexpr uint8_t kMatch = 1, kEndMatch = 2, kDead = 4;

    std::array<uint16_t, 128> asciiClass {};
    std::vector<char32_t> bounds; // starts of the character intervals above ASCII
    uint32_t nonAsciiBase = 0;
    uint32_t classes = 0;
    std::vector<char32_t> representative;
    std::vector<int16_t> singleByte; // an ASCII class of exactly one byte: that byte, else -1

    std::vector<int32_t> transitions; // state * classes + class; -1 not built yet
    std::vector<uint8_t> flags;
    std::vector<std::vector<uint32_t>> stateSets;
    std::unordered_map<std::string, int32_t> index;
    int32_t start = -1;

    const PatternCode &prog;
    // The whole pattern (from 0, to Match, anchored as the pattern says) or the body of a
    // "!" (from its first instruction to its SubMatch, always anchored).
    const uint32_t startPc;
    const uint32_t acceptPc;
    const bool anchoredRun;
    Closure closure, here;
    std::vector<uint32_t> scratch, pending;

    PatternDfa(const PatternCode &p, uint32_t start, uint32_t accept, bool anchored)
        : prog(p)
        , startPc(start)
        , acceptPc(accept)
        , anchoredRun(anchored)
        , closure(p.code)
        , here(p.code)
    {
        buildClasses();
        reset();
    }
    Op accept() const { return prog.code[acceptPc].op; }

    uint32_t classOf(char32_t c) const
    {
        if (c < 128)
            return asciiClass[c];
        auto it = std::upper_bound(bounds.begin(), bounds.end(), c);
        return nonAsciiBase + static_cast<uint32_t>(it - bounds.begin() - 1);
    }

    void reset()
    {
        transitions.clear();
        flags.clear();
        stateSets.clear();
        index.clear();
        setWords = 0;
        scratch.clear();
        closure.newGeneration();
        closure.add(scratch, startPc, false, true, accept());
        start = intern(scratch);
    }

    size_t setWords = 0; // instructions held by all state sets

    bool full() const
    {
        return stateSets.size() >= kMaxDfaStates
            || transitions.size() * sizeof(int32_t) >= kMaxDfaTransitionBytes
            || setWords * sizeof(uint32_t) >= kMaxDfaSetBytes;
    }

    int32_t intern(std::vector<uint32_t> &set)
    {
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        std::string key(reinterpret_cast<const char *>(set.data()), set.size() * sizeof(uint32_t));
        auto it = index.find(key);
        if (it != index.end())
            return it->second;
        uint8_t f = 0;
        for (uint32_t pc : set) {
            const Op op = prog.code[pc].op;
            if (pc == acceptPc)
                f |= kMatch;
            else if ((op == Op::AssertEnd || op == Op::NotNext) && endLeadsToMatch(pc))
                f |= kEndMatch;
        }
        if (set.empty())
            f |= kDead;
        const int32_t id = static_cast<int32_t>(stateSets.size());
        stateSets.push_back(set);
        setWords += set.size();
        flags.push_back(f);
        transitions.resize(transitions.size() + classes, -1);
        index.emplace(std::move(key), id);
        return id;
    }

    // An end assertion or a "!" test still waiting when the text ends holds there.
    bool endLeadsToMatch(uint32_t pc)
    {
        std::vector<uint32_t> tmp;
        Closure c(prog.code);
        c.newGeneration();
        return c.add(tmp, prog.code[pc].x, true, false, accept());
    }

    int32_t step(int32_t state, uint32_t cls)
    {
        const char32_t c = representative[cls];
        scratch.clear();
        closure.newGeneration();
        const std::vector<uint32_t> &from = stateSets[state];
        if (stepSet(prog, from, c, false, true, accept(), closure, here, scratch, pending))
            scratch.push_back(acceptPc);
        if (!anchoredRun)
            closure.add(scratch, startPc, false, true, accept());
        const int32_t target = intern(scratch);
        transitions[static_cast<size_t>(state) * classes + cls] = target;
        return target;
    }

private:
    void buildClasses()
    {
        // ASCII: refine one class by every character test of the program.
        std::array<uint16_t, 128> cls {};
        uint16_t count = 1;
        auto refine = [&](auto member) {
            std::array<int, 2 * 128> remap;
            remap.fill(-1);
            uint16_t next = 0;
            for (int c = 0; c < 128; ++c) {
                const int key = cls[c] * 2 + (member(char32_t(c)) ? 1 : 0);
                if (remap[key] < 0)
                    remap[key] = next++;
                cls[c] = static_cast<uint16_t>(remap[key]);
            }
            count = next;
        };
        std::vector<char32_t> cuts { 128 };
        for (const Inst &in : prog.code) {
            if (in.op == Op::Char) {
                if (in.y < 128)
                    refine([&](char32_t c) { return c == in.y; });
                else {
                    cuts.push_back(in.y);
                    cuts.push_back(in.y + 1);
                }
            } else if (in.op == Op::Set) {
                const CharSet &set = prog.sets[in.y];
                refine([&](char32_t c) { return set.contains(c); });
                for (const auto &r : set.ranges) {
                    cuts.push_back(r.first);
                    cuts.push_back(r.second + 1);
                }
            }
        }
        asciiClass = cls;
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        while (!cuts.empty() && cuts.back() > kLastChar)
            cuts.pop_back();
        bounds = std::move(cuts);
        nonAsciiBase = count;
        classes = count + static_cast<uint32_t>(bounds.size());
        representative.assign(classes, 0);
        singleByte.assign(classes, -1);
        std::vector<int> members(classes, 0);
        for (int c = 127; c >= 0; --c) {
            representative[cls[c]] = static_cast<char32_t>(c);
            ++members[cls[c]];
        }
        for (int c = 0; c < 128; ++c) {
            if (members[cls[c]] == 1)
                singleByte[cls[c]] = static_cast<int16_t>(c);
        }
        for (size_t i = 0; i < bounds.size(); ++i)
            representative[nonAsciiBase + i] = bounds[i];
    }
};

PatternCode::~PatternCode() = default;

namespace {

const unsigned char *skipRun(
    const PatternDfa &dfa, uint32_t cls, const unsigned char *p, const unsigned char *end)
{
    const int single = dfa.singleByte[cls];
    if (single >= 0) {
        const uint64_t pattern = 0x0101010101010101ull * static_cast<uint64_t>(single);
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word != pattern)
                break;
            p += 8;
        }
    }
    while (p < end && *p < 0x80 && dfa.asciiClass[*p] == cls)
        ++p;
    return p;
}

// Runs the DFA over text (to its end, or until the answer is known). scanned, when given,
// receives the number of bytes read.
MatchOutcome runDfa(
    const PatternCode &prog, PatternDfa &dfa, std::string_view text, uint64_t *scanned = nullptr)
{
    const auto *base = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = base + text.size();
    const auto *p = base;
    auto done = [&](bool matched) {
        if (scanned)
            *scanned = static_cast<uint64_t>(p - base);
        return matched ? MatchOutcome::Match : MatchOutcome::NoMatch;
    };
    int32_t state = dfa.start;
    uint8_t f = dfa.flags[state];
    if (f & PatternDfa::kMatch)
        return done(true);
    const uint32_t classes = dfa.classes;
    while (p < end) {
        const auto *charStart = p;
        uint32_t cls;
        if (*p < 0x80) {
            cls = dfa.asciiClass[*p];
            ++p;
        } else {
            char32_t c;
            p += decodeChar(p, end, c);
            cls = dfa.classOf(c);
        }
        int32_t target = dfa.transitions[static_cast<size_t>(state) * classes + cls];
        if (target < 0) {
            if (dfa.full()) {
                // Too many states for this pattern: finish on state sets from the character
                // just read, and start the cache afresh next time.
                SetSimulation sim(prog);
                sim.current = dfa.stateSets[state];
                bool exhausted = false;
                const bool matched = sim.run(text, static_cast<size_t>(charStart - base),
                    dfa.startPc, dfa.anchoredRun, dfa.accept(), false, UINT64_MAX, exhausted);
                dfa.reset();
                p = end;
                return done(matched);
            }
            target = dfa.step(state, cls);
        }
        if (target == state) {
            // A state that stays where it is on this class stays there for the whole run of
            // such characters: skip it without walking the table (long runs of one letter
            // are what hostile addresses are made of).
            if (cls < dfa.nonAsciiBase)
                p = skipRun(dfa, cls, p, end);
            continue;
        }
        state = target;
        f = dfa.flags[state];
        if (f) {
            if (f & PatternDfa::kMatch)
                return done(true);
            if (f & PatternDfa::kDead)
                return done(false);
        }
    }
    return done(f & (PatternDfa::kMatch | PatternDfa::kEndMatch));
}

// ---- bounded backtracking (back-references and "!") ----------------------------------------

enum class JobKind : uint8_t { Try, RestoreCapture, RestoreRegister };
// Eight bytes: the stack of a long text holds one job per pending alternative.
struct Job {
    JobKind kind : 2;
    uint32_t index : 30; // pc, capture slot or register
    int32_t value; // position, or the value to restore
};
inline Job makeJob(JobKind kind, uint32_t index, int32_t value)
{
    Job j;
    j.kind = kind;
    j.index = index & 0x3FFFFFFFu;
    j.value = value;
    return j;
}

// Memory the search keeps between calls on one thread: a long text needs a deep stack and a
// large memo, and fresh pages for them on every check cost more than the search itself.
struct SearchScratch {
    std::vector<Job> stack;
    std::vector<uint64_t> memo;

    void trim()
    {
        constexpr size_t keepBytes = size_t(4) << 20;
        if (stack.capacity() * sizeof(Job) > keepBytes)
            std::vector<Job>().swap(stack);
        if (memo.capacity() * sizeof(uint64_t) > keepBytes)
            std::vector<uint64_t>().swap(memo);
    }
};
thread_local SearchScratch t_searchScratch;

class Backtracker {
public:
    Backtracker(const PatternCode &prog, std::string_view text, uint64_t budget)
        : m_prog(prog)
        , m_text(text)
        , m_budget(budget)
        , m_caps(2 * static_cast<size_t>(prog.groups), -1)
        , m_regs(prog.registers, -1)
        , m_lookaheadCache(prog.lookaheads.size())
        , m_bodyDfas(prog.lookaheads.size())
        , m_memo(t_searchScratch.memo)
        , m_stack(t_searchScratch.stack)
    {
        m_stack.clear();
        const size_t bits = prog.code.size() * (text.size() + 1);
        if (bits <= kMaxMemoBits) {
            m_memo.assign((bits + 63) / 64, 0);
            m_memoOn = true;
        }
    }
    ~Backtracker() { t_searchScratch.trim(); }
    Backtracker(const Backtracker &) = delete;
    Backtracker &operator=(const Backtracker &) = delete;

    MatchOutcome run()
    {
        const auto *base = reinterpret_cast<const unsigned char *>(m_text.data());
        const auto *end = base + m_text.size();
        size_t pos = 0;
        for (;;) {
            if (search(0, pos, Op::Match))
                return MatchOutcome::Match;
            if (m_exhausted)
                return MatchOutcome::BudgetExhausted;
            if (m_prog.anchored || pos >= m_text.size())
                return MatchOutcome::NoMatch;
            char32_t c;
            pos += decodeChar(base + pos, end, c);
        }
    }

private:
    const PatternCode &m_prog;
    std::string_view m_text;
    uint64_t m_budget;
    bool m_exhausted = false;
    std::vector<int32_t> m_caps;
    std::vector<int32_t> m_regs;
    std::vector<std::vector<int8_t>> m_lookaheadCache; // 0 unknown, 1 body matches, 2 it does not
    std::vector<std::unique_ptr<PatternDfa>> m_bodyDfas; // per "!", built when first needed
    std::vector<uint64_t> &m_memo;
    std::vector<Job> &m_stack; // shared by nested searches, each above its own base
    bool m_memoOn = false;

    bool seen(uint32_t pc, size_t pos)
    {
        const size_t bit = static_cast<size_t>(pc) * (m_text.size() + 1) + pos;
        uint64_t &word = m_memo[bit >> 6];
        const uint64_t mask = uint64_t(1) << (bit & 63);
        if (word & mask)
            return true;
        word |= mask;
        return false;
    }

    bool bodyMatches(uint32_t number, size_t pos)
    {
        const LookaheadInfo &info = m_prog.lookaheads[number];
        if (!info.regular)
            return search(info.body, pos, Op::SubMatch);
        auto &cache = m_lookaheadCache[number];
        if (cache.empty())
            cache.assign(m_text.size() + 1, 0);
        if (cache[pos] != 0)
            return cache[pos] == 1;
        auto &dfa = m_bodyDfas[number];
        if (!dfa)
            dfa = std::make_unique<PatternDfa>(m_prog, info.body, info.end, true);
        // A body that scans far at every position makes the search quadratic: what it reads
        // counts against the budget.
        uint64_t scanned = 0;
        const bool matched
            = runDfa(m_prog, *dfa, m_text.substr(pos), &scanned) == MatchOutcome::Match;
        if (scanned >= m_budget) {
            m_budget = 0;
            m_exhausted = true;
            return false;
        }
        m_budget -= scanned;
        cache[pos] = matched ? 1 : 2;
        return matched;
    }

    void unwind(size_t base)
    {
        while (m_stack.size() > base) {
            const Job &j = m_stack.back();
            if (j.kind == JobKind::RestoreCapture)
                m_caps[j.index] = j.value;
            else if (j.kind == JobKind::RestoreRegister)
                m_regs[j.index] = j.value;
            m_stack.pop_back();
        }
    }

    bool search(uint32_t startPc, size_t startPos, Op accept)
    {
        const auto *base = reinterpret_cast<const unsigned char *>(m_text.data());
        const auto *end = base + m_text.size();
        const size_t n = m_text.size();
        const size_t stackBase = m_stack.size();
        std::vector<Job> &stack = m_stack;
        stack.push_back(makeJob(JobKind::Try, startPc, static_cast<int32_t>(startPos)));
        while (stack.size() > stackBase) {
            const Job job = stack.back();
            stack.pop_back();
            if (job.kind == JobKind::RestoreCapture) {
                m_caps[job.index] = job.value;
                continue;
            }
            if (job.kind == JobKind::RestoreRegister) {
                m_regs[job.index] = job.value;
                continue;
            }
            uint32_t pc = job.index;
            size_t pos = static_cast<size_t>(job.value);
            for (;;) {
                if (m_budget == 0) {
                    m_exhausted = true;
                    unwind(stackBase);
                    return false;
                }
                --m_budget;
                const bool memo = m_prog.memoizable[pc];
                if (memo && m_memoOn && seen(pc, pos))
                    break;
                const Inst &in = m_prog.code[pc];
                bool alive = true;
                switch (in.op) {
                case Op::Char:
                case Op::Any:
                case Op::Set: {
                    if (pos >= n) {
                        alive = false;
                        break;
                    }
                    char32_t c;
                    const size_t len = decodeChar(base + pos, end, c);
                    if (!m_prog.consumes(in, c)) {
                        alive = false;
                        break;
                    }
                    pos += len;
                    pc = in.x;
                    break;
                }
                case Op::Split:
                    stack.push_back(makeJob(JobKind::Try, in.y, static_cast<int32_t>(pos)));
                    pc = in.x;
                    break;
                case Op::Jmp:
                    pc = in.x;
                    break;
                case Op::Save:
                    if (!memo) {
                        stack.push_back(makeJob(JobKind::RestoreCapture, in.y, m_caps[in.y]));
                        m_caps[in.y] = static_cast<int32_t>(pos);
                    }
                    pc = in.x;
                    break;
                case Op::Mark:
                    if (!memo) {
                        stack.push_back(makeJob(JobKind::RestoreRegister, in.y, m_regs[in.y]));
                        m_regs[in.y] = static_cast<int32_t>(pos);
                    }
                    pc = in.x;
                    break;
                case Op::Check:
                    if (!memo && m_regs[in.y] == static_cast<int32_t>(pos))
                        alive = false;
                    pc = in.x;
                    break;
                case Op::Backref: {
                    const int32_t from = m_caps[2 * in.y], to = m_caps[2 * in.y + 1];
                    if (from < 0 || to < from) {
                        alive = false;
                        break;
                    }
                    const size_t len = static_cast<size_t>(to - from);
                    if (len > n - pos || std::memcmp(base + from, base + pos, len) != 0) {
                        alive = false;
                        break;
                    }
                    pos += len;
                    pc = in.x;
                    break;
                }
                case Op::NotAhead: {
                    const bool bodyMatched = bodyMatches(in.y, pos);
                    if (m_exhausted) {
                        unwind(stackBase);
                        return false;
                    }
                    alive = !bodyMatched;
                    pc = in.x;
                    break;
                }
                case Op::NotNext:
                    if (pos < n) {
                        char32_t c;
                        decodeChar(base + pos, end, c);
                        alive = !m_prog.consumes(m_prog.code[in.y], c);
                    }
                    pc = in.x;
                    break;
                case Op::AssertEnd:
                    alive = pos == n;
                    pc = in.x;
                    break;
                case Op::Match:
                case Op::SubMatch:
                    if (in.op == accept) {
                        unwind(stackBase);
                        return true;
                    }
                    alive = false;
                    break;
                }
                if (!alive)
                    break;
            }
        }
        return false;
    }
};

std::vector<uint8_t> memoizableInstructions(
    const std::vector<Inst> &code, const std::vector<uint8_t> &inLookahead)
{
    // Which instructions can reach a back-reference: their outcome depends on captures.
    const size_t m = code.size();
    std::vector<std::vector<uint32_t>> predecessors(m);
    auto edge = [&](uint32_t from, uint32_t to) {
        if (to < m)
            predecessors[to].push_back(from);
    };
    for (uint32_t pc = 0; pc < m; ++pc) {
        const Inst &in = code[pc];
        switch (in.op) {
        case Op::Split:
            edge(pc, in.x);
            edge(pc, in.y);
            break;
        case Op::NotAhead:
            edge(pc, in.x);
            edge(pc, pc + 1);
            break;
        case Op::Match:
        case Op::SubMatch:
            break;
        default:
            edge(pc, in.x);
            break;
        }
    }
    std::vector<uint8_t> reaches(m, 0);
    std::vector<uint32_t> work;
    for (uint32_t pc = 0; pc < m; ++pc) {
        if (code[pc].op == Op::Backref) {
            reaches[pc] = 1;
            work.push_back(pc);
        }
    }
    while (!work.empty()) {
        const uint32_t pc = work.back();
        work.pop_back();
        for (uint32_t from : predecessors[pc]) {
            if (!reaches[from]) {
                reaches[from] = 1;
                work.push_back(from);
            }
        }
    }
    std::vector<uint8_t> memoizable(m);
    for (size_t pc = 0; pc < m; ++pc)
        memoizable[pc] = !reaches[pc] && !inLookahead[pc];
    return memoizable;
}

} // namespace

// ---- Pattern -------------------------------------------------------------------------------

Pattern::Pattern() = default;
Pattern::Pattern(Pattern &&) noexcept = default;
Pattern &Pattern::operator=(Pattern &&) noexcept = default;
Pattern::~Pattern() = default;

namespace {

// Scratch space of this thread, reused from pattern to pattern: loading a list compiles its
// lines one after the other.
struct CompileScratch {
    std::string lowered;
    std::u32string chars;
    std::vector<CharSet> sets;
    std::vector<Inst> code;
    std::vector<uint8_t> inLookahead;
    std::vector<std::string> literals;
    FastProgram fast;
};

CompileScratch &compileScratch()
{
    thread_local CompileScratch scratch;
    return scratch;
}

// Most patterns' trees fit in this much stack; larger ones continue on the heap.
constexpr size_t kArenaBytes = 16384;

void generateCode(PatternProgram &prog)
{
    GeneralProgram &general = *prog.general;
    CompileScratch &scratch = compileScratch();
    decodeAll(general.source, scratch.chars);
    alignas(std::max_align_t) std::byte buffer[kArenaBytes];
    Arena arena(buffer, sizeof buffer);
    Parser parser(scratch.chars, arena, scratch.sets);
    const NodePtr root = parser.parse(); // it parsed when the pattern was compiled
    Compiler compiler(scratch.code, scratch.inLookahead);
    compiler.generate(*root);
    compiler.finish();
    auto code = std::make_unique<PatternCode>();
    code->code.assign(compiler.code.begin(), compiler.code.end());
    code->sets.reserve(parser.sets.size());
    std::move(parser.sets.begin(), parser.sets.end(), std::back_inserter(code->sets));
    code->lookaheads = std::move(compiler.lookaheads);
    code->groups = prog.groups;
    code->registers = compiler.registers;
    code->anchored = prog.anchored;
    code->backtracking = prog.backtracking;
    if (code->backtracking)
        code->memoizable = memoizableInstructions(code->code, compiler.inLookahead);
    general.code = std::move(code);
    std::string().swap(general.source);
}

} // namespace

bool Pattern::compile(std::string_view pattern, Pattern &out, PatternError &error,
    std::vector<std::string> *requiredRuns, std::vector<std::string> *requiredChoice)
{
    if (requiredChoice)
        requiredChoice->clear();
    out.m_program.reset();
    error = {};
    CompileScratch &scratch = compileScratch();
    scratch.lowered.assign(pattern);
    lowerAscii(scratch.lowered);
    std::vector<std::string> &literals = requiredRuns ? *requiredRuns : scratch.literals;
    if (FastRecogniser(scratch.lowered).recognise(scratch.fast, literals)) {
        // The required literal is read from the program's own text when asked for.
        auto prog = std::make_unique<PatternProgram>();
        prog->anchored = true;
        prog->fast = PackedFastProgram(scratch.fast);
        out.m_program = std::move(prog);
        return true;
    }
    decodeAll(scratch.lowered, scratch.chars);
    alignas(std::max_align_t) std::byte buffer[kArenaBytes];
    Arena arena(buffer, sizeof buffer);
    Parser parser(scratch.chars, arena, scratch.sets);
    const NodePtr root = parser.parse();
    if (!root) {
        error = parser.error;
        return false;
    }

    auto prog = std::make_unique<PatternProgram>();
    prog->general = std::make_unique<GeneralProgram>();
    prog->groups = parser.groups;
    prog->anchored = parser.anchored;
    auto has = [&](NodeKind kind) { return (parser.kinds >> static_cast<unsigned>(kind)) & 1; };
    prog->backtracking = parser.searchNeeded;
    prog->never = neverMatches(*root, parser.sets);
    prog->everyText = !prog->never && !has(NodeKind::Backref) && !has(NodeKind::NotAhead)
        && maybeEmpty(*root) && !(prog->anchored && has(NodeKind::EndAssert));
    RunCollector collector(literals);
    requiredLiterals(*root, collector);
    collector.finish();
    for (const auto &l : literals) {
        if (l.size() > prog->general->literal.size())
            prog->general->literal = l;
    }
    // Only alternatives can give more than one literal to choose from.
    if (requiredChoice && !prog->backtracking && has(NodeKind::Alt)) {
        Choice choice = choiceOf(*root);
        if (choice.size() > 1)
            *requiredChoice = std::move(choice);
    }
    std::tie(prog->plainLiteral, prog->endAnchored) = plainLiteralForm(*root);
    if (!prog->plainLiteral)
        prog->general->source = scratch.lowered;
    out.m_program = std::move(prog);
    return true;
}

MatchOutcome Pattern::match(std::string_view text, uint64_t stepBudget) const
{
    const PatternProgram *head = m_program.get();
    if (!head)
        return MatchOutcome::NoMatch;
    if (head->plainLiteral) {
        // Plain literals are decided by comparing bytes; they never need instructions.
        const std::string_view literal = head->general->literal;
        bool found;
        if (head->anchored && head->endAnchored)
            found = text == literal;
        else if (head->anchored)
            found = text.substr(0, literal.size()) == literal;
        else if (head->endAnchored)
            found = text.size() >= literal.size()
                && text.substr(text.size() - literal.size()) == literal;
        else
            found = text.find(literal) != std::string_view::npos;
        return found ? MatchOutcome::Match : MatchOutcome::NoMatch;
    }
    if (!head->fast.empty())
        return fastMatches(head->fast.view(), text, 0, 0, kUnpinned) ? MatchOutcome::Match
                                                                     : MatchOutcome::NoMatch;
    const GeneralProgram &general = *head->general;
    if (!general.literal.empty()
        && (text.size() < general.literal.size()
            || !::memmem(text.data(), text.size(), general.literal.data(), general.literal.size())))
        return MatchOutcome::NoMatch;
    std::call_once(general.generated, generateCode, std::ref(*m_program));
    const PatternCode *prog = general.code.get();
    if (prog->backtracking) {
        // Positions are kept in 32 bits; no address comes near 2 GB.
        if (text.size() >= size_t(INT32_MAX))
            return MatchOutcome::BudgetExhausted;
        return Backtracker(*prog, text, stepBudget).run();
    }
    if (!prog->dfaBusy.exchange(true, std::memory_order_acquire)) {
        if (!prog->dfa)
            prog->dfa = std::make_unique<PatternDfa>(
                *prog, 0, static_cast<uint32_t>(prog->code.size() - 1), prog->anchored);
        const MatchOutcome outcome = runDfa(*prog, *prog->dfa, text);
        prog->dfaBusy.store(false, std::memory_order_release);
        return outcome;
    }
    SetSimulation sim(*prog);
    bool exhausted = false;
    return sim.run(text, 0, 0, prog->anchored, Op::Match, true, UINT64_MAX, exhausted)
        ? MatchOutcome::Match
        : MatchOutcome::NoMatch;
}

bool Pattern::delimitedLiteral(DelimitedLiteral &out) const
{
    out = DelimitedLiteral();
    if (!m_program || m_program->fast.empty())
        return false;
    // The host-rule shape: a literal, the prefix "(S*c)?", the literal the index looks up, and
    // one character test, "!" test or end of text after it. Without the prefix the literal
    // is part of a longer run, which the scanner of runs finds as well.
    const PackedFastProgram::View f = m_program->fast.view();
    size_t k = 0;
    while (k < f.steps() && f.step(k).kind != StepKind::Prefix)
        ++k;
    // Something after the literal must mark its end.
    if (k == 0 || k + 2 >= f.steps() || f.step(k - 1).kind != StepKind::Literal)
        return false;
    const Step prefix = f.step(k);
    const Step before = f.step(k - 1);
    const Step literal = f.step(k + 1);
    auto addByte = [](std::array<uint64_t, 4> &bits, unsigned char b) {
        bits[b >> 6] |= uint64_t(1) << (b & 63);
    };
    auto hasByte = [](const std::array<uint64_t, 4> &bits, unsigned char b) {
        return (bits[b >> 6] >> (b & 63)) & 1;
    };
    const Step after = f.step(k + 2);
    switch (after.kind) {
    case StepKind::Test:
    case StepKind::NotNext:
        // A test: the literal ends where a byte of its set follows. "!": where a byte outside
        // it follows, or the text ends. Bytes above ASCII are all in or all out.
        out.terminators = f.byteSet(after.set);
        if (after.kind == StepKind::NotNext) {
            for (uint64_t &word : out.terminators)
                word = ~word;
        }
        out.endTerminates = after.kind == StepKind::NotNext;
        break;
    case StepKind::End:
        out.endTerminates = true;
        break;
    default:
        return false;
    }
    const std::string_view strings = f.text();
    out.literal = strings.substr(literal.begin, literal.end - literal.begin);
    for (char c : out.literal) {
        if (hasByte(out.terminators, static_cast<unsigned char>(c)))
            return false;
    }
    addByte(out.before, static_cast<unsigned char>(prefix.ch));
    addByte(out.before, static_cast<unsigned char>(strings[before.end - 1]));
    return !out.literal.empty();
}

MatchOutcome Pattern::matchAt(std::string_view text, size_t literalAt) const
{
    if (!m_program || m_program->fast.empty())
        return match(text);
    return fastMatches(m_program->fast.view(), text, 0, 0, literalAt) ? MatchOutcome::Match
                                                                      : MatchOutcome::NoMatch;
}

bool Pattern::usesBacktracking() const
{
    return m_program && m_program->backtracking;
}
bool Pattern::anchoredAtStart() const
{
    return m_program && m_program->anchored;
}
bool Pattern::canNeverMatch() const
{
    return m_program && m_program->never;
}
bool Pattern::matchesEveryText() const
{
    return m_program && m_program->everyText;
}

bool Pattern::plainLiteral() const
{
    return m_program && m_program->plainLiteral;
}
bool Pattern::anchoredAtEnd() const
{
    return m_program && m_program->endAnchored;
}

std::string_view Pattern::requiredLiteral() const
{
    if (!m_program)
        return {};
    if (m_program->fast.empty())
        return m_program->general->literal;
    const PackedFastProgram::View f = m_program->fast.view();
    // The first of the longest literal steps, as the runs give it.
    std::string_view longest;
    for (size_t k = 0; k < f.steps(); ++k) {
        const Step step = f.step(k);
        const size_t length = step.end - step.begin;
        if (step.kind == StepKind::Literal && length > longest.size())
            longest = f.text().substr(step.begin, length);
    }
    return longest;
}

std::string_view charsAsBytes(std::string_view text, std::string &out)
{
    auto *p = reinterpret_cast<const unsigned char *>(text.data());
    auto *end = p + text.size();
    const auto *high = std::find_if(p, end, [](unsigned char b) { return b >= 0x80; });
    if (high == end)
        return text;
    out.assign(text.data(), static_cast<size_t>(high - p));
    p = high;
    while (p < end) {
        if (*p < 0x80) {
            out += static_cast<char>(*p++);
            continue;
        }
        char32_t cp;
        p += decodeChar(p, end, cp);
        out += static_cast<char>(0x80);
    }
    return out;
}

} // namespace zel
