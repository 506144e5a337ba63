// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/ClientApp.h"

#include "access/FilterList.h"
#include "access/LoadError.h"
#include "access/PageRules.h"
#include "app/Version.h"
#include "chromium/ClientHandler.h"
#include "chromium/DownloadHandler.h"
#include "chromium/EngineProcess.h"
#include "chromium/ErrorPage.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "platform/MessageBox.h"
#include "rules/UserAgent.h"

#include <QDir>
#include <QLocale>
#include <QTimer>
#include <QUuid>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlScheme>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <cstdlib>

namespace zel {

// Decides the user agent of every request the profile makes. Keeps no state but what it reads.
class UserAgentInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    UserAgentInterceptor(ClientApp &app)
        : m_app(app)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const CZELConfiguration &config = m_app.config();
        if (config.Security.CheckURLAllRequests && !isNavigation(info.resourceType())
            && !isPdfViewerResource(info)) {
            const CFileAccess files = m_app.fileAccess(nullptr);
            AccessContext context { config, files, m_app.historyLog() };
            context.UrlFilterSuspended = m_app.session().UrlFilterSuspended;
            const std::string url = info.requestUrl().toString(QUrl::FullyEncoded).toStdString();
            if (DecideRequest(context, url) == RequestVerdict::Block) {
                // The page sees a failed request, as for a network error.
                info.block(true);
                return;
            }
        }
        const bool searchListRule = !config.Security.CheckUserAgent;
        // The engine does not let an interceptor read the request's headers; the profile's
        // agent is what the request carries unless a rule here changed it.
        const std::string present
            = searchListRule ? m_app.profile()->httpUserAgent().toStdString() : std::string();
        const UserAgentListLookup lookup = [this, &config](const std::string &host) {
            const CFileAccess files = m_app.fileAccess(m_app.historyLog());
            std::string value;
            if (files.CheckFilterList(UserAgentList, config.Files.UserAgentFilterFile, host, &value)
                == FilterAllow)
                return std::optional<std::string>(value);
            return std::optional<std::string>();
        };
        const std::optional<std::string> agent = DecideUserAgent(
            config, info.requestUrl().toString().toStdString(), present, searchListRule, lookup);
        if (agent)
            info.setHttpHeader("User-Agent", QByteArray::fromStdString(*agent));
    }

private:
    // The engine's built-in PDF viewer is an extension of the engine's own: its pages and the
    // engine's shared resources they use come from inside the engine, not from the page that
    // showed the PDF (whose address passed the view's decision). Its fixed identifier is the
    // host; a page cannot register a scheme or an extension of that name.
    static bool isPdfViewerResource(const QWebEngineUrlRequestInfo &info)
    {
        static const QString viewer = QStringLiteral("mhjfbmdgcfjbbpaeojofohoefgiehjai");
        const QUrl url = info.requestUrl();
        if (url.scheme() == QLatin1String("chrome-extension"))
            return url.host() == viewer;
        return url.scheme() == QLatin1String("chrome") && url.host() == QLatin1String("resources")
            && info.initiator().scheme() == QLatin1String("chrome-extension")
            && info.initiator().host() == viewer;
    }

    // Navigations of frames pass the access decision of their view already.
    static bool isNavigation(QWebEngineUrlRequestInfo::ResourceType type)
    {
        return type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
            || type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame
            || type == QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadMainFrame
            || type == QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame;
    }

    ClientApp &m_app;
};

ClientApp::ClientApp(const CZELConfiguration &config, SessionState &session,
    const CHistoryLog *historyLog, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_session(session)
    , m_historyLog(historyLog)
    , m_readyToken(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

CFileAccess ClientApp::fileAccess(const CHistoryLog *history) const
{
    return CFileAccess(m_config, m_session.FilterLists, history,
        m_handler ? m_handler->filterFunction() : nullptr);
}

void ClientApp::toggleUrlFilter()
{
    m_session.toggleUrlFilter(m_config);
    Q_EMIT urlFilterToggled();
}

void ClientApp::setUrlFilterSuspended(bool suspended)
{
    m_session.UrlFilterSuspended = suspended;
    Q_EMIT urlFilterToggled();
}

DialogSession ClientApp::dialogSession()
{
    DialogSession session;
    session.overrideAction = [this] { toggleUrlFilter(); };
    session.keywordAttempts = &m_keywordAttempts;
    session.navigationCheck = [this](const std::string &url, bool isMainFrame) {
        const CFileAccess files = fileAccess(m_historyLog);
        AccessContext context { m_config, files, m_historyLog };
        context.UrlFilterSuspended = m_session.UrlFilterSuspended;
        return CheckDialogNavigation(context, url, isMainFrame) == NavigationVerdict::Allow;
    };
    return session;
}

ClientApp::~ClientApp()
{
    shutdown();
}

std::vector<std::string> ClientApp::engineFlags(const CZELConfiguration &config)
{
    std::vector<std::string> flags;
    if (config.Browser.DisableGPURendering)
        flags.push_back("--disable-gpu");
    if (config.Browser.EnableDebugLogging) {
        // The engine's own severities: 1 verbose, 2 info, 3 warning, 4 error, 5 fatal,
        // 0 its default; Chromium's log levels count from info = 0.
        const int severity = config.Browser.DebugLoggingLevel;
        flags.push_back("--enable-logging=stderr");
        if (severity == 1)
            flags.push_back("--v=1");
        else if (severity >= 2 && severity <= 5)
            flags.push_back("--log-level=" + std::to_string(severity - 2));
    }
    if (!config.Browser.DefaultLanguage.empty())
        flags.push_back("--lang=" + config.Browser.DefaultLanguage);
    return flags;
}

std::string ClientApp::chromiumVersion()
{
    return qWebEngineChromiumVersion();
}

int ClientApp::chromiumBuildNumber()
{
    // "major.minor.build.patch"
    const QStringList parts = QString::fromLatin1(qWebEngineChromiumVersion()).split('.');
    return parts.value(2).toInt();
}

std::string ClientApp::processUserAgent(const CZELConfiguration &config)
{
    if (!config.Browser.UserAgent.empty())
        return config.Browser.UserAgent;
    if (config.Browser.DisableZELUserAgent)
        return {};
    return productUserAgent(config.Browser.UserAgentAdd, versionText(), chromiumVersion());
}

void ClientApp::checkEngineVersionRecord(CZELConfiguration &config)
{
    if (!config.environment().registry)
        return;
    platform::Registry &registry = *config.environment().registry;
    const char *key = "Software\\Tarnhelm\\ZEL";
    const uint32_t build = static_cast<uint32_t>(chromiumBuildNumber());
    const std::optional<platform::RegValue> recorded
        = registry.get(platform::Hive::CurrentUser, key, "CEF_Version");
    const uint32_t previous = recorded && recorded->type == platform::ValueType::DWord
        ? static_cast<uint32_t>(recorded->number)
        : 0;
    if (previous == build)
        return;
    registry.set(platform::Hive::CurrentUser, key, "CEF_Version", platform::RegValue::dword(build));
    config.Security.ClearCacheOnClose = true;
}

bool ClientApp::start()
{
    if (profile())
        return true;

    addEngineFlags(engineFlags(m_config));
    const struct {
        const char *name;
        const std::string &value;
    } googleKeys[] = {
        { "GOOGLE_API_KEY", m_config.GoogleAPI.GOOGLE_API_KEY },
        { "GOOGLE_DEFAULT_CLIENT_ID", m_config.GoogleAPI.GOOGLE_DEFAULT_CLIENT_ID },
        { "GOOGLE_DEFAULT_CLIENT_SECRET", m_config.GoogleAPI.GOOGLE_DEFAULT_CLIENT_SECRET },
    };
    for (const auto &key : googleKeys)
        if (!key.value.empty())
            setenv(key.name, key.value.c_str(), 1);
    if (!m_config.Browser.DefaultLanguage.empty())
        QLocale::setDefault(QLocale(QString::fromStdString(m_config.Browser.DefaultLanguage)));

    m_handler = std::make_unique<ClientHandler>(*this);
    m_downloads = std::make_unique<DownloadHandler>(*this);
    m_interceptor = std::make_unique<UserAgentInterceptor>(*this);
    m_profiles = new PersonProfiles(
        m_config, { QStringLiteral("profile"), QStringLiteral("zel"), QString() },
        [this](QWebEngineProfile *profile) { configureProfile(profile); }, this);
    // A profile that goes no longer reaches the interceptor, which may go first.
    connect(m_profiles, &PersonProfiles::profileRetiring, this,
        [](QWebEngineProfile *profile) { profile->setUrlRequestInterceptor(nullptr); });
    m_profiles->current();
    return true;
}

void ClientApp::configureProfile(QWebEngineProfile *profile)
{

    const std::string agent = processUserAgent(m_config);
    if (!agent.empty())
        profile->setHttpUserAgent(QString::fromStdString(agent));
    if (!m_config.Browser.DefaultLanguage.empty())
        profile->setHttpAcceptLanguage(QString::fromStdString(m_config.Browser.DefaultLanguage));

    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, true);
    // The program decides about every pop-up itself.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // PDF documents show in the engine's own viewer (the viewer windows rely on it) instead of
    // becoming downloads.
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);

    // The engine reports the end of a load only once the whole tab stops loading, so a page
    // that navigates from its own load handler would never count as loaded. The main
    // document's ready notice comes in order with the page's own navigations.
    QWebEngineScript ready;
    ready.setName(QString::fromLatin1(ClientHandler::kDocumentReadyScript));
    ready.setInjectionPoint(QWebEngineScript::DocumentReady);
    ready.setWorldId(QWebEngineScript::ApplicationWorld);
    ready.setRunsOnSubFrames(false);
    // A page can write console lines that claim to come from this script, but it cannot
    // read the script: the notice carries a secret of this run.
    ready.setSourceCode(QStringLiteral("console.log('%1')").arg(m_readyToken));
    profile->scripts()->insert(ready);

    // The built-in error page; the scheme exists only when it was registered before the
    // application (start-up does that).
    const QByteArray errorScheme(
        kErrorPageScheme.data(), static_cast<qsizetype>(kErrorPageScheme.size()));
    if (QWebEngineUrlScheme::schemeByName(errorScheme).name() == errorScheme)
        profile->installUrlSchemeHandler(
            errorScheme, new ErrorPageSchemeHandler(*m_handler, profile));
    profile->setUrlRequestInterceptor(m_interceptor.get());
    m_downloads->watch(profile);
}

void ClientApp::adoptPage(QWebEnginePage *page)
{
    if (m_profiles)
        m_profiles->adoptPage(page);
}

void ClientApp::renewProfile()
{
    m_mediaCaptureAnswers.forget();
    if (m_profiles)
        m_profiles->renew();
}

void ClientApp::clearCookies()
{
    // After the engine's shutdown there is no store to ask: saying the cookies went would be
    // untrue.
    QWebEngineProfile *current = profile();
    if (!current) {
        platform::showMessageBox("Failed to clear the Cookies");
        return;
    }
    // The store takes the request without a result, ahead of every later request of the
    // profile's pages; a request it was given is carried out.
    current->cookieStore()->deleteAllCookies();
    platform::showMessageBox("The Cookies have been cleared");
}

void ClientApp::shutdown()
{
    if (!profile())
        return;
    Q_EMIT engineShutdown();
    m_profiles->shutdown();
    m_interceptor.reset();
    m_handler.reset();
}

} // namespace zel
