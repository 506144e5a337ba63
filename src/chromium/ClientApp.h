// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/FilterList.h"
#include "chromium/PersonProfiles.h"
#include "dialogs/HtmlMessageDialog.h"
#include "rules/KeywordAttempts.h"
#include "rules/MediaCapture.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWebEnginePage;
class QWebEngineProfile;

namespace zel {

class CZELConfiguration;
class CHistoryLog;
class CFavoritesManager;
class ClientHandler;
class DownloadHandler;
class PageCommandHost;
class SessionControl;
class SessionTimers;
class UserAgentInterceptor;
struct SessionState;

// The engine of the Chromium tabs for this process: one Qt WebEngine profile shared by every
// ordinary tab, the request interceptor that decides the user agent of each request, and the
// ClientHandler every tab's page reports to.
//
// The profile keeps its HTTP cache and its persistent storage (cookies, local storage, ...)
// under CachePath, so that emptying CachePath really empties the session; with
// [Browser] UseRAMCache it is off the record and nothing reaches the disk. With
// [Security] ClearCacheOnClose each person gets a profile of their own (renewProfile), in a
// fresh sub-folder "profile-N" of CachePath.
class ClientApp : public QObject {
    Q_OBJECT
public:
    // The configuration is read-only here: start-up is over. The session's changing state
    // (close reason, filter suspension) lives in session.
    ClientApp(const CZELConfiguration &config, SessionState &session, const CHistoryLog *historyLog,
        QObject *parent = nullptr);
    ~ClientApp() override;

    // Engine flags that must be in the environment before the first profile exists:
    // --disable-gpu ([Browser] DisableGPURendering), the log switches
    // ([Browser] EnableDebugLogging, DebugLoggingLevel) and --lang ([Browser] DefaultLanguage).
    static std::vector<std::string> engineFlags(const CZELConfiguration &config);

    // The Chromium version the engine carries ("102.0.5005.177") and its build number (5005).
    static std::string chromiumVersion();
    static int chromiumBuildNumber();

    // The process-wide user agent: [Browser] UserAgent when set; else the product agent unless
    // [Browser] DisableZELUserAgent; else empty (the engine's own agent).
    static std::string processUserAgent(const CZELConfiguration &config);

    // The engine version record: "CEF_Version" (DWORD, HKEY_CURRENT_USER\Software\Tarnhelm\ZEL)
    // holds the engine build number of the last run. When it differs from ours (a missing value
    // reads as 0) it is rewritten and [Security] ClearCacheOnClose is switched on for this run,
    // so that the cache another engine version left is emptied at exit. Registry failures are
    // ignored. Uses the configuration's registry; nothing happens without one.
    static void checkEngineVersionRecord(CZELConfiguration &config);

    // Start: the engine flags, the [GoogleAPI] variables, the profile with its settings, the
    // interceptor and the handler. Returns whether the engine is usable.
    bool start();
    bool started() const { return profile() != nullptr; }

    QWebEngineProfile *profile() const { return m_profiles ? m_profiles->existing() : nullptr; }
    ClientHandler *handler() const { return m_handler.get(); }
    // The downloads of every profile this engine makes.
    DownloadHandler *downloads() const { return m_downloads.get(); }
    const CZELConfiguration &config() const { return m_config; }
    SessionState &session() const { return m_session; }
    const CHistoryLog *historyLog() const { return m_historyLog; }
    // The text of the main documents' ready notice (a console line of the program's script in
    // a script world of its own); random per run, so that a page cannot forge it.
    const QString &documentReadyToken() const { return m_readyToken; }

    // A list checker on the session's lists, with the history log (or none) and the add-on
    // filter function.
    CFileAccess fileAccess(const CHistoryLog *history) const;

    // The DisableFilters toggle of the session (a matching override keyword): suspends a
    // running URL filter or ends the suspension; urlFilterToggled() tells the windows.
    void toggleUrlFilter();
    void setUrlFilterSuspended(bool suspended);
    // What the session's message dialogs get: the toggle as the action of "ButtonOverride",
    // and the access decision of the Chromium tabs for the pages a dialog leads to.
    DialogSession dialogSession();

    // The session as a whole, once it exists (null in tests that need none).
    SessionControl *control() const { return m_control; }
    void setControl(SessionControl *control) { m_control = control; }
    // What carries out the commands pages call (null: they do nothing).
    PageCommandHost *pageCommands() const { return m_pageCommands; }
    void setPageCommands(PageCommandHost *host) { m_pageCommands = host; }
    // The session's countdowns, for the status panes (null until the session has them).
    const SessionTimers *sessionTimers() const { return m_timers; }
    void setSessionTimers(const SessionTimers *timers) { m_timers = timers; }
    // The favorites start-up loaded (null when none were loaded); the session owns them.
    const CFavoritesManager *favorites() const { return m_favorites; }
    void setFavorites(const CFavoritesManager *favorites) { m_favorites = favorites; }
    // Wrong override keywords of the session, from the override dialog and from the message
    // pages' override button alike.
    KeywordAttempts &keywordAttempts() { return m_keywordAttempts; }
    // The person's answers to the camera and microphone questions; forgotten with the profile
    // (renewProfile) and when the session goes home for the next person.
    MediaCaptureAnswers &mediaCaptureAnswers() { return m_mediaCaptureAnswers; }

    // Frame command "Clear Cookies": deletes every cookie of the profile and says so; says
    // that it could not when the engine has already shut down.
    void clearCookies();

    // A clean terminal for the next person: every later page gets a new, empty profile. Pages
    // of the old one must all be gone or going (close every tab first); the old profile is
    // deleted once its last page is, and its folder once the engine has let go of it (2 s
    // later, and again each 2 s after while the engine keeps writing it anew).
    void renewProfile();
    // Pages of ordinary tabs announce themselves, so that a renewed profile knows when the last
    // page of the old one is gone.
    void adoptPage(QWebEnginePage *page);
    // The folders of renewed profiles not yet found gone.
    QStringList retiredProfileFolders() const
    {
        return m_profiles ? m_profiles->retiredFolders() : QStringList();
    }

    // A main-frame load ended in a view; loadedBefore: the view had finished a load before.
    void notifyPageLoadEnded(bool loadedBefore) { Q_EMIT pageLoadEnded(loadedBefore); }

    // Engine shutdown at exit: pages first, then the profile.
    void shutdown();

Q_SIGNALS:
    void urlFilterToggled();
    void pageLoadEnded(bool loadedBefore);
    // The engine is shutting down (its pages have gone): other engines of the session go now.
    void engineShutdown();

private:
    // The Chromium tabs' settings of a new profile.
    void configureProfile(QWebEngineProfile *profile);

    const CZELConfiguration &m_config;
    SessionState &m_session;
    const CHistoryLog *m_historyLog;
    const QString m_readyToken;
    SessionControl *m_control = nullptr;
    PageCommandHost *m_pageCommands = nullptr;
    const SessionTimers *m_timers = nullptr;
    const CFavoritesManager *m_favorites = nullptr;
    KeywordAttempts m_keywordAttempts;
    MediaCaptureAnswers m_mediaCaptureAnswers;
    PersonProfiles *m_profiles = nullptr; // made at start
    std::unique_ptr<UserAgentInterceptor> m_interceptor;
    std::unique_ptr<ClientHandler> m_handler;
    std::unique_ptr<DownloadHandler> m_downloads;
};

} // namespace zel
