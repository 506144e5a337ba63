// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/CloseRules.h"

#include "config/Configuration.h"

namespace zel {

namespace {

// The main window's own rules, shared by both questions.
CloseStep mainWindowRules(const CZELConfiguration &config, int reason)
{
    if (config.Browser.DisableExit && reason != 1)
        return CloseStep::Refuse;
    if (config.Browser.ConfirmClose && reason == 0)
        return CloseStep::ConfirmPage;
    return CloseStep::Close;
}

} // namespace

CloseStep decideWindowClose(const CZELConfiguration &config, const WindowCloseState &window)
{
    if (window.FrameOrdinal != 0)
        return CloseStep::Close;
    if (window.OpenFrames > 1 && window.CloseReason == 0)
        return CloseStep::ConfirmAllWindows;
    return mainWindowRules(config, window.CloseReason);
}

CloseStep decideTabClose(
    const CZELConfiguration &config, int tabCount, const WindowCloseState &window)
{
    if (config.Browser.DisableTabClose)
        return CloseStep::Refuse;
    // The main window's last tab: removing it would leave a window without a page that no
    // key reaches, so the exit rules decide it even where the window would stay.
    if (tabCount <= 1 && window.FrameOrdinal == 0 && config.Browser.DisableExit
        && window.CloseReason != 1)
        return CloseStep::Refuse;
    if (tabCount > 1
        || (config.Browser.DisableLastTabCloseWindow && config.Browser.DisableShowLastTab))
        return CloseStep::RemoveTab;
    if (window.FrameOrdinal != 0)
        return CloseStep::Close;
    return mainWindowRules(config, window.CloseReason);
}

} // namespace zel
