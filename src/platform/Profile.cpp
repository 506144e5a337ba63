// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Profile.h"

#include "platform/Files.h"

#include <algorithm>
#include <cstdint>

namespace zel::platform {

namespace {

// Values longer than this are cut in parse, counted as cutToCharacters counts: one well-formed
// UTF-8 sequence, or one stray byte, per character.
constexpr size_t kMaxValueCharacters = 2047;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are trimmed; a CR from a CR LF line end is removed in parse before this
// runs.
std::string_view trimBlanks(std::string_view s)
{
    size_t begin = 0;
    while (begin < s.size() && isBlank(s[begin]))
        ++begin;
    size_t end = s.size();
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// The length of the well-formed UTF-8 sequence at the start of s, or 1 for a byte that starts
// none (such a byte then counts as one character of its own).
size_t utf8SequenceLength(std::string_view s)
{
    // s must not be empty; every caller passes the rest of a string at a position inside it.
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80)
        return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // C0, C1 and F5 to FF start no sequence: C0 and C1 could only give overlong two-byte forms.
    // For example E0 80 80 fails the A0 lower bound, so E0 counts as one character of its own.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0; // no overlong forms
        else if (b0 == 0xED)
            high = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 1;
    }
    // A sequence cut short by the end of the text counts its lead byte as one character.
    if (s.size() < length)
        return 1;
    const auto b1 = static_cast<unsigned char>(s[1]);
    if (b1 < low || b1 > high)
        return 1;
    for (size_t i = 2; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80 || b > 0xBF)
            return 1;
    }
    return length;
}

std::string_view cutToCharacters(std::string_view s, size_t maxCharacters)
{
    size_t pos = 0;
    // For example "héllo" with a maximum of 2 advances 1 byte for "h" and 2 for "é", giving "hé".
    // A well-formed sequence is never split.
    for (size_t count = 0; pos < s.size() && count < maxCharacters; ++count)
        pos += utf8SequenceLength(s.substr(pos));
    return s.substr(0, pos);
}

void appendUtf16le(std::string &out, uint32_t unit)
{
    // Low byte first; unit must be below 0x10000, so utf8ToUtf16le splits larger code points into
    // surrogates before calling this.
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}

} // namespace

size_t countUtf8Characters(std::string_view s)
{
    size_t count = 0;
    for (char c : s) {
        // Counts every byte that is not of the form 10xxxxxx, so "é" (C3 A9) counts once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

void appendUtf8(std::string &out, char32_t cp)
{
    // The code point's bits go into 1 to 4 bytes by range. For example U+00E9 gives 0xC0|3 = C3
    // and 0x80|0x29 = A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// Both byte orders of UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const size_t units = bytes.size() / 2;
    // high is the index of the high byte within each unit. For little-endian bytes 41 00 it is 1,
    // so unitAt reads 0x41 as the low byte and 0x00 as the high byte, giving U+0041.
    const size_t high = bigEndian ? 0 : 1;
    auto unitAt = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1 - high]))
            | (static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + high])) << 8);
    };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = unitAt(i);
        // A high surrogate followed by a low one makes one code point. For example D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t next = unitAt(i + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate left here is unpaired, whether high or low, and becomes U+FFFD.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    if (bytes.size() % 2)
        appendUtf8(out, 0xFFFD); // a dangling half unit
    return out;
}

} // namespace

std::string utf16leToUtf8(std::string_view bytes)
{
    return utf16ToUtf8(bytes, false);
}

std::string utf16beToUtf8(std::string_view bytes)
{
    return utf16ToUtf8(bytes, true);
}

std::string utf8ToUtf16le(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() * 2);
    size_t pos = 0;
    while (pos < utf8.size()) {
        const std::string_view rest = utf8.substr(pos);
        const size_t length = utf8SequenceLength(rest);
        const auto b0 = static_cast<unsigned char>(rest[0]);
        uint32_t cp;
        // The masks rely on utf8SequenceLength having checked every byte of the sequence. For
        // example C3 A9 gives (0x03 << 6) | 0x29 = U+00E9, and a stray byte of 0x80 or above
        // becomes U+FFFD.
        if (length == 1)
            cp = b0 < 0x80 ? b0 : 0xFFFD;
        else if (length == 2)
            cp = ((b0 & 0x1F) << 6) | (rest[1] & 0x3F);
        else if (length == 3)
            cp = ((b0 & 0x0F) << 12) | ((rest[1] & 0x3F) << 6) | (rest[2] & 0x3F);
        else
            cp = ((b0 & 0x07) << 18) | ((rest[1] & 0x3F) << 12) | ((rest[2] & 0x3F) << 6)
                | (rest[3] & 0x3F);
        // U+1F600 minus 0x10000 is 0xF600. Its top ten bits 0x3D give D83D and its low ten bits
        // 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            appendUtf16le(out, 0xD800 + (cp >> 10));
            appendUtf16le(out, 0xDC00 + (cp & 0x3FF));
        } else {
            appendUtf16le(out, cp);
        }
        pos += length;
    }
    return out;
}

TextEncoding detectTextEncoding(std::string_view bytes)
{
    auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Byte-order marks are checked before any guessing and win even if the rest of the text
    // disagrees.
    if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE)
        return TextEncoding::Utf16LeBom;
    if (bytes.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF)
        return TextEncoding::Utf16BeBom;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return TextEncoding::Utf8Bom;
    // Units with exactly one zero byte: the zero is the high byte of an ASCII character. Text
    // in an 8-bit encoding has no zero bytes; a few in binary data do not make half the units.
    const size_t units = std::min<size_t>(bytes.size(), 1024) / 2;
    size_t zeroSecond = 0, zeroFirst = 0;
    for (size_t i = 0; i < units; ++i) {
        const bool first = byteAt(2 * i) == 0, second = byteAt(2 * i + 1) == 0;
        if (second && !first)
            ++zeroSecond;
        else if (first && !second)
            ++zeroFirst;
    }
    // At least half the units must have the zero in the expected byte, and the opposite pattern
    // may reach at most a quarter of that count.
    if (units > 0 && zeroSecond * 2 >= units && zeroFirst * 4 <= zeroSecond)
        return TextEncoding::Utf16Le;
    if (units > 0 && zeroFirst * 2 >= units && zeroSecond * 4 <= zeroFirst)
        return TextEncoding::Utf16Be;
    return TextEncoding::EightBit;
}

bool isUtf16(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16LeBom || encoding == TextEncoding::Utf16BeBom
        || encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
}

const char *textEncodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::EightBit:
        return "8-bit text";
    case TextEncoding::Utf8Bom:
        return "UTF-8 with byte-order mark";
    case TextEncoding::Utf16LeBom:
        return "UTF-16 LE with byte-order mark";
    case TextEncoding::Utf16BeBom:
        return "UTF-16 BE with byte-order mark";
    case TextEncoding::Utf16Le:
        return "UTF-16 LE without byte-order mark";
    case TextEncoding::Utf16Be:
        return "UTF-16 BE without byte-order mark";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::string decodeTextFile(std::string_view bytes)
{
    switch (detectTextEncoding(bytes)) {
    case TextEncoding::EightBit:
        // 8-bit text is passed on byte for byte, without conversion. The other cases drop their
        // byte-order mark and yield UTF-8.
        return std::string(bytes);
    case TextEncoding::Utf8Bom:
        return std::string(bytes.substr(3));
    case TextEncoding::Utf16LeBom:
        return utf16leToUtf8(bytes.substr(2));
    case TextEncoding::Utf16BeBom:
        return utf16beToUtf8(bytes.substr(2));
    case TextEncoding::Utf16Le:
        return utf16leToUtf8(bytes);
    case TextEncoding::Utf16Be:
        return utf16beToUtf8(bytes);
    }
    return std::string(bytes);
}

ProfileFile ProfileFile::parse(std::string_view bytes)
{
    ProfileFile file;
    const std::string text = decodeTextFile(bytes);
    const std::string_view all(text);

    ProfileSection *current = nullptr;
    int lineNumber = 0;
    LineReader lines(all);
    // lineNumber counts every line the reader yields from 1, blank and comment lines included, so
    // entry and section line numbers match the file.
    for (std::string_view line; lines.next(line);) {
        ++lineNumber;

        // The CR of a CR LF pair, and blanks before it, belong to the line end.
        while (!line.empty() && (line.back() == '\r' || isBlank(line.back())))
            line.remove_suffix(1);
        line = trimBlanks(line);
        // Blank lines and lines whose first non-blank character is ";" are skipped.
        if (line.empty() || line.front() == ';')
            continue;

        if (line.front() == '[') {
            const size_t close = line.find(']');
            if (close != std::string_view::npos) {
                ProfileSection section;
                // Only the text up to the first "]" counts, trimmed; for example "[ Files ] x"
                // gives the section "Files".
                section.name = std::string(trimBlanks(line.substr(1, close - 1)));
                section.line = lineNumber;
                file.m_sections.push_back(std::move(section));
                // current is taken again after every push_back because growing the vector may move
                // the sections it points into.
                current = &file.m_sections.back();
                continue;
            }
            // Without its "]" the line is no header; it may still be a key line.
        }

        // Key and value split at the first "=", so "a = b=c" gives key "a" and value "b=c". A line
        // without "=" is dropped.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        ProfileEntry entry;
        entry.key = std::string(trimBlanks(line.substr(0, eq)));
        std::string_view value = trimBlanks(line.substr(eq + 1));
        // One pair of enclosing quotes is removed, and only when both ends have one. A lone '"' is
        // kept since it is shorter than two characters.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        entry.value = std::string(cutToCharacters(value, kMaxValueCharacters));
        entry.line = lineNumber;
        // Entries before the first header are kept apart and the indexes below do not cover them.
        if (current)
            current->entries.push_back(std::move(entry));
        else
            file.m_entriesBeforeFirstSection.push_back(std::move(entry));
    }

    // Lookups go through the index: the configuration asks for some 400 keys per read.
    for (size_t s = 0; s < file.m_sections.size(); ++s) {
        const ProfileSection &section = file.m_sections[s];
        // Names are lowered in ASCII, and try_emplace keeps the first section of each name. A
        // later section of the same name stays in m_sections, but lookups never reach it.
        file.m_sectionIndex.try_emplace(toLowerAscii(section.name), s);
    }
    // One key map per section position, so indexes match m_sections. The loop fills only the maps
    // of indexed sections; those of repeated sections stay empty.
    file.m_keyIndex.resize(file.m_sections.size());
    for (const auto &[name, s] : file.m_sectionIndex) {
        auto &keys = file.m_keyIndex[s];
        const auto &entries = file.m_sections[s].entries;
        for (size_t e = 0; e < entries.size(); ++e)
            keys.try_emplace(toLowerAscii(entries[e].key), e);
    }
    return file;
}

// Only an unreadable file gives nullopt; parse accepts any bytes.
std::optional<ProfileFile> ProfileFile::load(const std::string &path)
{
    const auto bytes = readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return parse(*bytes);
}

const ProfileSection *ProfileFile::findSection(std::string_view section) const
{
    const auto it = m_sectionIndex.find(toLowerAscii(section));
    // The returned pointer points into this object's own section list.
    return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

const ProfileEntry *ProfileFile::findEntry(std::string_view section, std::string_view key) const
{
    const auto s = m_sectionIndex.find(toLowerAscii(section));
    if (s == m_sectionIndex.end())
        return nullptr;
    const auto &keys = m_keyIndex[s->second];
    const auto e = keys.find(toLowerAscii(key));
    // The key is lowered like the section, so "[FILES] Log=" is found as ("files", "log").
    return e == keys.end() ? nullptr : &m_sections[s->second].entries[e->second];
}

// nullopt tells a missing key from one whose value is empty.
std::optional<std::string> ProfileFile::value(std::string_view section, std::string_view key) const
{
    if (const ProfileEntry *entry = findEntry(section, key))
        return entry->value;
    return std::nullopt;
}

// Lines are rebuilt from the trimmed key and the unquoted, cut value, so "a = \"x\"" comes back as
// "a=x". Repeated keys all appear in file order, and a missing section gives an empty list.
std::vector<std::string> ProfileFile::sectionLines(std::string_view section) const
{
    std::vector<std::string> lines;
    if (const ProfileSection *s = findSection(section)) {
        lines.reserve(s->entries.size());
        for (const ProfileEntry &entry : s->entries)
            lines.push_back(entry.key + "=" + entry.value);
    }
    return lines;
}

} // namespace zel::platform
