// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/AccessDecision.h"

#include "RecordingHistorySink.h"
#include "access/FilterList.h"
#include "config/Configuration.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zel {
namespace {

// Test lists, compiled as LoadFilterLists would compile the files.
constexpr std::string_view kUrlList = "; what the public may not see\n"
                                      "-games\n"
                                      "=quiet\n"
                                      "#hash\n"
                                      "^caret\n"
                                      "!report\\.docx$\n"
                                      "+all\n";
constexpr std::string_view kProtocolList = "+http\n"
                                           "-all\n";
// Chromium hands any address naming "intranet" to IE under CheckOpenIE, and IE keeps such an
// address under CheckOpenCEF; every other address stays in Chromium or goes to it.
constexpr std::string_view kOpenInIEList = "+intranet\n";

// The access message source with the "[URL]" marker. Only a URL-list denial replaces the marker
// (see urlListDialog); the other denials show it unchanged.
constexpr const char *kMessageFile = "https://admin.example/denied?u=[URL]";
// The AccessURLRedirect target; the expected effects list its "navigate" after the dialog, never
// before it.
constexpr const char *kRedirect = "https://allowed.example/sorry";

// The add-on filter: an opinion only on addresses naming "addon".
int addOnFilter(const char16_t *text)
{
    // Returns 64 for any address containing "addon" and 2 for all others; the
    // AddOnValueDeniesWithoutDialog case expects an address containing "addon" to be cancelled and
    // redirected with no dialog.
    return std::u16string_view(text).find(u"addon") != std::u16string_view::npos ? 64 : 2;
}

// Turns one effect into a short string so that an expected effect list can be written as a table
// row. std::visit needs an overload for every alternative of AccessEffect, so a new effect type
// will not compile until it gets a line here.
std::string describe(const AccessEffect &effect)
{
    struct {
        std::string operator()(const DebugMessageBoxEffect &e) const
        {
            return "box " + e.Caption + ": " + e.Text;
        }
        std::string operator()(const MessageDialogEffect &e) const
        {
            // The dialog's source, then its URL argument; the URL part is empty for denials by the
            // address-form and protocol tests.
            return "dialog " + e.Source + " | " + e.UrlText;
        }
        std::string operator()(const NavigateEffect &e) const { return "navigate " + e.Url; }
        std::string operator()(const OpenInIEEffect &e) const { return "ie " + e.Url; }
        std::string operator()(const OpenInChromiumEffect &e) const { return "chromium " + e.Url; }
        std::string operator()(const PdfViewerEffect &e) const
        {
            // The viewer kind decides the prefix; the PDF cases check which viewer the
            // configuration and the engine choose.
            return (e.Viewer == PdfViewerKind::Internal ? "pdf-internal " : "pdf-external ")
                + e.Url;
        }
        std::string operator()(const FileOpenDialogEffect &e) const { return "fileopen " + e.Url; }
        // Has no data; every expected effect list of an IE view that gets past the early exits
        // begins with it.
        std::string operator()(const PurgeFlashCacheEffect &) const { return "purge-swf"; }
        std::string operator()(const CloseFrameEffect &e) const
        {
            // "close" without the stop appears only when the view has no browser
            // (ClosingWithoutBrowserDoesNotStopLoad).
            return e.StopLoad ? "close+stop" : "close";
        }
    } visitor;
    return std::visit(visitor, effect);
}

// Keeps the order of the effects, since the table compares lists and
// DenialRunsDebugBoxDialogRedirectInOrder depends on the sequence box, dialog, navigate.
std::vector<std::string> describe(const std::vector<AccessEffect> &effects)
{
    std::vector<std::string> out;
    for (const auto &effect : effects)
        out.push_back(describe(effect));
    return out;
}

// A configuration with the INI defaults that matter here, the three lists compiled in memory,
// a sink that records the history lines and the view's list checker.
class DecisionWorld {
public:
    // Members are initialised in their declaration order, so config exists before history takes a
    // reference to it, and history exists before files gets its address. Reordering config,
    // history and files would hand out references to unbuilt objects.
    DecisionWorld()
        : history(config)
        , files(config, &history, &addOnFilter)
    {
        // With the dialog on, every denial that shows one adds it to the effects; cases that want
        // bare results turn it off.
        config.Security.ShowAccessDialog = true;
        // The IE empty-address cases turn this off to reach the home-page hand-over.
        config.Security.FilterIgnoreEmpty = true;
        // The recording sink passes lines through historyLineWanted; with this off no line is kept
        // (TrackLineNotWrittenWhenHistoryFileOff).
        config.Security.WriteHistoryFile = true;
        // PdfGoesToExternalViewer and the "without any viewer" case turn this off. IE cases ignore
        // it and use only PDFViewerPath.
        config.PDFViewer.UseInternalViewer = true;
        // IEVoidKeptWhenKeyOff turns this off, and the javascript:void(0); address is then
        // allowed.
        config.Browser.JavaScriptVoidCancelNavigate = true;
        // The target of an empty IE address when TabHomePage is empty.
        config.Browser.HomePage = "https://home.example/";
        // historyLines marks any line that goes to a file other than this one.
        config.Files.HistoryFile = "history.txt";
        config.Files.AccessMessageFile = kMessageFile;
        // The list file names are set so that the lists count as present; the OpenInOtherEngine
        // test clears one name to show the answer without a file.
        config.Files.CheckURLFile = "urls.txt";
        config.Files.ProtocolFilterFile = "protocols.txt";
        config.Files.CheckOpenIEFile = "openie.txt";

        // The compiled lists stand in for files, indexed by list kind. The configuration holds the
        // store through a shared pointer, so a test can copy it, replace one list and install the
        // copy (OpenInOtherEngine).
        auto store = std::make_shared<FilterListStore>();
        store->lists[UrlAccessList] = CompiledFilterList::fromText(UrlAccessList, kUrlList);
        store->lists[ProtocolList] = CompiledFilterList::fromText(ProtocolList, kProtocolList);
        store->lists[OpenInIEList] = CompiledFilterList::fromText(OpenInIEList, kOpenInIEList);
        config.FilterLists = store;
    }
    // history refers to config and files points at history, so a copy would still refer to the
    // original object's members.
    DecisionWorld(const DecisionWorld &) = delete;
    DecisionWorld &operator=(const DecisionWorld &) = delete;

    // Built on every call from the world's members. Tests that change config after taking a
    // context (the deny-dialog and other-engine tests) expect the change to be seen.
    AccessContext context() const { return { config, files, &history }; }

    // "tag text" of every history line written so far.
    std::vector<std::string> historyLines() const
    {
        return history.tagsAndTexts(config.Files.HistoryFile);
    }

    CZELConfiguration config;
    test::RecordingHistorySink history;
    CFileAccess files;
};

// A tab of the main window that has shown pages and can go back.
AccessViewState browsingTab(BrowserEngine engine = BrowserEngine::Chromium)
{
    // Loaded and able to go back, so a denial here only cancels and closes nothing.
    AccessViewState view;
    view.Engine = engine;
    view.HasLoadedFlag = true;
    view.CanGoBackFlag = true;
    return view;
}

// Nothing loaded yet: the first navigation, which OnlyAccessHTTP and the protocol list exempt. A
// URL-list denial of such a view also closes it.
AccessViewState freshView(BrowserEngine engine = BrowserEngine::Chromium, int frame = 0)
{
    AccessViewState view;
    view.Engine = engine;
    view.FrameOrdinal = frame;
    return view;
}

// FrameOrdinal 1 is a window other than the main one. A denial closes it only when it cannot go
// back (SecondWindowWithoutHistoryCloses against SecondWindowWithHistoryOnlyCancels); the main
// window is never closed (MainWindowWithoutHistoryOnlyCancels).
AccessViewState secondWindow(bool canGoBack)
{
    AccessViewState view = browsingTab();
    view.FrameOrdinal = 1;
    view.CanGoBackFlag = canGoBack;
    return view;
}

using Setup = std::function<void(CZELConfiguration &)>;

// One row: setup may be null and then changes nothing, effects are describe() strings in order,
// and history holds "tag text" lines as historyLines returns them.
struct NavigationCase {
    const char *name;
    Setup setup;
    AccessViewState view;
    std::string url;
    bool mainFrame;
    NavigationVerdict verdict;
    AccessTest decidedBy;
    std::vector<std::string> effects;
    std::vector<std::string> history;
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes;
// argument-dependent lookup finds it next to NavigationCase.
void PrintTo(const NavigationCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr auto Allow = NavigationVerdict::Allow;
constexpr auto Cancel = NavigationVerdict::Cancel;
constexpr auto IE = BrowserEngine::IE;

// The dialog shown by denials from OnlyAccessHTTP, OnlyAccessInternet and CheckProtocolAccess: the
// source still holds "[URL]" and the URL part is empty.
const std::string kDialogFor = std::string("dialog ") + kMessageFile + " | ";

// The dialog of a URL-list denial: "[URL]" replaced by the encoded address, the address as
// the dialog's URL argument.
std::string urlListDialog(const std::string &encoded, const std::string &url)
{
    return "dialog https://admin.example/denied?u=" + encoded + " | " + url;
}

// Each row is run on a fresh DecisionWorld by DecidesAsTheSequenceSays; the names also become the
// test names, so each must be unique.
const NavigationCase kNavigationCases[] = {
    // --- Address forms -----------------------------------------------------------------
    { "OnlyHttpExemptsFirstNavigation",
        [](CZELConfiguration &c) { c.Security.OnlyAccessHTTP = true; }, freshView(),
        "file:///srv/kiosk/home.html", true, Allow, AccessTest::None, {}, {} },
    { "OnlyHttpDeniesFileLinkAfterLoad",
        [](CZELConfiguration &c) {
            // The debug box comes before the dialog; after a load the file: link gets no
            // first-navigation exemption.
            c.Security.OnlyAccessHTTP = true;
            c.Security.DebugAccessString = true;
        },
        browsingTab(), "file:///srv/kiosk/other.html", true, Cancel, AccessTest::OnlyAccessHTTP,
        { "box Denied: OnlyAccessHTTP: file:///srv/kiosk/other.html", kDialogFor }, {} },
    { "CheckInitialUrlTestsFirstNavigationWithoutClosing",
        [](CZELConfiguration &c) {
            // CheckInitialURL removes the first-navigation exemption. The effects have no close
            // even for a fresh view, unlike the URL-list denial in
            // FirstNavigationDeniedClosesWindow.
            c.Security.OnlyAccessHTTP = true;
            c.Security.CheckInitialURL = true;
        },
        freshView(BrowserEngine::Chromium, 1), "file:///srv/kiosk/home.html", true, Cancel,
        AccessTest::OnlyAccessHTTP, { kDialogFor }, {} },
    { "OnlyHttpIsTestedBeforeOnlyInternet",
        [](CZELConfiguration &c) {
            // ftp passes OnlyAccessInternet (see the form table), so the OnlyAccessHTTP decision
            // shows that this test runs first; the redirect follows its dialog.
            c.Security.OnlyAccessHTTP = true;
            c.Security.OnlyAccessInternet = true;
            c.Security.AccessURLRedirect = kRedirect;
        },
        browsingTab(), "ftp://files.example/", true, Cancel, AccessTest::OnlyAccessHTTP,
        { kDialogFor, std::string("navigate ") + kRedirect }, {} },
    { "OnlyInternetAllowsFtp", [](CZELConfiguration &c) { c.Security.OnlyAccessInternet = true; },
        browsingTab(), "FTP://files.example/", true, Allow, AccessTest::None, {}, {} },
    { "OnlyHttpIgnoresAllowBrowseOnDeny",
        [](CZELConfiguration &c) {
            // AllowBrowseOnDeny does not turn this denial into Allow, as it does for a URL-list
            // denial; "about:blank#top" fails every address form.
            c.Security.OnlyAccessHTTP = true;
            c.Security.AllowBrowseOnDeny = true;
        },
        browsingTab(), "about:blank#top", true, Cancel, AccessTest::OnlyAccessHTTP, { kDialogFor },
        {} },
    { "ChromiumAllowsExtensionPages",
        [](CZELConfiguration &c) { c.Security.OnlyAccessInternet = true; }, browsingTab(),
        "chrome-extension://abc/page.html", true, Allow, AccessTest::None, {}, {} },
    { "IEDeniesExtensionPagesWithUrlPrefixInDebugBox",
        [](CZELConfiguration &c) {
            // The IE form check refuses chrome-extension: pages. IE's debug text carries a "URL:"
            // prefix and its effects start with purge-swf.
            c.Security.OnlyAccessInternet = true;
            c.Security.DebugAccessString = true;
        },
        browsingTab(IE), "chrome-extension://abc/page.html", true, Cancel,
        AccessTest::OnlyAccessInternet,
        { "purge-swf", "box Denied: OnlyAccessInternet: URL:chrome-extension://abc/page.html",
            kDialogFor },
        {} },

    // --- Protocol list -----------------------------------------------------------------
    { "ProtocolListAllowsHttpsThroughUnanchoredHttp",
        [](CZELConfiguration &c) { c.Security.CheckProtocolAccess = true; }, browsingTab(),
        "HTTPS://shop.example/", true, Allow, AccessTest::None, {}, {} },
    { "ProtocolListDeniesFtp",
        [](CZELConfiguration &c) {
            // ftp has no "+" line and falls to "-all".
            c.Security.CheckProtocolAccess = true;
            c.Security.DebugAccessString = true;
        },
        browsingTab(), "ftp://files.example/", true, Cancel, AccessTest::CheckProtocolAccess,
        { "box Denied: CheckProtocolAccess: ftp://files.example/", kDialogFor }, {} },
    { "ProtocolListSkipsAddressesWithoutScheme",
        [](CZELConfiguration &c) { c.Security.CheckProtocolAccess = true; }, browsingTab(),
        "javascript:history.back()", true, Allow, AccessTest::None, {}, {} },
    { "ProtocolListExemptsFirstNavigation",
        [](CZELConfiguration &c) { c.Security.CheckProtocolAccess = true; }, freshView(),
        "ftp://files.example/", true, Allow, AccessTest::None, {}, {} },
    { "IEDoesNotConsultProtocolList",
        [](CZELConfiguration &c) { c.Security.CheckProtocolAccess = true; }, browsingTab(IE),
        "ftp://files.example/", true, Allow, AccessTest::None, { "purge-swf" }, {} },

    // --- URL list ----------------------------------------------------------------------
    { "UrlListOffAllowsListedUrl", nullptr, browsingTab(), "http://games.example/", true, Allow,
        AccessTest::None, {}, {} },
    { "DenialShowsDialogWithEncodedUrl",
        [](CZELConfiguration &c) { c.Security.CheckURLAccess = true; }, browsingTab(),
        "http://games.example/?a=1&b=2#x", true, Cancel, AccessTest::CheckURLAccess,
        { urlListDialog("http%3A%2F%2Fgames.example%2F%3Fa%3D1%26b%3D2%23x",
            "http://games.example/?a=1&b=2#x") },
        {} },
    { "DenialRunsDebugBoxDialogRedirectInOrder",
        [](CZELConfiguration &c) {
            // All three outputs of a URL-list denial, in the order box, dialog, redirect.
            c.Security.CheckURLAccess = true;
            c.Security.DebugAccessString = true;
            c.Security.AccessURLRedirect = kRedirect;
        },
        browsingTab(), "http://games.example/", true, Cancel, AccessTest::CheckURLAccess,
        { "box Denied: CheckURLAccess: http://games.example/",
            urlListDialog("http%3A%2F%2Fgames.example%2F", "http://games.example/"),
            std::string("navigate ") + kRedirect },
        {} },
    { "EqualsLineRedirectsWithoutDialog",
        [](CZELConfiguration &c) {
            // A "=" line redirects without the dialog, although ShowAccessDialog is on.
            c.Security.CheckURLAccess = true;
            c.Security.AccessURLRedirect = kRedirect;
        },
        browsingTab(), "http://quiet.example/", true, Cancel, AccessTest::CheckURLAccess,
        { std::string("navigate ") + kRedirect }, {} },
    { "HashLineDeniesQuietly", [](CZELConfiguration &c) { c.Security.CheckURLAccess = true; },
        browsingTab(), "http://hash.example/", true, Cancel, AccessTest::CheckURLAccess, {}, {} },
    { "CaretLineDeniesQuietly", [](CZELConfiguration &c) { c.Security.CheckURLAccess = true; },
        browsingTab(), "http://caret.example/", true, Cancel, AccessTest::CheckURLAccess, {}, {} },
    { "AddOnValueDeniesWithoutDialog",
        [](CZELConfiguration &c) {
            // The add-on filter's result denies before the lists are reached for its address; a
            // redirect follows, but no dialog.
            c.Security.CheckURLAccess = true;
            c.Security.AccessURLRedirect = kRedirect;
        },
        browsingTab(), "http://addon.example/", true, Cancel, AccessTest::CheckURLAccess,
        { std::string("navigate ") + kRedirect }, {} },
    { "BangLineOpensFileDialogAndNothingElse",
        [](CZELConfiguration &c) {
            // A "!" line matches "Report.docx" against "report\.docx$", so the address is lowered
            // first. It yields the box, the file dialog and the close of a window without history.
            // It gives no access dialog and no redirect, and AllowBrowseOnDeny does not let it
            // load.
            c.Security.CheckURLAccess = true;
            c.Security.DebugAccessString = true;
            c.Security.AccessURLRedirect = kRedirect;
            c.Security.AllowBrowseOnDeny = true;
        },
        secondWindow(false), "http://docs.example/Report.docx", true, Cancel,
        AccessTest::CheckURLAccess,
        { "box Denied: CheckURLAccess: http://docs.example/Report.docx",
            "fileopen http://docs.example/Report.docx", "close+stop" },
        {} },
    { "AllowBrowseOnDenyShowsDialogRedirectsAndLoads",
        [](CZELConfiguration &c) {
            // With AllowBrowseOnDeny the verdict is Allow while DecidedBy still names the URL
            // list. The dialog and redirect stay, and the fresh view is not closed.
            c.Security.CheckURLAccess = true;
            c.Security.AccessURLRedirect = kRedirect;
            c.Security.AllowBrowseOnDeny = true;
        },
        freshView(), "http://games.example/", true, Allow, AccessTest::CheckURLAccess,
        { urlListDialog("http%3A%2F%2Fgames.example%2F", "http://games.example/"),
            std::string("navigate ") + kRedirect },
        {} },
    { "NoDialogWhenShowAccessDialogOff",
        [](CZELConfiguration &c) {
            // Without the dialog a plain denial leaves no effect at all.
            c.Security.CheckURLAccess = true;
            c.Security.ShowAccessDialog = false;
        },
        browsingTab(), "http://games.example/", true, Cancel, AccessTest::CheckURLAccess, {}, {} },
    { "RedirectTargetDeniedItselfIsNotRedirectedAgain",
        [](CZELConfiguration &c) {
            // The redirect target is itself denied by "-games". The case expects no navigate
            // effect for an address that differs from the target in letter case and trailing
            // slash.
            c.Security.CheckURLAccess = true;
            c.Security.ShowAccessDialog = false;
            c.Security.AccessURLRedirect = "http://games.example/";
        },
        browsingTab(), "http://GAMES.example", true, Cancel, AccessTest::CheckURLAccess, {}, {} },

    // --- Closing a window with nothing to show -----------------------------------------
    { "FirstNavigationDeniedClosesWindow",
        [](CZELConfiguration &c) { c.Security.CheckURLAccess = true; }, freshView(),
        "http://games.example/", true, Cancel, AccessTest::CheckURLAccess,
        { urlListDialog("http%3A%2F%2Fgames.example%2F", "http://games.example/"), "close+stop" },
        {} },
    { "SecondWindowWithoutHistoryCloses",
        [](CZELConfiguration &c) {
            // Silent denial in a second window that cannot go back: the only effect is the close.
            c.Security.CheckURLAccess = true;
            c.Security.ShowAccessDialog = false;
        },
        secondWindow(false), "http://games.example/", true, Cancel, AccessTest::CheckURLAccess,
        { "close+stop" }, {} },
    { "SecondWindowWithHistoryOnlyCancels",
        [](CZELConfiguration &c) {
            // Same window kind, but it can go back, so the denial only cancels.
            c.Security.CheckURLAccess = true;
            c.Security.ShowAccessDialog = false;
        },
        secondWindow(true), "http://games.example/", true, Cancel, AccessTest::CheckURLAccess, {},
        {} },
    { "MainWindowWithoutHistoryOnlyCancels",
        [](CZELConfiguration &c) {
            // The main window is kept even with nothing to go back to.
            c.Security.CheckURLAccess = true;
            c.Security.ShowAccessDialog = false;
        },
        [] {
            // Same as browsingTab but with no history to go back to.
            AccessViewState v = browsingTab();
            v.CanGoBackFlag = false;
            return v;
        }(),
        "http://games.example/", true, Cancel, AccessTest::CheckURLAccess, {}, {} },
    { "ClosingWithoutBrowserDoesNotStopLoad",
        [](CZELConfiguration &c) {
            // Fresh view with no browser: it is closed without stopping a load.
            c.Security.CheckURLAccess = true;
            c.Security.ShowAccessDialog = false;
        },
        [] {
            // HasBrowser false is what turns "close+stop" into "close".
            AccessViewState v = freshView();
            v.HasBrowser = false;
            return v;
        }(),
        "http://games.example/", true, Cancel, AccessTest::CheckURLAccess, { "close" }, {} },
    { "IEFirstNavigationDeniedStopsAndCloses",
        [](CZELConfiguration &c) {
            // IE closes a fresh view too, after its purge-swf.
            c.Security.CheckURLAccess = true;
            c.Security.ShowAccessDialog = false;
        },
        freshView(IE), "http://games.example/", true, Cancel, AccessTest::CheckURLAccess,
        { "purge-swf", "close+stop" }, {} },
    { "ProtocolDenialNeverCloses",
        [](CZELConfiguration &c) {
            // Even a fresh view with CheckInitialURL gets only the dialog from a protocol denial,
            // never a close.
            c.Security.CheckProtocolAccess = true;
            c.Security.CheckInitialURL = true;
        },
        freshView(), "ftp://files.example/", true, Cancel, AccessTest::CheckProtocolAccess,
        { kDialogFor }, {} },

    // --- Sub-frames --------------------------------------------------------------------
    { "MainFrameOnlyLetsDeniedSubFrameLoad",
        [](CZELConfiguration &c) {
            // A sub-frame under CheckURLMainFrameOnly passes untested, decided by MainFrameOnly;
            // no track line is expected despite TrackURL.
            c.Security.CheckURLAccess = true;
            c.Security.CheckURLMainFrameOnly = true;
            c.Security.TrackURL = true;
        },
        browsingTab(), "http://games.example/frame", false, Allow, AccessTest::MainFrameOnly, {},
        {} },
    { "SubFrameIsCheckedWithoutMainFrameOnly",
        [](CZELConfiguration &c) {
            // Without the switch a sub-frame is checked like a main frame.
            c.Security.CheckURLAccess = true;
            c.Security.ShowAccessDialog = false;
        },
        browsingTab(), "http://games.example/frame", false, Cancel, AccessTest::CheckURLAccess, {},
        {} },
    { "IEChecksEveryFrameDespiteMainFrameOnly",
        [](CZELConfiguration &c) {
            // IE ignores CheckURLMainFrameOnly.
            c.Security.CheckURLAccess = true;
            c.Security.CheckURLMainFrameOnly = true;
            c.Security.ShowAccessDialog = false;
        },
        browsingTab(IE), "http://games.example/frame", false, Cancel, AccessTest::CheckURLAccess,
        { "purge-swf" }, {} },

    // --- Viewer windows ----------------------------------------------------------------
    { "SkipNextCheckPassesUntested",
        [](CZELConfiguration &c) {
            // The skip flag passes a file: address that OnlyAccessHTTP and the "games" line would
            // both deny, and it writes no track line; see SkipNextCheckIsConsumedByOneNavigation
            // for how long it lasts.
            c.Security.CheckURLAccess = true;
            c.Security.OnlyAccessHTTP = true;
            c.Security.TrackURL = true;
            c.PDFViewer.EnablePDFViewer = true;
        },
        [] {
            // A fresh view that was told to let its next navigation through.
            AccessViewState v = freshView();
            v.SkipNextCheckFlag = true;
            return v;
        }(),
        "file:///tmp/games.pdf", true, Allow, AccessTest::SkipNextCheck, {}, {} },
    { "IEHasNoSkipStep",
        [](CZELConfiguration &c) {
            // IE has no skip step, so the flag is ignored and the URL list denies.
            c.Security.CheckURLAccess = true;
            c.Security.ShowAccessDialog = false;
        },
        [] {
            // An IE tab with the skip flag set, which IE does not honour.
            AccessViewState v = browsingTab(IE);
            v.SkipNextCheckFlag = true;
            return v;
        }(),
        "http://games.example/", true, Cancel, AccessTest::CheckURLAccess, { "purge-swf" }, {} },

    // --- PDF hand-over -----------------------------------------------------------------
    { "PdfGoesToInternalViewer",
        [](CZELConfiguration &c) {
            // The ".PDF" extension matches in any letter case. The hand-over happens before the
            // URL list, which would deny "games".
            c.PDFViewer.EnablePDFViewer = true;
            c.Security.CheckURLAccess = true;
        },
        browsingTab(), "http://games.example/Doc.PDF", true, Cancel, AccessTest::PdfViewer,
        { "pdf-internal http://games.example/Doc.PDF" }, {} },
    { "PdfGoesToExternalViewer",
        [](CZELConfiguration &c) {
            // The world's internal viewer is turned off here so that the external viewer and its
            // path take over.
            c.PDFViewer.EnablePDFViewer = true;
            c.PDFViewer.UseInternalViewer = false;
            c.PDFViewer.PDFViewerPath = "/usr/bin/pdfviewer";
        },
        browsingTab(), "http://docs.example/a.pdf", true, Cancel, AccessTest::PdfViewer,
        { "pdf-external http://docs.example/a.pdf" }, {} },
    { "PdfWithoutAnyViewerGoesOnToTheLists",
        [](CZELConfiguration &c) {
            // With neither viewer available the PDF is not handed over and the lists decide.
            c.PDFViewer.EnablePDFViewer = true;
            c.PDFViewer.UseInternalViewer = false;
            c.Security.CheckURLAccess = true;
            c.Security.ShowAccessDialog = false;
        },
        browsingTab(), "http://games.example/a.pdf", true, Cancel, AccessTest::CheckURLAccess, {},
        {} },
    { "PdfViewerDisabled", nullptr, browsingTab(), "http://docs.example/a.pdf", true, Allow,
        AccessTest::None, {}, {} },
    { "IEUsesOnlyTheExternalViewer",
        [](CZELConfiguration &c) {
            // UseInternalViewer stays on from the world, yet IE hands the PDF to the external
            // path.
            c.PDFViewer.EnablePDFViewer = true;
            c.PDFViewer.PDFViewerPath = "/usr/bin/pdfviewer";
        },
        browsingTab(IE), "http://docs.example/a.pdf", true, Cancel, AccessTest::PdfViewer,
        { "pdf-external http://docs.example/a.pdf" }, {} },
    { "IEWithoutExternalViewerLoadsPdf",
        [](CZELConfiguration &c) { c.PDFViewer.EnablePDFViewer = true; }, browsingTab(IE),
        "http://docs.example/a.pdf", true, Allow, AccessTest::None, { "purge-swf" }, {} },

    // --- The other engine --------------------------------------------------------------
    { "ListedUrlOpensInIE",
        [](CZELConfiguration &c) {
            // In Chromium the IE hand-over comes before the URL list; TrackURL is on, yet no track
            // line is expected.
            c.Browser.CheckOpenIE = true;
            c.Security.CheckURLAccess = true;
            c.Security.TrackURL = true;
        },
        browsingTab(), "http://intranet.example/games", true, Cancel, AccessTest::OpenInOtherEngine,
        { "ie http://intranet.example/games" }, {} },
    { "SubFrameOpensInIETooDespiteMainFrameOnly",
        [](CZELConfiguration &c) {
            // The hand-over applies to sub-frames as well, so CheckURLMainFrameOnly does not
            // exempt them from it.
            c.Browser.CheckOpenIE = true;
            c.Security.CheckURLMainFrameOnly = true;
        },
        browsingTab(), "http://intranet.example/", false, Cancel, AccessTest::OpenInOtherEngine,
        { "ie http://intranet.example/" }, {} },
    { "UnlistedUrlStaysInChromium", [](CZELConfiguration &c) { c.Browser.CheckOpenIE = true; },
        browsingTab(), "http://www.example/", true, Allow, AccessTest::None, {}, {} },
    { "IEOpensUnlistedUrlInChromium", [](CZELConfiguration &c) { c.Browser.CheckOpenCEF = true; },
        browsingTab(IE), "http://www.example/", true, Cancel, AccessTest::OpenInOtherEngine,
        { "chromium http://www.example/" }, {} },
    { "IEKeepsListedUrl", [](CZELConfiguration &c) { c.Browser.CheckOpenCEF = true; },
        browsingTab(IE), "http://intranet.example/", true, Allow, AccessTest::None, { "purge-swf" },
        {} },
    { "IEOpensEmptyAddressAtTabHomePage",
        [](CZELConfiguration &c) {
            // An empty IE address reaches the Chromium hand-over only with FilterIgnoreEmpty off;
            // it opens at TabHomePage.
            c.Browser.CheckOpenCEF = true;
            c.Security.FilterIgnoreEmpty = false;
            c.Browser.TabHomePage = "https://tabs.example/";
        },
        browsingTab(IE), "", true, Cancel, AccessTest::OpenInOtherEngine,
        { "chromium https://tabs.example/" }, {} },
    { "IEOpensEmptyAddressAtHomePageWithoutTabHomePage",
        [](CZELConfiguration &c) {
            // With no TabHomePage the empty address opens at HomePage.
            c.Browser.CheckOpenCEF = true;
            c.Security.FilterIgnoreEmpty = false;
        },
        browsingTab(IE), "", true, Cancel, AccessTest::OpenInOtherEngine,
        { "chromium https://home.example/" }, {} },

    // --- IE script addresses -----------------------------------------------------------
    { "IEVoidWithBlanksIsCancelled", nullptr, browsingTab(IE), "javascript: void (0) ;", true,
        Cancel, AccessTest::JavaScriptVoid, {}, {} },
    { "IEVoidFollowedByScriptIsCancelled", nullptr, browsingTab(IE), "JavaScript:void(0);alert(1)",
        true, Cancel, AccessTest::JavaScriptVoid, {}, {} },
    { "IEVoidWithoutSemicolonGoesOn", nullptr, browsingTab(IE), "javascript:void(0)", true, Allow,
        AccessTest::None, { "purge-swf" }, {} },
    { "IEEmptyScriptIsCancelled", nullptr, browsingTab(IE), "JAVASCRIPT:;", true, Cancel,
        AccessTest::JavaScriptVoid, {}, {} },
    { "IEScriptCommentIsCancelled", nullptr, browsingTab(IE), "javascript://", true, Cancel,
        AccessTest::JavaScriptVoid, {}, {} },
    { "IEVoidKeptWhenKeyOff",
        [](CZELConfiguration &c) { c.Browser.JavaScriptVoidCancelNavigate = false; },
        browsingTab(IE), "javascript:void(0);", true, Allow, AccessTest::None, { "purge-swf" },
        {} },
    { "ChromiumDoesNotCancelVoid", nullptr, browsingTab(), "javascript:void(0);", true, Allow,
        AccessTest::None, {}, {} },

    // --- History lines -----------------------------------------------------------------
    { "TrackUrlWritesTLine", [](CZELConfiguration &c) { c.Security.TrackURL = true; },
        browsingTab(), "http://www.example/Page", true, Allow, AccessTest::None, {},
        { "<t> http://www.example/Page" } },
    { "TrackLineComesBeforeTheListsAccessLine",
        [](CZELConfiguration &c) {
            // The track line keeps the address as given, comes first, and needs no denial. The
            // "<a->" line of the URL list shows the lowered address.
            c.Security.TrackURL = true;
            c.Security.LogAccess = true;
            c.Security.CheckURLAccess = true;
            c.Security.ShowAccessDialog = false;
        },
        browsingTab(), "http://Games.example/", true, Cancel, AccessTest::CheckURLAccess, {},
        { "<t> http://Games.example/", "<a-> http://games.example/" } },
    { "TrackLineNotWrittenWhenHistoryFileOff",
        [](CZELConfiguration &c) {
            // History off: the sink's gate drops the track line.
            c.Security.TrackURL = true;
            c.Security.WriteHistoryFile = false;
        },
        browsingTab(), "http://www.example/", true, Allow, AccessTest::None, {}, {} },
    { "IETracksBeforeCancellingScriptAddress",
        [](CZELConfiguration &c) { c.Security.TrackURL = true; }, browsingTab(IE),
        "javascript:void(0);", true, Cancel, AccessTest::JavaScriptVoid, {},
        { "<t> javascript:void(0);" } },
};

// Parameterised over kNavigationCases; each row gets a new world, so no state passes between rows.
class NavigationTable : public ::testing::TestWithParam<NavigationCase> { };

TEST_P(NavigationTable, DecidesAsTheSequenceSays)
{
    const NavigationCase &c = GetParam();
    DecisionWorld world;
    // Applied before context() so the decision sees the row's settings.
    if (c.setup)
        c.setup(world.config);

    // The view is passed by value, and the decision returns the updated view in decision.View.
    const AccessDecision decision
        = CheckNavigation(world.context(), c.view, NavigationRequest { c.url, c.mainFrame });

    EXPECT_EQ(decision.Verdict, c.verdict);
    EXPECT_EQ(decision.DecidedBy, c.decidedBy);
    EXPECT_EQ(describe(decision.Effects), c.effects);
    EXPECT_EQ(world.historyLines(), c.history);
    // The view records the address as given, not lowered.
    EXPECT_EQ(decision.View.NavigationAddress, c.url);
}

// gtest needs each name to be non-empty, unique and made only of letters, digits and underscores;
// the row names follow this rule.
INSTANTIATE_TEST_SUITE_P(AccessDecision, NavigationTable, ::testing::ValuesIn(kNavigationCases),
    [](const auto &info) { return std::string(info.param.name); });

// --- Flags across navigations ---------------------------------------------------------------

TEST(AccessDecisionFlags, SkipNextCheckIsConsumedByOneNavigation)
{
    // The skip flag lasts for exactly one navigation: the first decision clears it in the view it
    // returns, and the second, fed that view, is denied.
    DecisionWorld world;
    world.config.Security.CheckURLAccess = true;
    AccessViewState view = freshView();
    view.SkipNextCheckFlag = true;

    // Would be denied by "-games" without the flag.
    const auto first = CheckNavigation(world.context(), view, { "http://games.example/", true });
    EXPECT_FALSE(first.cancelled());
    EXPECT_FALSE(first.View.SkipNextCheckFlag);

    // The caller must pass the returned view on; passing the old one would skip again.
    const auto second
        = CheckNavigation(world.context(), first.View, { "http://games.example/", true });
    EXPECT_TRUE(second.cancelled());
}

// DenyShownFlag lives in the view, so "once per session" means once per tab or window here.
TEST(AccessDecisionFlags, DenyDialogOncePerViewWithShowDenyDialogOncePerSession)
{
    DecisionWorld world;
    world.config.Security.CheckURLAccess = true;
    world.config.Security.OnlyAccessHTTP = true;
    world.config.Security.ShowDenyDialogOncePerSession = true;
    const AccessContext context = world.context();

    // Two denials in one tab, by two different tests: one dialog.
    auto first = CheckNavigation(context, browsingTab(), { "http://games.example/", true });
    // One denial, one effect: the dialog, since no debug box or redirect is configured.
    ASSERT_EQ(describe(first.Effects).size(), 1u);
    EXPECT_TRUE(first.View.DenyShownFlag);
    // The second denial comes from OnlyAccessHTTP, yet still shows no dialog.
    auto second = CheckNavigation(context, first.View, { "file:///etc/passwd", true });
    EXPECT_TRUE(second.cancelled());
    EXPECT_TRUE(describe(second.Effects).empty());

    // A new tab shows it again.
    auto other = CheckNavigation(context, browsingTab(), { "file:///etc/passwd", true });
    EXPECT_EQ(describe(other.Effects), std::vector<std::string> { kDialogFor });
    EXPECT_TRUE(other.View.DenyShownFlag);
    EXPECT_TRUE(
        CheckNavigation(context, other.View, { "file:///etc/passwd", true }).Effects.empty());

    // Without the switch every denial shows it.
    world.config.Security.ShowDenyDialogOncePerSession = false;
    // The switch is read at decision time, so the same context now shows the dialog again.
    auto again = CheckNavigation(context, second.View, { "http://games.example/", true });
    EXPECT_EQ(describe(again.Effects).size(), 1u);
}

// An allowed navigation returns the view's flags and frame ordinal as they came in.
TEST(AccessDecisionFlags, AllowedNavigationLeavesFlagsAlone)
{
    DecisionWorld world;
    world.config.Security.CheckURLAccess = true;
    AccessViewState view = secondWindow(false);
    view.DenyShownFlag = true;

    const auto decision = CheckNavigation(world.context(), view, { "http://www.example/", true });
    EXPECT_FALSE(decision.cancelled());
    // The address matches no line and the list result is FilterAllow.
    EXPECT_EQ(decision.ListResult, FilterAllow);
    EXPECT_TRUE(decision.View.DenyShownFlag);
    EXPECT_TRUE(decision.View.HasLoadedFlag);
    EXPECT_FALSE(decision.View.CanGoBackFlag);
    EXPECT_EQ(decision.View.FrameOrdinal, 1);
}

// IE marks the view as navigating and stores the address even when it then cancels the script
// address.
TEST(AccessDecisionFlags, IEMarksItselfNavigating)
{
    DecisionWorld world;
    const auto decision
        = CheckNavigation(world.context(), browsingTab(IE), { "javascript:void(0);", true });
    EXPECT_TRUE(decision.View.NavigatingFlag);
    EXPECT_EQ(decision.View.NavigationAddress, "javascript:void(0);");
}

// --- CheckUrlAccess for downloads and pop-ups -----------------------------------------------

TEST(CheckUrlAccess, SuppressedFileDialogLetsBangDownloadsStart)
{
    // The fourth argument of CheckUrlAccess suppresses the file dialog. A "!" match then lets the
    // download start and shows only the debug box; the redirect is not used.
    DecisionWorld world;
    world.config.Security.CheckURLAccess = true;
    world.config.Security.DebugAccessString = true;
    world.config.Security.AccessURLRedirect = kRedirect;
    const std::string url = "http://docs.example/report.docx";

    const auto download = CheckUrlAccess(world.context(), browsingTab(), url, true);
    EXPECT_FALSE(download.cancelled());
    EXPECT_EQ(download.ListResult, FilterBang);
    EXPECT_EQ(describe(download.Effects),
        std::vector<std::string> { "box Denied: CheckURLAccess: " + url });

    // Without suppression the same match cancels and opens the file dialog, still with no redirect
    // or close.
    const auto click = CheckUrlAccess(world.context(), browsingTab(), url, false);
    EXPECT_TRUE(click.cancelled());
    EXPECT_EQ(describe(click.Effects),
        (std::vector<std::string> { "box Denied: CheckURLAccess: " + url, "fileopen " + url }));
}

// Suppression affects "!" matches only; a "-" match still cancels and marks the view.
TEST(CheckUrlAccess, SuppressedFileDialogStillRefusesDeniedDownloads)
{
    DecisionWorld world;
    world.config.Security.CheckURLAccess = true;
    const auto decision
        = CheckUrlAccess(world.context(), browsingTab(), "http://games.example/x.zip", true);
    EXPECT_TRUE(decision.cancelled());
    EXPECT_EQ(decision.ListResult, FilterDeny);
    EXPECT_TRUE(decision.View.DenyShownFlag);
}

// Unlike CheckNavigation, a fresh view gets no exemption here.
TEST(CheckUrlAccess, HasNoFirstNavigationExemption)
{
    DecisionWorld world;
    world.config.Security.CheckURLAccess = true;
    world.config.Security.ShowAccessDialog = false;
    EXPECT_TRUE(
        CheckUrlAccess(world.context(), freshView(), "http://games.example/", false).cancelled());
}

// --- The other engine, directly -------------------------------------------------------------

TEST(OpenInOtherEngine, ResultsOtherThanAllowAndDenyCountAsOpinions)
{
    // The copied store keeps the other two lists; "=legacy" gives a result that is neither allow
    // nor deny.
    DecisionWorld world;
    auto store = std::make_shared<FilterListStore>(*world.config.FilterLists);
    store->lists[OpenInIEList] = CompiledFilterList::fromText(OpenInIEList, "=legacy\n+intranet\n");
    world.config.FilterLists = store;
    world.config.Browser.CheckOpenIE = true;
    world.config.Browser.CheckOpenCEF = true;
    const AccessContext context = world.context();

    // ShouldOpenInIE is true for any result but deny, and ShouldOpenInChromium for any result but
    // allow, so "=legacy" counts for both.
    EXPECT_TRUE(ShouldOpenInIE(context, "http://intranet.example/"));
    EXPECT_TRUE(ShouldOpenInIE(context, "http://legacy.example/"));
    EXPECT_FALSE(ShouldOpenInIE(context, "http://www.example/"));
    EXPECT_FALSE(ShouldOpenInChromium(context, "http://intranet.example/"));
    EXPECT_TRUE(ShouldOpenInChromium(context, "http://legacy.example/"));
    EXPECT_TRUE(ShouldOpenInChromium(context, "http://www.example/"));

    // Without a list file every address is "not denied" and "allowed".
    world.config.Files.CheckOpenIEFile.clear();
    EXPECT_TRUE(ShouldOpenInIE(context, "http://www.example/"));
    EXPECT_FALSE(ShouldOpenInChromium(context, "http://www.example/"));

    // With the switches off both are false, whether or not a list file name is set.
    world.config.Browser.CheckOpenIE = false;
    world.config.Browser.CheckOpenCEF = false;
    EXPECT_FALSE(ShouldOpenInIE(context, "http://intranet.example/"));
    world.config.Files.CheckOpenIEFile = "openie.txt";
    EXPECT_FALSE(ShouldOpenInChromium(context, "http://www.example/"));
}

// --- Address forms --------------------------------------------------------------------------

struct FormCase {
    // The form check takes the address already lowered.
    const char *url; // lowered, as the decision passes it
    // The expected results for the four combinations of engine and OnlyAccessInternet.
    bool httpChromium, httpIE, internetChromium, internetIE;
};

class AddressForms : public ::testing::TestWithParam<FormCase> { };

TEST_P(AddressForms, FollowTheFormTable)
{
    const FormCase &c = GetParam();
    // The last argument selects the OnlyAccessInternet form set; false is the OnlyAccessHTTP set.
    EXPECT_EQ(HasAllowedAddressForm(c.url, BrowserEngine::Chromium, false), c.httpChromium);
    EXPECT_EQ(HasAllowedAddressForm(c.url, BrowserEngine::IE, false), c.httpIE);
    EXPECT_EQ(HasAllowedAddressForm(c.url, BrowserEngine::Chromium, true), c.internetChromium);
    EXPECT_EQ(HasAllowedAddressForm(c.url, BrowserEngine::IE, true), c.internetIE);
}

// The table shows that the prefixes need not form a full scheme ("java" passes), that about:blank
// with a fragment fails, that only the internet set adds ftp, telnet and about:tabs, and that
// chrome-extension is Chromium only.
INSTANTIATE_TEST_SUITE_P(AccessDecision, AddressForms,
    ::testing::Values(FormCase { "http://a.example/", true, true, true, true },
        FormCase { "https://a.example/", true, true, true, true },
        FormCase { "javascript:alert(1)", true, true, true, true },
        FormCase { "java", true, true, true, true },
        FormCase { "about:blank", true, true, true, true },
        FormCase { "about:blank#top", false, false, false, false },
        FormCase { "res://ieframe.dll/", true, true, true, true },
        FormCase { "telnet://host", false, false, true, true },
        FormCase { "ftp://host/", false, false, true, true },
        FormCase { "mms://media/", true, true, true, true },
        FormCase { "about:tabs", false, false, true, true },
        FormCase { "about:tabs/x", false, false, false, false },
        FormCase { "chrome-extension://id/page", true, false, true, false },
        FormCase { "blob:https://a.example/1", true, true, true, true },
        FormCase { "file:///etc/passwd", false, false, false, false },
        FormCase { "httpx://a", false, false, false, false },
        FormCase { "", false, false, false, false }));

// Mixed-case forms pass because CheckNavigation lowers the address before calling the form check.
TEST(AddressForms, CheckNavigationLowersBeforeComparing)
{
    DecisionWorld world;
    world.config.Security.OnlyAccessHTTP = true;
    for (const char *url : { "HTTP://A.EXAMPLE/", "About:Blank", "JAVA:x" })
        EXPECT_FALSE(CheckNavigation(world.context(), browsingTab(), { url, true }).cancelled())
            << url;
}

// --- The access dialog's source -------------------------------------------------------------

TEST(EngineUnwrapsAddress, OnlyTheViewSourceWrapperInAnyLetterCase)
{
    // Only a leading "view-source:" in any letter case counts, even with nothing after it; the
    // same text elsewhere in the address does not.
    const struct {
        const char *url;
        bool unwrapped;
    } cases[] = {
        { "view-source:http://allowed.example/", true },
        { "VIEW-SOURCE:https://allowed.example/", true },
        { "view-source:", true },
        { "view-source", false },
        { "http://allowed.example/view-source:x", false },
        { "http://view-source.example/", false },
        { "", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(EngineUnwrapsAddress(c.url), c.unwrapped) << c.url;
}

TEST(AccessMessageSource, ReplacesEveryMarkerWithTheEncodedAddress)
{
    // Reserved characters, spaces and dots in path segments are all encoded except "." itself.
    // Every "[URL]" is replaced, the marker is matched in capitals only, and a source without the
    // marker comes back unchanged.
    const std::string url = "http://x.example/a b?q=1&r=../../etc#f";
    const std::string encoded = "http%3A%2F%2Fx.example%2Fa%20b%3Fq%3D1%26r%3D..%2F..%2Fetc%23f";
    EXPECT_EQ(AccessMessageSource("/srv/zel/denied.html", url), "/srv/zel/denied.html");
    EXPECT_EQ(AccessMessageSource("https://a.example/d?u=[URL]&again=[URL]", url),
        "https://a.example/d?u=" + encoded + "&again=" + encoded);
    EXPECT_EQ(AccessMessageSource("[url]", url), "[url]");
    EXPECT_EQ(AccessMessageSource("", url), "");
    // Non-ASCII text is encoded byte by byte from UTF-8; "~_-." stay as they are.
    EXPECT_EQ(AccessMessageSource("p=[URL]", "\xC3\xA9~_-."), "p=%C3%A9~_-.");
}

TEST(DenialCaption, NamesTheFourTests)
{
    // The caption is "Denied: " and the test's name, as in the debug boxes of the table.
    EXPECT_EQ(DenialCaption(AccessTest::OnlyAccessHTTP), "Denied: OnlyAccessHTTP");
    EXPECT_EQ(DenialCaption(AccessTest::OnlyAccessInternet), "Denied: OnlyAccessInternet");
    EXPECT_EQ(DenialCaption(AccessTest::CheckProtocolAccess), "Denied: CheckProtocolAccess");
    EXPECT_EQ(DenialCaption(AccessTest::CheckURLAccess), "Denied: CheckURLAccess");
}

} // namespace
} // namespace zel
