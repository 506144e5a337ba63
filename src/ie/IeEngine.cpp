// SPDX-License-Identifier: GPL-3.0-or-later
#include "ie/IeEngine.h"

#include "config/Configuration.h"
#include "platform/Environment.h"
#include "rules/IeRules.h"

#include <QDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace zel {

namespace {
// How long the engine may still write a retired profile's files after the profile has gone.
constexpr int kFolderRemovalDelayMs = 2000;
} // namespace

IeEngine::IeEngine(const CZELConfiguration &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
{
}

IeEngine::~IeEngine()
{
    shutdown();
}

QWebEngineProfile *IeEngine::profile()
{
    if (!m_profile)
        m_profile = createProfile();
    return m_profile;
}

QString IeEngine::userAgent()
{
    return profile()->httpUserAgent();
}

QWebEngineProfile *IeEngine::createProfile()
{
    QWebEngineProfile *profile = nullptr;
    if (m_config.Browser.UseRAMCache || m_config.CachePath.empty()) {
        profile = new QWebEngineProfile(this); // off the record
    } else {
        const QDir cache(QString::fromStdString(m_config.CachePath));
        QString name = QStringLiteral("ie");
        if (m_config.Security.ClearCacheOnClose) {
            if (!m_leftoversRemoved) {
                // Nothing of an earlier run's people may reach this one, even after a crash.
                m_leftoversRemoved = true;
                for (const QString &old : cache.entryList({ QStringLiteral("ie-*") },
                         QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
                    QDir(cache.filePath(old)).removeRecursively();
            }
            name = QStringLiteral("ie-%1").arg(++m_generation);
            m_defaultFolders.removeLeftovers();
        }
        const QString storage = cache.filePath(name);
        profile = new QWebEngineProfile(name, this);
        if (m_config.Security.ClearCacheOnClose)
            m_defaultFolders.created(profile);
        profile->setPersistentStoragePath(storage);
        profile->setCachePath(storage);
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    }
    m_pageCounts[profile] = 0;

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
    Q_EMIT profileCreated(profile);
    return profile;
}

void IeEngine::adoptPage(QWebEnginePage *page)
{
    QWebEngineProfile *profile = page->profile();
    ++m_pageCounts[profile];
    connect(page, &QObject::destroyed, this, [this, profile] {
        auto it = m_pageCounts.find(profile);
        if (it == m_pageCounts.end())
            return;
        if (--it->second == 0 && profile != m_profile)
            retireProfile(profile);
    });
}

void IeEngine::renewProfile()
{
    if (!m_profile)
        return; // no IE page has been made: the next one gets a new profile anyway
    QWebEngineProfile *old = m_profile;
    m_profile = createProfile();
    if (m_pageCounts[old] == 0)
        retireProfile(old);
}

void IeEngine::retireProfile(QWebEngineProfile *profile)
{
    m_pageCounts.erase(profile);
    if (!profile->isOffTheRecord()) {
        QStringList folders { profile->persistentStoragePath() };
        if (const QString folder = m_defaultFolders.take(profile); !folder.isEmpty())
            folders.append(folder);
        for (const QString &folder : std::as_const(folders)) {
            m_retiredFolders.append(folder);
            QTimer::singleShot(kFolderRemovalDelayMs, this, [this, folder] {
                if (m_retiredFolders.contains(folder) && QDir(folder).removeRecursively())
                    m_retiredFolders.removeAll(folder);
            });
        }
    }
    // Not inside the page's own destruction: the engine tears the profile down afterwards.
    profile->deleteLater();
}

void IeEngine::removeRetiredFolders()
{
    QStringList kept;
    for (const QString &folder : std::as_const(m_retiredFolders))
        if (QDir dir(folder); dir.exists() && !dir.removeRecursively())
            kept.append(folder);
    m_retiredFolders = kept;
}

void IeEngine::shutdown()
{
    for (auto &[profile, pages] : m_pageCounts) {
        if (profile == m_profile)
            continue;
        if (!profile->isOffTheRecord())
            m_retiredFolders.append(profile->persistentStoragePath());
        if (const QString folder = m_defaultFolders.take(profile); !folder.isEmpty())
            m_retiredFolders.append(folder);
        delete profile;
    }
    m_pageCounts.clear();
    if (const QString folder = m_defaultFolders.take(m_profile); !folder.isEmpty())
        m_retiredFolders.append(folder);
    delete m_profile;
    m_profile = nullptr;
    removeRetiredFolders();
}

} // namespace zel
