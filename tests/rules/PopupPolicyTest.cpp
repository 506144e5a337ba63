// SPDX-License-Identifier: GPL-3.0-or-later
// Where a page's request for a new window goes, and how a second window is shaped.
#include "rules/PopupPolicy.h"
#include "config/Configuration.h"

#include <gtest/gtest.h>

#include "../config/ConfigTestSupport.h"

#include <string>

namespace {

using namespace zel;
using D = PopupDisposition;
using R = PopupRoute;

// Prepends a [Browser] header and IniFileVersion=3.05, so keys passed without a header land in
// [Browser], while anything after a [SecondWindow] line in the text lands in that section.
CZELConfiguration configOf(const std::string &keys)
{
    test::ConfigWorld world;
    return world.read("[Browser]\nIniFileVersion=3.05\n" + keys);
}

// One row of the Chromium table: the engine's requested disposition and the session state go in,
// and the expected route and the disposition the decision hands back come out.
struct ChromiumCase {
    const char *name;
    std::string keys; // INI lines after [Browser] IniFileVersion
    D disposition;
    bool shift; // Shift held (both flags set)
    bool blocking; // DisableUnrequested as the session has it
    R route;
    D finalDisposition;
};

// Empty fixture so that TEST_P can take each ChromiumCase row as its parameter.
class ChromiumPopup : public testing::TestWithParam<ChromiumCase> { };

// Only BlockUnrequested is set in the context, so the other PopupContext fields keep their
// defaults: no IE list callback and no open second windows.
TEST_P(ChromiumPopup, RoutesByTheRulesInOrder)
{
    const ChromiumCase &c = GetParam();
    const CZELConfiguration config = configOf(c.keys);
    PopupContext context;
    context.BlockUnrequested = c.blocking;
    // The empty braces give a signal with neither flag set; shiftDown below is the only way a row
    // sets both Requested and ShiftHeld.
    ChromiumPopupRequest request { "http://example.test/p", c.disposition, {} };
    if (c.shift)
        request.Signal.shiftDown();
    const PopupDecision decision = decideChromiumPopup(config, context, request);
    EXPECT_EQ(decision.Route, c.route);
    EXPECT_EQ(decision.Disposition, c.finalDisposition);
    // Only the routes that open something run the access decision and use the signal.
    const bool opens = c.route == R::Tab || c.route == R::SecondWindow;
    EXPECT_EQ(decision.CheckAccess, opens);
    EXPECT_EQ(decision.ClearRequested, opens);
}

// kNoTab and kNoWindow are [Browser] keys, while kParent and kNoShift open a [SecondWindow]
// section, so in a concatenation they have to come last; for example kNoTab + kNoWindow keeps both
// keys in [Browser].
const std::string kNoTab = "DisableNewTab=TRUE\n";
const std::string kNoWindow = "DisableNewWindow=TRUE\n";
const std::string kParent = "[SecondWindow]\nOpenInParentWindow=TRUE\n";
const std::string kNoShift = "[SecondWindow]\nDisableShiftClick=TRUE\n";

// Read together, the rows fix the Chromium order: a DisableShiftClick refusal comes first, then
// OpenInParentWindow, then blocking, then the mapping between tabs and windows. The lambda names
// each instance after its row's name, so those names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Table, ChromiumPopup,
    testing::Values(
        // Defaults: tabs stay tabs, pop-ups and windows become second windows.
        ChromiumCase { "tab", "", D::NewForegroundTab, false, false, R::Tab, D::NewForegroundTab },
        ChromiumCase {
            "backgroundTab", "", D::NewBackgroundTab, false, false, R::Tab, D::NewBackgroundTab },
        ChromiumCase { "popup", "", D::NewPopup, false, false, R::SecondWindow, D::NewPopup },
        ChromiumCase { "window", "", D::NewWindow, false, false, R::SecondWindow, D::NewWindow },
        // DisableNewTab turns tab requests into windows, DisableNewWindow windows into tabs;
        // DisableNewWindow wins when both are set (the tab host then refuses the tab).
        ChromiumCase {
            "noTab", kNoTab, D::NewForegroundTab, false, false, R::SecondWindow, D::NewWindow },
        ChromiumCase {
            "noWindow", kNoWindow, D::NewPopup, false, false, R::Tab, D::NewForegroundTab },
        ChromiumCase {
            "neither", kNoTab + kNoWindow, D::NewPopup, false, false, R::Tab, D::NewForegroundTab },
        // Pop-up blocking: refused without Shift, let through with it.
        ChromiumCase { "blocked", "", D::NewPopup, false, true, R::Blocked, D::NewPopup },
        ChromiumCase {
            "blockedTab", "", D::NewForegroundTab, false, true, R::Blocked, D::NewForegroundTab },
        ChromiumCase { "shiftPasses", "", D::NewWindow, true, true, R::SecondWindow, D::NewWindow },
        // DisableShiftClick refuses Shift requests before anything else, blocking or not.
        ChromiumCase {
            "shiftRefused", kNoShift, D::NewWindow, true, false, R::Refused, D::NewWindow },
        ChromiumCase {
            "shiftRefusedBlocking", kNoShift, D::NewWindow, true, true, R::Refused, D::NewWindow },
        ChromiumCase { "noShiftStillOpens", kNoShift, D::NewPopup, false, false, R::SecondWindow,
            D::NewPopup },
        // OpenInParentWindow comes before the blocking rule: nothing is blocked or logged.
        ChromiumCase { "parent", kParent, D::NewPopup, false, false, R::ParentView, D::NewPopup },
        ChromiumCase {
            "parentWhileBlocking", kParent, D::NewPopup, false, true, R::ParentView, D::NewPopup }),
    [](const testing::TestParamInfo<ChromiumCase> &info) { return std::string(info.param.name); });

// With CheckOpenIE on, the IE list is asked before OpenInParentWindow is applied: a listed address
// becomes an IE tab, and any other address still goes to the parent view.
TEST(ChromiumPopupRules, OpenInIEListComesAfterShiftAndBeforeTheParentView)
{
    CZELConfiguration config = configOf("[SecondWindow]\nOpenInParentWindow=TRUE\n");
    config.Browser.CheckOpenIE = true; // reading it needs a list file; the list is faked here
    // The callback captures asked by reference, so the count carries across decisions until it is
    // reset to zero for the second part of the test.
    int asked = 0;
    PopupContext context;
    context.OpensInIE = [&asked](const std::string &url) {
        ++asked;
        return url.find("ie.test") != std::string::npos;
    };
    ChromiumPopupRequest request { "http://ie.test/", D::NewPopup, {} };
    EXPECT_EQ(decideChromiumPopup(config, context, request).Route, R::IETab);
    request.Url = "http://other.test/";
    EXPECT_EQ(decideChromiumPopup(config, context, request).Route, R::ParentView);
    // Two decisions give two asks, so each decision here asks the list exactly once.
    EXPECT_EQ(asked, 2);

    // Without CheckOpenIE the list is never asked.
    const CZELConfiguration off = configOf("");
    asked = 0;
    request.Url = "http://ie.test/";
    EXPECT_EQ(decideChromiumPopup(off, context, request).Route, R::SecondWindow);
    EXPECT_EQ(asked, 0);
}

// MaxTabsPerWindow caps the number of open second windows. With a cap of 2, one open window still
// allows another, and two open windows give a refusal with WindowLimit. Tab requests ignore the
// count.
TEST(ChromiumPopupRules, SecondWindowsStopAtTheLimitButTabsDoNot)
{
    const CZELConfiguration config = configOf("MaxTabsPerWindow=2\n");
    PopupContext context;
    context.OpenSecondWindows = 1;
    ChromiumPopupRequest request { "http://example.test/", D::NewPopup, {} };
    EXPECT_EQ(decideChromiumPopup(config, context, request).Route, R::SecondWindow);
    context.OpenSecondWindows = 2;
    const PopupDecision refused = decideChromiumPopup(config, context, request);
    EXPECT_EQ(refused.Route, R::Refused);
    EXPECT_EQ(refused.Reason, PopupReason::WindowLimit);
    // The same context, still at two open second windows, routes a foreground tab as a tab.
    request.Disposition = D::NewForegroundTab;
    EXPECT_EQ(decideChromiumPopup(config, context, request).Route, R::Tab);

    // 0: no limit.
    const CZELConfiguration unlimited = configOf("MaxTabsPerWindow=0\n");
    // The value 500 shows that a cap of 0 is unlimited rather than a ceiling of zero.
    context.OpenSecondWindows = 500;
    request.Disposition = D::NewWindow;
    EXPECT_EQ(decideChromiumPopup(unlimited, context, request).Route, R::SecondWindow);
}

// The two signal methods move both flags together, and clearing Requested by hand models a request
// that has used up the press.
TEST(PopupSignal, ShiftSetsBothFlagsAndItsReleaseClearsThem)
{
    PopupRequestSignal signal;
    signal.shiftDown();
    EXPECT_TRUE(signal.Requested && signal.ShiftHeld);
    // A request used the flag: Shift is still held, but the next request is unrequested.
    signal.Requested = false;
    const CZELConfiguration config = configOf("");
    PopupContext blocking;
    blocking.BlockUnrequested = true;
    // Shift is still held here, yet the request is blocked, so the blocking rule lets a request
    // through on Requested and not on ShiftHeld.
    EXPECT_EQ(
        decideChromiumPopup(config, blocking, { "http://a.test/", D::NewPopup, signal }).Route,
        R::Blocked);
    signal.shiftUp();
    EXPECT_FALSE(signal.Requested || signal.ShiftHeld);
}

// One row of the IE table. The flags are NWMF_ bits from the control, and finalFlags are the bits
// the decision is expected to hand back after the keys have added their forced bits.
struct IECase {
    const char *name;
    std::string keys;
    uint32_t flags;
    bool shift;
    bool blocking;
    R route;
    uint32_t finalFlags;
};

class IENewWindow : public testing::TestWithParam<IECase> { };

// The shared table drives both kinds of request in the same way, but the IE decision takes and
// returns flag bits instead of a disposition.
TEST_P(IENewWindow, RoutesByTheRulesInOrder)
{
    const IECase &c = GetParam();
    const CZELConfiguration config = configOf(c.keys);
    PopupContext context;
    context.BlockUnrequested = c.blocking;
    IENewWindowRequest request { "https://example.test/", c.flags, {} };
    if (c.shift)
        request.Signal.shiftDown();
    const PopupDecision decision = decideIENewWindow(config, context, request);
    EXPECT_EQ(decision.Route, c.route);
    // The flags are compared only when the decision sets CheckAccess, so for rows that end in a
    // refusal or a block, finalFlags is left unchecked.
    if (decision.CheckAccess) {
        EXPECT_EQ(decision.Flags, c.finalFlags);
    }
}

// Belongs to [Browser] like kNoTab, so it can be joined with the other browser keys in any order.
const std::string kNoClose = "DisableTabClose=TRUE\n";

// Traced for noTabNoWindow: flags 0 gain NWMF_FORCETAB from DisableNewWindow, which makes the
// request a tab, and DisableNewTab then refuses that tab. In bothForced, NWMF_FORCEWINDOW outranks
// NWMF_FORCETAB.
INSTANTIATE_TEST_SUITE_P(Table, IENewWindow,
    testing::Values(IECase { "window", "", 0, false, false, R::SecondWindow, 0 },
        IECase { "suggestedTab", "", NWMF_SUGGESTTAB, false, false, R::IETab, NWMF_SUGGESTTAB },
        // DisableNewWindow forces a tab; DisableNewTab then drops it.
        IECase { "forcedTab", kNoWindow, 0, false, false, R::IETab, NWMF_FORCETAB },
        IECase { "noTabNoWindow", kNoWindow + kNoTab, 0, false, false, R::Refused, NWMF_FORCETAB },
        // DisableTabClose forces windows, and drops even suggested tabs.
        IECase { "forcedWindow", kNoClose, 0, false, false, R::SecondWindow, NWMF_FORCEWINDOW },
        IECase { "forcedWindowSuggestedTab", kNoClose, NWMF_SUGGESTTAB, false, false, R::Refused,
            NWMF_SUGGESTTAB | NWMF_FORCEWINDOW },
        // A forced tab that is also a forced window stays a window.
        IECase { "bothForced", "", NWMF_FORCETAB | NWMF_FORCEWINDOW, false, false, R::SecondWindow,
            NWMF_FORCETAB | NWMF_FORCEWINDOW },
        // DisableNewTab alone refuses tab requests of IE, but windows still open.
        IECase {
            "noTabSuggested", kNoTab, NWMF_SUGGESTTAB, false, false, R::Refused, NWMF_SUGGESTTAB },
        IECase { "noTabWindow", kNoTab, 0, false, false, R::SecondWindow, 0 },
        // The parent view comes first here, even before DisableShiftClick.
        IECase { "parent", kParent + "DisableShiftClick=TRUE\n", 0, true, true, R::ParentView, 0 },
        IECase { "shiftRefused", kNoShift, 0, true, false, R::Refused, 0 },
        IECase { "blocked", "", 0, false, true, R::Blocked, 0 },
        IECase { "shiftPasses", "", 0, true, true, R::SecondWindow, 0 }),
    [](const testing::TestParamInfo<IECase> &info) { return std::string(info.param.name); });

// Foreground tab maps to SUGGESTTAB, background tab to FORCETAB with INACTIVETAB, popup to
// SUGGESTWINDOW and window to FORCEWINDOW; passing true adds NWMF_USERINITED.
TEST(IENewWindowRules, TheEnginesDispositionsBecomeTheControlsFlags)
{
    using D = PopupDisposition;
    EXPECT_EQ(ieNewWindowFlags(D::NewForegroundTab, false), NWMF_SUGGESTTAB);
    EXPECT_EQ(ieNewWindowFlags(D::NewBackgroundTab, true),
        NWMF_USERINITED | NWMF_FORCETAB | NWMF_INACTIVETAB);
    EXPECT_EQ(ieNewWindowFlags(D::NewPopup, true), NWMF_USERINITED | NWMF_SUGGESTWINDOW);
    EXPECT_EQ(ieNewWindowFlags(D::NewWindow, false), NWMF_FORCEWINDOW);

    // Routed with the default keys: tabs stay tabs, windows become second windows; with
    // DisableNewWindow every one of them is a tab.
    struct Case {
        D disposition;
        R route;
        R routeWithoutWindows;
    };
    const CZELConfiguration config = configOf("");
    const CZELConfiguration noWindows = configOf(kNoWindow);
    // With DisableNewWindow, a popup's suggested window becomes a tab, but NewWindow's FORCEWINDOW
    // is expected to be refused rather than turned into a tab, in line with the bothForced row.
    for (const Case &c : { Case { D::NewForegroundTab, R::IETab, R::IETab },
             Case { D::NewBackgroundTab, R::IETab, R::IETab },
             Case { D::NewPopup, R::SecondWindow, R::IETab },
             Case { D::NewWindow, R::SecondWindow, R::Refused } }) {
        const IENewWindowRequest request { "https://a.test/", ieNewWindowFlags(c.disposition, true),
            {} };
        // The {} argument is a default context, so neither blocking nor a window limit plays a
        // part in these routes.
        EXPECT_EQ(decideIENewWindow(config, {}, request).Route, c.route)
            << static_cast<int>(c.disposition);
        EXPECT_EQ(decideIENewWindow(noWindows, {}, request).Route, c.routeWithoutWindows)
            << static_cast<int>(c.disposition);
    }
}

// Without a list file, only the lowercase http, https and ftp addresses shown give the blank page.
// Uppercase HTTP, about:blank in either case and javascript: do not, so the scheme check is
// case-sensitive.
TEST(IENewWindowRules, BlankPageFirstByAddressAndInitList)
{
    const CZELConfiguration config = configOf("");
    // Fails the test if it is ever called, which proves that no list lookup happens when no list
    // file is configured.
    const auto never = [](const std::string &) {
        ADD_FAILURE() << "the list is not asked without a list file";
        return false;
    };
    EXPECT_TRUE(ieNewWindowShowsBlankPage(config, "https://a.test/", never));
    EXPECT_TRUE(ieNewWindowShowsBlankPage(config, "ftp://a.test/", never));
    for (const char *url : { "about:blank", "About:Blank", "HTTP://a.test/", "javascript:x()" })
        EXPECT_FALSE(ieNewWindowShowsBlankPage(config, url, never)) << url;

    test::ConfigWorld world;
    // The allows callback below makes the decision, so the file only has to exist and be named by
    // NewWindowInitFile; the test does not read its content.
    world.dir.write("app/init.txt", "+https://allowed.test*\n");
    const CZELConfiguration listed
        = world.read("[Browser]\nIniFileVersion=3.05\n[Files]\nNewWindowInitFile="
            + world.dir.path() + "app/init.txt\n");
    const auto allows
        = [](const std::string &url) { return url.find("allowed") != std::string::npos; };
    EXPECT_TRUE(ieNewWindowShowsBlankPage(listed, "https://allowed.test/", allows));
    EXPECT_FALSE(ieNewWindowShowsBlankPage(listed, "https://other.test/", allows));

    // DisableNewWindowInit turns the blank page off even for an https address that gives it by
    // default.
    const CZELConfiguration off = configOf("DisableNewWindowInit=TRUE\n");
    EXPECT_FALSE(ieNewWindowShowsBlankPage(off, "https://a.test/", never));
}

// The third argument lets a command through while blocking is on, but DisableNewWindow gives
// Nothing whatever that argument or the blocking state.
TEST(NewWindowCommandRules, NothingBlockedOrOpen)
{
    PopupContext open;
    PopupContext blocking;
    blocking.BlockUnrequested = true;
    const CZELConfiguration config = configOf("");
    EXPECT_EQ(decideNewWindowCommand(config, open, false), NewWindowCommand::Open);
    EXPECT_EQ(decideNewWindowCommand(config, blocking, false), NewWindowCommand::Blocked);
    EXPECT_EQ(decideNewWindowCommand(config, blocking, true), NewWindowCommand::Open);
    const CZELConfiguration noWindow = configOf(kNoWindow);
    EXPECT_EQ(decideNewWindowCommand(noWindow, blocking, false), NewWindowCommand::Nothing);
    EXPECT_EQ(decideNewWindowCommand(noWindow, open, true), NewWindowCommand::Nothing);
}

// The toggle flips the state it is given, and with ShowPopupMessage it names the page to show.
// Switching blocking on returns PopupOffButtonFile, and switching it off returns
// PopupOnButtonFile.
TEST(PopupBlockingToggleRules, TwicePressedReturnsAndShowsTheMatchingPage)
{
    test::ConfigWorld world;
    // The pages are written so that the files named in [Files] exist when the configuration is
    // read.
    world.dir.write("app/on.html", "on");
    world.dir.write("app/off.html", "off");
    const std::string files = "[Files]\nPopupOnButtonFile=" + world.dir.path()
        + "app/on.html\nPopupOffButtonFile=" + world.dir.path() + "app/off.html\n";
    const CZELConfiguration shown = world.read("[Browser]\nIniFileVersion=3.05\n"
                                               "[Dialogs]\nShowPopupMessage=TRUE\n"
        + files);
    const PopupBlockingToggle on = togglePopupBlocking(shown, false);
    EXPECT_TRUE(on.BlockUnrequested);
    EXPECT_EQ(on.MessageFile, shown.Files.PopupOffButtonFile);
    const PopupBlockingToggle off = togglePopupBlocking(shown, on.BlockUnrequested);
    EXPECT_FALSE(off.BlockUnrequested);
    EXPECT_EQ(off.MessageFile, shown.Files.PopupOnButtonFile);

    const CZELConfiguration quiet = world.read("[Browser]\nIniFileVersion=3.05\n" + files);
    // Without ShowPopupMessage the state still flips to true, but no message page is given.
    EXPECT_EQ(togglePopupBlocking(quiet, false), (PopupBlockingToggle { true, "" }));
}

TEST(SecondWindowShape, ConfiguredGeometryOverridesTheRequestWhereSet)
{
    // Traced with the keys below: WindowTop=9999 keeps 20, WindowLeft=5 replaces 10,
    // WindowHeight=-3 keeps 200 and WindowWidth=640 replaces 300. So the placement holds top,
    // left, height and width, while the request holds 10, 20 as left and top and 300, 200 as width
    // and height.
    const PopupFeatures asked { 10, 20, 300, 200 };
    EXPECT_EQ(placeSecondWindow(configOf(""), asked, 1024, 768),
        (SecondWindowPlacement { 20, 10, 200, 300, false, false }));
    // 9999 and negatives leave the page's request; other values replace it.
    const CZELConfiguration some = configOf(
        "[SecondWindow]\nWindowTop=9999\nWindowLeft=5\nWindowHeight=-3\nWindowWidth=640\n"
        "StartMaximized=TRUE\n");
    EXPECT_EQ(placeSecondWindow(some, asked, 1024, 768),
        (SecondWindowPlacement { 20, 5, 200, 640, true, false }));
    // A page that asks for nothing and no keys: the setters leave the window alone.
    EXPECT_EQ(placeSecondWindow(configOf(""), {}, 1024, 768), SecondWindowPlacement {});
}

// Full screen needs EnableFullScreenWindow and a request of exactly the screen size at 0,0; one
// pixel off in position or size, or the key left unset, gives a normal window.
TEST(SecondWindowShape, FullScreenOnlyForExactlyTheScreenAtTheOrigin)
{
    const CZELConfiguration config = configOf("[SecondWindow]\nEnableFullScreenWindow=TRUE\n");
    EXPECT_TRUE(placeSecondWindow(config, { 0, 0, 1024, 768 }, 1024, 768).FullScreen);
    EXPECT_FALSE(placeSecondWindow(config, { 1, 0, 1024, 768 }, 1024, 768).FullScreen);
    EXPECT_FALSE(placeSecondWindow(config, { 0, 0, 1024, 767 }, 1024, 768).FullScreen);
    EXPECT_FALSE(placeSecondWindow(configOf(""), { 0, 0, 1024, 768 }, 1024, 768).FullScreen);
}

// The opener's level is used only with MaintainZoom. Otherwise DefaultZoomLevel is used: 150 gives
// 2.0 and 75 gives -1.0, and no key gives 0.0. For IE the percent passes through, with 100 when
// nothing is set.
TEST(SecondWindowShape, ZoomFromOpenerOrDefaultLevel)
{
    EXPECT_EQ(secondWindowZoomLevel(configOf(""), 2.0), 0.0);
    EXPECT_EQ(secondWindowZoomLevel(configOf("[SecondWindow]\nDefaultZoomLevel=150\n"), 2.0), 2.0);
    EXPECT_EQ(secondWindowZoomLevel(configOf("[SecondWindow]\nDefaultZoomLevel=75\n"), 2.0), -1.0);
    EXPECT_EQ(secondWindowZoomLevel(
                  configOf("[SecondWindow]\nMaintainZoom=TRUE\nDefaultZoomLevel=150\n"), 1.5),
        1.5);
    EXPECT_EQ(ieNewWindowZoomPercent(configOf(""), 125), 100);
    EXPECT_EQ(ieNewWindowZoomPercent(configOf("[SecondWindow]\nDefaultZoomLevel=150\n"), 125), 150);
    EXPECT_EQ(ieNewWindowZoomPercent(configOf("[SecondWindow]\nMaintainZoom=TRUE\n"), 125), 125);
}

// Setting AlwaysOnTop and the other frame keys in [Browser] leaves the second-window policy at its
// defaults, and in [SecondWindow] each Disable key turns its matching flag off.
TEST(SecondWindowShape, PolicyComesFromTheSecondWindowKeysOnly)
{
    // The main window's keys do not reach second windows, and the other way round.
    const CZELConfiguration main = configOf(
        "AlwaysOnTop=TRUE\nDisableMinimizeButton=TRUE\nKioskMode=TRUE\nShowTitleBar=FALSE\n");
    EXPECT_EQ(secondWindowPolicy(main), FrameWindowPolicy {});
    const CZELConfiguration second
        = configOf("[SecondWindow]\nAlwaysOnTop=TRUE\n"
                   "DisableMinimizeButton=TRUE\nDisableMaximizeButton=TRUE\n"
                   "DisableMoveWindow=TRUE\nDisableResizeWindow=TRUE\n"
                   "DisableTitleBar=TRUE\n");
    FrameWindowPolicy expected;
    expected.titleBar = expected.minimizeButton = expected.maximizeButton = false;
    expected.movable = expected.resizable = false;
    expected.alwaysOnTop = true;
    EXPECT_EQ(secondWindowPolicy(second), expected);
}

// The three calls share the same key text except for the lines appended in the last one. Any
// difference between the second and third expectations therefore comes only from
// OverridePopupToolbars and ShowAddressBar.
TEST(SecondWindowShape, BarsOnlyHideUnlessOverridden)
{
    // Defaults: navigation, address and tool bar as the main window; no status bar, no shell
    // bar, no kiosk bar.
    EXPECT_EQ(secondWindowBars(configOf("")),
        (SecondWindowBars { false, true, true, true, false, false }));
    // Without the override a second window cannot show what the main window hides...
    const std::string mainHides = "ShowToolBar=FALSE\nShowShellBar=FALSE\nShowKioskBar=FALSE\n";
    const std::string secondShows = "[SecondWindow]\nShowToolBar=TRUE\nShowShellBar=TRUE\n"
                                    "ShowStatusBar=TRUE\nShowKioskBar=TRUE\n";
    EXPECT_EQ(secondWindowBars(configOf(mainHides + secondShows)),
        (SecondWindowBars { false, true, true, false, true, true }));
    // ...with it, the second window's keys decide alone.
    EXPECT_EQ(secondWindowBars(configOf(mainHides + secondShows
                  + "OverridePopupToolbars=TRUE\n"
                    "ShowAddressBar=FALSE\n")),
        (SecondWindowBars { true, true, false, true, true, true }));
}

// A non-positive first argument or a zero duration gives an empty string rather than a silent
// wave, and a very long duration is capped.
TEST(BlockedTone, WaveHasTheConfiguredLengthAndIsSilentAtZero)
{
    const std::string wave = toneWave(750, 300);
    // 44 bytes is the standard RIFF/WAVE header for PCM, with "RIFF" at offset 0 and "WAVE" at
    // offset 8; the size check below counts the samples after it.
    ASSERT_GT(wave.size(), 44u);
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(wave.substr(8, 4), "WAVE");
    // 300 ms of 16-bit mono samples at the wave's rate.
    EXPECT_EQ(wave.size() - 44, static_cast<size_t>(kToneSampleRate * 300 / 1000 * 2));
    // Both zero and negative values of the first argument give no wave, so callers can test for an
    // empty string to skip playing.
    EXPECT_TRUE(toneWave(0, 300).empty());
    EXPECT_TRUE(toneWave(-5, 300).empty());
    EXPECT_TRUE(toneWave(750, 0).empty());
    // A huge duration is cut, not allocated.
    EXPECT_LE(toneWave(750, 2000000000).size(), static_cast<size_t>(kToneSampleRate * 2 * 10 + 44));
}

} // namespace
