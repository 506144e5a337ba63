// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace zel {

class CZELConfiguration;

// The window policy of the main window from the [Browser] keys, as the frame applies it.
struct FrameWindowPolicy {
    bool kioskMode = false; // no frame at all, covers the primary screen
    bool titleBar = true; // the caption ([Browser] ShowTitleBar)
    bool minimizeButton = true;
    bool maximizeButton = true;
    bool closeButton = true;
    bool movable = true; // [Browser] DisableMoveWindow
    bool resizable = true; // [Browser] DisableResizeWindow
    bool alwaysOnTop = false;
    bool alwaysOnBottom = false;
    bool operator==(const FrameWindowPolicy &) const = default;
};

// The main window's policy. The Disable...Button, move and resize keys apply to the main window
// only (second windows have keys of their own).
FrameWindowPolicy mainWindowPolicy(const CZELConfiguration &config);

// [Browser] Title with every "%station%" replaced by the station name.
std::string windowTitle(const CZELConfiguration &config, const std::string &station);

// The caption for the active page: "<page title> - <title>" with ShowURLInBrowserCaption, else
// the title alone; then " - <address>" with ShowAddressInBrowserCaption, then " " and the
// filter status text with ShowFilterStatus. `title` is the window title (windowTitle()).
std::string formatCaption(const CZELConfiguration &config, const std::string &title,
    const std::string &pageTitle, const std::string &address, bool filterSuspended);

// True for an address the security pane shows as secure (the https scheme, any case).
bool isSecureAddress(const std::string &address);

} // namespace zel
