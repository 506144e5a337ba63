// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BrowserMain.h"

#include "access/FilterList.h"
#include "access/HistoryJournal.h"
#include "access/HistoryLog.h"
#include "app/DefaultBrowser.h"
#include "app/Shutdown.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/SystemSettings.h"
#include "app/WebCopy.h"
#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/ClientHandler.h"
#include "chromium/EngineProcess.h"
#include "chromium/SessionControl.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/MessageBoxes.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "ie/CZELHtmlView.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/SessionEnd.h"
#include "platform/SystemLog.h"
#include "rules/Favorites.h"
#include "rules/IeRules.h"
#include "rules/TabRules.h"
#include "session/EndSession.h"
#include "tabs/CZELView.h"
#include "ui/ConfigurationReload.h"
#include "ui/GoHome.h"
#include "ui/MainWindowMessages.h"
#include "ui/OutOfOrderPage.h"
#include "ui/PageCommands.h"
#include "ui/SessionTimerRunner.h"
#include "ui/SystemStop.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zel::ui {

namespace {

using AddonStart = void (*)(uint64_t window);
using AddonEnd = void (*)();
using SetAsDefault = int (*)(const char16_t *path);
using HookStart = int (*)(uint64_t window);
using HookStop = int (*)();

std::u16string toUtf16(const std::string &utf8)
{
    return QString::fromStdString(utf8).toStdU16String();
}

// The libraries start-up loads, unloaded again in the order of the session's end.
struct Libraries {
    void *filter = nullptr;
    void *hooks = nullptr;
    std::array<void *, 20> addons {};

    static void stopHooks(void *&module)
    {
        if (!module)
            return;
        if (auto stop = reinterpret_cast<HookStop>(dlsym(module, "stopZELlib")))
            stop();
        dlclose(module);
        module = nullptr;
    }

    static void end(void *&module)
    {
        if (!module)
            return;
        if (auto end = reinterpret_cast<AddonEnd>(dlsym(module, "ZELAddonEnd")))
            end();
        dlclose(module);
        module = nullptr;
    }
};

// The default-browser helper, when the administrator installed one.
void runDefaultBrowserHelper(const CZELConfiguration &config)
{
    void *helper = dlopen("libZELDefault.so", RTLD_NOW | RTLD_LOCAL);
    if (!helper)
        return;
    if (auto setAsDefault = reinterpret_cast<SetAsDefault>(dlsym(helper, "fnSetAsDefault"))) {
        const std::u16string path = toUtf16(config.AppPath);
        if (setAsDefault(path.c_str()) != 0)
            platform::showMessageBox("Unable to set ZEL as default.");
    }
    dlclose(helper);
}

void loadFilterLibrary(
    const CZELConfiguration &config, ClientApp &engine, Libraries &libraries, uint64_t window)
{
    if (config.Files.FilterDLL.empty())
        return;
    libraries.filter = dlopen(config.Files.FilterDLL.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!libraries.filter)
        return; // no message for the filter library
    if (auto start = reinterpret_cast<AddonStart>(dlsym(libraries.filter, "ZELAddonStart")))
        start(window);
    engine.handler()->setFilterFunction(
        reinterpret_cast<FilterFunctionPtr>(dlsym(libraries.filter, "ZELFilterFunction")));
}

// The input-hook library beside the program: desktop-wide input reaches the main window as
// input reports. Failures are reported only with [Browser] dllcheck, and only when the system
// says why.
void loadHookLibrary(const CZELConfiguration &config, Libraries &libraries, uint64_t window)
{
    const std::string path = config.AppFolder + "libzel.so";
    libraries.hooks = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!libraries.hooks) {
        const char *why = dlerror();
        if (config.Browser.dllcheck && why)
            platform::showMessageBox(
                "ERROR: Failed to load \"" + path + "\":\n\n" + std::string(why) + "\n");
        return;
    }
    dlerror();
    if (auto start = reinterpret_cast<HookStart>(dlsym(libraries.hooks, "startZELlib"))) {
        start(window);
        return;
    }
    const char *why = dlerror();
    if (config.Browser.dllcheck && why)
        platform::showMessageBox("ERROR: Failed to start libzel.so:\n\n" + std::string(why) + "\n");
}

void loadAddons(const CZELConfiguration &config, Libraries &libraries, uint64_t window)
{
    for (size_t i = 0; i < config.Addons.size() && i < libraries.addons.size(); ++i) {
        const std::string &line = config.Addons[i];
        const std::string path = valueOfLine(line);
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            if (const char *why = dlerror())
                platform::showMessageBox("ERROR: " + line + ":\n\n" + why + "\n");
            continue;
        }
        libraries.addons[i] = module;
        if (auto start = reinterpret_cast<AddonStart>(dlsym(module, "ZELAddonStart")))
            start(window);
    }
}

// With the engine's GPU use off, its frames arrive as plain bitmaps. Composing them through
// OpenGL gains nothing then, and where there is no GPU (virtual machines, Xvfb) it runs a
// software GL rasteriser over the whole window at every repaint of any control in it, which
// costs start-up time and tens of MiB. The software scene graph shows the same bitmaps. A choice
// already made in the environment stands.
void chooseSceneGraph(const CZELConfiguration &config)
{
    if (config.Browser.DisableGPURendering)
        setenv("QT_QUICK_BACKEND", "software", 0);
}

// The pages a person must pass before the browser opens (the password page, the policy page),
// then the start-up script. False: the session ends before its window exists (also when the
// system stopped it meanwhile).
bool passStartPages(const CZELConfiguration &config, ClientApp &engine, const SystemStop &stop)
{
    if (config.Security.ShowPasswordDialog) {
        std::string typed;
        const DialogResult result = runHtmlMessageDialog(nullptr, config, config.Files.PasswordFile,
            true, {}, false, engine.dialogSession(), &typed);
        if (result != DialogResult::Ok || stop.requested())
            return false;
        if (!config.Security.Password.empty() && typed != config.Security.Password) {
            platform::showMessageBox(
                config.Dialogs.IncorrectPasswordMessage, platform::MessageIcon::Error);
            return false;
        }
    }
    if (config.Security.ShowPolicyDialog) {
        const DialogResult result = runHtmlMessageDialog(
            nullptr, config, config.Files.PolicyFile, false, {}, false, engine.dialogSession());
        if (stop.requested())
            return false;
        if (result == DialogResult::Cancel) {
            // Declined: the administrator's script, and no browser.
            RunScript(config, config.Files.PolicyDeclineScript);
            return false;
        }
    }
    RunScript(config, config.Files.StartupScript);
    return true;
}

QString desktopFileName()
{
    QString id = QString::fromLatin1(kBrowserDesktopId.data(), int(kBrowserDesktopId.size()));
    id.chop(int(std::string_view(".desktop").size()));
    return id;
}

bool hasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

void installStartupMessagePresenter(int &argc, char **argv)
{
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        return;
    if (platform
        && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0))
        return;
    // The administrator's tools answer on the terminal they were run from.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--dump-config" || arg == "--check-config" || arg == "--audit"
            || arg == "--version" || arg == "--help")
            return;
    }
    platform::setMessagePresenter([&argc, argv](const std::string &text, platform::MessageIcon icon,
                                      platform::MessageButtons buttons) {
        // The browser's own application comes later; this one lives for the box only.
        if (QCoreApplication::instance())
            return platform::MessageResult::Ok;
        // A kiosk shows the public no technical text: the details are on stderr and in the
        // journal already. A warning lets start-up go on without a word; an error that stops
        // it leaves a neutral page on the screen until the terminal is seen to.
        const CZELConfiguration &config = theConfiguration();
        if (config.Browser.KioskMode) {
            const platform::MessageResult quiet = buttons == platform::MessageButtons::YesNo
                ? platform::MessageResult::No
                : platform::MessageResult::Ok;
            if (icon != platform::MessageIcon::Error)
                return quiet;
            QApplication app(argc, argv);
            QApplication::setApplicationName(QStringLiteral("ZEL"));
            QGuiApplication::setDesktopFileName(desktopFileName());
            showOutOfOrderPage(config.Files.OutOfOrderFile);
            return quiet;
        }
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("ZEL"));
        QGuiApplication::setDesktopFileName(desktopFileName());
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("ZEL"));
        box.setText(QString::fromStdString(text));
        box.setIcon(icon == platform::MessageIcon::Error ? QMessageBox::Critical
                : icon == platform::MessageIcon::Warning ? QMessageBox::Warning
                                                         : QMessageBox::Information);
        if (buttons == platform::MessageButtons::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? platform::MessageResult::Yes
                                                  : platform::MessageResult::No;
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return platform::MessageResult::Ok;
    });
}

int runBrowser(CZELConfiguration &config, StartupState &state, int &argc, char **argv)
{
    applySandboxRule();
    chooseSceneGraph(config);
    // The start-up boxes are done: from here on the browser's own presenter shows them.
    platform::setMessagePresenter({});
    QApplication app(argc, argv);
    // The name titles the message boxes; no display name, so window captions stay exactly as
    // configured.
    QApplication::setApplicationName(QStringLiteral("ZEL"));
    // The application's identity on the desktop (the Wayland application id, the entry the
    // package installs and SetAsDefaultBrowser writes): "zel", after zel.desktop.
    QGuiApplication::setDesktopFileName(desktopFileName());
    QApplication::setQuitOnLastWindowClosed(false);
    if (hasDisplay())
        installMessagePresenter();
    // From here on a stop by the system closes the main window once it exists, and the
    // session ends through its normal end below.
    QPointer<CMainFrame> mainFrame;
    const SystemStop systemStop([&mainFrame] {
        if (mainFrame)
            mainFrame->CloseBrowser(1);
    });

    ClientApp::checkEngineVersionRecord(config);
    runDefaultBrowserHelper(config);
    // The web copy of the URL list replaces the local one before the lists are read.
    if (config.WebFiles.EnableWebFiles && !config.WebFiles.CheckURLFile.empty()
        && !config.Files.CheckURLFile.empty())
        refreshFromWeb(
            config.WebFiles.CheckURLFile, config.Files.CheckURLFile, listDocumentProblem);
    config.LoadFilterLists();
    // The page scripts are read once, just before the engine starts; a re-read of the INI
    // keeps them.
    config.LoadPageScripts();
    // The session's Windows and IE values (after what an ended session left behind is put
    // back), and [Proxy] as the engine's proxy: the engine reads its switches when it starts.
    const SettingsOwner settingsOwner = SettingsOwner::thisProcess();
    if (config.environment().registry) {
        const std::string program = platform::appPath();
        ApplySystemSettings(config,
            { program.substr(program.rfind('/') + 1), state.EmulationOverride },
            *config.environment().registry, settingsOwner);
    }
    addEngineFlags(proxyEngineFlags(config));
    // The person's default browser, so that a link another program opens comes here: a
    // failure is reported and start-up goes on.
    if (config.Security.SetZELAsDefault) {
        std::string error;
        if (!SetAsDefaultBrowser(platform::appPath(), platform::processEnvironment(), error))
            std::fprintf(stderr, "ZEL: could not set the default browser: %s\n", error.c_str());
    }

    // Start-up ends here: from now on the configuration is only read, and what changes while
    // the browser runs is the session's.
    const CZELConfiguration &settings = config;
    SessionState session;
    session.FilterLists = settings.FilterLists;
    CHistoryLog history(settings);
    // With [Security] HistoryToJournal every history line is also an entry of the system's log.
    platform::SystemLog systemLog(platform::systemLogOptions(platform::processEnvironment()));
    HistoryJournal journal(settings, systemLog);
    history.setJournal(&journal);
    ClientApp engine(settings, session, &history);
    engine.start();
    ConfigurationReload control(config, session, engine);
    engine.setControl(&control);

    // The favorites are read once, when the navigation bar offers them or the user's own
    // favorites folder is asked for.
    CFavoritesManager favorites;
    if (!settings.Buttons.Favorites.empty() || settings.Browser.UseIEFavorites) {
        favorites.Load(settings);
        engine.setFavorites(&favorites);
    }

    Libraries libraries;
    FrameRegistry frames;
    // What the pages of the Chromium tabs may call acts on the session's windows, timers and
    // configuration.
    PageCommandDispatcher pageCommands(config, session, engine, frames);
    engine.setPageCommands(&pageCommands);
    // The first view's engine: the open-in-IE list's answer for the home page.
    session.OpenFirstViewInIE = DecideOpenFirstViewInIE(settings, engine.fileAccess(nullptr));
    if (passStartPages(settings, engine, systemStop) && !systemStop.requested()) {
        QPointer<CMainFrame> main = new CMainFrame(engine, frames);
        mainFrame = main;
        QObject::connect(main, &QObject::destroyed, &app, &QApplication::quit);
        main->applyMainWindowAppearance();

        // The first page: the command-line address, else the home page, else the system's
        // start page.
        std::string address
            = config.CommandLineURL.empty() ? config.Browser.HomePage : config.CommandLineURL;
        if (address.empty() && config.environment().registry)
            address = SystemStartPage(*config.environment().registry);
        if (address.empty())
            address = "about:blank";
        CZELCEFView *first = main->activeView();
        if (state.commandLine.quitAfterLoad && first) {
            // Tests and benchmarks: the session ends with the first completed main-frame load,
            // or the requested time after it. The line marks the moment for whoever measures.
            const int delay = state.commandLine.quitAfterLoadDelayMs;
            QObject::connect(
                first, &CZELCEFView::mainFrameLoadEnded, &app,
                [first, delay] {
                    const QByteArray url
                        = first->page() ? first->page()->url().toEncoded() : QByteArray();
                    std::fprintf(stderr, "ZEL: first page loaded: %s\n", url.constData());
                    std::fflush(stderr);
                    QTimer::singleShot(delay, qApp, &QApplication::quit);
                },
                Qt::SingleShotConnection);
        }
        // The extra home tabs open once the first page has loaded: they do not delay it.
        // Home-tab addresses may name environment variables as the home page may.
        QPointer<CMainFrame> frame = main;
        auto opened = std::make_shared<bool>(false);
        auto openHomeTabs = [frame, opened, &config] {
            if (!frame || *opened)
                return;
            *opened = true;
            openExtraHomeTabs(config, frame->tabHost());
            if (config.Browser.SetFocusTab >= 0)
                frame->tabHost()->selectTab(config.Browser.SetFocusTab);
        };
        if (first) {
            // Once the first page has loaded, or has been refused (before the window that
            // would then stand empty is closed: the home tabs keep it).
            QObject::connect(first, &CZELCEFView::mainFrameLoadEnded, main, openHomeTabs,
                Qt::SingleShotConnection);
            QObject::connect(first, &CZELCEFView::mainFrameNavigationRefused, main, openHomeTabs,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
            first->OpenBrowser(QString::fromStdString(address));
            // Keys reach the page without a click first.
            first->setFocus();
        } else if (CZELHtmlView *firstIE = main->activeHtmlView()) {
            QObject::connect(firstIE, &CZELHtmlView::documentCompleted, main, openHomeTabs,
                Qt::SingleShotConnection);
            QObject::connect(firstIE, &CZELHtmlView::mainFrameNavigationRefused, main, openHomeTabs,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
            if (state.commandLine.quitAfterLoad) {
                const int delay = state.commandLine.quitAfterLoadDelayMs;
                QObject::connect(
                    firstIE, &CZELHtmlView::documentCompleted, &app,
                    [delay](const QUrl &url) {
                        std::fprintf(
                            stderr, "ZEL: first page loaded: %s\n", url.toEncoded().constData());
                        std::fflush(stderr);
                        QTimer::singleShot(delay, qApp, &QApplication::quit);
                    },
                    Qt::SingleShotConnection);
            }
            firstIE->ViewHomePage = address;
            firstIE->Navigate(address);
            firstIE->setFocus();
        } else {
            openHomeTabs();
        }
        main->activateWindow();

        SessionTimerRunner::Actions actions;
        actions.dialogOwner = [main]() -> QWidget * { return main.data(); };
        actions.closeBrowser = [main](int reason) {
            if (main)
                main->CloseBrowser(reason);
        };
        actions.endSession = [](unsigned flags) { return EndWindowsSession(flags); };
        actions.goHome = [&config, &engine, &frames] { goHomeAction(config, engine, frames); };
        actions.runActivityScript = [&config] {
            LaunchOptions open;
            open.useShell = true;
            LaunchProgram(config.Files.ActivityScript, std::string(), open);
        };
        SessionTimerRunner timers(config, engine, actions);
        pageCommands.setSessionTimers(&timers.timers());

        // Other processes (a second start, scripts, the input-hook library, add-ons) reach the
        // main window through its handle on the message bus.
        MainWindowMessages messages(main, timers);
        std::string busError;
        if (!messages.open(&busError))
            std::fprintf(
                stderr, "ZEL: other programs cannot reach this window: %s\n", busError.c_str());
        const uint64_t window = messages.handle();
        loadFilterLibrary(config, engine, libraries, window);
        loadHookLibrary(config, libraries, window);
        loadAddons(config, libraries, window);
        // From here on a second start finds this window.
        if (window != 0)
            publishInstance(config, window);

        timers.open();
        app.exec();

        // Every window goes before the engine does.
        frames.destroyAll();
        pageCommands.setSessionTimers(nullptr);
    }

    // The session's end, in its order: the engine, the saved window layout, the libraries, the
    // shutdown script, the temporary INI copy, the cache, then the end of the desktop session
    // or a new browser.
    engine.setControl(nullptr);
    engine.setPageCommands(nullptr);
    engine.setFavorites(nullptr);
    engine.shutdown();
    // A new start may run from now on (a restart at the end needs it).
    state.SingleInstanceMutex.release();
    withdrawInstance(config);
    if (config.environment().registry)
        RestoreSystemSettings(*config.environment().registry, settingsOwner);
    if (config.Browser.RemoveStateOnClose && config.environment().registry)
        config.environment().registry->deleteKey(
            platform::Hive::CurrentUser, "Software\\Tarnhelm\\ZEL\\Workspace");
    Libraries::end(libraries.filter);
    Libraries::stopHooks(libraries.hooks);
    for (void *&module : libraries.addons)
        Libraries::end(module);
    RunScript(config, config.Files.ShutdownScript);
    removeTemporaryIniCopy(state);
    for (const std::string &file : session.TempFiles)
        std::remove(file.c_str());
    if (config.Security.ClearCacheOnClose) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (platform::fileExists(config.CachePath))
            ClearFolderContents(config.CachePath);
        QGuiApplication::restoreOverrideCursor();
        clearClipboard();
    }
    // After a stop by the system what follows is the system's: no log-off, reboot or restart.
    if (systemStop.requested())
        return 0;
    if (config.Security.LogoffOnExit)
        EndWindowsSession(EWX_LOGOFF);
    if (config.Security.RebootOnExit)
        EndWindowsSession(EWX_FORCE | EWX_REBOOT);
    if (config.Security.RestartOnClose)
        RestartBrowser(config, session.CloseReason);
    return 0;
}

} // namespace zel::ui
