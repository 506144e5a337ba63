// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/ExternalCommands.h"

#include "config/Configuration.h"
#include "platform/MessageWire.h"

#include "../config/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zel {
namespace {

std::vector<std::byte> textBuffer(const std::string &text)
{
    return platform::utf16Buffer(text, kCommandTextChars);
}

// UTF-16LE without any terminator.
std::vector<std::byte> unterminated(const std::string &ascii)
{
    std::vector<std::byte> bytes;
    for (char c : ascii) {
        bytes.push_back(static_cast<std::byte>(c));
        bytes.push_back(std::byte { 0 });
    }
    return bytes;
}

// The ASCII text of a zero-terminated UTF-16LE record.
std::string recordText(const std::vector<std::byte> &record)
{
    std::string text;
    for (size_t i = 0; i + 1 < record.size(); i += 2) {
        const auto unit
            = static_cast<unsigned>(record[i]) | (static_cast<unsigned>(record[i + 1]) << 8);
        if (unit == 0)
            break;
        text.push_back(static_cast<char>(unit));
    }
    return text;
}

TEST(ExternalCommands, DecodesEachCode)
{
    struct Case {
        uint64_t code;
        std::vector<std::byte> data;
        ExternalCommand expected;
    };
    const std::string address = "https://library.example/catalogue";
    const std::vector<Case> cases = {
        { 1025, textBuffer(address), { ExternalAction::OpenAddress, address } },
        { 1026, textBuffer(address), { ExternalAction::OpenAddress, address } },
        { 1027, textBuffer(address), { ExternalAction::OpenAddress, address } },
        { 1029, textBuffer(address), { ExternalAction::OpenAddress, address } },
        // The home page, whatever the data says.
        { 1028, textBuffer(address), { ExternalAction::GoHome, "" } },
        { 1028, {}, { ExternalAction::GoHome, "" } },
        { 1030, {}, { ExternalAction::ReloadConfiguration, "" } },
        { 1033, {}, { ExternalAction::Activate, "" } },
        // Not a command of the window.
        { 1100, textBuffer(address), {} },
        { 1024, {}, {} },
        // An empty text, no data at all, or a text without its terminator asks nothing.
        { 1025, textBuffer(""), {} },
        { 1027, {}, {} },
        { 1026, unterminated(address), {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(decodeExternalCommand(c.code, c.data), c.expected);
    }
}

TEST(ExternalCommands, ReadsNoFurtherThanTheTerminator)
{
    std::vector<std::byte> data = textBuffer("https://a.example/");
    // Whatever follows the terminator in the buffer is not part of the address.
    const std::vector<std::byte> more = unterminated("evil");
    std::memcpy(data.data() + 40, more.data(), more.size());
    EXPECT_EQ(decodeExternalCommand(1025, data).address, "https://a.example/");
}

TEST(ExternalCommands, SecondStartRecord)
{
    test::ConfigWorld world;
    CZELConfiguration config = world.make();
    config.Browser.HomePage = "https://home.example/";

    CopyDataRecord record = secondStartRecord(config, "https://asked.example/");
    EXPECT_EQ(record.code, 1027u);
    EXPECT_EQ(record.data.size(), 520u);
    EXPECT_EQ(decodeExternalCommand(record.code, record.data).address, "https://asked.example/");

    config.Security.SecondInstanceNavigateCurrent = true;
    EXPECT_EQ(secondStartRecord(config, "https://asked.example/").code, 1026u);

    record = secondStartRecord(config, "");
    EXPECT_EQ(record.code, 1028u);
    EXPECT_EQ(recordText(record.data), "https://home.example/");
}

TEST(MarkSite, EscapesEveryByteButTheUnreservedOnes)
{
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    const std::vector<Case> cases = {
        { "Opening hours", 4096, "Opening%20hours" },
        // A title cannot add a field of its own to the record.
        { "a&url=https://evil.example/", 4096, "a%26url%3Dhttps%3A%2F%2Fevil.example%2F" },
        { "Caf\xC3\xA9", 4096, "Caf%C3%A9" },
        { "~a-b_c.d", 4096, "~a-b_c.d" },
        // Cut before the character whose escapes would pass the limit, never inside it.
        { "ab\xC3\xA9", 7, "ab" },
        { "ab\xC3\xA9", 8, "ab%C3%A9" },
        { "a b", 3, "a" },
        { "", 10, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(markSiteEscape(c.text, c.limit), c.expected);
    }
}

TEST(MarkSite, RecordHoldsTheThreeFieldsInItsBuffer)
{
    const std::vector<std::byte> record
        = markSiteRecord("Library & Co", "https://lib.example/a?b=c", "");
    ASSERT_EQ(record.size(), 8192u);
    EXPECT_EQ(recordText(record),
        "zel=&title=Library%20%26%20Co&url=https%3A%2F%2Flib.example%2Fa%3Fb%3Dc&content=");
}

TEST(MarkSite, LongTextIsCutAtACharacterBoundaryAndStaysTerminated)
{
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content += "\xC3\xA9"; // six escaped characters per letter
    const std::vector<std::byte> record = markSiteRecord("t", "u", content);
    ASSERT_EQ(record.size(), 8192u);
    EXPECT_EQ(record[8190], std::byte { 0 });
    EXPECT_EQ(record[8191], std::byte { 0 });
    const std::string text = recordText(record);
    EXPECT_LE(text.size(), 4095u);
    EXPECT_GT(text.size(), 4095u - 6);
    // Ends after a whole letter: the last escape is its second byte.
    EXPECT_EQ(text.substr(text.size() - 6), "%C3%A9");
}

TEST(MarkSite, CompanionArguments)
{
    EXPECT_EQ(markSiteArguments("My \"page\"", "https://a.example/", ""),
        "/title=\"My%20%22page%22\" /url=\"https%3A%2F%2Fa.example%2F\" /content=\"\"");
}

} // namespace
} // namespace zel
