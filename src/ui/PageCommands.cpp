// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PageCommands.h"

#include "bars/FrameBars.h"
#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/SessionControl.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "frame/PrintOperation.h"
#include "platform/Process.h"
#include "platform/SessionEnd.h"
#include "rules/LockdownGate.h"
#include "session/EndSession.h"
#include "tabs/CZELView.h"
#include "timers/SessionTimers.h"

namespace zel::ui {

PageCommandDispatcher::PageCommandDispatcher(
    CZELConfiguration &config, SessionState &session, ClientApp &engine, FrameRegistry &frames)
    : m_config(config)
    , m_session(session)
    , m_engine(engine)
    , m_frames(frames)
{
}

void PageCommandDispatcher::runPageCommand(QWidget *view, const PageCommandAction &action)
{
    // The main window is looked up afresh on every command. Commands that need it, or its bars, do
    // nothing when there is none.
    CMainFrame *main = m_frames.mainWindow();
    FrameBars *bars = main ? main->bars() : nullptr;
    const auto showBar = [bars](FrameBars::Bar bar, bool shown) {
        if (bars)
            bars->setBarShown(bar, shown);
    };
    switch (action.Command) {
    // Exit and Close differ only in the reason passed to CloseBrowser: 0 and 1.
    case PageCommand::Exit:
        if (main)
            main->CloseBrowser(0);
        return;
    case PageCommand::Close:
        if (main)
            main->CloseBrowser(1);
        return;
    case PageCommand::Activity:
    case PageCommand::SetActivity:
        // Both commands set the activity countdown to action.Seconds. Before setSessionTimers has
        // been called, they do nothing.
        if (m_timers)
            m_timers->setActivityCountdown(action.Seconds);
        return;
    case PageCommand::GetActivity:
        return; // a value the page reads; nothing to carry out
    // Whether this session may end the desktop session is logind's decision.
    case PageCommand::Logoff:
        // Each end-of-session command passes its one flag to EndWindowsSession and returns without
        // checking the result.
        EndWindowsSession(EWX_LOGOFF);
        return;
    case PageCommand::Reboot:
        EndWindowsSession(EWX_REBOOT);
        return;
    case PageCommand::Shutdown:
        EndWindowsSession(EWX_POWEROFF);
        return;
    case PageCommand::Execute: {
        LaunchOptions open;
        // Execute differs from StartApp only in useShell; StartApp uses the default LaunchOptions.
        open.useShell = true;
        LaunchProgram(action.Text, action.Arguments, open);
        return;
    }
    case PageCommand::StartApp:
        LaunchProgram(action.Text, action.Arguments, LaunchOptions {});
        return;
    case PageCommand::ReadINIFile:
        // The re-read goes through the engine's SessionControl. When the engine has none, the
        // command does nothing.
        if (m_engine.control())
            m_engine.control()->reReadConfiguration();
        return;
    case PageCommand::Print:
        if (main)
            RunPrintOperation(*main, PageCommandPrintRequest());
        return;
    case PageCommand::Overrides:
        if (main)
            main->overrideCommand();
        return;
    case PageCommand::Open:
        openAddress(view, action.Text);
        return;
    case PageCommand::HideToolbar:
        showBar(FrameBars::Bar::Tool, action.Show);
        return;
    case PageCommand::HideNavbar:
        showBar(FrameBars::Bar::Navigation, action.Show);
        return;
    case PageCommand::HideShellbar:
        showBar(FrameBars::Bar::Shell, action.Show);
        return;
    case PageCommand::HideKioskBar:
        showBar(FrameBars::Bar::Kiosk, action.Show);
        return;
    case PageCommand::HideAddressBar:
        if (main)
            main->setAddressBarShown(action.Show);
        return;
    case PageCommand::HideRebar:
        // The bar area: every bar of it together; the kiosk bar is not part of it.
        showBar(FrameBars::Bar::Navigation, action.Show);
        showBar(FrameBars::Bar::Tool, action.Show);
        showBar(FrameBars::Bar::Shell, action.Show);
        if (main)
            main->setAddressBarShown(action.Show);
        return;
    case PageCommand::AddressBarReadOnly:
        // The command carries no Show value: it can only make the box read-only, never writable
        // again.
        if (bars)
            bars->setAddressBoxReadOnly();
        return;
    case PageCommand::HomePage:
        // These three only change the configuration in memory; a re-read of the INI file restores
        // the configured values.
        m_config.Browser.HomePage = action.Text;
        return;
    case PageCommand::HistoryFile:
        m_config.Files.HistoryFile = action.Text;
        return;
    case PageCommand::AccessMessageFile:
        m_config.Files.AccessMessageFile = action.Text;
        return;
    case PageCommand::CheckURLFile:
        m_config.Files.CheckURLFile = action.Text;
        // After a change of URL list file, every list is loaded again from the files the
        // configuration now names. The result is copied into the session, so its lists match the
        // configuration.
        m_config.LoadFilterLists();
        m_session.FilterLists = m_config.FilterLists;
        return;
    }
}

void PageCommandDispatcher::openAddress(QWidget *view, const std::string &address)
{
    // As New Window does: a second window at the address, which passes the access decision as
    // it loads. A page's request, so the lockdown gate counts it against the window limit.
    auto *frame = view ? qobject_cast<CMainFrame *>(view->window()) : nullptr;
    if (!frame || address.empty())
        return;
    // The gate sees this window's tab count (0 without a tab host) and its number of second
    // windows. A refusal opens nothing.
    OpenRequest request { OpenKind::PageWindow };
    request.TabsInWindow = frame->tabHost() ? frame->tabHost()->tabCount() : 0;
    request.SecondWindows = frame->secondWindowCount();
    if (!decideOpen(m_config, request).allowed())
        return;
    // qobject_cast gives null when the view is not a CEF tab, and that null is what
    // openSecondWindow receives.
    CZELCEFView *second = frame->openSecondWindow(qobject_cast<CZELCEFView *>(view), {});
    if (!second)
        return;
    // With NewPageAsHome, the opened address becomes the second window's home. Otherwise the
    // configured home page does.
    second->ViewHomePage
        = m_config.SecondWindow.NewPageAsHome ? address : m_config.Browser.HomePage;
    second->LoadAddress(QString::fromStdString(address));
}

} // namespace zel::ui
