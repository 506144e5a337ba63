// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/PopupPolicy.h"

#include "config/Configuration.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel {

namespace {

// Only Route and Reason are set; ClearRequested and CheckAccess stay false and Flags stays 0, so
// an early verdict never clears the requested flag or runs the access decision.
PopupDecision verdict(PopupRoute route, PopupReason reason)
{
    PopupDecision decision;
    decision.Route = route;
    decision.Reason = reason;
    return decision;
}

bool atWindowLimit(const CZELConfiguration &config, const PopupContext &context)
{
    // A limit of 0 or less never stops a window; with a limit of 3, a fourth request sees 3 open
    // and is at the limit.
    const int limit = config.Browser.MaxTabsPerWindow;
    return limit > 0 && context.OpenSecondWindows >= limit;
}

bool beginsWithIgnoreCase(const std::string &text, std::string_view prefix)
{
    // Text shorter than the prefix is rejected before the substring is taken.
    return text.size() >= prefix.size()
        && platform::equalsIgnoreCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

} // namespace

PopupDecision decideChromiumPopup(const CZELConfiguration &config, const PopupContext &context,
    const ChromiumPopupRequest &request)
{
    PopupDisposition disposition = request.Disposition;
    if (config.Browser.DisableNewTab)
        disposition = PopupDisposition::NewWindow;
    // Applied after DisableNewTab, so with both keys set the disposition ends as a foreground tab.
    if (config.Browser.DisableNewWindow)
        disposition = PopupDisposition::NewForegroundTab;

    const SecondWindowKeys &second = config.SecondWindow;
    PopupDecision decision;
    // The rules are tried in this order and the first that matches decides; OpensInIE is asked
    // only when CheckOpenIE is on and a callback is set.
    if (second.DisableShiftClick && request.Signal.ShiftHeld)
        decision = verdict(PopupRoute::Refused, PopupReason::ShiftClickDisabled);
    else if (config.Browser.CheckOpenIE && context.OpensInIE && context.OpensInIE(request.Url))
        decision = verdict(PopupRoute::IETab, PopupReason::OpenInIE);
    else if (second.OpenInParentWindow)
        decision = verdict(PopupRoute::ParentView, PopupReason::OpenInParent);
    else if (!context.BlockUnrequested || request.Signal.Requested) {
        decision.ClearRequested = true;
        decision.CheckAccess = true;
        const bool window = disposition == PopupDisposition::NewPopup
            || disposition == PopupDisposition::NewWindow;
        decision.Route = window ? PopupRoute::SecondWindow : PopupRoute::Tab;
        // The window limit is checked only for window dispositions; tab dispositions go to the tab
        // host unchecked here.
        if (window && atWindowLimit(config, context)) {
            decision.Route = PopupRoute::Refused;
            decision.Reason = PopupReason::WindowLimit;
        }
    } else
        decision = verdict(PopupRoute::Blocked, PopupReason::Unrequested);
    // Set after every branch, because a verdict leaves the default disposition in place.
    decision.Disposition = disposition;
    return decision;
}

uint32_t ieNewWindowFlags(PopupDisposition disposition, bool userInitiated)
{
    const uint32_t flags = userInitiated ? uint32_t { NWMF_USERINITED } : 0U;
    switch (disposition) {
    case PopupDisposition::NewForegroundTab:
        return flags | NWMF_SUGGESTTAB;
    case PopupDisposition::NewBackgroundTab:
        return flags | NWMF_FORCETAB | NWMF_INACTIVETAB;
    case PopupDisposition::NewPopup:
        return flags | NWMF_SUGGESTWINDOW;
    case PopupDisposition::NewWindow:
        return flags | NWMF_FORCEWINDOW;
    }
    // Reached only for a value outside the four enumerators, which then carries only the user
    // flag.
    return flags;
}

PopupDecision decideIENewWindow(
    const CZELConfiguration &config, const PopupContext &context, const IENewWindowRequest &request)
{
    const SecondWindowKeys &second = config.SecondWindow;
    PopupDecision decision;
    // The copied flags survive only past the three early returns below, whose verdicts carry Flags
    // 0.
    decision.Flags = request.Flags;
    if (second.OpenInParentWindow)
        return verdict(PopupRoute::ParentView, PopupReason::OpenInParent);
    if (second.DisableShiftClick && request.Signal.ShiftHeld)
        return verdict(PopupRoute::Refused, PopupReason::ShiftClickDisabled);
    if (context.BlockUnrequested && !request.Signal.Requested)
        return verdict(PopupRoute::Blocked, PopupReason::Unrequested);

    decision.ClearRequested = true;
    decision.CheckAccess = true;
    const BrowserKeys &browser = config.Browser;
    // DisableNewWindow wins over DisableTabClose, so both set force a tab, which the tab test then
    // refuses.
    if (browser.DisableNewWindow)
        decision.Flags |= NWMF_FORCETAB;
    else if (browser.DisableTabClose)
        decision.Flags |= NWMF_FORCEWINDOW;
    // Flags FORCETAB|FORCEWINDOW without SUGGESTTAB count as a window; flags of 0 also take the
    // window path.
    const bool tab = (decision.Flags & NWMF_SUGGESTTAB) != 0
        || ((decision.Flags & NWMF_FORCETAB) != 0 && (decision.Flags & NWMF_FORCEWINDOW) == 0);
    if (tab) {
        if (browser.DisableNewTab || browser.DisableTabClose) {
            decision.Route = PopupRoute::Refused;
            decision.Reason = PopupReason::TabsDisabled;
        } else
            decision.Route = PopupRoute::IETab;
    } else if (browser.DisableNewWindow) {
        decision.Route = PopupRoute::Refused;
        decision.Reason = PopupReason::NewWindowDisabled;
    } else if (atWindowLimit(config, context)) {
        decision.Route = PopupRoute::Refused;
        decision.Reason = PopupReason::WindowLimit;
    } else
        decision.Route = PopupRoute::SecondWindow;
    return decision;
}

bool ieNewWindowShowsBlankPage(const CZELConfiguration &config, const std::string &url,
    const std::function<bool(const std::string &url)> &initListAllows)
{
    if (config.Browser.DisableNewWindowInit)
        return false;
    // These addresses never get the blank page, even when the init list would allow them.
    if (platform::equalsIgnoreCase(url, "about:blank") || beginsWithIgnoreCase(url, "javascript:")
        || beginsWithIgnoreCase(url, "http:"))
        return false;
    if (config.Files.NewWindowInitFile.empty())
        return true;
    // With a list file named but no callback, the answer is no blank page.
    return initListAllows && initListAllows(url);
}

int ieNewWindowZoomPercent(const CZELConfiguration &config, int openerPercent)
{
    if (config.SecondWindow.MaintainZoom)
        return openerPercent;
    return config.SecondWindow.DefaultZoomLevel < 0 ? 100 : config.SecondWindow.DefaultZoomLevel;
}

NewWindowCommand decideNewWindowCommand(
    const CZELConfiguration &config, const PopupContext &context, bool shiftHeld)
{
    if (config.Browser.DisableNewWindow)
        return NewWindowCommand::Nothing;
    if (context.BlockUnrequested && !shiftHeld)
        return NewWindowCommand::Blocked;
    if (atWindowLimit(config, context))
        return NewWindowCommand::Nothing;
    return NewWindowCommand::Open;
}

PopupBlockingToggle togglePopupBlocking(const CZELConfiguration &config, bool blockingNow)
{
    PopupBlockingToggle toggle;
    toggle.BlockUnrequested = !blockingNow;
    if (config.Dialogs.ShowPopupMessage) {
        toggle.MessageFile = toggle.BlockUnrequested ? config.Files.PopupOffButtonFile
                                                     : config.Files.PopupOnButtonFile;
    }
    return toggle;
}

SecondWindowPlacement placeSecondWindow(const CZELConfiguration &config,
    const PopupFeatures &requested, int screenWidth, int screenHeight)
{
    const SecondWindowKeys &second = config.SecondWindow;
    const auto position = [](int configured, int asked) {
        // Top and left treat both a negative value and 9999 as unset and take the page's value.
        return configured < 0 || configured == 9999 ? asked : configured;
    };
    const auto size = [](int configured, int asked) { return configured < 0 ? asked : configured; };
    SecondWindowPlacement placement;
    placement.Top = position(second.WindowTop, requested.Y);
    placement.Left = position(second.WindowLeft, requested.X);
    placement.ContentHeight = size(second.WindowHeight, requested.Height);
    placement.ContentWidth = size(second.WindowWidth, requested.Width);
    placement.Maximized = second.StartMaximized;
    // The positive screen size keeps an unknown 0×0 screen from matching a page that asked for a
    // zero-size window at 0,0.
    placement.FullScreen = second.EnableFullScreenWindow && requested.X == 0 && requested.Y == 0
        && requested.Width == screenWidth && requested.Height == screenHeight && screenWidth > 0
        && screenHeight > 0;
    return placement;
}

double secondWindowZoomLevel(const CZELConfiguration &config, double openerLevel)
{
    if (config.SecondWindow.MaintainZoom)
        return openerLevel;
    const int percent = config.SecondWindow.DefaultZoomLevel;
    if (percent < 0)
        return 0;
    // The level moves by 1 per 25 percent: 150 gives 2.0, 100 gives 0, 75 gives -1.0.
    return (percent - 100) / 25.0;
}

FrameWindowPolicy secondWindowPolicy(const CZELConfiguration &config)
{
    const SecondWindowKeys &second = config.SecondWindow;
    FrameWindowPolicy policy;
    policy.titleBar = !second.DisableTitleBar;
    policy.minimizeButton = !second.DisableMinimizeButton;
    policy.maximizeButton = !second.DisableMaximizeButton;
    policy.movable = !second.DisableMoveWindow;
    policy.resizable = !second.DisableResizeWindow;
    policy.alwaysOnTop = second.AlwaysOnTop;
    return policy;
}

SecondWindowBars secondWindowBars(const CZELConfiguration &config)
{
    const BrowserKeys &main = config.Browser;
    const SecondWindowKeys &second = config.SecondWindow;
    const auto shown = [&](bool mainKey, bool secondKey) {
        // With OverridePopupToolbars the main window's key is ignored; otherwise both keys must
        // show the bar.
        return second.OverridePopupToolbars ? secondKey : mainKey && secondKey;
    };
    SecondWindowBars bars;
    bars.Shell = shown(main.ShowShellBar, second.ShowShellBar);
    bars.Navigation = shown(main.ShowNavigationBar, second.ShowNavigationBar);
    bars.Address = shown(main.ShowAddressBar, second.ShowAddressBar);
    bars.Tool = shown(main.ShowToolBar, second.ShowToolBar);
    bars.Status = shown(main.ShowStatusBar, second.ShowStatusBar);
    bars.Kiosk = second.ShowKioskBar;
    return bars;
}

std::string toneWave(int hz, int ms)
{
    if (hz <= 0 || ms <= 0)
        return {};
    constexpr int kMaxMilliseconds = 10000;
    // Integer division drops the fraction: 250 ms gives 22050 × 250 / 1000 = 5512 samples and
    // 11024 data bytes; the cap gives at most 220500 samples.
    const int64_t samples = int64_t { kToneSampleRate } * std::min(ms, kMaxMilliseconds) / 1000;
    const auto dataBytes = static_cast<uint32_t>(samples * 2);
    std::string wave;
    // 44 is the size of the RIFF, fmt and data headers written below.
    wave.reserve(44 + dataBytes);
    const auto text = [&wave](const char *four) { wave.append(four, 4); };
    const auto le = [&wave](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wave.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    text("RIFF");
    // The RIFF size counts everything after its first 8 bytes: the 36 remaining header bytes plus
    // the samples.
    le(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4); // the format chunk's size
    le(1, 2); // PCM
    le(1, 2); // mono
    le(kToneSampleRate, 4);
    le(kToneSampleRate * 2, 4); // bytes per second
    le(2, 2); // bytes per sample frame
    le(16, 2); // bits per sample
    text("data");
    le(dataBytes, 4);
    // Half the full scale: a clear tone that does not clip.
    constexpr double kAmplitude = 16000;
    for (int64_t i = 0; i < samples; ++i) {
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / kToneSampleRate;
        // Each sample's phase is computed from its index rather than accumulated, so rounding does
        // not drift; the cast to uint16_t keeps the two's complement bits that le writes low byte
        // first.
        const auto sample = static_cast<int16_t>(std::lround(kAmplitude * std::sin(phase)));
        le(static_cast<uint16_t>(sample), 2);
    }
    return wave;
}

} // namespace zel
