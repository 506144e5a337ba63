// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/ExternalCommands.h"

#include "access/AccessDecision.h"
#include "config/Configuration.h"
#include "platform/MessageWire.h"

#include <algorithm>

namespace zel {

namespace {

// Escaped limits of Mark Site: title and address, content, and the whole record's buffer in bytes
// (two per UTF-16 unit).
constexpr size_t kMarkSiteFieldChars = 4096;
constexpr size_t kMarkSiteContentChars = 40960;
constexpr size_t kMarkSiteRecordBytes = 8192;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return c - 'a' + 10;
}

// The longest prefix of an escaped text, at most `limit` characters, that ends between two
// characters: never inside a "%XX" and never between the escapes of one UTF-8 character.
size_t escapedCut(std::string_view text, size_t limit)
{
    // A text that already fits is returned whole, and the scan runs only for longer texts.
    if (text.size() <= limit)
        return text.size();
    // cut holds the last position where a character starts. It is returned when the next unit
    // would pass the limit, so the prefix never splits a "%XX" or a UTF-8 character.
    size_t cut = 0;
    size_t at = 0;
    while (at < text.size()) {
        bool characterStarts = true;
        // A plain character, or a "%" without two hex digits after it, is one unit. A valid "%XX"
        // is three.
        size_t next = at + 1;
        if (text[at] == '%' && at + 2 < text.size() && isHexDigit(text[at + 1])
            && isHexDigit(text[at + 2])) {
            const int byte = hexValue(text[at + 1]) * 16 + hexValue(text[at + 2]);
            // An escaped byte of the form 10xxxxxx continues a UTF-8 character, so no cut may fall
            // before it.
            characterStarts = (byte & 0xC0) != 0x80;
            next = at + 3;
        }
        if (characterStarts)
            cut = at;
        // For "ab%C3%A9" with limit 6, %C3 starts at 2 and ends at 5, but %A9 would end at 8. The
        // loop stops and cut is 2, giving "ab".
        if (next > limit)
            break;
        at = next;
    }
    return cut;
}

} // namespace

ExternalCommand decodeExternalCommand(uint64_t code, std::span<const std::byte> data)
{
    switch (code) {
    case CopyOpenAddress:
    case CopyOpenInCurrentView:
    case CopyOpenFromSecondStart:
    case CopyOpenAddressToo: {
        std::optional<std::string> text = platform::textFromUtf16Buffer(data);
        // A missing terminator or undecodable data gives no text. This and an empty text both
        // return the default, ExternalAction::None.
        if (!text || text->empty())
            return {};
        return { ExternalAction::OpenAddress, std::move(*text) };
    }
    case CopyGoHome:
        return { ExternalAction::GoHome, {} };
    case CopyReloadConfiguration:
        return { ExternalAction::ReloadConfiguration, {} };
    case CopyActivate:
        return { ExternalAction::Activate, {} };
    default:
        return {};
    }
}

CopyDataRecord secondStartRecord(const CZELConfiguration &config, const std::string &address)
{
    CopyDataRecord record;
    // With no address, the record is GoHome, and it still carries [Browser] HomePage as its text.
    if (address.empty()) {
        record.code = CopyGoHome;
        record.data = platform::utf16Buffer(config.Browser.HomePage, kCommandTextChars);
    } else {
        record.code = config.Security.SecondInstanceNavigateCurrent ? CopyOpenInCurrentView
                                                                    : CopyOpenFromSecondStart;
        record.data = platform::utf16Buffer(address, kCommandTextChars);
    }
    return record;
}

std::string markSiteEscape(std::string_view text, size_t maxChars)
{
    std::string escaped;
    size_t at = 0;
    while (at < text.size()) {
        // One UTF-8 character (a stray byte counts as one), escaped whole or not at all.
        const auto lead = static_cast<unsigned char>(text[at]);
        size_t length = 1;
        // The length is taken from the lead byte's high bits. A continuation or invalid lead stays
        // at one byte.
        if ((lead & 0xE0) == 0xC0)
            length = 2;
        else if ((lead & 0xF0) == 0xE0)
            length = 3;
        else if ((lead & 0xF8) == 0xF0)
            length = 4;
        // A sequence cut short by the end of the text is escaped with the bytes that remain.
        length = std::min(length, text.size() - at);
        const std::string piece = PercentEncode(text.substr(at, length));
        // Stops at the first character whose whole escape would pass maxChars. With "é" escaping
        // to "%C3%A9" (six characters) and maxChars 5, nothing of it is added.
        if (escaped.size() + piece.size() > maxChars)
            break;
        escaped += piece;
        at += length;
    }
    return escaped;
}

std::vector<std::byte> markSiteRecord(
    std::string_view title, std::string_view url, std::string_view content)
{
    std::string text = "zel=&title=" + markSiteEscape(title, kMarkSiteFieldChars)
        + "&url=" + markSiteEscape(url, kMarkSiteFieldChars)
        + "&content=" + markSiteEscape(content, kMarkSiteContentChars);
    // The escaped text is ASCII: one UTF-16 unit per character, and the terminator must fit.
    text.resize(escapedCut(text, kMarkSiteRecordBytes / 2 - 1));
    return platform::utf16Buffer(text, kMarkSiteRecordBytes / 2);
}

std::string markSiteArguments(
    std::string_view title, std::string_view url, std::string_view content)
{
    return "/title=\"" + markSiteEscape(title, kMarkSiteFieldChars) + "\" /url=\""
        + markSiteEscape(url, kMarkSiteFieldChars) + "\" /content=\""
        + markSiteEscape(content, kMarkSiteContentChars) + "\"";
}

} // namespace zel
