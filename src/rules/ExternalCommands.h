// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands other processes send the main window as copydata records (a second start of the
// program, administrators' scripts, add-ons), the record a second start sends, and the Mark Site
// record for the site-log companion.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class CZELConfiguration;

// The copydata codes the main window answers.
enum CopyDataCode : uint64_t {
    CopyOpenAddress = 1025,
    CopyOpenInCurrentView = 1026,
    CopyOpenFromSecondStart = 1027,
    CopyGoHome = 1028,
    CopyOpenAddressToo = 1029,
    CopyReloadConfiguration = 1030,
    CopyActivate = 1033,
};
// The code of the Mark Site record the companion receives.
constexpr uint64_t kMarkSiteCode = 1126;
// The window classes of the main window and of the site-log companion.
constexpr std::string_view kMainWindowClass = "VUZEDI3";
constexpr std::string_view kCompanionWindowClass = "DUZIZEZUVEZU";
// The text buffer of a copydata text command: 260 UTF-16 characters.
constexpr size_t kCommandTextChars = 260;

enum class ExternalAction {
    None, // not ours, or not valid: the default result
    OpenAddress, // bring the window forward, the active view navigates to `address`
    GoHome, // bring the window forward, the active view goes home
    ReloadConfiguration, // read the INI once more; the window stays where it is
    Activate, // bring the window forward
};

struct ExternalCommand {
    ExternalAction action = ExternalAction::None;
    std::string address; // UTF-8, for OpenAddress
    bool operator==(const ExternalCommand &) const = default;
};

// What a copydata record asks. The text commands (1025, 1026, 1027, 1029) take the zero-terminated
// UTF-16 text at the start of the data; an empty text, or data with no terminator, asks nothing.
// The declared size is never trusted: only the bytes that arrived are read.
ExternalCommand decodeExternalCommand(uint64_t code, std::span<const std::byte> data);

// The record a second start sends the running window: 1026 with the address when
// [Security] SecondInstanceNavigateCurrent is set, else 1027; 1028 with [Browser] HomePage when
// no address was given. The text goes in a zero-filled buffer of 260 UTF-16 characters.
struct CopyDataRecord {
    uint64_t code = 0;
    std::vector<std::byte> data;
};
CopyDataRecord secondStartRecord(const CZELConfiguration &config, const std::string &address);

// Mark Site. Each text is UTF-8 percent-encoded (every byte but letters, digits and "-._~", so
// that a title cannot add a field of its own to the record) and limited to `maxChars` characters,
// cut before a character whose escapes would pass the limit.
std::string markSiteEscape(std::string_view text, size_t maxChars);
// The companion's record: "zel=&title=%s&url=%s&content=%s" of the escaped texts (title and
// address up to 4096 characters, content up to 40960), at most 4095 characters of it (cut at a
// character boundary) as zero-terminated UTF-16 in a zero-filled buffer of 8192 bytes.
std::vector<std::byte> markSiteRecord(
    std::string_view title, std::string_view url, std::string_view content);
// The companion's command line when it does not run yet:
// /title="%s" /url="%s" /content="%s" of the same escaped texts.
std::string markSiteArguments(
    std::string_view title, std::string_view url, std::string_view content);

} // namespace zel
