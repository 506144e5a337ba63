// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/PersonProfiles.h"

#include "config/Configuration.h"

#include <QDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace zel {

namespace {
// How long the engine may still write a retired profile's files after the profile has gone.
constexpr int kFolderRemovalDelayMs = 2000;
} // namespace

PersonProfiles::PersonProfiles(const CZELConfiguration &config, Naming naming,
    std::function<void(QWebEngineProfile *)> configure, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_naming(std::move(naming))
    , m_configure(std::move(configure))
    , m_defaultFolders(m_naming.prefix + QStringLiteral("-*"))
{
}

PersonProfiles::~PersonProfiles()
{
    shutdown();
}

QWebEngineProfile *PersonProfiles::current()
{
    if (!m_profile)
        m_profile = create();
    return m_profile;
}

QWebEngineProfile *PersonProfiles::create()
{
    QWebEngineProfile *profile = nullptr;
    if (m_config.Browser.UseRAMCache || m_config.CachePath.empty()) {
        profile = new QWebEngineProfile(this); // off the record
    } else {
        const QDir cache(QString::fromStdString(m_config.CachePath));
        QString name = m_naming.sharedName;
        QString storage = m_naming.sharedFolder.isEmpty() ? cache.path()
                                                          : cache.filePath(m_naming.sharedFolder);
        if (m_config.Security.ClearCacheOnClose) {
            if (!m_leftoversRemoved) {
                // Nothing of an earlier run's people may reach this one, even after a crash.
                m_leftoversRemoved = true;
                for (const QString &old :
                    cache.entryList({ m_naming.prefix + QStringLiteral("-*") },
                        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
                    QDir(cache.filePath(old)).removeRecursively();
            }
            // A folder per person, so that the next one starts empty.
            name = QStringLiteral("%1-%2").arg(m_naming.prefix).arg(++m_generation);
            storage = cache.filePath(name);
            m_defaultFolders.removeLeftovers();
        }
        profile = new QWebEngineProfile(name, this);
        if (m_config.Security.ClearCacheOnClose)
            m_defaultFolders.created(profile);
        profile->setPersistentStoragePath(storage);
        profile->setCachePath(storage);
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    }
    m_pageCounts[profile] = 0;
    if (m_configure)
        m_configure(profile);
    Q_EMIT profileCreated(profile);
    return profile;
}

void PersonProfiles::adoptPage(QWebEnginePage *page)
{
    QWebEngineProfile *profile = page->profile();
    ++m_pageCounts[profile];
    connect(page, &QObject::destroyed, this, [this, profile] {
        auto it = m_pageCounts.find(profile);
        if (it == m_pageCounts.end())
            return;
        if (--it->second == 0 && profile != m_profile)
            retire(profile);
    });
}

void PersonProfiles::renew()
{
    if (!m_profile)
        return; // no page has been made: the next one gets a new profile anyway
    QWebEngineProfile *old = m_profile;
    m_profile = create();
    if (m_pageCounts[old] == 0)
        retire(old);
}

void PersonProfiles::retire(QWebEngineProfile *profile)
{
    m_pageCounts.erase(profile);
    Q_EMIT profileRetiring(profile);
    if (!profile->isOffTheRecord()) {
        QStringList folders { profile->persistentStoragePath() };
        if (const QString folder = m_defaultFolders.take(profile); !folder.isEmpty())
            folders.append(folder);
        for (const QString &folder : std::as_const(folders)) {
            m_retiredFolders.append(folder);
            scheduleFolderRemoval(folder);
        }
    }
    // Not inside the page's own destruction: the engine tears the profile down afterwards.
    profile->deleteLater();
}

void PersonProfiles::scheduleFolderRemoval(const QString &folder)
{
    // Each folder gets that time from its own retirement: one removal for all would catch a
    // folder whose profile is still being torn down when people follow each other quickly.
    QTimer::singleShot(
        kFolderRemovalDelayMs, this, [this, folder] { removeRetiredFolder(folder); });
}

void PersonProfiles::removeRetiredFolder(const QString &folder)
{
    if (!m_retiredFolders.contains(folder))
        return;
    QDir dir(folder);
    if (!dir.exists()) {
        m_retiredFolders.removeAll(folder);
        return;
    }
    // The engine may still write its last files (cache indexes, network state) after the
    // folder has gone, which makes the folder again: it leaves the list only once a later look
    // finds it gone. What cannot be removed waits for the end of the session.
    if (dir.removeRecursively())
        scheduleFolderRemoval(folder);
}

void PersonProfiles::removeRetiredFolders()
{
    QStringList kept;
    for (const QString &folder : std::as_const(m_retiredFolders))
        if (QDir dir(folder); dir.exists() && !dir.removeRecursively())
            kept.append(folder);
    m_retiredFolders = kept;
}

void PersonProfiles::shutdown()
{
    for (auto &[profile, pages] : m_pageCounts) {
        if (profile == m_profile)
            continue;
        Q_EMIT profileRetiring(profile);
        if (!profile->isOffTheRecord())
            m_retiredFolders.append(profile->persistentStoragePath());
        if (const QString folder = m_defaultFolders.take(profile); !folder.isEmpty())
            m_retiredFolders.append(folder);
        delete profile;
    }
    m_pageCounts.clear();
    if (m_profile) {
        Q_EMIT profileRetiring(m_profile);
        if (const QString folder = m_defaultFolders.take(m_profile); !folder.isEmpty())
            m_retiredFolders.append(folder);
        delete m_profile;
        m_profile = nullptr;
    }
    removeRetiredFolders();
}

} // namespace zel
