// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a page's request for a new window goes: refused, blocked, loaded in the requesting
// view, a tab, or a second window; and how a second window is shaped. Both engines route every
// request through these functions: the Chromium view from the engine's new-window request, the
// IE view from its control's new-window event. The functions decide only; the views and frames
// carry out the verdict (the access decision, beep, status icon, "<ur>" line, windows).
//
// Pure functions of the configuration and a small value type; UI thread only.

#include "rules/FramePolicy.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zel {

class CZELConfiguration;

// The engine's dispositions of a new-window request, with the engine's numbers.
enum class PopupDisposition {
    NewForegroundTab = 3,
    NewBackgroundTab = 4,
    NewPopup = 5,
    NewWindow = 6,
};

// The requested signal of one view: both flags are set while Shift is down. A request that
// uses the requested flag clears it (PopupDecision::ClearRequested), so one Shift press lets
// one unrequested-looking request through.
struct PopupRequestSignal {
    bool Requested = false;
    bool ShiftHeld = false;
    void shiftDown() { Requested = ShiftHeld = true; }
    void shiftUp() { Requested = ShiftHeld = false; }
};

// What a decision reads besides the configuration.
struct PopupContext {
    // [SecondWindow] DisableUnrequested as the session has it now (command 32842 toggles it).
    bool BlockUnrequested = false;
    // Second windows open now; a request for another one is refused once there are [Browser]
    // MaxTabsPerWindow of them (0: no limit), as tabs are.
    int OpenSecondWindows = 0;
    // Chromium: [Browser] CheckOpenIE and the open-in-IE list takes the address (asked only
    // when the decision gets that far). Unset: never.
    std::function<bool(const std::string &url)> OpensInIE;
};

// A Chromium view's request.
struct ChromiumPopupRequest {
    std::string Url;
    PopupDisposition Disposition = PopupDisposition::NewForegroundTab;
    PopupRequestSignal Signal; // the requesting view's flags at the time of the request
};

// The control flags of an IE new-window event.
enum IENewWindowFlags : uint32_t {
    NWMF_USERINITED = 0x2,
    NWMF_FORCEWINDOW = 0x10000,
    NWMF_FORCETAB = 0x20000,
    NWMF_SUGGESTWINDOW = 0x40000,
    NWMF_SUGGESTTAB = 0x80000,
    NWMF_INACTIVETAB = 0x100000,
};

// The control flags of an IE new-window event for the engine's disposition of the request: a
// link with a target or a script window without features suggests a tab, a background tab
// (Ctrl held) forces an inactive tab, a script window with features suggests a window and a
// new window (Shift held) forces one; NWMF_USERINITED when a person's action started it.
uint32_t ieNewWindowFlags(PopupDisposition disposition, bool userInitiated);

// An IE view's request.
struct IENewWindowRequest {
    std::string Url;
    uint32_t Flags = 0;
    PopupRequestSignal Signal;
};

enum class PopupRoute {
    Refused, // nothing happens, nothing is logged
    Blocked, // an unrequested window: beep, status icon 168, "<ur>" line
    ParentView, // the requesting view navigates to the address
    IETab, // a new IE tab of the requesting frame opens the address; the request is cancelled
    Tab, // a tab of the main window receives the pop-up
    SecondWindow, // a second window receives the pop-up
};

// Which rule decided.
enum class PopupReason {
    ShiftClickDisabled, // [SecondWindow] DisableShiftClick and Shift held
    OpenInIE, // the open-in-IE list
    OpenInParent, // [SecondWindow] OpenInParentWindow
    Unrequested, // DisableUnrequested and no requested signal
    WindowLimit, // MaxTabsPerWindow second windows are open
    TabsDisabled, // IE: DisableNewTab or DisableTabClose drops a tab request
    NewWindowDisabled, // IE: DisableNewWindow drops a window request
    Allowed, // every rule passed
};

struct PopupDecision {
    PopupRoute Route = PopupRoute::Refused;
    PopupReason Reason = PopupReason::Allowed;
    // Chromium: the disposition after DisableNewTab / DisableNewWindow.
    PopupDisposition Disposition = PopupDisposition::NewForegroundTab;
    // IE: the control's flags after DisableNewWindow / DisableTabClose.
    uint32_t Flags = 0;
    // The access decision runs on the address first (with its effects in the requesting
    // view); a denial refuses whatever the route says.
    bool CheckAccess = false;
    // The requesting view's requested flag is cleared.
    bool ClearRequested = false;
};

// Chromium, in order:
//  1. disposition: DisableNewTab makes it NewWindow, then DisableNewWindow NewForegroundTab
//     (both set: a tab, which the tab host then refuses);
//  2. DisableShiftClick and Shift held: refused;
//  3. the open-in-IE list takes the address: IETab;
//  4. OpenInParentWindow: ParentView;
//  5. blocking off, or the requested flag set: the flag is cleared and the access decision
//     runs; NewPopup and NewWindow become a SecondWindow (refused at the window limit), any
//     other disposition a Tab of the main window (which the tab host may refuse);
//  6. otherwise Blocked.
PopupDecision decideChromiumPopup(const CZELConfiguration &config, const PopupContext &context,
    const ChromiumPopupRequest &request);

// IE, in order: OpenInParentWindow: ParentView; DisableShiftClick and Shift held: refused;
// blocking on without the requested flag: Blocked; then the flag is cleared and the access
// decision runs; NWMF_FORCETAB is added with DisableNewWindow, else NWMF_FORCEWINDOW with
// DisableTabClose; a suggested tab (or a forced tab that is not also a forced window) is an
// IETab unless DisableNewTab or DisableTabClose (then refused: TabsDisabled); otherwise
// DisableNewWindow refuses, and everything else is a SecondWindow (refused at the window limit).
PopupDecision decideIENewWindow(const CZELConfiguration &config, const PopupContext &context,
    const IENewWindowRequest &request);

// A new IE window first shows "About:Blank" (unless [Browser] DisableNewWindowInit) when the
// address is not "about:blank" and begins neither with "javascript:" nor "http:" (any case),
// and either [Files] NewWindowInitFile is empty or initListAllows (the NewWindowInitList check,
// asked only then) says FilterAllow.
bool ieNewWindowShowsBlankPage(const CZELConfiguration &config, const std::string &url,
    const std::function<bool(const std::string &url)> &initListAllows);
// A new IE window's zoom in percent: the opener's with MaintainZoom, else DefaultZoomLevel, or
// 100 when that is negative.
int ieNewWindowZoomPercent(const CZELConfiguration &config, int openerPercent);

// The New Window command (32773).
enum class NewWindowCommand {
    Nothing, // DisableNewWindow, or the window limit
    Blocked, // DisableUnrequested (as the session has it) without Shift: as a blocked pop-up
    Open, // a second window with the requesting page's address
};
NewWindowCommand decideNewWindowCommand(
    const CZELConfiguration &config, const PopupContext &context, bool shiftHeld);

// Command 32842: the new blocking state and the message page to show for it (empty: none;
// only with [Dialogs] ShowPopupMessage): PopupOnButtonFile when blocking went off,
// PopupOffButtonFile when it went on.
struct PopupBlockingToggle {
    bool BlockUnrequested = false;
    std::string MessageFile;
    bool operator==(const PopupBlockingToggle &) const = default;
};
PopupBlockingToggle togglePopupBlocking(const CZELConfiguration &config, bool blockingNow);

// --- second windows --------------------------------------------------------------------------

// The geometry a page asked for (window.open features: left, top, inner width and height);
// -1 where it asked for nothing.
struct PopupFeatures {
    int X = -1;
    int Y = -1;
    int Width = -1;
    int Height = -1;
};

// Where and how a second window appears. The frame applies Top, Left, ContentHeight and
// ContentWidth with its geometry setters (each ignores a negative value, and 9999 for top and
// left).
struct SecondWindowPlacement {
    int Top = -1;
    int Left = -1;
    int ContentHeight = -1;
    int ContentWidth = -1;
    bool Maximized = false; // [SecondWindow] StartMaximized
    // EnableFullScreenWindow and the page asked for exactly the whole primary screen at 0,0:
    // no caption, no border, covering the screen.
    bool FullScreen = false;
    bool operator==(const SecondWindowPlacement &) const = default;
};

// The placement from the page's request, overridden by each [SecondWindow] WindowTop,
// WindowLeft, WindowHeight and WindowWidth that is set (not negative, top and left not 9999).
SecondWindowPlacement placeSecondWindow(const CZELConfiguration &config,
    const PopupFeatures &requested, int screenWidth, int screenHeight);

// A second window's zoom level (the engine's logarithmic level): the opener's with
// MaintainZoom, else 0 for a negative DefaultZoomLevel, else (DefaultZoomLevel - 100) / 25.
double secondWindowZoomLevel(const CZELConfiguration &config, double openerLevel);

// The window policy of a second window from the [SecondWindow] keys (buttons, moving, sizing,
// caption, on top); never kiosk mode.
FrameWindowPolicy secondWindowPolicy(const CZELConfiguration &config);

// The bars of a second window: with OverridePopupToolbars each is as its [SecondWindow] Show
// key says; otherwise a bar is shown only when the main window's [Browser] key and the
// [SecondWindow] key both show it. The kiosk bar follows [SecondWindow] ShowKioskBar alone.
struct SecondWindowBars {
    bool Shell = false;
    bool Navigation = false;
    bool Address = false;
    bool Tool = false;
    bool Status = false;
    bool Kiosk = false;
    bool operator==(const SecondWindowBars &) const = default;
};
SecondWindowBars secondWindowBars(const CZELConfiguration &config);

// The beep of a blocked window as a sound file: a sine tone of hz hertz for ms milliseconds,
// 16-bit mono PCM at kToneSampleRate in a RIFF/WAVE container; empty (silent) when either is 0
// or less. At most ten seconds are made, whatever the configuration says.
inline constexpr int kToneSampleRate = 22050;
std::string toneWave(int hz, int ms);

// The history line of a blocked window: text and tag.
inline constexpr const char *kUnrequestedWindowText = "Unrequested Window Closed";
inline constexpr const char *kUnrequestedWindowTag = "<ur>";

} // namespace zel
