// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/FilterList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "config/Configuration.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace zel {

namespace {

// ASCII whitespace only: bytes 0x80 and above are never blank, so trimming cannot cut into a UTF-8
// sequence.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Cuts whitespace from both ends and reports in leading how many bytes went from the front, so
// positions in the result map back to the raw line: "  +a " gives "+a" with leading 2.
std::string_view trimmed(std::string_view s, size_t &leading)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    leading = b;
    return s.substr(b, e - b);
}

// Sequence length from a lead byte, or 0 when the byte cannot start one: continuation bytes
// 0x80..0xBF, 0xC0, 0xC1, and 0xF5 and above.
size_t utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Strict UTF-8 check: each sequence needs a valid lead byte, the right number of continuation
// bytes, and no overlong form, surrogate or code point above U+10FFFF. An empty string is valid.
bool validUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        // Lists are ASCII text nearly always: eight bytes at a time while they are.
        if (s.size() - i >= 8) {
            uint64_t word;
            // memcpy reads the eight bytes without an aligned load; the mask tests the top bit of
            // each, so zero means all eight are ASCII.
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const auto b0 = static_cast<unsigned char>(s[i]);
        const size_t len = utf8Length(b0);
        if (len == 0 || i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        // Second-byte limits the continuation test misses: E0 below A0 is overlong, ED from A0 up
        // encodes surrogates, F0 below 90 is overlong, and F4 from 90 up passes U+10FFFF.
        if (len == 3) {
            const auto b1 = static_cast<unsigned char>(s[i + 1]);
            if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0))
                return false;
        } else if (len == 4) {
            const auto b1 = static_cast<unsigned char>(s[i + 1]);
            if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90))
                return false;
        }
        i += len;
    }
    return true;
}

// List files written on Windows in a Western code page: the bytes 0x80..0x9F of
// Windows-1252 (the rest of the code page is Latin-1).
constexpr char16_t kCp1252High[32]
    = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
          0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
          0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

// Every byte becomes one character: 0x80..0x9F through the table, and every other byte as the code
// point of the same value.
std::string fromWindows1252(std::string_view s)
{
    std::string out;
    out.reserve(s.size() * 2);
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0)
            platform::appendUtf8(out, kCp1252High[b - 0x80]);
        else
            platform::appendUtf8(out, b);
    }
    return out;
}

// Decodes UTF-8 sequence by sequence, validating each one alone; a byte that starts no valid
// sequence is taken as a Latin-1 character, so no input is rejected. Code points above U+FFFF
// become surrogate pairs: U+1F600 gives 0xF600 after the subtraction, then 0xD83D and 0xDE00.
std::u16string toUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        size_t len = utf8Length(b0);
        char32_t c = b0;
        if (len > 1 && i + len <= s.size() && validUtf8(s.substr(i, len))) {
            // The payload bits of the lead byte: five for two-byte sequences, four for three,
            // three for four.
            c = len == 2 ? (b0 & 0x1Fu) : (len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u));
            for (size_t k = 1; k < len; ++k)
                c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        } else {
            len = 1; // not UTF-8: the byte as Latin-1
        }
        i += len;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// What the line's text says, before its pattern is compiled: a Pattern line's pattern may
// still turn out Invalid.
struct ParsedLine {
    // Every early return in parseLine leaves these defaults: a Skipped line that denies.
    FilterLine::Type type = FilterLine::Type::Skipped;
    bool comment = false;
    int result = FilterDeny;
    // Byte after the first TAB; 0 when there is none or the list carries no values.
    uint32_t valueOffset = 0;
    size_t leading = 0; // bytes before the prefix
    // Bytes of the line's first character, taken whole as the prefix.
    size_t prefixLength = 0;
    // Byte offset of the pattern in the raw line, past the whitespace and the prefix.
    size_t patternBegin = 0; // in the line
    std::string_view pattern;
};

// The first character after trimming is always the prefix, whatever it is: "+Example" allows with
// the pattern "Example", while "abc" denies with the pattern "bc". In a value list only the text
// before the first TAB is parsed. A ';' prefix makes a comment, a pattern equal to "all" in any
// case makes an All line, and a prefix with nothing after it is Skipped.
ParsedLine parseLine(FilterListKind kind, std::string_view raw)
{
    ParsedLine line;
    std::string_view work = raw;
    if (filterListHasValues(kind)) {
        const size_t tab = work.find('\t');
        if (tab == std::string_view::npos)
            return line; // value 0: the whole line; nothing to test
        line.valueOffset = static_cast<uint32_t>(tab + 1);
        work = work.substr(0, tab);
    }
    work = trimmed(work, line.leading);
    if (work.empty())
        return line;
    // A stray byte (length 0) still counts as a one-byte prefix, and a sequence cut short by the
    // line's end is clipped to what is there.
    line.prefixLength = std::max<size_t>(
        1, std::min(utf8Length(static_cast<unsigned char>(work[0])), work.size()));
    const std::string_view prefix = work.substr(0, line.prefixLength);
    const std::string_view pattern = work.substr(line.prefixLength);
    line.patternBegin = line.leading + line.prefixLength;
    if (prefix == ";") {
        line.comment = true;
        return line;
    }
    if (platform::equalsIgnoreCase(pattern, "all")) {
        line.type = FilterLine::Type::All;
        // Only "+all" allows; any other prefix before "all" sets a denying default.
        line.result = prefix == "+" ? FilterAllow : FilterDeny;
        return line;
    }
    if (pattern.empty())
        return line;
    // Multi-byte prefixes are not mapped and always deny.
    line.result = prefix.size() == 1 ? filterResultForPrefix(static_cast<unsigned char>(prefix[0]))
                                     : FilterDeny;
    line.type = FilterLine::Type::Pattern;
    line.pattern = pattern;
    return line;
}

} // namespace

// Checked before a kind indexes a store's lists, since callers can pass any int.
bool isFilterListKind(int kind)
{
    switch (kind) {
    case UrlAccessList:
    case ExecuteList:
    case NewWindowInitList:
    case OnTopList:
    case OpenInIEList:
    case UserAgentList:
    case ProtocolList:
    case JavaScriptList:
    case PrinterList:
        return true;
    default:
        return false;
    }
}

// Lines of these lists hold a pattern, a TAB and a value handed back to the caller.
bool filterListHasValues(FilterListKind kind)
{
    return kind == UserAgentList || kind == JavaScriptList;
}

// Any character but these five, '-' included, denies.
int filterResultForPrefix(char32_t prefix)
{
    switch (prefix) {
    case '+':
        return FilterAllow;
    case '^':
        return FilterCaret;
    case '=':
        return FilterEquals;
    case '#':
        return FilterHash;
    case '!':
        return FilterBang;
    default:
        return FilterDeny;
    }
}

// History tag per result; results outside the five known ones are tagged as denials.
const char *accessLogTag(int result)
{
    switch (result) {
    case FilterAllow:
        return "<a+>";
    case FilterCaret:
        return "<a^>";
    case FilterEquals:
        return "<a=>";
    case FilterHash:
        return "<a#>";
    case FilterBang:
        return "<a!>";
    default:
        return "<a->";
    }
}

namespace {

// The Pattern lines of one stretch of a list as the index needs them. A host rule is filed
// under its domain: only the domain and its delimiters are kept here, and the line's pattern is
// compiled again when a check first reaches it. Other patterns are kept, with their literal
// runs and choices flat: a pattern's runs, then its choice.
struct CompiledStretch {
    struct Entry {
        // Index into patterns, or kDelimited when the line is filed under a domain and no Pattern
        // is kept.
        uint32_t kept = 0; // into patterns, or kDelimited
        uint32_t offset = 0; // delimited: the domain in text
        uint32_t length = 0;
        uint32_t kind = 0; // delimited: into kinds
    };
    static constexpr uint32_t kDelimited = UINT32_MAX;

    size_t begin = 0;
    size_t end = 0;
    std::vector<Entry> entries; // per Pattern line, in order
    std::vector<Pattern> patterns;
    std::vector<DelimitedLiterals::Delimiters> kinds;
    std::string text;
    // Offsets rather than views, since text grows and may move while the stretch is built.
    std::vector<std::pair<uint32_t, uint32_t>> literals; // offset into text, length
    // Both hold cumulative ends: for pattern 0 with runs "ab", "cd" and choice "x", literals 0..1
    // are its runs, runsEnd[0] is 2, choiceEnd[0] is 3, and pattern 1's literals start at 3.
    std::vector<uint32_t> runsEnd; // per kept pattern: end of its runs (in literals)
    std::vector<uint32_t> choiceEnd; // and of its choice
    // An exception thrown on a worker is kept here and rethrown by finish after every thread has
    // joined; one escaping a std::thread would end the program.
    std::exception_ptr failure;

    void append(const std::vector<std::string> &strings)
    {
        for (const std::string &s : strings) {
            literals.emplace_back(
                static_cast<uint32_t>(text.size()), static_cast<uint32_t>(s.size()));
            text += s;
        }
    }
    std::string_view literal(uint32_t k) const
    {
        return std::string_view(text).substr(literals[k].first, literals[k].second);
    }
};

// Lists of domain names run to a million lines; below this size one thread is quick enough.
constexpr size_t kLinesPerThread = 16384;
// With these limits 50,000 lines compile on three threads when the machine has at least three
// processors, and 10,000 lines on one.
constexpr unsigned kMaxCompileThreads = 4;

} // namespace

// Builds a list: its text first, then the lines' facts and patterns, then the index.
struct ListBuilder {
    CompiledFilterList &list;

    void addLine(std::string_view line)
    {
        // m_starts holds each line's start offset; finish appends the text's end, so line i runs
        // from m_starts[i] to the '\n' just before m_starts[i + 1].
        list.m_starts.push_back(list.m_text.size());
        list.m_text += line;
        list.m_text += '\n';
    }

    // Runs on a worker thread: it writes only the m_info entries in its own range and its own
    // stretch, and only reads the shared text, so threads need no lock.
    void compileStretch(CompiledStretch &stretch)
    {
        try {
            std::vector<std::string> runs, choice;
            PatternError error;
            for (size_t i = stretch.begin; i < stretch.end; ++i) {
                const ParsedLine parsed = parseLine(list.m_kind, list.lineText(i));
                CompiledFilterList::LineInfo &info = list.m_info[i];
                info.type = parsed.type;
                info.result = static_cast<uint8_t>(parsed.result);
                // Non-pattern lines keep just their type and result.
                if (parsed.type != FilterLine::Type::Pattern)
                    continue;
                // A plain line is decided from its text: no pattern to compile or keep.
                if (parsed.patternBegin <= UINT8_MAX && parsed.pattern.size() <= UINT32_MAX
                    && plainLinePattern(parsed.pattern)) {
                    // The narrow LineInfo fields bound which lines can be plain; for a plain line
                    // info.pattern holds the pattern's length, not an index.
                    info.plain = true;
                    info.patternBegin = static_cast<uint8_t>(parsed.patternBegin);
                    info.pattern = static_cast<uint32_t>(parsed.pattern.size());
                    continue;
                }
                Pattern pattern;
                // The error is dropped here; line() compiles the text again to report it.
                if (!Pattern::compile(parsed.pattern, pattern, error, &runs, &choice)) {
                    info.type = FilterLine::Type::Invalid;
                    continue;
                }
                // For now an index into this stretch's entries; finish adds the entries of earlier
                // stretches.
                info.pattern = static_cast<uint32_t>(stretch.entries.size());
                CompiledStretch::Entry entry;
                Pattern::DelimitedLiteral delimited;
                // Only a pattern without backtracking that is one literal between delimiters is
                // filed by domain; its compiled form is discarded, and its slot stays empty until
                // patternOf compiles it again.
                if (!pattern.usesBacktracking() && pattern.delimitedLiteral(delimited)) {
                    const DelimitedLiterals::Delimiters delimiters { delimited.before,
                        delimited.terminators, delimited.endTerminates };
                    // Delimiter sets are stored once each: entries name them by position in kinds.
                    auto kind = std::find(stretch.kinds.begin(), stretch.kinds.end(), delimiters);
                    if (kind == stretch.kinds.end())
                        kind = stretch.kinds.insert(kind, delimiters);
                    entry.kept = CompiledStretch::kDelimited;
                    entry.offset = static_cast<uint32_t>(stretch.text.size());
                    entry.length = static_cast<uint32_t>(delimited.literal.size());
                    entry.kind = static_cast<uint32_t>(kind - stretch.kinds.begin());
                    stretch.text += delimited.literal;
                    stretch.entries.push_back(entry);
                    continue;
                }
                entry.kept = static_cast<uint32_t>(stretch.patterns.size());
                stretch.entries.push_back(entry);
                stretch.patterns.push_back(std::move(pattern));
                stretch.append(runs);
                stretch.runsEnd.push_back(static_cast<uint32_t>(stretch.literals.size()));
                stretch.append(choice);
                stretch.choiceEnd.push_back(static_cast<uint32_t>(stretch.literals.size()));
            }
        } catch (...) {
            stretch.failure = std::current_exception();
        }
    }

    // The lines are in the text; compiles them and builds the index.
    void finish()
    {
        // The end offset closes the last line; count is the number of lines.
        list.m_starts.push_back(list.m_text.size());
        const size_t count = list.m_starts.size() - 1;
        list.m_info.resize(count);

        // Lines compile independently: big lists are split into stretches, one per processor.
        const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
        const size_t threads = std::clamp<size_t>(
            count / kLinesPerThread, 1, std::min<size_t>(hardware, kMaxCompileThreads));
        std::vector<CompiledStretch> stretches(threads);
        for (size_t t = 0; t < threads; ++t) {
            // Contiguous ranges that cover every line: 50,000 lines on three threads give
            // 0..16666, 16666..33333 and 33333..50000.
            stretches[t].begin = count * t / threads;
            stretches[t].end = count * (t + 1) / threads;
        }
        std::vector<std::thread> workers;
        for (size_t t = 1; t < threads; ++t)
            workers.emplace_back([this, &stretches, t] { compileStretch(stretches[t]); });
        // The calling thread compiles the first stretch itself while the workers run.
        compileStretch(stretches[0]);
        for (std::thread &worker : workers)
            worker.join();
        size_t patterns = 0;
        for (const CompiledStretch &stretch : stretches) {
            // Only after every join, so no worker still writes when the exception leaves.
            if (stretch.failure)
                std::rethrow_exception(stretch.failure);
            patterns += stretch.entries.size();
        }

        list.m_patternCount = patterns;
        // One slot per kept or delimited line, starting empty; the destructor deletes whatever
        // they hold.
        list.m_patterns = std::make_unique<std::atomic<const Pattern *>[]>(patterns);
        FilterIndex::Builder index;
        std::vector<std::string_view> runs, choice;
        std::vector<std::string> runsAgain, choiceAgain;
        size_t first = 0;
        for (CompiledStretch &stretch : stretches) {
            // Cursor into the stretch's literals: kept patterns are met here in the order their
            // literals were appended, so each one starts where the previous one stopped.
            uint32_t k = 0;
            for (size_t i = stretch.begin; i < stretch.end; ++i) {
                CompiledFilterList::LineInfo &info = list.m_info[i];
                if (info.type != FilterLine::Type::Pattern)
                    continue;
                if (info.plain) {
                    index.addPlainLine(i, list.plainPattern(i));
                    continue;
                }
                const CompiledStretch::Entry &entry = stretch.entries[info.pattern];
                // From here on info.pattern is the global slot index.
                info.pattern = static_cast<uint32_t>(first + info.pattern);
                if (entry.kept == CompiledStretch::kDelimited) {
                    const std::string_view domain
                        = std::string_view(stretch.text).substr(entry.offset, entry.length);
                    // When the index takes the domain, the slot stays empty and patternOf fills it
                    // on first use.
                    if (index.addDelimitedLine(i, domain, stretch.kinds[entry.kind]))
                        continue;
                    // A host rule the index could not file under its domain: under its runs.
                    auto again = std::make_unique<Pattern>();
                    PatternError error;
                    Pattern::compile(parseLine(list.m_kind, list.lineText(i)).pattern, *again,
                        error, &runsAgain, &choiceAgain);
                    runs.assign(runsAgain.begin(), runsAgain.end());
                    choice.assign(choiceAgain.begin(), choiceAgain.end());
                    index.addLine(i, *again, runs, choice);
                    // Stored now, so patternOf finds it without compiling.
                    list.m_patterns[info.pattern].store(again.release());
                    continue;
                }
                runs.clear();
                choice.clear();
                for (; k < stretch.runsEnd[entry.kept]; ++k)
                    runs.push_back(stretch.literal(k));
                for (; k < stretch.choiceEnd[entry.kept]; ++k)
                    choice.push_back(stretch.literal(k));
                auto kept = std::make_unique<Pattern>(std::move(stretch.patterns[entry.kept]));
                index.addLine(i, *kept, runs, choice);
                list.m_patterns[info.pattern].store(kept.release());
            }
            first += stretch.entries.size();
            // Frees this stretch's text, literals and patterns once its lines are indexed.
            stretch = CompiledStretch();
        }
        // count means no Invalid line. A later All line overrides an earlier one, so the last All
        // line sets the default; m_defaultLine is 1-based.
        list.m_firstInvalid = count;
        for (size_t i = 0; i < count; ++i) {
            const CompiledFilterList::LineInfo &info = list.m_info[i];
            if (info.type == FilterLine::Type::All) {
                list.m_defaultResult = info.result;
                list.m_defaultLine = i + 1;
            } else if (info.type == FilterLine::Type::Invalid && list.m_firstInvalid == count)
                list.m_firstInvalid = i;
        }
        list.m_index = index.build(list.m_firstInvalid);
    }
};

// Each input line is released once copied; swapping with an empty string frees its storage, which
// clear would keep.
std::shared_ptr<const CompiledFilterList> CompiledFilterList::compile(
    FilterListKind kind, std::vector<std::string> lines)
{
    auto list = std::make_shared<CompiledFilterList>();
    list->m_kind = kind;
    ListBuilder builder { *list };
    size_t bytes = 0;
    for (const std::string &line : lines)
        bytes += line.size() + 1;
    list->m_text.reserve(bytes);
    list->m_starts.reserve(lines.size() + 1);
    for (std::string &line : lines) {
        builder.addLine(line);
        std::string().swap(line);
    }
    builder.finish();
    return list;
}

namespace {

// Calls onLine for each line of the text of a list file (see CompiledFilterList::fromText).
template <class F> void forEachListLine(std::string_view text, F &&onLine)
{
    // A UTF-8 byte order mark at the start is dropped.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Text ending in '\n' yields no empty last line, because the loop stops when start reaches
        // the size: "a\r\nb" gives "a" and "b", and an empty text gives no lines.
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A CR is dropped only before a '\n', so a last line without a line end keeps its CR.
        if (end < text.size() && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Encoding is decided per line: only lines that are not UTF-8 are read again as
        // Windows-1252.
        if (validUtf8(line))
            onLine(line);
        else
            onLine(std::string_view(fromWindows1252(line)));
        start = next;
    }
}

} // namespace

std::shared_ptr<const CompiledFilterList> CompiledFilterList::fromText(
    FilterListKind kind, std::string_view text)
{
    auto list = std::make_shared<CompiledFilterList>();
    list->m_kind = kind;
    ListBuilder builder { *list };
    list->m_text.reserve(text.size() + 1);
    // One start per '\n', one for a last line without a line end, and one for the end offset
    // finish adds.
    list->m_starts.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 2);
    forEachListLine(text, [&](std::string_view line) { builder.addLine(line); });
    builder.finish();
    return list;
}

// Builds the list's text inside the buffer it is handed, with no second copy of the file.
std::shared_ptr<const CompiledFilterList> CompiledFilterList::fromOwnText(
    FilterListKind kind, std::string &&text)
{
    if (!validUtf8(text))
        return fromText(kind, text); // some line is read as Windows-1252: longer than it was
    auto list = std::make_shared<CompiledFilterList>();
    list->m_kind = kind;
    list->m_starts.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 2);
    // The lines move towards the start (a byte order mark and CRs go), each followed by '\n'.
    // Only a last line without line end ever needs a byte more than it had.
    const size_t size = text.size();
    size_t read = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    size_t write = 0;
    while (read < size) {
        size_t end = text.find('\n', read);
        const size_t next = end == std::string::npos ? size : end + 1;
        if (end == std::string::npos)
            end = size;
        size_t length = end - read;
        if (end < size && length > 0 && text[end - 1] == '\r')
            --length;
        list->m_starts.push_back(write);
        // The regions can overlap, since write never passes read, so memmove is needed.
        if (write != read)
            std::memmove(text.data() + write, text.data() + read, length);
        write += length;
        // The '\n' overwrites an old byte, except after a last line without a line end. For
        // "a\r\nb": "a" stays at 0 with '\n' at 1, then "b" moves to 2 and '\n' goes to 3, giving
        // "a\nb\n".
        if (write < text.size())
            text[write] = '\n';
        else
            text.push_back('\n');
        ++write;
        read = next;
    }
    // Drops the bytes left behind by the removed mark and CRs.
    text.resize(write);
    list->m_text = std::move(text);
    // m_starts is already filled, so no addLine; finish closes the text and compiles the lines.
    ListBuilder { *list }.finish();
    return list;
}

std::vector<std::string> splitListLines(std::string_view text)
{
    std::vector<std::string> lines;
    forEachListLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// Empty means usable. UTF-16 is named so the file can be saved again as UTF-8; other 8-bit text
// passes, since lines that are not UTF-8 are read as Windows-1252.
std::string listEncodingProblem(std::string_view bytes)
{
    const platform::TextEncoding encoding = platform::detectTextEncoding(bytes);
    if (platform::isUtf16(encoding))
        return std::string("the file is ") + platform::textEncodingName(encoding)
            + "; list files are read as UTF-8: save it as UTF-8";
    if (bytes.find('\0') != std::string_view::npos)
        return "the file holds NUL bytes: it is no text file";
    return {};
}

std::string listDocumentProblem(std::string_view bytes)
{
    if (std::string problem = listEncodingProblem(bytes); !problem.empty())
        return problem;
    size_t start = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (start < bytes.size() && isBlank(bytes[start]))
        ++start;
    // Fourteen bytes is the length of "<!doctype html", taken after any byte order mark and
    // leading whitespace.
    const std::string head = platform::toLowerAscii(bytes.substr(start, 14));
    if (head.starts_with("<!doctype html") || head.starts_with("<html"))
        return "it is an HTML page, not a list";
    // Parsed as a URL list, so no line needs a TAB; only the first line that does not compile is
    // reported.
    const auto list = CompiledFilterList::fromText(UrlAccessList, bytes);
    if (list->firstInvalid() < list->size()) {
        const FilterLine &line = list->line(list->firstInvalid());
        return "line " + std::to_string(list->firstInvalid() + 1) + ", column "
            + std::to_string(line.patternColumn + line.error.column - 1) + ": " + line.error.reason;
    }
    return {};
}

std::string listUnusableMessage(FilterListKind kind, std::string_view path, std::string_view reason)
{
    return std::string("The list file of ") + filterListFileKeyName(kind) + ", " + std::string(path)
        + ", cannot be used: " + std::string(reason)
        + ".\n\nEvery check against this list is refused until it is fixed.";
}

std::string resolveListPath(std::string_view name, std::string_view appFolder)
{
    return platform::resolvePath(
        name, appFolder, platform::RelativePathRule::DotPrefixedAndBareNames);
}

// Rebuilt from the stored text on each call, compiling the pattern again so an Invalid line
// carries its error reason and position.
FilterLine CompiledFilterList::line(size_t index) const
{
    FilterLine line;
    line.raw = std::string(lineText(index));
    const ParsedLine parsed = parseLine(m_kind, line.raw);
    line.type = parsed.type;
    line.comment = parsed.comment;
    line.result = parsed.result;
    line.valueOffset = parsed.valueOffset;
    if (parsed.prefixLength) {
        const std::string_view beforePattern
            = std::string_view(line.raw).substr(0, parsed.patternBegin);
        // Counted in UTF-8 characters and 1-based: in "  +ab" the pattern starts in column 4.
        line.patternColumn
            = static_cast<uint32_t>(platform::countUtf8Characters(beforePattern)) + 1;
    }
    if (parsed.type == FilterLine::Type::Pattern
        && !Pattern::compile(parsed.pattern, line.pattern, line.error))
        line.type = FilterLine::Type::Invalid;
    return line;
}

std::string_view CompiledFilterList::lineValue(size_t index) const
{
    const std::string_view text = lineText(index);
    // Lists without values hand back the whole line, and so does a value line without a TAB.
    if (!filterListHasValues(m_kind))
        return text;
    const size_t tab = text.find('\t');
    return tab == std::string_view::npos ? text : text.substr(tab + 1);
}

// True only the first time a line is reported, so the search-budget message reaches stderr once
// per line.
bool CompiledFilterList::firstBudgetReport(size_t index) const
{
    const std::lock_guard<std::mutex> lock(m_reportedMutex);
    if (std::find(m_budgetReported.begin(), m_budgetReported.end(), index)
        != m_budgetReported.end())
        return false;
    m_budgetReported.push_back(index);
    return true;
}

MatchOutcome CompiledFilterList::tryLine(size_t index, uint32_t place, std::string_view text,
    std::string_view &chars, std::string &scratch) const
{
    const LineInfo &info = m_info[index];
    if (info.plain) {
        // The text as "." sees it, worked out at the first plain line a check tries.
        if (chars.data() == nullptr)
            chars = charsAsBytes(text, scratch);
        return plainMatches(plainPattern(index), chars) ? MatchOutcome::Match
                                                        : MatchOutcome::NoMatch;
    }
    const Pattern &pattern = patternOf(index);
    // place is 1-based, with 0 asking for a match anywhere in the text.
    return place ? pattern.matchAt(text, place - 1) : pattern.match(text);
}

const Pattern &CompiledFilterList::patternOf(size_t index) const
{
    // Acquire pairs with the store or compare-exchange of the thread that filled the slot, so the
    // Pattern is seen fully built.
    std::atomic<const Pattern *> &slot = m_patterns[m_info[index].pattern];
    if (const Pattern *pattern = slot.load(std::memory_order_acquire))
        return *pattern;
    // A host rule a check reaches for the first time: compiled again from its text (it
    // compiled when the list was loaded). Two threads may both compile it; one copy stays.
    auto fresh = std::make_unique<Pattern>();
    PatternError error;
    Pattern::compile(parseLine(m_kind, lineText(index)).pattern, *fresh, error);
    const Pattern *expected = nullptr;
    // On failure, expected receives the other thread's Pattern, and fresh is deleted when it
    // leaves scope.
    if (slot.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel))
        return *fresh.release();
    return *expected;
}

CompiledFilterList::~CompiledFilterList()
{
    // Empty slots hold null, which delete passes over.
    for (size_t i = 0; i < m_patternCount; ++i)
        delete m_patterns[i].load();
}

LineDecision CompiledFilterList::decide(std::string_view loweredText) const
{
    // Per thread, so each check reuses a buffer; chars starts empty on every call, so tryLine
    // fills it from this text.
    thread_local std::string scratch;
    std::string_view chars;
    return m_index.decide(loweredText, [&](uint32_t line, uint32_t place) {
        return tryLine(line, place, loweredText, chars, scratch);
    });
}

// The plain reading of a list: lines in order up to the first Invalid one, the first that does not
// say NoMatch deciding. Without a match it names m_firstInvalid, which is size() when every line
// compiles.
LineDecision CompiledFilterList::decideInOrder(std::string_view loweredText) const
{
    std::string scratch;
    std::string_view chars;
    for (size_t i = 0; i < m_firstInvalid; ++i) {
        if (m_info[i].type != FilterLine::Type::Pattern)
            continue;
        const MatchOutcome outcome = tryLine(i, 0, loweredText, chars, scratch);
        if (outcome != MatchOutcome::NoMatch)
            return { i, outcome };
    }
    return { m_firstInvalid, MatchOutcome::NoMatch };
}

const CompiledFilterList *FilterListStore::list(FilterListKind kind) const
{
    if (!isFilterListKind(kind))
        return nullptr;
    // Null when this store holds no list of that kind.
    return lists[static_cast<size_t>(kind)].get();
}

// ---- the check -----------------------------------------------------------------------------

CFileAccess::CFileAccess(
    const CZELConfiguration &config, const HistorySink *history, FilterFunctionPtr filterFunction)
    : m_config(config)
    , m_history(history)
    , m_filterFunction(filterFunction)
{
}

// Fixes the lists for this object's lifetime; the other constructor follows the configuration's
// current store.
CFileAccess::CFileAccess(const CZELConfiguration &config,
    std::shared_ptr<const FilterListStore> lists, const HistorySink *history,
    FilterFunctionPtr filterFunction)
    : m_config(config)
    , m_history(history)
    , m_filterFunction(filterFunction)
    , m_sessionLists(true)
    , m_lists(std::move(lists))
{
}

std::shared_ptr<const FilterListStore> CFileAccess::lists() const
{
    // A copy of the pointer: a check keeps its store alive even if LoadFilterLists replaces it
    // meanwhile.
    return m_sessionLists ? m_lists : m_config.FilterLists;
}

int CFileAccess::CheckFilterList(FilterListKind kind, const std::string &fileKeyValue,
    std::string text, std::string *filterValue) const
{
    FilterCheck check = CheckFilterListDetailed(kind, fileKeyValue, std::move(text));
    // filterValue is left untouched unless the check set a value.
    if (filterValue && check.valueSet)
        *filterValue = std::move(check.value);
    return check.result;
}

// The first step that applies decides: the add-on filter function, a missing file key, the PDF
// viewer page, an empty text with FilterIgnoreEmpty, an unknown kind, a matching line, the first
// Invalid line, and finally the list's default. The text is lowered in ASCII before matching.
FilterCheck CFileAccess::CheckFilterListDetailed(
    FilterListKind kind, const std::string &fileKeyValue, std::string text) const
{
    FilterCheck check;
    if (m_filterFunction) {
        const std::u16string wide = toUtf16(text);
        const int answer = m_filterFunction(wide.c_str());
        // Any answer but FilterNoOpinion wins, even when no list is configured.
        if (answer != FilterNoOpinion) {
            check.result = answer;
            check.decision = FilterCheck::Decision::AddOn;
            return check;
        }
    }
    if (fileKeyValue.empty()) {
        check.decision = FilterCheck::Decision::NoList;
        return check;
    }
    // Compared in any case, before the text is lowered.
    if (platform::equalsIgnoreCase(text, kPdfViewerPage)) {
        check.decision = FilterCheck::Decision::PdfViewer;
        return check;
    }
    platform::lowerAsciiInPlace(text);
    if (text.empty() && m_config.Security.FilterIgnoreEmpty) {
        check.decision = FilterCheck::Decision::EmptyText;
        return check;
    }
    if (!isFilterListKind(kind)) {
        check.result = FilterDeny;
        check.decision = FilterCheck::Decision::UnknownKind;
        return check;
    }

    // The snapshot this check works on, whatever a reload does meanwhile.
    const std::shared_ptr<const FilterListStore> store = lists();
    // A configured kind whose file failed to load has no list here and falls through to the
    // default below, which then denies.
    const CompiledFilterList *list = store ? store->list(kind) : nullptr;
    const size_t count = list ? list->size() : 0;

    auto log = [&](const char *tag, bool force) {
        if (m_history)
            m_history->WriteHistoryLine(m_config.Files.HistoryFile, text, tag, force);
    };
    // A line a list line decided names that line too, for sinks that keep it.
    auto logDecided = [&](const char *tag, bool force, size_t index) {
        if (m_history)
            m_history->WriteListHistoryLine(m_config.Files.HistoryFile, text, tag, force,
                HistoryListLine { fileKeyValue, index + 1, list->lineText(index) });
    };
    auto decide = [&](size_t index, int result, FilterCheck::Decision decision) {
        check.result = result;
        check.decision = decision;
        check.line = index + 1;
        check.valueSet = true;
        check.value = std::string(list->lineValue(index));
    };

    // An empty text is tested by no pattern, so a line that does not compile is not reached.
    if (!text.empty() && list) {
        const LineDecision found = list->decide(text);
        const size_t stop = list->firstInvalid();
        if (found.outcome != MatchOutcome::NoMatch) {
            const size_t i = found.line;
            const int result = list->lineResult(i);
            // A pattern that ran out of steps denies rather than letting the text pass.
            if (found.outcome == MatchOutcome::BudgetExhausted) {
                if (list->firstBudgetReport(i)) {
                    std::fprintf(stderr,
                        "zel: filter list %d, line %zu: the pattern needs too many "
                        "steps for a text; that check is treated as a denial\n",
                        static_cast<int>(kind), i + 1);
                }
                decide(i, FilterDeny, FilterCheck::Decision::SearchBudget);
                return check;
            }
            decide(i, result, FilterCheck::Decision::Matched);
            // With LogAccess every decision is logged without force; otherwise only denials are,
            // forced, when LogDeniedAccess is set.
            if (m_config.Security.LogAccess)
                logDecided(accessLogTag(result), false, i);
            else if (result == FilterDeny && m_config.Security.LogDeniedAccess)
                logDecided("<d>", true, i);
            return check;
        }
        // No line before the first Invalid one matched, so the text would reach that line: it is
        // denied there.
        if (stop < count) {
            decide(stop, FilterDeny, FilterCheck::Decision::Invalid);
            return check;
        }
    }
    // Reached with no list, an empty text, or a text that no line matched in a list without
    // Invalid lines; the value comes from the list's last line.
    check.result = list ? list->defaultResult() : FilterDeny;
    check.decision = FilterCheck::Decision::Default;
    check.defaultLine = list ? list->defaultLine() : 0;
    if (count > 0) {
        check.valueSet = true;
        check.value = std::string(list->lineValue(count - 1));
    }
    if (m_config.Security.LogAccess)
        log("<a*>", false);
    return check;
}

// ---- loading -------------------------------------------------------------------------------

namespace {

struct ListSource {
    // fileName points into the configuration, which must outlive the ListSource.
    bool enabled;
    const std::string *fileName;
};

ListSource listSource(const CZELConfiguration &c, FilterListKind kind)
{
    switch (kind) {
    case UrlAccessList:
        return { c.Security.CheckURLAccess, &c.Files.CheckURLFile };
    case OnTopList:
        return { c.Browser.CheckAlwaysOnTop, &c.Files.CheckOnTopFile };
    case ExecuteList:
        return { c.Security.CheckExecuteAccess, &c.Files.ExecuteFilterFile };
    case UserAgentList:
        return { c.Security.CheckUserAgent, &c.Files.UserAgentFilterFile };
    case NewWindowInitList:
        // This list has no enabling key: it is used whenever a file is named.
        return { true, &c.Files.NewWindowInitFile };
    case OpenInIEList:
        // Enabled by either key.
        return { c.Browser.CheckOpenIE || c.Browser.CheckOpenCEF, &c.Files.CheckOpenIEFile };
    case ProtocolList:
        return { c.Security.CheckProtocolAccess, &c.Files.ProtocolFilterFile };
    case JavaScriptList:
        return { c.Security.CheckJavaScriptAccess, &c.Files.JavaScriptFilterFile };
    case PrinterList:
        return { c.Printer.CheckPrinterAccess, &c.Printer.CheckPrinterFile };
    }
    // Reached only for values outside the enum: disabled and unnamed.
    return { false, nullptr };
}

} // namespace

bool filterListEnabled(const CZELConfiguration &config, FilterListKind kind)
{
    return listSource(config, kind).enabled;
}

std::string filterListFileKey(const CZELConfiguration &config, FilterListKind kind)
{
    const ListSource source = listSource(config, kind);
    return source.fileName ? *source.fileName : std::string();
}

const char *filterListFileKeyName(FilterListKind kind)
{
    switch (kind) {
    case UrlAccessList:
        return "[Files] CheckURLFile";
    case OnTopList:
        return "[Files] CheckOnTopFile";
    case ExecuteList:
        return "[Files] ExecuteFilterFile";
    case UserAgentList:
        return "[Files] UserAgentFilterFile";
    case NewWindowInitList:
        return "[Files] NewWindowInitFile";
    case OpenInIEList:
        return "[Files] CheckOpenIEFile";
    case ProtocolList:
        return "[Files] ProtocolFilterFile";
    case JavaScriptList:
        return "[Files] JavaScriptFilterFile";
    case PrinterList:
        return "[Printer] CheckPrinterFile";
    }
    return "";
}

// The compiled lists go into a copy of the current store that is published with one assignment at
// the end, so a check that already took the old pointer keeps using that store.
bool CZELConfiguration::LoadFilterLists()
{
    // Lists that load replace their predecessors; the one that fails and all after it keep
    // what they held.
    auto next = FilterLists ? std::make_shared<FilterListStore>(*FilterLists)
                            : std::make_shared<FilterListStore>();
    bool ok = true;
    for (FilterListKind kind : kFilterListLoadOrder) {
        const ListSource source = listSource(*this, kind);
        // A disabled or unnamed list is skipped and keeps what the copy held.
        if (!source.enabled || !source.fileName || source.fileName->empty())
            continue;
        const std::string path = resolveListPath(*source.fileName, AppFolder);
        std::optional<std::string> contents = platform::readWholeFile(path);
        std::string problem = contents ? listEncodingProblem(*contents) : std::strerror(errno);
        if (!problem.empty()) {
            // The list stays empty (or as it was), and an empty list that is configured
            // denies: a list that cannot be read never means an unfiltered session.
            platform::reportToAdministrator(
                listUnusableMessage(kind, path, problem), platform::MessageIcon::Error);
            ok = false;
            break;
        }
        // The file's buffer is moved in and compacted in place.
        next->lists[static_cast<size_t>(kind)]
            = CompiledFilterList::fromOwnText(kind, std::move(*contents));
    }
    FilterLists = std::move(next);
    return ok;
}

} // namespace zel
