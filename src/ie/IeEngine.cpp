// SPDX-License-Identifier: GPL-3.0-or-later
#include "ie/IeEngine.h"

#include "config/Configuration.h"
#include "platform/Environment.h"
#include "rules/IeRules.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace zel {

IeEngine::IeEngine(const CZELConfiguration &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_profiles(config, { QStringLiteral("ie"), QStringLiteral("ie"), QStringLiteral("ie") },
          [this](QWebEngineProfile *profile) { configureProfile(profile); })
{
    connect(&m_profiles, &PersonProfiles::profileCreated, this, &IeEngine::profileCreated);
}

IeEngine::~IeEngine()
{
    shutdown();
}

QString IeEngine::userAgent()
{
    return profile()->httpUserAgent();
}

void IeEngine::configureProfile(QWebEngineProfile *profile)
{
    // The engine's own agent is the base; the station tag is read when the profile is made.
    const std::string station = platform::stationName(m_config.Security.StationEnvironmentVariable);
    profile->setHttpUserAgent(QString::fromStdString(
        ieUserAgent(m_config, profile->httpUserAgent().toStdString(), station)));
    if (!m_config.Browser.DefaultLanguage.empty())
        profile->setHttpAcceptLanguage(QString::fromStdString(m_config.Browser.DefaultLanguage));

    QWebEngineSettings *settings = profile->settings();
    // New windows reach the view's new-window event, which decides about them.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // The control never showed script error dialogs; the engine shows none either.
}

} // namespace zel
