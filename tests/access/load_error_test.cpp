// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/LoadError.h"

#include "config/Configuration.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zel {
namespace {

// Codes in the table get their text, and every other code gets "unknown error".
TEST(LoadErrorText, TableAndUnknownCodes)
{
    EXPECT_EQ(LoadErrorText(0), "No error");
    EXPECT_EQ(LoadErrorText(-2), "A generic failure occurred.");
    EXPECT_EQ(LoadErrorText(-102), "A connection attempt was refused.");
    EXPECT_EQ(LoadErrorText(-105), "The host name could not be resolved.");
    EXPECT_EQ(
        LoadErrorText(-501), "The server's response was insecure (e.g. there was a cert error).");
    // Codes between and beyond the table's entries, and the aborted load, are not in it.
    for (int64_t code : std::initializer_list<int64_t> {
             -1, -3, -12, -118, -208, -502, 1, 102, int64_t { -102 } - (int64_t { 1 } << 32) })
        EXPECT_EQ(LoadErrorText(code), "unknown error") << code;
}

// With an engine text the line reads "Code (code): text", otherwise "Code: code". In both forms
// two spaces come before "URL:".
TEST(LoadErrorHistoryText, WithAndWithoutTheEngineText)
{
    EXPECT_EQ(LoadErrorHistoryText(-102, "net::ERR_CONNECTION_REFUSED", "http://a.example/"),
        "Code (-102): net::ERR_CONNECTION_REFUSED  URL: http://a.example/");
    EXPECT_EQ(
        LoadErrorHistoryText(-105, "", "http://b.invalid/"), "Code: -105  URL: http://b.invalid/");
}

TEST(HostNotFoundSearch, SchemeAndOneTrailingSlashGo)
{
    const struct {
        const char *failed;
        const char *text;
    } cases[] = {
        { "http://nonexistent.invalid/", "nonexistent.invalid" },
        { "http://nonexistent.invalid", "nonexistent.invalid" },
        { "http://a.invalid/path//", "a.invalid/path/" },
        // A scheme longer than "http" loses all of itself, not seven characters.
        { "https://secure.invalid/", "secure.invalid" },
        { "ftp://files.invalid/x", "files.invalid/x" },
        // Without a scheme the first seven characters go, and a short text goes whole.
        { "abcdefghost/", "host" },
        { "short", "" },
        { "", "" },
        // "://" inside the path is not a scheme.
        { "abcdefg/x?u=http://y", "/x?u=http://y" },
    };
    // Each case compares the search term taken from a failed address.
    for (const auto &c : cases)
        EXPECT_EQ(HostNotFoundSearchText(c.failed), c.text) << c.failed;

    // The term is one query value: it cannot add parameters to the provider's address.
    EXPECT_EQ(HostNotFoundSearchAddress("http://search.example/?q=", "http://a.invalid/"),
        "http://search.example/?q=a.invalid");
    // "/", "?", "=" and "&" are percent-encoded, so the path and query become part of the single q
    // value.
    EXPECT_EQ(HostNotFoundSearchAddress("http://search.example/?q=", "http://x.invalid/p?a=1&b=2"),
        "http://search.example/?q=x.invalid%2Fp%3Fa%3D1%26b%3D2");
}

// Text is a search when it does not read as an address or when it contains a blank. A search is
// percent-encoded: a blank becomes %20, and UTF-8 bytes become upper-case hex such as %C3%A9.
TEST(TypedText, SearchesAreOneEncodedQueryValue)
{
    const struct {
        const char *typed;
        const char *address;
    } cases[] = {
        { "c# tutorial", "http://search.example/?q=c%23%20tutorial" },
        { "cats & dogs", "http://search.example/?q=cats%20%26%20dogs" },
        { "a=1?b", "http://search.example/?q=a%3D1%3Fb" },
        { "caf\xc3\xa9", "http://search.example/?q=caf%C3%A9" },
        { "word", "http://search.example/?q=word" },
        // An address is not a search and is left as typed.
        { "example.org/a?b=1&c=2", "example.org/a?b=1&c=2" },
        { "http://host/path#x", "http://host/path#x" },
        // A blank makes any text a search.
        { "example.org and more", "http://search.example/?q=example.org%20and%20more" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TypedTextAddress("http://search.example/?q=", c.typed), c.address) << c.typed;
    // SearchAddress() encodes whatever it is given, even text shaped like an address such as
    // "x/y.z".
    EXPECT_EQ(
        SearchAddress("http://search.example/?q=", "x/y.z"), "http://search.example/?q=x%2Fy.z");
}

TEST(ConfiguredErrorPage, MarkersReplacedEncoded)
{
    // Every "[URL]" gets the encoded failed address and "[CODE]" gets the code in decimal.
    EXPECT_EQ(ConfiguredErrorPageAddress("http://admin.example/err?u=[URL]&c=[CODE]&again=[URL]",
                  "http://a.example/x?y=1", -102),
        "http://admin.example/err?u=http%3A%2F%2Fa.example%2Fx%3Fy%3D1&c=-102"
        "&again=http%3A%2F%2Fa.example%2Fx%3Fy%3D1");
    // A failed address that itself reads "[CODE]" is not filled in a second time.
    EXPECT_EQ(
        ConfiguredErrorPageAddress("e?u=[URL]&c=[CODE]", "[CODE]", -7), "e?u=%5BCODE%5D&c=-7");
    // A template without markers comes back unchanged.
    EXPECT_EQ(ConfiguredErrorPageAddress("/srv/zel/error.html", "http://a/", -102),
        "/srv/zel/error.html");
    // Markers must be upper case. Lower-case "[url]" and "[code]" are left as written.
    EXPECT_EQ(ConfiguredErrorPageAddress("[url] [code]", "http://a/", -102), "[url] [code]");
}

TEST(BuiltInErrorPage, BytesInOrder)
{
    // The whole page is compared byte for byte: the address in bold, then "Error (code): " and the
    // text in bold.
    EXPECT_EQ(BuiltInErrorPage(-102, "http://127.0.0.1:9/", "net::ERR_CONNECTION_REFUSED"),
        "<html><body bgcolor=\"white\">Sorry we are unable to load: <b>http://127.0.0.1:9/"
        "</b><br/><br/>Error (-102): <b>net::ERR_CONNECTION_REFUSED</b><br/></body></html>");
    // Without an engine text the table's; the emptied last error shows code 0.
    EXPECT_EQ(BuiltInErrorPage(-118, "http://a/", ""),
        "<html><body bgcolor=\"white\">Sorry we are unable to load: <b>http://a/</b><br/><br/>"
        "Error (-118): <b>unknown error</b><br/></body></html>");
    EXPECT_EQ(BuiltInErrorPage(0, "", ""),
        "<html><body bgcolor=\"white\">Sorry we are unable to load: <b></b><br/><br/>"
        "Error (0): <b>No error</b><br/></body></html>");
}

TEST(BuiltInErrorPage, MarkupInTheAddressAndTextShowsAsText)
{
    // "<", ">", "&", the apostrophe and the double quote in the address and the engine text are
    // written as entities, so the page shows them instead of treating them as markup.
    const std::string page = BuiltInErrorPage(
        -105, "http://x.invalid/<script>alert('x')</script>?a=\"1\"&b", "<i>engine</i>");
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_NE(page.find("http://x.invalid/&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"
                        "?a=&quot;1&quot;&amp;b"),
        std::string::npos);
    EXPECT_NE(page.find("<b>&lt;i&gt;engine&lt;/i&gt;</b>"), std::string::npos);
}

// --- the decision sequence ------------------------------------------------------------------

using ConfigSetup = std::function<void(CZELConfiguration &)>;

// Applies each setup in order. The vector is captured by value, so the returned function still has
// it after all() returns.
ConfigSetup all(std::vector<ConfigSetup> setups)
{
    return [setups](CZELConfiguration &c) {
        for (const ConfigSetup &s : setups)
            s(c);
    };
}

LoadErrorInfo failure(int64_t code, bool mainFrame = true, std::string text = "engine text")
{
    LoadErrorInfo info;
    info.Code = code;
    info.Url = "http://host.invalid/";
    info.Text = std::move(text);
    info.IsMainFrame = mainFrame;
    return info;
}

constexpr const char *kSearch = "http://search.example/?q=";
constexpr const char *kErrorFile = "http://admin.example/err?u=[URL]&c=[CODE]";
constexpr const char *kFilledErrorFile
    = "http://admin.example/err?u=http%3A%2F%2Fhost.invalid%2F&c=";

TEST(DecideLoadError, Sequence)
{
    const ConfigSetup search = [](CZELConfiguration &c) { c.Browser.SearchProviderURL = kSearch; };
    const ConfigSetup errorFile = [](CZELConfiguration &c) { c.Files.LoadErrorFile = kErrorFile; };
    const ConfigSetup builtIn = [](CZELConfiguration &c) { c.Browser.ShowChromeErrors = true; };
    const ConfigSetup noSearch
        = [](CZELConfiguration &c) { c.Browser.DisableResolveErrorSearch = true; };
    // StartedBy marks a failure of a load that an earlier decision started. The cases show the
    // chain going search, then error page, then built-in page, then nothing, and never retrying
    // the step that failed.
    LoadErrorInfo noBrowser = failure(-102);
    noBrowser.HasBrowser = false;
    LoadErrorInfo searchFailed = failure(-105);
    searchFailed.StartedBy = LoadErrorAction::Search;
    LoadErrorInfo searchRefused = failure(-102);
    searchRefused.StartedBy = LoadErrorAction::Search;
    LoadErrorInfo pageFailed = failure(-102);
    pageFailed.StartedBy = LoadErrorAction::ErrorPage;
    LoadErrorInfo builtInFailed = failure(-2);
    builtInFailed.StartedBy = LoadErrorAction::BuiltInPage;

    // In these cases an aborted load does nothing and is not stored. A main-frame -105 with a
    // search provider is searched before anything else. When that search is switched off, nothing
    // follows, not even the error page. Otherwise the configured page is chosen when there is a
    // browser, and then the built-in page.
    const struct {
        const char *name;
        ConfigSetup setup;
        LoadErrorInfo error;
        LoadErrorAction action;
        std::string address;
        bool stored;
    } cases[] = {
        { "aborted load: nothing", all({ search, errorFile, builtIn }), failure(kErrorAborted),
            LoadErrorAction::None, "", false },
        { "nothing configured", all(std::vector<ConfigSetup> {}), failure(-102),
            LoadErrorAction::None, "", true },
        { "unknown host searched", search, failure(-105), LoadErrorAction::Search,
            std::string(kSearch) + "host.invalid", true },
        { "search comes before the error page", all({ search, errorFile, builtIn }), failure(-105),
            LoadErrorAction::Search, std::string(kSearch) + "host.invalid", true },
        { "search switched off: nothing, not even the error page",
            all({ search, noSearch, errorFile, builtIn }), failure(-105), LoadErrorAction::None, "",
            true },
        { "no search provider: the error page", errorFile, failure(-105),
            LoadErrorAction::ErrorPage, std::string(kFilledErrorFile) + "-105", true },
        { "unknown host in a sub-frame: no search", all({ search, builtIn }), failure(-105, false),
            LoadErrorAction::BuiltInPage, "zel-error:page", true },
        { "refused: the error page", all({ search, errorFile, builtIn }), failure(-102),
            LoadErrorAction::ErrorPage, std::string(kFilledErrorFile) + "-102", true },
        { "refused: the built-in page", builtIn, failure(-102), LoadErrorAction::BuiltInPage,
            "zel-error:page", true },
        { "sub-frame: the built-in page in the main frame", builtIn, failure(-102, false),
            LoadErrorAction::BuiltInPage, "zel-error:page", true },
        { "no browser: no error page", all({ errorFile, builtIn }), noBrowser,
            LoadErrorAction::BuiltInPage, "zel-error:page", true },
        { "a failed search is not searched again", all({ search }), searchFailed,
            LoadErrorAction::None, "", true },
        { "a failed search goes on to the error page", all({ search, errorFile }), searchRefused,
            LoadErrorAction::ErrorPage, std::string(kFilledErrorFile) + "-102", true },
        { "a failed error page is not loaded again", all({ errorFile }), pageFailed,
            LoadErrorAction::None, "", true },
        { "a failed error page goes on to the built-in page", all({ errorFile, builtIn }),
            pageFailed, LoadErrorAction::BuiltInPage, "zel-error:page", true },
        { "a failed built-in page ends the chain", all({ errorFile, builtIn }), builtInFailed,
            LoadErrorAction::None, "", true },
    };
    for (const auto &c : cases) {
        // A fresh configuration for each case, so no setup carries over to the next case.
        CZELConfiguration config;
        c.setup(config);
        const LoadErrorDecision decision = DecideLoadError(config, c.error);
        EXPECT_EQ(decision.Action, c.action) << c.name;
        EXPECT_EQ(decision.Address, c.address) << c.name;
        EXPECT_EQ(decision.StoreLastError, c.stored) << c.name;
        EXPECT_FALSE(decision.HistoryText) << c.name; // TrackURL is off
    }
}

TEST(DecideLoadError, HistoryLineOnlyWithTrackURLAndNotForAbortedLoads)
{
    CZELConfiguration config;
    config.Security.TrackURL = true;
    EXPECT_EQ(DecideLoadError(config, failure(-102)).HistoryText,
        "Code (-102): engine text  URL: http://host.invalid/");
    EXPECT_EQ(DecideLoadError(config, failure(-105, true, "")).HistoryText,
        "Code: -105  URL: http://host.invalid/");
    // An aborted load gives a decision equal to the default one, so it has no history line either.
    EXPECT_EQ(DecideLoadError(config, failure(kErrorAborted)), LoadErrorDecision {});
    // Written also when the search or page that follows is switched off.
    config.Browser.DisableResolveErrorSearch = true;
    // The history line is still written when the search that would follow is switched off.
    EXPECT_TRUE(DecideLoadError(config, failure(-105)).HistoryText);
}

} // namespace
} // namespace zel
