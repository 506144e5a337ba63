// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a Chromium tab shows when an address cannot be loaded.
//
// The engine reports a failed load with one of Chromium's network error codes (negative), its
// own error text and the failed address. DecideLoadError takes the whole decision: whether the
// failure is logged and remembered, and whether the tab then shows a search for an unknown
// host, the administrator's error page or the program's built-in error page. The view carries
// the decision out after the engine's callback has returned. The built-in page's bytes come
// from BuiltInErrorPage when the engine asks the program's own error scheme for them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

class CZELConfiguration;

// The Chromium network error codes the decision itself looks at.
inline constexpr int64_t kErrorAborted = -3;
inline constexpr int64_t kErrorConnectionRefused = -102;
inline constexpr int64_t kErrorNameNotResolved = -105;

// The address of the built-in error page. The scheme is the program's own; the engine asks the
// program for the page (see chromium/ErrorPage.h) and web content may not load it.
inline constexpr std::string_view kErrorPageScheme = "zel-error";
inline constexpr std::string_view kBuiltInErrorAddress = "zel-error:page";

// One failed load as the engine reports it.
enum class LoadErrorAction {
    None, // the program shows nothing of its own; the engine's handling stays
    Search, // Navigate the view to Address (the host-not-found search)
    ErrorPage, // load Address ([Files] LoadErrorFile filled in) in the main frame
    BuiltInPage, // load kBuiltInErrorAddress in the main frame
};

// One failed load as the engine reports it.
struct LoadErrorInfo {
    int64_t Code = 0;
    std::string Url; // the failed address
    std::string Text; // the engine's text; may be empty
    bool IsMainFrame = true;
    bool HasBrowser = true; // the view still has its browser
    // The action of this sequence that started the failed load, None for any other load. A
    // failed search or error page only goes on to the actions after it (search, error page,
    // built-in page), so an error page or search provider that cannot be reached does not
    // reload itself for ever.
    LoadErrorAction StartedBy = LoadErrorAction::None;
};

struct LoadErrorDecision {
    LoadErrorAction Action = LoadErrorAction::None;
    std::string Address;
    // Remember code, address and text as the process's last error (the built-in page shows it).
    bool StoreLastError = false;
    // The text of the "<e>" history line to write, when one is due ([Security] TrackURL).
    std::optional<std::string> HistoryText;

    bool operator==(const LoadErrorDecision &) const = default;
};

// The sequence for one failed load:
//  1. Code -3 (aborted): nothing at all.
//  2. [Security] TrackURL: the "<e>" line (LoadErrorHistoryText).
//  3. The error becomes the last error.
//  4. Code -105 in the main frame: [Browser] DisableResolveErrorSearch shows nothing; a set
//     [Browser] SearchProviderURL searches for the failed host (HostNotFoundSearchAddress);
//     an empty one goes on with step 5.
//  5. A set [Files] LoadErrorFile (and a browser): that page, filled in
//     (ConfiguredErrorPageAddress). Otherwise [Browser] ShowChromeErrors shows the built-in
//     page in the main frame, also for a failed sub-frame; else nothing.
// Steps 4 and 5 offer only the actions after error.StartedBy.
LoadErrorDecision DecideLoadError(const CZELConfiguration &config, const LoadErrorInfo &error);

// The table text of a code; "unknown error" for codes not in the table.
std::string_view LoadErrorText(int64_t code);

// "Code (<code>): <text>  URL: <url>", or "Code: <code>  URL: <url>" when text is empty.
std::string LoadErrorHistoryText(int64_t code, std::string_view text, std::string_view url);

// The text searched for an unknown host: the failed address without its scheme and "://" (the
// first seven characters when it has none) and without one trailing "/".
std::string HostNotFoundSearchText(std::string_view failedUrl);

// searchProvider followed by the search text, percent-encoded as one query value.
std::string HostNotFoundSearchAddress(std::string_view searchProvider, std::string_view failedUrl);

// searchProvider followed by text percent-encoded as one query value: a "#", "&" or blank of
// the text is part of the term, never a fragment, a second parameter or the term's end.
std::string SearchAddress(std::string_view searchProvider, std::string_view text);

// Where a text typed into the address box goes: a text with a blank, or with neither "." nor
// "/", is a search (SearchAddress); any other text is the address itself.
std::string TypedTextAddress(std::string_view searchProvider, std::string_view text);

// loadErrorFile with every "[URL]" replaced by the failed address and every "[CODE]" by the
// code in signed decimal, both percent-encoded so that the failed address can add no parameter
// or path part of its own to the administrator's page address.
std::string ConfiguredErrorPageAddress(
    std::string_view loadErrorFile, std::string_view failedUrl, int64_t code);

// The built-in page for the last error: the address in bold, then "Error (<code>): " and the
// engine's text (the table text when it gave none) in bold. The address and the text are
// HTML-escaped: a failed address with markup in it shows as text.
std::string BuiltInErrorPage(int64_t code, std::string_view url, std::string_view text);

// The text with "&", "<", ">", '"' and "'" written as character references.
std::string HtmlEscape(std::string_view text);

} // namespace zel
