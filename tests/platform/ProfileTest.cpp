// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

using namespace zel::platform;

namespace {

// One row of the lookup table: the INI text to parse, the section and key to ask for, and the
// expected result. std::nullopt means the lookup must report the key as absent, which is not the
// same as an empty string.
struct LookupCase {
    const char *name;
    // Held as std::string rather than a C string so that rows can carry NUL bytes, built with an
    // explicit length as in the "NUL bytes are text" row.
    std::string ini;
    const char *section;
    const char *key;
    std::optional<std::string> expected;
};

// Lets gtest print a failing row by its name instead of dumping the raw bytes of the struct.
std::ostream &operator<<(std::ostream &os, const LookupCase &c)
{
    return os << c.name;
}

class ProfileLookup : public ::testing::TestWithParam<LookupCase> { };

TEST_P(ProfileLookup, ValueAsTheProfileFunctionsReadIt)
{
    const LookupCase &c = GetParam();
    // Each row parses its own text, so rows share no state and can run in any order.
    const ProfileFile file = ProfileFile::parse(c.ini);
    EXPECT_EQ(file.value(c.section, c.key), c.expected);
}

using S = std::string;

// The lambda at the end makes each row's name into the test name gtest shows. Only letters and
// digits are allowed there, so every other character becomes '_'; for example "first key wins"
// becomes "first_key_wins". Two names that map to the same string would clash, so row names must
// stay distinct after this mapping.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileLookup,
    ::testing::Values(
        LookupCase { "plain", "[Browser]\nKioskMode=TRUE\n", "Browser", "KioskMode", S("TRUE") },
        LookupCase { "section and key ignore case", "[bRoWsEr]\nkioskmode=x\n", "BROWSER",
            "KioskMode", S("x") },
        LookupCase { "absent key", "[Browser]\nA=1\n", "Browser", "B", std::nullopt },
        LookupCase { "absent section", "[Browser]\nA=1\n", "Security", "A", std::nullopt },
        LookupCase { "present but empty", "[B]\nA=\n", "B", "A", S("") },
        LookupCase { "first key wins", "[B]\nA=1\nA=2\n", "B", "A", S("1") },
        LookupCase { "first section wins", "[B]\nA=1\n[b]\nA=2\nC=3\n", "B", "A", S("1") },
        LookupCase { "keys of a later duplicate section are not seen", "[B]\nA=1\n[b]\nC=3\n", "B",
            "C", std::nullopt },
        LookupCase { "blanks trimmed", "  [ B ]  \n \t A \t=  v w \t\n", "B", "A", S("v w") },
        LookupCase { "one pair of quotes removed", "[B]\nA=\"\"x\"\"\n", "B", "A", S("\"x\"") },
        LookupCase { "quotes kept inside blanks", "[B]\nA= \" x \" \n", "B", "A", S(" x ") },
        LookupCase { "lone quote kept", "[B]\nA=\"x\n", "B", "A", S("\"x") },
        LookupCase { "a single quote is one character", "[B]\nA=\"\n", "B", "A", S("\"") },
        LookupCase { "value keeps later '='", "[B]\nA=b=c\n", "B", "A", S("b=c") },
        LookupCase { "line without '=' has no key", "[B]\nA\nA=2\n", "B", "A", S("2") },
        LookupCase { "comment line", "[B]\n;A=1\nA=2\n", "B", "A", S("2") },
        LookupCase { "';' inside a value is text", "[B]\nA=1 ;x\n", "B", "A", S("1 ;x") },
        LookupCase { "CRLF", "[B]\r\nA=1\r\nC=2\r\n", "B", "A", S("1") },
        LookupCase { "CR inside a line stays", "[B]\nA=1\r2\r\n", "B", "A", S("1\r2") },
        LookupCase { "no final line end", "[B]\nA=last", "B", "A", S("last") },
        LookupCase { "key above every section is not seen", "A=1\n[B]\n", "B", "A", std::nullopt },
        LookupCase { "header text after ']' ignored", "[B] ; note\nA=1\n", "B", "A", S("1") },
        LookupCase { "'[' line without ']' is a key line", "[B]\n[x=1\n", "B", "[x", S("1") },
        LookupCase { "empty section name", "[]\nA=1\n", "", "A", S("1") },
        LookupCase { "UTF-8 BOM", "\xEF\xBB\xBF[B]\nA=1\n", "B", "A", S("1") },
        LookupCase { "UTF-8 text kept", "[B]\nA=Gr\xC3\xBC\xC3\x9F\x65\n", "B", "A",
            S("Gr\xC3\xBC\xC3\x9F\x65") },
        LookupCase {
            "invalid UTF-8 kept as it is", "[B]\nA=\xFF\xC3(\n", "B", "A", S("\xFF\xC3(") },
        LookupCase { "NUL bytes are text", S("[B]\nA=a\0b\n", 10), "B", "A", S("a\0b", 3) },
        LookupCase { "name case folding is ASCII only", "[\xC3\x84]\nA=1\n", "\xC3\xA4", "A",
            std::nullopt }),
    [](const auto &info) {
        std::string n = info.param.name;
        // The cast to unsigned char matters because isalnum on a negative char, which any byte of
        // 0x80 or more gives on signed-char platforms, is undefined.
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(Profile, Utf16LittleEndianWithBom)
{
    // The text is written in UTF-8 and encoded to UTF-16 here. The check then covers the decoding
    // path, including the four-byte sequence that needs a surrogate pair, together with CR LF line
    // ends and quote removal after decoding.
    const std::string text
        = "[Browser]\r\nHomePage=\"http://example.org/\xC3\xA4\xF0\x9F\x98\x80\"\r\n";
    // The two bytes FF FE in front select UTF-16 LE decoding; without them the same bytes would be
    // read as 8-bit text full of NULs.
    const std::string bytes = "\xFF\xFE" + utf8ToUtf16le(text);
    const ProfileFile file = ProfileFile::parse(bytes);
    // Asking in lower case shows that case folding of section and key still works on text that
    // came from UTF-16.
    EXPECT_EQ(file.value("browser", "homepage"), "http://example.org/\xC3\xA4\xF0\x9F\x98\x80");
}

TEST(Profile, ValuesAreCutAt2047CharactersWithoutSplittingASequence)
{
    const std::string ascii(3000, 'a');
    // Each ASCII character is one byte, so 3000 characters are cut to exactly 2047 bytes.
    EXPECT_EQ(ProfileFile::parse("[B]\nA=" + ascii + "\n").value("B", "A")->size(), 2047u);

    // 2046 ASCII characters and then two-byte characters: the cut keeps exactly one of them.
    const std::string mixed = std::string(2046, 'x') + "\xC3\xA4\xC3\xA4\xC3\xA4";
    // Trace: the 2046 'x' use 2046 of the 2047 characters, so exactly one two-byte sequence still
    // fits whole, giving 2048 bytes. The cut counts characters, not bytes, and never stops between
    // a lead byte and its continuation byte.
    EXPECT_EQ(*ProfileFile::parse("[B]\nA=" + mixed).value("B", "A"),
        std::string(2046, 'x') + "\xC3\xA4");

    // Quotes are removed before the cut, so a quoted long value keeps 2047 characters of text.
    const std::string quoted = "\"" + std::string(2047, 'q') + "z\"";
    // Inside the quotes are 2047 'q' and a 'z', 2048 characters in all. Once the quotes are gone,
    // the cut to 2047 drops exactly the 'z'.
    EXPECT_EQ(*ProfileFile::parse("[B]\nA=" + quoted).value("B", "A"), std::string(2047, 'q'));

    // Stray continuation bytes count one character each.
    const std::string stray(2100, '\x80');
    // 2100 bytes of 0x80 with no lead byte count one character each, so the result is 2047 bytes,
    // the same as for ASCII.
    EXPECT_EQ(ProfileFile::parse("[B]\nA=" + stray).value("B", "A")->size(), 2047u);
}

TEST(Profile, HugeLinesAndBinaryDataParse)
{
    // A value line of 1 MiB must still be cut to 2047 characters, and the parse must go on reading
    // the lines after it, as the lookup of "C" shows.
    std::string big = "[B]\nA=" + std::string(1 << 20, 'v') + "\nC=after\n";
    const ProfileFile file = ProfileFile::parse(big);
    EXPECT_EQ(file.value("B", "A")->size(), 2047u);
    EXPECT_EQ(file.value("B", "C"), "after");

    std::string binary;
    // The bytes follow (i * 131 + 7) & 0xFF, so i = 0 gives 7, i = 1 gives 138 and i = 2 gives 13.
    // The mix includes NUL, '[', '=', ';' and CR, and the only demand is that parsing does not
    // throw.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 131 + 7) & 0xFF);
    EXPECT_NO_THROW((void)ProfileFile::parse(binary));
    EXPECT_NO_THROW((void)ProfileFile::parse("\xFF\xFE\x00")); // UTF-16 BOM and half a unit
}

TEST(Profile, SectionLinesAndLineNumbers)
{
    const ProfileFile file = ProfileFile::parse("; head\n[MultipleHomeTabs]\n"
                                                "Tab1 = http://a/\n"
                                                "junk line\n"
                                                "Tab2=\"http://b/?x=1\"\n"
                                                "Tab1=again\n"
                                                "[Other]\nX=1\n"
                                                "[multiplehometabs]\nTab3=late\n");
    // sectionLines gives "key=value" with blanks and quotes stripped and keeps repeated keys in
    // file order. It skips lines without '=' and reads only the first of two same-named sections,
    // so "Tab3" from the later one is missing.
    EXPECT_EQ(file.sectionLines("MULTIPLEHOMETABS"),
        (std::vector<std::string> { "Tab1=http://a/", "Tab2=http://b/?x=1", "Tab1=again" }));
    EXPECT_TRUE(file.sectionLines("Missing").empty());

    const ProfileSection *section = file.findSection("multiplehometabs");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->line, 2);
    EXPECT_EQ(section->entries[1].line, 5);
    const ProfileEntry *entry = file.findEntry("other", "x");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->line, 8);
    // There are three headers and all three count, including the later "[multiplehometabs]".
    // sections() keeps duplicate sections as separate entries even though lookups only ever see
    // the first.
    EXPECT_EQ(file.sections().size(), 3u);
}

TEST(Profile, EntriesAboveTheFirstSectionAreKeptApart)
{
    const ProfileFile file = ProfileFile::parse("Stray=1\n[B]\nA=2\n");
    // The stray entry is kept, with its 1-based line, in a list of its own, while value lookups by
    // section never reach it.
    ASSERT_EQ(file.entriesBeforeFirstSection().size(), 1u);
    EXPECT_EQ(file.entriesBeforeFirstSection()[0].key, "Stray");
    EXPECT_EQ(file.entriesBeforeFirstSection()[0].line, 1);
}

TEST(Profile, LoadReadsFilesAndRefusesWhatIsNoFile)
{
    // mkdtemp overwrites the six X in place and returns null on failure, so the name must be a
    // writable char array, not a pointer to a literal.
    char dir[] = "/tmp/zel-profile-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/ZEL.ini";
    {
        std::ofstream out(path, std::ios::binary);
        // CR LF line ends, as in a file written on another system.
        out << "[Browser]\r\nIniFileVersion=3.05\r\n";
    }
    // load gives a result that tests false when the path is missing or is a directory, as the two
    // checks after it show.
    const auto file = ProfileFile::load(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->value("Browser", "IniFileVersion"), "3.05");
    EXPECT_FALSE(ProfileFile::load(std::string(dir) + "/missing.ini"));
    EXPECT_FALSE(ProfileFile::load(dir)); // a folder
    // This cleanup runs only when every ASSERT above passed, because a failing ASSERT returns from
    // the test early.
    std::remove(path.c_str());
    rmdir(dir);
}

struct Utf16Case {
    const char *name;
    std::string utf16le;
    std::string utf8;
};

TEST(Profile, Utf16Conversion)
{
    // Malformed UTF-16 does not fail; it yields the three-byte replacement sequence EF BF BD. An
    // unpaired surrogate of either kind and a leftover odd byte each become one replacement, while
    // the character after the bad unit is still decoded. A NUL unit becomes a single NUL byte and
    // does not end the output.
    const Utf16Case cases[] = {
        { "ascii", S("A\0b\0", 4), "Ab" },
        { "two-byte", S("\xE4\0", 2), "\xC3\xA4" },
        { "surrogate pair", S("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80" },
        { "unpaired high surrogate",
            S("\x3D\xD8"
              "A\0",
                4),
            "\xEF\xBF\xBD"
            "A" },
        { "unpaired low surrogate", S("\x00\xDE", 2), "\xEF\xBF\xBD" },
        { "odd byte", S("A\0B", 3), "A\xEF\xBF\xBD" },
        { "NUL unit", S("\0\0", 2), S("\0", 1) },
    };
    // The name streamed after the check labels which row failed.
    for (const auto &c : cases)
        EXPECT_EQ(utf16leToUtf8(c.utf16le), c.utf8) << c.name;

    // UTF-8 -> UTF-16 -> UTF-8 is the identity for valid text; invalid bytes become U+FFFD.
    const std::string valid = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(utf16leToUtf8(utf8ToUtf16le(valid)), valid);
    // "\xFF" can never start a valid sequence and gives one replacement. "\xE2\x82" is a
    // three-byte sequence cut short, and each of its two bytes gives its own replacement.
    EXPECT_EQ(utf16leToUtf8(utf8ToUtf16le("\xFF"
                                          "a\xE2\x82")),
        "\xEF\xBF\xBD"
        "a\xEF\xBF\xBD\xEF\xBF\xBD");
    // Three bytes give three replacements: the encoder rejects the sequence byte by byte rather
    // than as a whole.
    EXPECT_EQ(utf16leToUtf8(utf8ToUtf16le("\xED\xA0\x80")), // an encoded surrogate is invalid
        "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
