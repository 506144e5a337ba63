// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The close rules of browser windows and their tabs, shared by the frame (a window's close
// box, Alt+F4, a close request) and its tab host (closing a tab, which may take the window
// with it).

namespace zel {

class CZELConfiguration;

// The window a close is asked of and the session around it.
struct WindowCloseState {
    int FrameOrdinal = 0; // 0: the main window
    int OpenFrames = 1; // browser windows open now, this one included
    int CloseReason = 0; // why the session closes: 0 the user, 1 confirmed or forced, ...
};

enum class CloseStep {
    Refuse, // the window (or tab) stays
    Close, // it goes
    RemoveTab, // only the tab goes; the window stays
    // The confirm-close page ([Files] ConfirmCloseMessageFile): its OK keeps the window, any
    // other answer (or no page at all) lets it go.
    ConfirmPage,
    // Closing the main window closes every window: the confirm-close page, and without a page
    // the question "Closing this window will close all browser windows..." with Yes closing.
    ConfirmAllWindows,
};

// A close asked of a window. Another window than the main window always closes. The main
// window with other windows open asks ConfirmAllWindows when the user asked (reason 0).
// Otherwise it refuses with [Browser] DisableExit unless the reason is 1, asks
// ConfirmPage with [Browser] ConfirmClose when the user asked, else closes.
CloseStep decideWindowClose(const CZELConfiguration &config, const WindowCloseState &window);

// Closing one of a window's tabs: refused with [Browser] DisableTabClose, and for the main
// window's last tab with DisableExit unless the reason is 1 (the tab and its page stay); only
// the tab goes while others remain, or for the last tab when [Browser]
// DisableLastTabCloseWindow and DisableShowLastTab are both set. Otherwise the window goes
// with its last tab: for the main window ConfirmClose asks ConfirmPage when the user asked
// (after which the close counts as confirmed, reason 1); then Close.
CloseStep decideTabClose(
    const CZELConfiguration &config, int tabCount, const WindowCloseState &window);

} // namespace zel
