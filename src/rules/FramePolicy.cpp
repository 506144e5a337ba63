// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/FramePolicy.h"

#include "config/Configuration.h"

namespace zel {

// Each field copies or negates one [Browser] key. Only the title bar combines two keys, so
// KioskMode hides it even when ShowTitleBar is on.
FrameWindowPolicy mainWindowPolicy(const CZELConfiguration &config)
{
    const auto &b = config.Browser;
    FrameWindowPolicy p;
    p.kioskMode = b.KioskMode;
    p.titleBar = b.ShowTitleBar && !b.KioskMode;
    p.minimizeButton = !b.DisableMinimizeButton;
    p.maximizeButton = !b.DisableMaximizeButton;
    p.closeButton = !b.DisableCloseButton;
    p.movable = !b.DisableMoveWindow;
    p.resizable = !b.DisableResizeWindow;
    p.alwaysOnTop = b.AlwaysOnTop;
    p.alwaysOnBottom = b.AlwaysOnBottom;
    return p;
}

std::string windowTitle(const CZELConfiguration &config, const std::string &station)
{
    std::string title = config.Browser.Title;
    constexpr std::string_view marker = "%station%";
    // The search resumes after the inserted text, so a station name that itself contains
    // "%station%" is not replaced again. For example, "Kiosk %station%" with station "A7" gives
    // "Kiosk A7".
    for (size_t at = title.find(marker); at != std::string::npos; at = title.find(marker, at)) {
        title.replace(at, marker.size(), station);
        at += station.size();
    }
    return title;
}

std::string formatCaption(const CZELConfiguration &config, const std::string &title,
    const std::string &pageTitle, const std::string &address, bool filterSuspended)
{
    // With all three keys on, page title "News", title "Kiosk A7" and the filter running, the
    // caption is "News - Kiosk A7 - <address> " followed by FilterOnText.
    std::string caption
        = config.Browser.ShowURLInBrowserCaption ? pageTitle + " - " + title : title;
    if (config.Browser.ShowAddressInBrowserCaption)
        caption += " - " + address;
    if (config.Security.ShowFilterStatus)
        caption += " "
            + (filterSuspended ? config.Security.FilterOffText : config.Security.FilterOnText);
    return caption;
}

bool isSecureAddress(const std::string &address)
{
    if (address.size() < 8)
        return false;
    std::string scheme = address.substr(0, 8);
    for (char &c : scheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return scheme == "https://";
}

} // namespace zel
