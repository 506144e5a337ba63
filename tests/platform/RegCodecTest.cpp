// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegCodec.h"

#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace zel::platform;

namespace {

// The version 5.00 header with its blank line. Every text from exportText starts with it, and the
// damaged-text rows below put it in place of "%s".
const char *const kHeader = "Windows Registry Editor Version 5.00\n\n";

// --- HiveData ----------------------------------------------------------------------------------

TEST(HiveData, NamesAndKeysIgnoreCaseAndStrayBackslashes)
{
    // An in-memory hive only; nothing in this test touches a file.
    HiveData hive;
    ASSERT_TRUE(
        hive.set("Software\\Tarnhelm\\Quillon\\Browser", "KioskMode", RegValue::string("TRUE")));
    // An empty value name is the key's default value, which the export writes as @.
    ASSERT_TRUE(hive.set("Software\\Tarnhelm\\ZEL", "", RegValue::string("default")));

    // The third spelling has a leading, a doubled and a trailing backslash. All three spellings
    // reach the same value because lookups ignore case and empty path parts.
    const std::pair<const char *, const char *> lookups[] = {
        { "Software\\Tarnhelm\\Quillon\\Browser", "KioskMode" },
        { "SOFTWARE\\tarnhelm\\quillon\\BROWSER", "kioskmode" },
        { "\\Software\\\\Tarnhelm\\Quillon\\Browser\\", "KIOSKMODE" },
    };
    for (const auto &[key, name] : lookups)
        EXPECT_EQ(hive.get(key, name), RegValue::string("TRUE")) << key << " " << name;
    EXPECT_EQ(hive.get("Software\\Tarnhelm\\ZEL", ""), RegValue::string("default"));
    // A value is found only on its own key, not on a parent, and a shortened name such as "Kiosk"
    // does not match.
    EXPECT_FALSE(hive.get("Software\\Tarnhelm\\Quillon", "KioskMode"));
    EXPECT_FALSE(hive.get("Software\\Tarnhelm\\Quillon\\Browser", "Kiosk"));

    EXPECT_TRUE(hive.keyExists("software\\tarnhelm")); // a parent of stored keys
    EXPECT_TRUE(hive.keyExists("")); // the root
    EXPECT_FALSE(hive.keyExists("Software\\Tarn")); // a prefix is no parent
    EXPECT_FALSE(hive.keyExists("Software\\Tarnhelm\\ZEL\\Sub"));

    // Overwriting keeps the first spelling of the name.
    hive.set("software\\tarnhelm\\zel", "", RegValue::dword(7));
    // Overwriting may also change the type: the string default is now a dword.
    EXPECT_EQ(hive.get("Software\\Tarnhelm\\ZEL", ""), RegValue::dword(7));

    // A line break in the key path and a NUL in the value name are both refused.
    EXPECT_FALSE(hive.set("a\nb", "x", RegValue::dword(1)));
    // Built with length 3 so that the NUL sits inside the name instead of ending it.
    EXPECT_FALSE(hive.set("a", std::string("x\0y", 3), RegValue::dword(1)));
    // A refused set leaves no key behind either.
    EXPECT_FALSE(hive.keyExists("a"));
}

TEST(HiveData, DeleteKeyTakesItsSubKeys)
{
    HiveData hive;
    hive.set("A\\B", "v", RegValue::dword(1));
    hive.set("A\\B\\C", "v", RegValue::dword(2));
    // "A\\BC" begins with the same characters as "A\\B" but is a sibling, not a subkey, and must
    // survive the deletion below.
    hive.set("A\\BC", "v", RegValue::dword(3));
    // createKey makes a key with no values, so the deletion must also reach keys that hold
    // nothing.
    hive.createKey("A\\B\\Empty");

    // The root can never be deleted, and deleting a missing key reports false.
    EXPECT_FALSE(hive.deleteKey(""));
    EXPECT_FALSE(hive.deleteKey("A\\X"));
    EXPECT_TRUE(hive.deleteKey("a\\b"));
    EXPECT_FALSE(hive.keyExists("A\\B"));
    EXPECT_FALSE(hive.keyExists("A\\B\\Empty"));
    EXPECT_EQ(hive.get("A\\BC", "v"), RegValue::dword(3)); // a sibling with the same prefix stays
    EXPECT_TRUE(hive.deleteValue("A\\BC", "V"));
    // The value is already gone, so the second delete has nothing to remove and returns false.
    EXPECT_FALSE(hive.deleteValue("A\\BC", "V"));
    EXPECT_TRUE(hive.keyExists("A\\BC")); // the emptied key stays
}

TEST(HiveData, ExportsTheRegeditFormat)
{
    HiveData hive;
    hive.set("Software\\Tarnhelm\\ZEL", "App_Location", RegValue::string("/opt/zel/zel"));
    hive.set("Software\\Tarnhelm\\ZEL", "App_Handle", RegValue::dword(0x2a));
    hive.set("Software\\Tarnhelm\\ZEL", "", RegValue::string("say \"hi\" C:\\dir\\"));
    hive.set("Software\\Tarnhelm\\ZEL", "Big", RegValue::qword(0x0102030405060708ull));
    hive.set("Software\\Tarnhelm\\ZEL", "Exp", RegValue::expandString("%A%"));
    hive.set("Software\\Tarnhelm\\ZEL", "Lines", RegValue::string("a\nb"));
    hive.set("Software\\Tarnhelm\\ZEL", "q\"\\", RegValue::string(""));
    hive.createKey("Software\\Empty");

    // Keys and value names come out sorted without regard to case, with @ first in each key.
    // Strings escape '"' and '\\', and a dword is always written as 8 hex digits. The qword is
    // written as hex(b) in little-endian order, so 0x0102030405060708 becomes 08 down to 01. The
    // expand string becomes UTF-16 LE plus a two-byte terminator, so 3 characters take 8 bytes.
    // The string with a line break is written as hex(1) instead of in quotes, and every key block,
    // even an empty one, ends with a blank line.
    EXPECT_EQ(hive.exportText(Hive::CurrentUser),
        std::string(kHeader)
            + "[HKEY_CURRENT_USER\\Software\\Empty]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Tarnhelm\\ZEL]\n"
              "@=\"say \\\"hi\\\" C:\\\\dir\\\\\"\n"
              "\"App_Handle\"=dword:0000002a\n"
              "\"App_Location\"=\"/opt/zel/zel\"\n"
              "\"Big\"=hex(b):08,07,06,05,04,03,02,01\n"
              "\"Exp\"=hex(2):25,00,41,00,25,00,00,00\n"
              "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
              "\"q\\\"\\\\\"=\"\"\n"
              "\n");
    // exportKeys writes the same blocks but without the header. The first 37 characters are
    // exactly the empty key's block: a 35-character key line and two newlines.
    EXPECT_EQ(hive.exportKeys(Hive::LocalMachine).substr(0, 37),
        "[HKEY_LOCAL_MACHINE\\Software\\Empty]\n\n");
}

TEST(HiveData, LongHexDataIsWrappedAndReadBack)
{
    HiveData hive;
    // 100 characters become 202 bytes of UTF-16 with the terminator, and each byte takes three
    // characters such as "78,". That is far more than one 80-column line can hold.
    const std::string text(100, 'x');
    hive.set("K", "Expand", RegValue::expandString(text));
    const std::string exported = hive.exportText(Hive::LocalMachine);
    size_t start = 0, lines = 0;
    while (start < exported.size()) {
        const size_t end = exported.find('\n', start);
        // end - start leaves out the newline, so each line may have at most 80 visible characters.
        EXPECT_LE(end - start, 80u) << exported.substr(start, end - start);
        start = end + 1;
        ++lines;
    }
    EXPECT_GT(lines, 6u);
    // A wrapped line ends in ",\\" and the data goes on in the next line after two spaces.
    EXPECT_NE(exported.find(",\\\n  78,00"), std::string::npos);

    std::string error;
    // parse takes the hive whose key blocks it should keep, and it fills the error string when it
    // fails.
    const auto back = HiveData::parse(exported, Hive::LocalMachine, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->get("K", "Expand"), RegValue::expandString(text));
}

TEST(HiveData, ImportsWhatWindowsWrites)
{
    // UTF-16 LE with BOM and CR LF, continued hex lines, other roots, deletions, other types.
    const std::string text = "Windows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "; exported on the old machine\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Tarnhelm\\Quillon\\Browser]\r\n"
                             "\"HomePage\"=\"http://example.org/\xC3\xA4\"\r\n"
                             "\"KioskMode\"=dword:00000001\r\n"
                             "\"Path\"=hex(2):25,00,54,00,4d,00,50,00,25,00,5c,00,\\\r\n"
                             "  78,00,00,00\r\n"
                             "\"Blob\"=hex:de,ad,BE,ef\r\n"
                             "\"Multi\"=hex(7):61,00,00,00,00,00\r\n"
                             "\"Gone\"=\"soon\"\r\n"
                             "\"Gone\"=-\r\n"
                             "@=\"def\"\r\n"
                             "\r\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
                             "\"Machine\"=\"m\"\r\n"
                             "\r\n"
                             "[HKEY_CLASSES_ROOT\\.html]\r\n"
                             "@=\"htmlfile\"\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Old\\Sub]\r\n"
                             "\"x\"=\"1\"\r\n"
                             "[-HKEY_CURRENT_USER\\Software\\Old]\r\n";
    // The same text as UTF-16 LE behind the FF FE BOM, so parse has to detect the encoding from
    // those first bytes.
    const std::string bytes = "\xFF\xFE" + utf8ToUtf16le(text);
    std::string error;
    const auto hive = HiveData::parse(bytes, Hive::CurrentUser, &error);
    ASSERT_TRUE(hive) << error;
    const char *key = "Software\\Tarnhelm\\Quillon\\Browser";
    EXPECT_EQ(hive->get(key, "HomePage"), RegValue::string("http://example.org/\xC3\xA4"));
    EXPECT_EQ(hive->get(key, "KioskMode"), RegValue::dword(1));
    // "Path" spans two lines through ",\\". It is joined, decoded from UTF-16, and its terminator
    // dropped.
    EXPECT_EQ(hive->get(key, "Path"), RegValue::expandString("%TMP%\\x"));
    EXPECT_EQ(hive->get(key, ""), RegValue::string("def"));
    // "=-" deletes a value that an earlier line of the same text set, so lines take effect in
    // order.
    EXPECT_FALSE(hive->get(key, "Gone"));
    const auto blob = hive->get(key, "Blob");
    ASSERT_TRUE(blob);
    // Plain "hex:" data keeps type number 3 and its raw bytes in text, without being read as a
    // string.
    EXPECT_EQ(static_cast<uint32_t>(blob->type), 3u);
    EXPECT_FALSE(blob->isString());
    EXPECT_EQ(blob->text, "\xDE\xAD\xBE\xEF");
    EXPECT_FALSE(hive->keyExists("Software\\Other")); // the machine hive's key
    EXPECT_FALSE(hive->keyExists(".html")); // not ours at all
    // A "[-...]" line deletes the key together with its subkeys, including "Sub", which the same
    // text created a few lines earlier.
    EXPECT_FALSE(hive->keyExists("Software\\Old\\Sub")); // deleted with its parent

    // Types this store does not interpret survive a rewrite unchanged.
    const std::string again = hive->exportText(Hive::CurrentUser);
    EXPECT_NE(again.find("\"Blob\"=hex:de,ad,be,ef\n"), std::string::npos);
    EXPECT_NE(again.find("\"Multi\"=hex(7):61,00,00,00,00,00\n"), std::string::npos);
    const auto reread = HiveData::parse(again, Hive::CurrentUser, &error);
    ASSERT_TRUE(reread) << error;
    // Reading the rewrite and writing it again must give the same text, so the export and parse do
    // not drift from each other.
    EXPECT_EQ(reread->exportText(Hive::CurrentUser), again);

    // The same bytes read for the machine hive keep only the HKEY_LOCAL_MACHINE block.
    const auto machine = HiveData::parse(bytes, Hive::LocalMachine, &error);
    ASSERT_TRUE(machine);
    EXPECT_EQ(machine->get("software\\other", "machine"), RegValue::string("m"));
}

TEST(HiveData, OlderHeaderAndLenientSpacing)
{
    std::string error;
    // The older REGEDIT4 header is accepted. Blanks are allowed around '=' and after a value, and
    // also after ':' and ',' in hex data; a comma may end the hex list.
    const auto hive = HiveData::parse("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"a\" = \"b\"  \n"
                                      "\"n\"=hex(b): 01, 02,03,04,05,06,07,08,\n",
        Hive::LocalMachine, &error);
    ASSERT_TRUE(hive) << error;
    EXPECT_EQ(hive->get("K", "a"), RegValue::string("b"));
    // Trace: the bytes 01 to 08 are read little-endian, so the qword is 0x0807060504030201.
    EXPECT_EQ(hive->get("K", "n"), RegValue::qword(0x0807060504030201ull));
}

TEST(HiveData, RejectsDamagedTextWithTheLine)
{
    const std::pair<std::string, const char *> cases[] = {
        { "", "not a registry file" },
        { "[HKEY_CURRENT_USER\\K]\n", "not a registry file" },
        { "Windows Registry Editor Version 4.00\n", "not a registry file" },
        { "%s\"a\"=\"b\"\n", "line 3: a value line before the first key line" },
        { "%s[HKEY_CURRENT_USER\\K\n", "line 3: a key line must end" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a=\"b\"\n", "line 4:" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"\"b\"\n", "line 4: \"=\" expected" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=\"b\n", "line 4: the string has no closing quote" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=\"b\"c\n", "line 4: text after the closing quote" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=dword:123456789\n", "line 4: dword:" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=dword:xyz\n", "line 4: dword:" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=dword:\n", "line 4: dword:" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=hex(4):01,02\n", "line 4: a REG_DWORD needs 4 bytes" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=hex(b):01\n", "line 4: a REG_QWORD needs 8 bytes" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=hex:0g\n", "line 4: bad byte" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=hex:123\n", "line 4: bad byte" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=hex:01,,02\n", "line 4: empty item" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=hex(zz):01\n", "line 4: bad hex(type)" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=hex:01,\\\n", "line 4: the hex data continues" },
        { "%s[HKEY_CURRENT_USER\\K]\n\"a\"=word:1\n", "line 4: unknown value data" },
        { "%s[HKEY_CURRENT_USER\\K]\nplain text\n", "line 4: not a key or value line" },
        { std::string("\x01\x02\xFF\x00garbage", 11), "not a registry file" },
        { "%s[HKEY_CURRENT_USER\\K\rX]\n", "line 3: a key path cannot hold CR" },
        { std::string("%s[HKEY_CURRENT_USER\\K]\n\"a\0b\"=\"c\"\n", 34),
            "line 4: a value name cannot hold" },
    };
    for (const auto &[pattern, expected] : cases) {
        std::string text = pattern;
        // Only the first "%s" is replaced, and rows without one are used as they are.
        if (const size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, kHeader);
        std::string error;
        EXPECT_FALSE(HiveData::parse(text, Hive::CurrentUser, &error)) << text;
        EXPECT_NE(error.find(expected), std::string::npos) << text << " -> " << error;

        // A failed import changes nothing.
        HiveData hive;
        // One existing value, which the failed import must leave as it is.
        hive.set("K", "keep", RegValue::dword(1));
        // import merges into an existing hive and returns false on the same texts as parse. The
        // export below shows that it applied nothing, not even the key line that came before the
        // bad line.
        EXPECT_FALSE(hive.import(text, Hive::CurrentUser, &error));
        EXPECT_EQ(hive.exportKeys(Hive::CurrentUser),
            "[HKEY_CURRENT_USER\\K]\n\"keep\"=dword:00000001\n\n");
    }
}

TEST(HiveData, ExportAndParseRoundTripAnyText)
{
    // The texts stress quoting and line handling: quotes, backslashes, a trailing backslash, line
    // breaks, CR, NUL, multi-byte and invalid UTF-8, a very long value, and text that looks like a
    // comment or a key line.
    const std::string texts[] = {
        "",
        "plain",
        "quote \" and backslash \\ and both \\\"",
        "ends in backslash \\",
        "\"",
        "line\nbreak",
        "cr\r",
        std::string("nul\0inside", 10),
        "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
        "\xFF invalid utf-8 stays",
        "tab\there  ",
        " leading and trailing blanks ",
        std::string(3000, 'L'),
        "; not a comment",
        "[HKEY_CURRENT_USER\\Fake]",
    };
    HiveData hive;
    int n = 0;
    for (const std::string &text : texts) {
        // The counter keeps names distinct. The quote, backslash and ']' in each name test the
        // escaping of value names.
        const std::string name = "v" + std::to_string(n++) + " \"\\]";
        // The key path has a space and brackets, and it must survive inside the brackets of a key
        // line.
        hive.set("Software\\Round Trip\\[x]", name, RegValue::string(text));
        if (text.find('\xFF') == std::string::npos) // UTF-16 cannot carry invalid UTF-8
            hive.set("Software\\Round Trip\\Expand", name, RegValue::expandString(text));
    }
    // The largest dword, the largest qword and zero test the ends of the number formats.
    hive.set("Software\\Round Trip\\Numbers", "dmax", RegValue::dword(0xFFFFFFFFu));
    hive.set("Software\\Round Trip\\Numbers", "qmax", RegValue::qword(~0ull));
    hive.set("Software\\Round Trip\\Numbers", "zero", RegValue::qword(0));

    // Both hives are checked, since each writes a different root name into its key lines.
    for (Hive h : { Hive::LocalMachine, Hive::CurrentUser }) {
        std::string error;
        const auto back = HiveData::parse(hive.exportText(h), h, &error);
        ASSERT_TRUE(back) << error;
        // keys() maps a lower-case path to a key that holds its first spelling and its values.
        // Those values map a lower-case name to a pair of the original name and the value.
        for (const auto &[lowerPath, key] : hive.keys()) {
            for (const auto &[lowerName, entry] : key.values)
                EXPECT_EQ(back->get(key.path, entry.first), entry.second)
                    << key.path << " " << entry.first;
        }
        // Writing the parsed hive again must give the same bytes as the first export.
        EXPECT_EQ(back->exportText(h), hive.exportText(h));
    }
}

TEST(RegistryNames, Hives)
{
    // parseHiveName accepts both the short and the long root names, in any case.
    EXPECT_EQ(parseHiveName("HKLM"), Hive::LocalMachine);
    EXPECT_EQ(parseHiveName("hkey_local_machine"), Hive::LocalMachine);
    EXPECT_EQ(parseHiveName("hkcu"), Hive::CurrentUser);
    EXPECT_EQ(parseHiveName("HKEY_CURRENT_USER"), Hive::CurrentUser);
    // Other roots and the empty string give no hive.
    EXPECT_FALSE(parseHiveName("HKEY_USERS"));
    EXPECT_FALSE(parseHiveName(""));
    // hiveRootName gives the long root name that key lines in exported text use.
    EXPECT_STREQ(hiveRootName(Hive::LocalMachine), "HKEY_LOCAL_MACHINE");
}

} // namespace
