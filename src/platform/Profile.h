// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Text.h"

namespace zel::platform {

// One key=value line of an INI section, as the profile functions see it.
struct ProfileEntry {
    std::string key; // trimmed
    std::string
        value; // trimmed, one pair of enclosing double quotes removed, cut at 2047 characters
    int line = 0; // 1-based line number in the file
};

struct ProfileSection {
    std::string name; // as written between the brackets, trimmed
    int line = 0; // 1-based line of the [header]
    std::vector<ProfileEntry> entries; // in file order, duplicates kept
};

// A whole INI file parsed once, with the semantics of the Windows profile functions:
// section and key names compare without regard to ASCII case, the first matching section
// and the first matching key in it win, blanks around names and values are trimmed, one pair
// of enclosing double quotes is removed from a value, lines without "=" carry no key, values
// are cut at 2047 characters (code points; a UTF-8 sequence is never split), lines whose first
// non-blank character is ';' are comments. Input may be UTF-8 (with or without BOM) or UTF-16 LE
// or BE, with or without BOM (detectTextEncoding); line ends CRLF or LF. Any byte sequence parses:
// invalid UTF-8 is kept as it is, NUL bytes end nothing (they are kept in the text), no input
// crashes or hangs. A line that begins with "[" is a section header when it has a "]": the name is
// the trimmed text up to the first "]", the rest of the line is ignored. Trailing CR characters
// belong to the line end.
class ProfileFile {
public:
    ProfileFile() = default;

    static ProfileFile parse(std::string_view bytes);
    // std::nullopt when the file cannot be opened or read.
    static std::optional<ProfileFile> load(const std::string &path);

    // GetPrivateProfileString: the value of the first matching key of the first matching
    // section; std::nullopt when the section or the key is absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // GetPrivateProfileSection: the "key=value" lines (trimmed key and value joined by "=")
    // of the first matching section, in file order; empty when the section is absent.
    std::vector<std::string> sectionLines(std::string_view section) const;

    const ProfileSection *findSection(std::string_view section) const;
    // The entry value() reads (first matching section, first matching key), with its line.
    const ProfileEntry *findEntry(std::string_view section, std::string_view key) const;
    const std::vector<ProfileSection> &sections() const { return m_sections; }
    // key=value lines above the first [header]: no lookup sees them (a checker may report them).
    const std::vector<ProfileEntry> &entriesBeforeFirstSection() const
    {
        return m_entriesBeforeFirstSection;
    }

private:
    std::vector<ProfileSection> m_sections;
    std::vector<ProfileEntry> m_entriesBeforeFirstSection;
    // Lower-case name -> index of the first section / entry with that name.
    std::unordered_map<std::string, size_t> m_sectionIndex;
    std::vector<std::unordered_map<std::string, size_t>> m_keyIndex; // per section index
};

// Converts UTF-16 LE bytes (no BOM) to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16leToUtf8(std::string_view bytes);
// The same for UTF-16 BE bytes (no BOM).
std::string utf16beToUtf8(std::string_view bytes);
// Converts UTF-8 to UTF-16 LE bytes (no BOM); a byte that starts no valid sequence becomes U+FFFD.
std::string utf8ToUtf16le(std::string_view utf8);
// Code points of UTF-8 text: every byte that is not a continuation byte.
size_t countUtf8Characters(std::string_view s);
// Appends one code point as UTF-8.
void appendUtf8(std::string &out, char32_t cp);
// How a text file's bytes are encoded. A byte-order mark decides; without one, text whose
// first 1024 bytes are mostly two-byte units with one zero byte (ASCII characters in UTF-16,
// as a Windows editor's "Unicode" saves them) is UTF-16 of that byte order; anything else is
// 8-bit text (UTF-8, or another 8-bit encoding the reader takes as it is).
enum class TextEncoding {
    EightBit, // no byte-order mark, not recognised as UTF-16
    Utf8Bom,
    Utf16LeBom,
    Utf16BeBom,
    Utf16Le, // without byte-order mark
    Utf16Be, // without byte-order mark
};
TextEncoding detectTextEncoding(std::string_view bytes);
bool isUtf16(TextEncoding encoding);
// "UTF-16 BE without byte-order mark" and the like, for messages.
const char *textEncodingName(TextEncoding encoding);

// The text of a file as UTF-8: UTF-16 (detectTextEncoding) is converted, a UTF-8 BOM dropped,
// anything else returned as it is.
std::string decodeTextFile(std::string_view bytes);

} // namespace zel::platform
