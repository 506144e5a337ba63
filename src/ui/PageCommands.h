// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chromium/PageCommandBridge.h"

namespace zel {

class ClientApp;
class CZELConfiguration;
class FrameRegistry;
class SessionTimers;
struct SessionState;

namespace ui {

// Carries out what the pages of both kinds of tab call, through the session's pieces: the main
// window (closing the browser, its bars and address box, printing, the override dialog, always
// the main window's, whichever window the page is in), the activity countdown, programs
// (LaunchProgram: never a shell for StartApp; Execute opens as the desktop does), the
// configuration in memory (home page, history file, access message page, URL list with every
// list loaded again; a re-read of the INI file restores them), a second window for Open
// (through the lockdown gate, as a page's request); and the end of the desktop
// session (EndWindowsSession) for Logoff, Reboot and Shutdown, which only the IE tabs' pages
// can call.
//
// UI thread only.
class PageCommandDispatcher : public PageCommandHost {
public:
    PageCommandDispatcher(
        CZELConfiguration &config, SessionState &session, ClientApp &engine, FrameRegistry &frames);

    // The session's countdowns, once they exist (null: the activity commands do nothing).
    void setSessionTimers(SessionTimers *timers) { m_timers = timers; }

    void runPageCommand(QWidget *view, const PageCommandAction &action) override;

private:
    void openAddress(QWidget *view, const std::string &address);

    CZELConfiguration &m_config;
    SessionState &m_session;
    ClientApp &m_engine;
    FrameRegistry &m_frames;
    SessionTimers *m_timers = nullptr;
};

} // namespace ui
} // namespace zel
