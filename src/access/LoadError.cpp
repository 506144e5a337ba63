// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/LoadError.h"

#include "access/AccessDecision.h"
#include "config/Configuration.h"
#include "platform/Text.h"

#include <array>
#include <utility>

namespace zel {

namespace {

// One row of the table below: a network error code and the text that goes with it.
struct ErrorText {
    int64_t code;
    std::string_view text;
};

// LoadErrorText searches this table from the start, and each code appears in it once. The aborted
// code -3 is not in it, so that code gets the fallback text.
constexpr std::array kErrorTexts {
    ErrorText { 0, "No error" },
    ErrorText { -2, "A generic failure occurred." },
    ErrorText { -4, "An argument to the function is incorrect." },
    ErrorText { -5, "The handle or file descriptor is invalid." },
    ErrorText { -6, "The file or directory cannot be found." },
    ErrorText { -7, "An operation timed out." },
    ErrorText { -8, "The file is too large." },
    ErrorText { -9,
        "An unexpected error.  This may be caused by a programming mistake or an invalid "
        "assumption." },
    ErrorText { -10, "Permission to access a resource, other than the network, was denied." },
    ErrorText { -11, "The operation failed because of unimplemented functionality." },
    ErrorText { -100, "A connection was closed (corresponding to a TCP FIN)." },
    ErrorText { -101, "A connection was reset (corresponding to a TCP RST)." },
    ErrorText { -102, "A connection attempt was refused." },
    ErrorText { -103,
        "A connection timed out as a result of not receiving an ACK for data sent. This can "
        "include a FIN packet that did not get ACK'd." },
    ErrorText { -104, "A connection attempt failed." },
    ErrorText { -105, "The host name could not be resolved." },
    ErrorText { -106, "The Internet connection has been lost." },
    ErrorText { -107, "An SSL protocol error occurred." },
    ErrorText { -108,
        "The IP address or port number is invalid (e.g., cannot connect to the IP address 0 or "
        "the port 0)." },
    ErrorText { -109,
        "The IP address is unreachable.  This usually means that there is no route to the "
        "specified host or network." },
    ErrorText { -110, "The server requested a client certificate for SSL client authentication." },
    ErrorText { -111, "A tunnel connection through the proxy could not be established." },
    ErrorText { -112, "No SSL protocol versions are enabled." },
    ErrorText { -113,
        "The client and server don't support a common SSL protocol version or cipher suite." },
    ErrorText { -114, "The server requested a renegotiation (rehandshake)." },
    ErrorText { -200,
        "The server responded with a certificate whose common name did not match the host "
        "name." },
    ErrorText { -201,
        "The server responded with a certificate that, by our clock, appears to either not yet "
        "be valid or to have expired." },
    ErrorText { -202,
        "The server responded with a certificate that is signed by an authority we don't "
        "trust." },
    ErrorText { -203, "The server responded with a certificate that contains errors." },
    ErrorText { -204, "The certificate has no mechanism for determining if it is revoked." },
    ErrorText { -205,
        "Revocation information for the security certificate for this site is not available." },
    ErrorText { -206,
        "The server responded with a certificate has been revoked. We have the capability to "
        "ignore this error, but it is probably not the thing to do." },
    ErrorText { -207, "The server responded with a certificate that is invalid." },
    ErrorText { -219, "The value immediately past the last certificate error code." },
    ErrorText { -300, "The URL is invalid." },
    ErrorText { -301, "The scheme of the URL is disallowed." },
    ErrorText { -302, "The scheme of the URL is unknown." },
    ErrorText { -310, "Attempting to load an URL resulted in too many redirects." },
    ErrorText { -311,
        "Attempting to load an URL resulted in an unsafe redirect (e.g., a redirect to file:// "
        "is considered unsafe)." },
    ErrorText { -312,
        "Attempting to load an URL with an unsafe port number.  These are port numbers that "
        "correspond to services, which are not robust to spurious input that may be "
        "constructed as a result of an allowed web construct (e.g., HTTP looks a lot like SMTP, "
        "so form submission to port 25 is denied)." },
    ErrorText { -320, "The server's response was invalid." },
    ErrorText { -321, "Error in chunked transfer encoding." },
    ErrorText { -322, "The server did not support the request method." },
    ErrorText { -323,
        "The response was 407 (Proxy Authentication Required), yet we did not send the request "
        "to a proxy." },
    ErrorText { -324, "The server closed the connection without sending any data." },
    ErrorText { -325, "The headers section of the response is too large." },
    ErrorText { -400, "The cache does not have the requested entry." },
    ErrorText { -501, "The server's response was insecure (e.g. there was a cert error)." },
};

} // namespace

// The search is linear. The first entry whose code matches gives the text.
std::string_view LoadErrorText(int64_t code)
{
    for (const ErrorText &entry : kErrorTexts)
        if (entry.code == code)
            return entry.text;
    // This fallback is also what BuiltInErrorPage shows for a code that is not in the table when
    // the engine gave no text of its own.
    return "unknown error";
}

std::string LoadErrorHistoryText(int64_t code, std::string_view text, std::string_view url)
{
    std::string line = "Code";
    if (!text.empty()) {
        line += " (" + std::to_string(code) + "): ";
        line += text;
    } else {
        line += ": " + std::to_string(code);
    }
    line += "  URL: ";
    line += url;
    return line;
}

std::string HostNotFoundSearchText(std::string_view failedUrl)
{
    // "http://" is seven characters; an address of another scheme ("https://") loses its whole
    // scheme part too, not seven characters of it.
    std::string_view rest = failedUrl;
    // Only a "://" that comes before any "/", "?" or "#" counts as the scheme separator. Any later
    // one lies inside the path, query or fragment.
    const size_t scheme = rest.find("://");
    const bool hasScheme
        = scheme != std::string_view::npos && scheme > 0 && rest.find_first_of("/?#") > scheme;
    if (hasScheme)
        rest.remove_prefix(scheme + 3);
    else
        rest.remove_prefix(std::min<size_t>(7, rest.size()));
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    return std::string(rest);
}

std::string HostNotFoundSearchAddress(std::string_view searchProvider, std::string_view failedUrl)
{
    // The search text is encoded only once, inside SearchAddress.
    return SearchAddress(searchProvider, HostNotFoundSearchText(failedUrl));
}

std::string SearchAddress(std::string_view searchProvider, std::string_view text)
{
    // The whole text is encoded as one value and added directly after the provider address, so the
    // provider must already end where the term begins.
    return std::string(searchProvider) + PercentEncode(text);
}

std::string TypedTextAddress(std::string_view searchProvider, std::string_view text)
{
    // Examples: "news today" is a search because it has a blank. "intranet" is a search because it
    // has neither "." nor "/". "example.org" and "host/page" are used as typed.
    const bool search = text.find(' ') != std::string_view::npos
        || (text.find('.') == std::string_view::npos && text.find('/') == std::string_view::npos);
    return search ? SearchAddress(searchProvider, text) : std::string(text);
}

std::string ConfiguredErrorPageAddress(
    std::string_view loadErrorFile, std::string_view failedUrl, int64_t code)
{
    std::string address(loadErrorFile);
    // Both values are encoded before they are put in, so the failed address can only fill the
    // place of "[URL]". A template without either placeholder is returned unchanged.
    platform::replaceAll(address, "[URL]", PercentEncode(failedUrl));
    platform::replaceAll(address, "[CODE]", PercentEncode(std::to_string(code)));
    return address;
}

std::string HtmlEscape(std::string_view text)
{
    // The reserve is only a lower bound: each escaped character makes the output longer than the
    // input.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Each input character is handled once, so an "&" produced by a reference is never escaped
        // a second time.
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string BuiltInErrorPage(int64_t code, std::string_view url, std::string_view text)
{
    std::string page = "<html><body bgcolor=\"white\">Sorry we are unable to load: <b>";
    page += HtmlEscape(url);
    page += "</b><br/><br/>Error (" + std::to_string(code) + "): <b>";
    // The engine's text comes first. The table text, or "unknown error", is used only when the
    // engine's text is empty.
    page += HtmlEscape(text.empty() ? LoadErrorText(code) : text);
    page += "</b><br/></body></html>";
    return page;
}

LoadErrorDecision DecideLoadError(const CZELConfiguration &config, const LoadErrorInfo &error)
{
    // A default decision has Action None, an empty Address, no history text and StoreLastError
    // false.
    LoadErrorDecision decision;
    // An aborted load leaves everything at its default: nothing is logged, remembered or shown.
    if (error.Code == kErrorAborted)
        return decision;
    // With TrackURL off, HistoryText stays empty while the error is still stored below.
    if (config.Security.TrackURL)
        decision.HistoryText = LoadErrorHistoryText(error.Code, error.Text, error.Url);
    decision.StoreLastError = true;

    // Each action at most once per failure chain, in this order: what follows the action that
    // started the failed load.
    const auto offered = [&error](LoadErrorAction action) { return action > error.StartedBy; };
    // An unresolved host in a sub-frame skips this block and goes straight to the error-page
    // checks.
    if (error.Code == kErrorNameNotResolved && error.IsMainFrame) {
        // This return also skips the error page and the built-in page, leaving Action None with
        // the error stored.
        if (config.Browser.DisableResolveErrorSearch)
            return decision;
        // An empty provider, or a search that already started this chain, falls through to the
        // error page.
        if (!config.Browser.SearchProviderURL.empty() && offered(LoadErrorAction::Search)) {
            decision.Action = LoadErrorAction::Search;
            decision.Address
                = HostNotFoundSearchAddress(config.Browser.SearchProviderURL, error.Url);
            return decision;
        }
    }
    // The configured page needs the view's browser. The built-in page below does not check
    // HasBrowser.
    if (!config.Files.LoadErrorFile.empty() && error.HasBrowser
        && offered(LoadErrorAction::ErrorPage)) {
        decision.Action = LoadErrorAction::ErrorPage;
        decision.Address
            = ConfiguredErrorPageAddress(config.Files.LoadErrorFile, error.Url, error.Code);
        return decision;
    }
    // IsMainFrame is not checked here, so a failed sub-frame also leads to the built-in page.
    if (config.Browser.ShowChromeErrors && offered(LoadErrorAction::BuiltInPage)) {
        decision.Action = LoadErrorAction::BuiltInPage;
        decision.Address = std::string(kBuiltInErrorAddress);
    }
    // When no action applies, the decision keeps Action None but still has StoreLastError set.
    return decision;
}

} // namespace zel
