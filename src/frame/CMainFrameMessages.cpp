// SPDX-License-Identifier: GPL-3.0-or-later
// What other processes ask of the main window, and what it sends the site-log companion.
#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/SessionControl.h"
#include "config/Configuration.h"
#include "frame/CMainFrame.h"
#include "ie/CZELHtmlView.h"
#include "platform/MessageBus.h"
#include "platform/Process.h"
#include "rules/ExternalCommands.h"

namespace zel {

namespace {

constexpr uint32_t kCloseMessage = 16; // what a window is sent to make it close

} // namespace

std::optional<int64_t> CMainFrame::OnCopyData(uint64_t code, std::span<const std::byte> data)
{
    // The record is decoded (and its text copied) before anything acts on it.
    const ExternalCommand command = decodeExternalCommand(code, data);
    switch (command.action) {
    case ExternalAction::None:
        return std::nullopt;
    case ExternalAction::OpenAddress: {
        BrowserTab *tab = activeTab();
        if (!tab)
            return std::nullopt;
        bringToForeground();
        // The same way as an address typed into the address box: the access decision of every
        // navigation applies.
        tab->Navigate(command.address);
        return 1;
    }
    case ExternalAction::GoHome: {
        BrowserTab *tab = activeTab();
        if (!tab)
            return std::nullopt;
        bringToForeground();
        tab->GoHome();
        return 1;
    }
    case ExternalAction::ReloadConfiguration:
        if (SessionControl *control = m_app.control())
            control->reReadConfiguration();
        return 1;
    case ExternalAction::Activate:
        bringToForeground();
        return 1;
    }
    return std::nullopt;
}

void CMainFrame::bringToForeground()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void CMainFrame::closeSiteLogCompanion()
{
    if (const uint64_t companion = platform::FindWindowByClass(kCompanionWindowClass))
        platform::PostMessageTo(companion, kCloseMessage, 0, 0);
}

} // namespace zel
