// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/AccessDecision.h"

#include "access/FilterList.h"
#include "access/HistoryLog.h"
#include "config/Configuration.h"
#include "platform/Text.h"

namespace zel {

namespace {

using platform::toLowerAscii;

// The test is on the whole string and ignores case: "a.PDF" matches, but "a.pdf?x=1" does not.
bool endsWithPdf(std::string_view url)
{
    return url.size() >= 4 && toLowerAscii(url.substr(url.size() - 4)) == ".pdf";
}

// Starts a decision from a copy of the view state; the copy is what sub-steps change and what the
// caller receives.
AccessDecision startFrom(const AccessViewState &view)
{
    AccessDecision decision;
    decision.View = view;
    return decision;
}

// Returns the same object so a caller can write return finish(...).
AccessDecision &finish(AccessDecision &decision, NavigationVerdict verdict, AccessTest test)
{
    decision.Verdict = verdict;
    decision.DecidedBy = test;
    return decision;
}

// Appends the effects and flag changes of a sub-decision (HandleDenial, CheckUrlAccess).
void absorb(AccessDecision &into, AccessDecision &&part)
{
    // The whole View is replaced, so flags a sub-decision changed (such as DenyShownFlag) carry
    // over; ListResult is overwritten, and effects are appended after those already queued,
    // keeping their order. The part's Verdict and DecidedBy are not copied; callers set them
    // through finish.
    into.View = std::move(part.View);
    into.ListResult = part.ListResult;
    for (auto &effect : part.Effects)
        into.Effects.push_back(std::move(effect));
}

// The view's redirect to [Security] AccessURLRedirect. A redirect target that is itself denied
// would be redirected to itself for ever (and show its dialog each time): once the denied
// address is the target, the denial ends there.
void redirect(
    const CZELConfiguration &config, const std::string &deniedUrl, AccessDecision &decision)
{
    const std::string &target = config.Security.AccessURLRedirect;
    if (target.empty())
        return;
    auto comparable = [](std::string_view address) {
        std::string low = toLowerAscii(address);
        if (!low.empty() && low.back() == '/')
            low.pop_back();
        return low;
    };
    if (comparable(deniedUrl) == comparable(target))
        return;
    decision.Effects.push_back(NavigateEffect { target });
}

bool mayShowDenyDialog(const CZELConfiguration &config, const AccessViewState &view)
{
    // A dialog is allowed when ShowAccessDialog is on and either this view has not shown one yet
    // or the once-per-session rule is off.
    return config.Security.ShowAccessDialog
        && (!view.DenyShownFlag || !config.Security.ShowDenyDialogOncePerSession);
}

// The exemption of a view's first navigation from the address-form and protocol tests.
bool addressTestsApply(const CZELConfiguration &config, const AccessViewState &view)
{
    // The tests apply once the view has loaded something, or from the first navigation when
    // CheckInitialURL is set.
    return view.HasLoadedFlag || config.Security.CheckInitialURL;
}

// IE: script addresses that only exist to keep a link from navigating.
bool isJavaScriptVoid(std::string_view url)
{
    std::string compact;
    for (char c : url)
        if (c != ' ')
            compact.push_back(c);
    // Spaces are removed and only the first 19 characters, the length of "javascript:void(0);",
    // are compared: "javascript: void(0); x" reduces to "javascript:void(0);" and matches. The
    // other two forms are compared whole, spaces included.
    if (compact.size() > 19)
        compact.resize(19);
    const std::string whole = toLowerAscii(url);
    return toLowerAscii(compact) == "javascript:void(0);" || whole == "javascript://"
        || whole == "javascript:;";
}

// The address-form and protocol tests (steps 7 to 9); returns true when one denied, with the
// denial handling already appended.
bool deniedByAddressTests(
    const AccessContext &context, AccessDecision &decision, const std::string &url)
{
    const CZELConfiguration &config = context.Config;
    const BrowserEngine engine = decision.View.Engine;
    if (!addressTestsApply(config, decision.View))
        return false;
    const std::string low = toLowerAscii(url);
    const struct {
        bool enabled;
        bool internet;
        AccessTest reason;
    } formTests[] = {
        { config.Security.OnlyAccessHTTP, false, AccessTest::OnlyAccessHTTP },
        { config.Security.OnlyAccessInternet, true, AccessTest::OnlyAccessInternet },
    };
    // OnlyAccessHTTP is tested first, so when both settings deny, the denial is reported as
    // OnlyAccessHTTP.
    for (const auto &test : formTests) {
        if (test.enabled && !HasAllowedAddressForm(low, engine, test.internet)) {
            absorb(decision, HandleDenial(context, decision.View, url, test.reason));
            finish(decision, NavigationVerdict::Cancel, test.reason);
            return true;
        }
    }
    if (engine == BrowserEngine::Chromium && config.Security.CheckProtocolAccess) {
        // Only addresses holding "://" get the protocol test here; "mailto:x" passes through it.
        const auto end = url.find("://");
        if (end != std::string::npos) {
            const int result = context.Files.CheckFilterList(
                ProtocolList, config.Files.ProtocolFilterFile, toLowerAscii(url.substr(0, end)));
            if (result != FilterAllow) {
                absorb(decision,
                    HandleDenial(context, decision.View, url, AccessTest::CheckProtocolAccess));
                decision.ListResult = result;
                finish(decision, NavigationVerdict::Cancel, AccessTest::CheckProtocolAccess);
                return true;
            }
        }
    }
    return false;
}

bool pdfGoesToViewer(const CZELConfiguration &config, const AccessViewState &view,
    const std::string &url, AccessDecision &decision)
{
    // The internal viewer is used only in a Chromium view with UseInternalViewer; otherwise an
    // external viewer needs a path, and without one the address goes on to the remaining tests.
    if (!config.PDFViewer.EnablePDFViewer || !endsWithPdf(url))
        return false;
    // The IE view never used the internal viewer.
    if (view.Engine == BrowserEngine::Chromium && config.PDFViewer.UseInternalViewer) {
        decision.Effects.push_back(PdfViewerEffect { url, PdfViewerKind::Internal });
        return true;
    }
    if (config.PDFViewer.PDFViewerPath.empty())
        return false;
    decision.Effects.push_back(PdfViewerEffect { url, PdfViewerKind::External });
    return true;
}

bool goesToOtherEngine(
    const AccessContext &context, const std::string &url, AccessDecision &decision)
{
    const CZELConfiguration &config = context.Config;
    // Both directions read the same OpenInIE list: a Chromium view hands over anything the list
    // does not deny, an IE view anything the list does not allow.
    if (decision.View.Engine == BrowserEngine::Chromium) {
        if (!ShouldOpenInIE(context, url))
            return false;
        decision.Effects.push_back(OpenInIEEffect { url });
        return true;
    }
    if (!ShouldOpenInChromium(context, url))
        return false;
    std::string target = url;
    // An empty address opens the tab home page, or the home page when no tab home page is set.
    if (target.empty())
        target = config.Browser.TabHomePage.empty() ? config.Browser.HomePage
                                                    : config.Browser.TabHomePage;
    decision.Effects.push_back(OpenInChromiumEffect { std::move(target) });
    return true;
}

} // namespace

AccessDecision CheckNavigation(
    const AccessContext &context, const AccessViewState &view, const NavigationRequest &request)
{
    const CZELConfiguration &config = context.Config;
    AccessDecision decision = startFrom(view);
    const bool chromium = view.Engine == BrowserEngine::Chromium;
    const std::string &url = request.Url;
    decision.View.NavigationAddress = url;

    // The scheme is the text before the first ':'; with no ':' find returns npos and the whole
    // address is looked up.
    if (chromium && request.LeavesProgram && config.Security.CheckProtocolAccess) {
        const std::string scheme
            = platform::toLowerAscii(std::string_view(url).substr(0, url.find(':')));
        const int result
            = context.Files.CheckFilterList(ProtocolList, config.Files.ProtocolFilterFile, scheme);
        if (result != FilterAllow) {
            absorb(decision,
                HandleDenial(context, decision.View, url, AccessTest::CheckProtocolAccess));
            decision.ListResult = result;
            return finish(decision, NavigationVerdict::Cancel, AccessTest::CheckProtocolAccess);
        }
    }

    if (chromium) {
        if (decision.View.SkipNextCheckFlag) {
            // Clearing the flag in the returned view means only one navigation skips the checks.
            decision.View.SkipNextCheckFlag = false;
            return finish(decision, NavigationVerdict::Allow, AccessTest::SkipNextCheck);
        }
    } else {
        decision.View.NavigatingFlag = true;
    }

    // The PDF and other-engine hand-offs come before the main-frame-only exit, so they also act on
    // subframes, and before any access test.
    if (pdfGoesToViewer(config, view, url, decision))
        return finish(decision, NavigationVerdict::Cancel, AccessTest::PdfViewer);

    if (goesToOtherEngine(context, url, decision))
        return finish(decision, NavigationVerdict::Cancel, AccessTest::OpenInOtherEngine);

    // The IE control raises its event for every frame without saying which.
    if (chromium && !request.IsMainFrame && config.Security.CheckURLMainFrameOnly)
        return finish(decision, NavigationVerdict::Allow, AccessTest::MainFrameOnly);

    // Only navigations that reach this point are logged; skipped, handed-off and subframe
    // navigations are not.
    if (config.Security.TrackURL && context.History)
        context.History->WriteHistoryLine(config.Files.HistoryFile, url, "<t>");

    if (!chromium) {
        if (config.Browser.JavaScriptVoidCancelNavigate && isJavaScriptVoid(url))
            return finish(decision, NavigationVerdict::Cancel, AccessTest::JavaScriptVoid);
        // Queued before the address tests, so this effect stays even when a later test denies.
        decision.Effects.push_back(PurgeFlashCacheEffect {});
    }

    if (deniedByAddressTests(context, decision, url))
        return decision;

    // Both values are read before CheckUrlAccess, since absorb replaces the View with the one it
    // returns.
    const bool firstNavigation = !decision.View.HasLoadedFlag;
    const bool nothingToGoBackTo = !decision.View.CanGoBackFlag && decision.View.FrameOrdinal > 0;
    AccessDecision urlAccess = CheckUrlAccess(context, decision.View, url, false);
    const NavigationVerdict verdict = urlAccess.Verdict;
    const AccessTest test = urlAccess.DecidedBy;
    absorb(decision, std::move(urlAccess));
    // An allowed navigation keeps whatever test CheckUrlAccess recorded.
    if (verdict == NavigationVerdict::Allow)
        return finish(decision, NavigationVerdict::Allow, test);

    // A window opened only to show this address would stay empty: close it.
    const bool embedded = chromium && !request.IsMainFrame;
    if ((firstNavigation || nothingToGoBackTo) && !embedded)
        decision.Effects.push_back(CloseFrameEffect { !chromium || decision.View.HasBrowser });
    return finish(decision, NavigationVerdict::Cancel, AccessTest::CheckURLAccess);
}

AccessDecision CheckUrlAccess(const AccessContext &context, const AccessViewState &view,
    const std::string &url, bool suppressFileDialog)
{
    const CZELConfiguration &config = context.Config;
    AccessDecision decision = startFrom(view);
    // When the test is off or suspended, the decision comes back as it started, with no list
    // lookup.
    if (!config.Security.CheckURLAccess || context.UrlFilterSuspended)
        return decision;
    const int result = context.Files.CheckFilterList(UrlAccessList, config.Files.CheckURLFile, url);
    decision.ListResult = result;
    if (result == FilterAllow)
        return decision;

    decision.DecidedBy = AccessTest::CheckURLAccess;
    if (config.Security.DebugAccessString)
        decision.Effects.push_back(
            DebugMessageBoxEffect { url, std::string(DenialCaption(AccessTest::CheckURLAccess)) });

    if (result == FilterBang) {
        // With suppressFileDialog the decision returns with its verdict unchanged and no dialog
        // queued.
        if (suppressFileDialog)
            return decision;
        decision.Effects.push_back(FileOpenDialogEffect { url });
        decision.Verdict = NavigationVerdict::Cancel;
        return decision;
    }

    // Only a plain denial explains itself; "=", "#", "^" lines and add-on values deny quietly.
    if (result == FilterDeny && mayShowDenyDialog(config, decision.View)) {
        decision.View.DenyShownFlag = true;
        decision.Effects.push_back(
            MessageDialogEffect { AccessMessageSource(config.Files.AccessMessageFile, url), url });
    }
    // The redirect is queued even when AllowBrowseOnDeny leaves the verdict as it was.
    redirect(config, url, decision);
    if (!config.Security.AllowBrowseOnDeny)
        decision.Verdict = NavigationVerdict::Cancel;
    return decision;
}

AccessDecision HandleDenial(const AccessContext &context, const AccessViewState &view,
    const std::string &url, AccessTest reason)
{
    const CZELConfiguration &config = context.Config;
    AccessDecision decision = startFrom(view);
    if (config.Security.DebugAccessString) {
        // An IE view's debug text carries a "URL:" prefix; a Chromium view shows the bare address.
        std::string text = view.Engine == BrowserEngine::IE ? "URL:" + url : url;
        decision.Effects.push_back(
            DebugMessageBoxEffect { std::move(text), std::string(DenialCaption(reason)) });
    }
    if (mayShowDenyDialog(config, decision.View)) {
        decision.View.DenyShownFlag = true;
        // Unlike CheckUrlAccess, the dialog gets the message file as it stands, with no [URL]
        // substitution and an empty address.
        decision.Effects.push_back(MessageDialogEffect { config.Files.AccessMessageFile, {} });
    }
    redirect(config, url, decision);
    // Every denial ends in Cancel with the given reason, whatever effects were queued.
    return finish(decision, NavigationVerdict::Cancel, reason);
}

bool ShouldOpenInIE(const AccessContext &context, const std::string &url)
{
    const CZELConfiguration &config = context.Config;
    return config.Browser.CheckOpenIE
        && context.Files.CheckFilterList(OpenInIEList, config.Files.CheckOpenIEFile, url)
        != FilterDeny;
}

bool ShouldOpenInChromium(const AccessContext &context, const std::string &url)
{
    const CZELConfiguration &config = context.Config;
    return config.Browser.CheckOpenCEF
        && context.Files.CheckFilterList(OpenInIEList, config.Files.CheckOpenIEFile, url)
        != FilterAllow;
}

bool EngineUnwrapsAddress(std::string_view url)
{
    constexpr std::string_view viewSource = "view-source:";
    return url.size() >= viewSource.size()
        && platform::equalsIgnoreCase(url.substr(0, viewSource.size()), viewSource);
}

bool HasAllowedAddressForm(std::string_view url, BrowserEngine engine, bool internet)
{
    const bool chromium = engine == BrowserEngine::Chromium;
    enum Match { Prefix, Exact };
    const struct {
        std::string_view text;
        Match match;
        bool http; // OnlyAccessHTTP
        bool internet; // OnlyAccessInternet
    } forms[] = {
        { "http://", Prefix, true, true },
        { "https://", Prefix, true, true },
        { "java", Prefix, true, true },
        { "about:blank", Exact, true, true },
        { "res://", Prefix, true, true },
        { "telnet://", Prefix, false, true },
        { "ftp://", Prefix, false, true },
        { "mms://", Prefix, true, true },
        { "about:tabs", Exact, false, true },
        { "chrome-extension://", Prefix, chromium, chromium },
        { "blob:", Prefix, true, true },
    };
    for (const auto &form : forms) {
        if (!(internet ? form.internet : form.http))
            continue;
        if (form.match == Exact ? url == form.text : url.starts_with(form.text))
            return true;
    }
    return false;
}

std::string PercentEncode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // The reserve is only a lower bound: each byte outside the unreserved set becomes three
    // characters, so "a b/" becomes "a%20b%2F".
    encoded.reserve(text.size());
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[c >> 4]);
            encoded.push_back(hex[c & 0x0F]);
        }
    }
    return encoded;
}

std::string AccessMessageSource(std::string_view accessMessageFile, std::string_view url)
{
    std::string source(accessMessageFile);
    platform::replaceAll(source, "[URL]", PercentEncode(url));
    return source;
}

std::string_view DenialCaption(AccessTest reason)
{
    switch (reason) {
    case AccessTest::OnlyAccessHTTP:
        return "Denied: OnlyAccessHTTP";
    case AccessTest::OnlyAccessInternet:
        return "Denied: OnlyAccessInternet";
    case AccessTest::CheckProtocolAccess:
        return "Denied: CheckProtocolAccess";
    case AccessTest::CheckURLAccess:
        return "Denied: CheckURLAccess";
    case AccessTest::None:
    case AccessTest::SkipNextCheck:
    case AccessTest::PdfViewer:
    case AccessTest::OpenInOtherEngine:
    case AccessTest::MainFrameOnly:
    case AccessTest::JavaScriptVoid:
        break;
    }
    // Reasons that never lead to a denial get an empty caption.
    return {};
}

} // namespace zel
