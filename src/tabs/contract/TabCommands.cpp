// SPDX-License-Identifier: GPL-3.0-or-later
#include "tabs/contract/TabCommands.h"

#include "config/Configuration.h"
#include "platform/MessageBus.h"
#include "platform/Process.h"
#include "rules/ExternalCommands.h"
#include "tabs/contract/BrowserTab.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel {

// Each id below is handled in this switch and reported as taken. Only ids that reach the default
// go to the engine, and the engine's answer decides whether the window runs the command instead.
bool BrowserTab::runTabCommand(int id)
{
    // The configuration is read once. It supplies the label checks of Find and Save and the jotter
    // settings of Mark Site and Go To Jotter.
    const CZELConfiguration &config = tabConfig();
    switch (id) {
    case CommandId::Back:
        goBack();
        return true;
    case CommandId::Forward:
        goForward();
        return true;
    case CommandId::Home:
        GoHome();
        return true;
    case CommandId::Stop:
        stopLoad();
        return true;
    case CommandId::Refresh:
        reloadPage();
        return true;
    case CommandId::ScrollUp:
    case CommandId::ScrollDown:
        scrollPage(id == CommandId::ScrollUp);
        return true;
    case CommandId::Cut:
    case CommandId::Copy:
    case CommandId::Paste:
        editCommand(id);
        return true;
    // Without a [Buttons] Find label the command is still reported as taken, so nothing happens
    // and the window does not run it either. Save below works the same way.
    case CommandId::Find:
        if (!config.Buttons.Find.empty())
            findCommand();
        return true;
    case CommandId::Save:
        if (!config.Buttons.Save.empty())
            saveCommand();
        return true;
    case CommandId::ZoomNormal:
    case CommandId::ZoomPane:
    case CommandId::ZoomIn:
    case CommandId::ZoomOut:
        zoomCommand(id);
        return true;
    // The result of the close request is not looked at, so a refused close still counts as a taken
    // command.
    case CommandId::CloseTab:
        requestClose();
        return true;
    case CommandId::MarkSite:
        markSite(config, title(), currentAddress(), markSiteContent());
        return true;
    // The jotter address goes through Navigate like a typed one, so the access decision applies to
    // it. An empty JotterURL leaves the tab as it is.
    case CommandId::GoToJotter:
        if (const std::string &jotter = config.jotter.JotterURL; !jotter.empty())
            Navigate(jotter);
        return true;
    default:
        return engineCommand(id);
    }
}

std::optional<CommandState> BrowserTab::tabCommandState(int id) const
{
    // Only Back, Forward and Stop are decided here, and every other field of the state keeps its
    // default value.
    CommandState state;
    switch (id) {
    case CommandId::Back:
        state.Enabled = canGoBack();
        return state;
    case CommandId::Forward:
        state.Enabled = canGoForward();
        return state;
    case CommandId::Stop:
        state.Enabled = canStop();
        return state;
    default:
        return engineCommandState(id);
    }
}

void markSite(const CZELConfiguration &config, const std::string &title, const std::string &address,
    const std::string &content)
{
    // Without a MenuViewJotterMarkSite setting Mark Site does nothing, whatever the texts.
    if (config.jotter.MenuViewJotterMarkSite.empty())
        return;
    // A companion window found by its class gets the record as a copy-data message. When none is
    // found or the message is not delivered, the companion program is started with the same texts
    // as arguments, if a path is set.
    if (const uint64_t companion = platform::FindWindowByClass(kCompanionWindowClass)) {
        const std::vector<std::byte> record = markSiteRecord(title, address, content);
        if (platform::SendCopyData(companion, kMarkSiteCode, record).delivered)
            return;
    }
    if (config.JotterProgramPath.empty())
        return;
    LaunchOptions options;
    options.waitForIdle = true;
    LaunchProgram(config.JotterProgramPath, markSiteArguments(title, address, content), options);
}

} // namespace zel
