// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The access decision taken before every navigation of a browser view, for both engines.
//
// The functions here decide only: they read the configuration, consult the filter lists
// through CFileAccess, write the history lines of the decision ("<t>", and whatever the list
// check logs) and return the verdict together with the view's updated flags and an ordered
// list of effects. The view answers the engine with the verdict at once and carries out the
// effects in order right after the engine callback has returned (message boxes, dialogs,
// redirects and closing a window must not run inside the engine's callback).
//
// All functions run on the user-interface thread.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "access/HistoryLog.h"

namespace zel {

class CZELConfiguration;
class CFileAccess;

// What a decision reads and writes besides the view: the configuration, the view's list
// checker and the history sink ("<t>" lines; null writes none). The view builds it once.
struct AccessContext {
    const CZELConfiguration &Config;
    const CFileAccess &Files;
    const HistorySink *History = nullptr;
    // The URL filter is suspended for the session (the DisableFilters override): the
    // [Security] CheckURLAccess test passes everything while set.
    bool UrlFilterSuspended = false;
};

// Which engine hosts the view. The two run the same sequence with a few differences.
enum class BrowserEngine { Chromium, IE };

// What the decision knows about the view. The view keeps one of these per tab, hands it to
// each call and stores the copy returned in the decision.
struct AccessViewState {
    BrowserEngine Engine = BrowserEngine::Chromium;
    int FrameOrdinal = 0; // the frame of the view: 0 the main window, 1.. second windows
    bool HasBrowser = true; // Chromium: the engine browser exists (closing stops its load)
    bool HasLoadedFlag = false; // a page load has ended in this view
    bool DenyShownFlag = false; // the access-denied dialog has been shown by this view
    bool CanGoBackFlag = false; // the view's history has a previous page
    bool SkipNextCheckFlag = false; // Chromium: let the next navigation pass untested
    std::string NavigationAddress; // the address under test (set by CheckNavigation)
    bool NavigatingFlag = false; // IE: a navigation is under way (set by CheckNavigation)
};

// One navigation the engine asks about.
struct NavigationRequest {
    std::string Url; // as the engine reports it; IE: may be empty
    bool IsMainFrame = true; // Chromium: false for a sub-frame; the IE view checks every frame
    // Chromium: the engine does not load this scheme itself and hands the address to the
    // desktop once the navigation is accepted (mailto:, tel:, ...).
    bool LeavesProgram = false;
};

// The test that ended the sequence. An allowed navigation names CheckURLAccess when the list
// denied but [Security] AllowBrowseOnDeny (or the download's suppressed file dialog) let it go.
enum class AccessTest {
    None, // every test passed
    SkipNextCheck, // the one-shot exemption of a viewer window
    PdfViewer, // handed to a PDF viewer
    OpenInOtherEngine, // handed to a tab of the other engine
    MainFrameOnly, // a sub-frame with [Security] CheckURLMainFrameOnly
    JavaScriptVoid, // IE: a "javascript:void(0);"-style address
    OnlyAccessHTTP, // [Security] OnlyAccessHTTP
    OnlyAccessInternet, // [Security] OnlyAccessInternet
    CheckProtocolAccess, // [Security] CheckProtocolAccess (Chromium only)
    CheckURLAccess, // [Security] CheckURLAccess
};

// The reasons HandleDenial accepts, with their debug captions ("Denied: OnlyAccessHTTP", ...).
std::string_view DenialCaption(AccessTest reason);

// --- Effects, carried out by the view in the order given ------------------------------------

// A plain message box owned by the view, OK button.
struct DebugMessageBoxEffect {
    std::string Text;
    std::string Caption;
    bool operator==(const DebugMessageBoxEffect &) const = default;
};
// The modal HTML message dialog with Source as its source and UrlText as its URL argument
// (empty: none). An empty Source is passed on as it is: the dialog reports "no source".
struct MessageDialogEffect {
    std::string Source;
    std::string UrlText;
    bool operator==(const MessageDialogEffect &) const = default;
};
// Navigate this view to Url through its ordinary navigate operation, so the target passes
// the same decision again. (A denied address that is the redirect target itself is not
// redirected again: that would loop for ever.)
struct NavigateEffect {
    std::string Url;
    bool operator==(const NavigateEffect &) const = default;
};
// Chromium view: ask the frame to open Url in a new IE tab.
struct OpenInIEEffect {
    std::string Url;
    bool operator==(const OpenInIEEffect &) const = default;
};
// IE view: ask the tab host of the frame's active view to open Url in a new Chromium tab,
// then give the frame's address box the focus when it has one.
struct OpenInChromiumEffect {
    std::string Url;
    bool operator==(const OpenInChromiumEffect &) const = default;
};
enum class PdfViewerKind {
    External, // the program of [PDFViewer] PDFViewerPath (downloads the address first)
    Internal, // the program's own viewer window (OpenViewerWindow)
};
// Show the PDF address Url in a viewer instead of this view.
struct PdfViewerEffect {
    std::string Url;
    PdfViewerKind Viewer = PdfViewerKind::Internal;
    bool operator==(const PdfViewerEffect &) const = default;
};
// The modal download-and-open dialog on Url (a "!" line of the URL list).
struct FileOpenDialogEffect {
    std::string Url;
    bool operator==(const FileOpenDialogEffect &) const = default;
};
// IE view: remove cached ".swf" files of the view's engine profile (writes an "<e>" history
// line when the cache cannot be walked).
struct PurgeFlashCacheEffect {
    bool operator==(const PurgeFlashCacheEffect &) const = default;
};
// Close the window that was opened only to show a denied page: Chromium stops the load when
// it has a browser (flipping the loading bit and focusing the browser), IE calls the control's
// Stop; then the close request is posted to the view's frame.
struct CloseFrameEffect {
    bool StopLoad = true;
    bool operator==(const CloseFrameEffect &) const = default;
};

using AccessEffect = std::variant<DebugMessageBoxEffect, MessageDialogEffect, NavigateEffect,
    OpenInIEEffect, OpenInChromiumEffect, PdfViewerEffect, FileOpenDialogEffect,
    PurgeFlashCacheEffect, CloseFrameEffect>;

enum class NavigationVerdict { Allow, Cancel };

// What a decision returns.
struct AccessDecision {
    NavigationVerdict Verdict = NavigationVerdict::Allow;
    AccessTest DecidedBy = AccessTest::None;
    // The result of the list check that decided (a FilterResult or an add-on filter's value),
    // -1 when no list decided.
    int ListResult = -1;
    AccessViewState View; // the view's flags after the decision
    std::vector<AccessEffect> Effects; // in the order to carry them out

    bool cancelled() const { return Verdict == NavigationVerdict::Cancel; }
};

// --- Decisions ------------------------------------------------------------------------------

// The sequence run before every navigation of a view; the engine cancels the navigation when
// the verdict is Cancel. Chromium view, each step only while nothing has decided:
//  1. NavigationAddress = the URL. An address that leaves the program (LeavesProgram) with
//     [Security] CheckProtocolAccess on passes only when the protocol list allows its scheme
//     (the text before the first ":", lowered), from the first navigation on; a denial runs
//     HandleDenial and cancels.
//  2. SkipNextCheckFlag set: clear it, allow.
//  3. [PDFViewer] EnablePDFViewer and the URL ends in ".pdf" (any case): UseInternalViewer
//     hands it to the internal viewer, otherwise a set PDFViewerPath to the external one;
//     either hand-over cancels.
//  4. ShouldOpenInIE: open it in an IE tab, cancel (sub-frames too).
//  5. A sub-frame with [Security] CheckURLMainFrameOnly: allow.
//  6. [Security] TrackURL: history line "<t>" with the URL.
//  7. [Security] OnlyAccessHTTP, 8. [Security] OnlyAccessInternet, 9. [Security]
//     CheckProtocolAccess (the scheme before "://" against the protocol list): each only once
//     the view has loaded a page or with [Security] CheckInitialURL; a denial runs
//     HandleDenial and cancels.
// 10. CheckUrlAccess: not denied allows.
// 11. Denied: a view that has never loaded a page, or a second window with nothing to go
//     back to, is closed (never for a Chromium sub-frame: a page that embeds a denied frame
//     does not close the window it loads in); cancel.
// IE view: no step 2 (it sets NavigatingFlag instead); step 3 knows only the external viewer;
// step 4 uses ShouldOpenInChromium (with [Browser] TabHomePage, or HomePage, for an empty
// URL); no step 5, every frame is checked; after step 6 "javascript:void(0);"-style addresses
// are cancelled under [Browser] JavaScriptVoidCancelNavigate and the cached ".swf" files are
// purged; steps 7 and 8 use the IE address forms and show "URL:<url>" in the debug box; no
// step 9.
AccessDecision CheckNavigation(
    const AccessContext &context, const AccessViewState &view, const NavigationRequest &request);

// The [Security] CheckURLAccess test with its own denial handling: off, suspended for the
// session (AccessContext::UrlFilterSuspended), or the URL list allows: not denied. Otherwise the
// debug box ("Denied: CheckURLAccess"); a "!" line opens the file-open dialog and denies (or, with
// suppressFileDialog, does not deny: the download start uses that); a denying line shows the access
// dialog with "[URL]" in [Files] AccessMessageFile replaced by the URL (percent-encoded, see
// below), at most once per view with [Security] ShowDenyDialogOncePerSession; then the redirect of
// [Security] AccessURLRedirect; [Security] AllowBrowseOnDeny lets the navigation go on after all
// that. Cancel means denied. Other callers: the pop-up request handling and the download start of
// Chromium views.
AccessDecision CheckUrlAccess(const AccessContext &context, const AccessViewState &view,
    const std::string &url, bool suppressFileDialog);

// The common denial steps of the address-form and protocol tests: the debug box with the
// reason's caption, the access dialog with [Files] AccessMessageFile as it stands (once per
// view with ShowDenyDialogOncePerSession), the redirect. Always Cancel; [Security]
// AllowBrowseOnDeny is not consulted.
AccessDecision HandleDenial(const AccessContext &context, const AccessViewState &view,
    const std::string &url, AccessTest reason);

// Chromium views: [Browser] CheckOpenIE and the open-in-IE list does not deny the URL.
bool ShouldOpenInIE(const AccessContext &context, const std::string &url);
// IE views: [Browser] CheckOpenCEF and the open-in-IE list does not allow the URL.
bool ShouldOpenInChromium(const AccessContext &context, const std::string &url);

// Whether the lowered URL has one of the address forms OnlyAccessHTTP (internet == false) or
// OnlyAccessInternet (internet == true) allows in the given engine.
bool HasAllowedAddressForm(std::string_view url, BrowserEngine engine, bool internet);

// Whether the engine shows url as the address inside it and asks the decision about that one
// only ("view-source:" in any letter case): the view runs CheckNavigation on the whole text as a
// main-frame navigation before it loads it, so that the address forms, the protocol list and
// the URL list see what was asked for.
bool EngineUnwrapsAddress(std::string_view url);

// Every byte but the unreserved characters of an address (letters, digits, "-._~") as %XX, so
// that the text can stand as one value of a query or one path segment.
std::string PercentEncode(std::string_view text);

// [Files] AccessMessageFile with every "[URL]" replaced by the URL, percent-encoded so that
// the denied address cannot add parameters or path parts to the administrator's page address.
std::string AccessMessageSource(std::string_view accessMessageFile, std::string_view url);

} // namespace zel
