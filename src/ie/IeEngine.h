// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chromium/PersonProfiles.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QWebEnginePage;
class QWebEngineProfile;

namespace zel {

class CZELConfiguration;

// The engine of the IE tabs: one Qt WebEngine profile of their own, apart from the Chromium
// tabs' profile, so that cookies, cache, storage and user agent are not shared between the two
// kinds of tab.
//
// The profile keeps its storage in the sub-folder "ie" of CachePath (emptied with the rest of
// CachePath at the end of a session with [Security] ClearCacheOnClose); with [Browser]
// UseRAMCache, or without a CachePath, it is off the record. With ClearCacheOnClose each person
// gets a profile of their own (renewProfile) in a fresh folder "ie-N", and folders of that
// form an earlier run left are removed before the first profile is made.
//
// Its user agent is the engine's own with the station tag of ieUserAgent (AddStationToUserAgent).
//
// Made when the first IE tab needs it; UI thread only.
class IeEngine : public QObject {
    Q_OBJECT
public:
    explicit IeEngine(const CZELConfiguration &config, QObject *parent = nullptr);
    ~IeEngine() override;

    const CZELConfiguration &config() const { return m_config; }
    // The profile new IE pages get (made at the first call).
    QWebEngineProfile *profile() { return m_profiles.current(); }
    // The user agent the profile's requests carry.
    QString userAgent();

    // Every page of the IE tabs announces itself, so that a renewed profile goes with the last
    // page of it.
    void adoptPage(QWebEnginePage *page) { m_profiles.adoptPage(page); }
    // A clean terminal for the next person: later IE pages get a new, empty profile; the old
    // one and its folder go once its last page has gone.
    void renewProfile() { m_profiles.renew(); }
    // The end of the session: the pages have gone; the profiles go now and the folders of
    // renewed ones with them.
    void shutdown() { m_profiles.shutdown(); }

    QStringList retiredProfileFolders() const { return m_profiles.retiredFolders(); }

Q_SIGNALS:
    // A profile was made (the first, or a renewed one): its downloads are to be watched.
    void profileCreated(QWebEngineProfile *profile);

private:
    // The IE tabs' settings of a new profile.
    void configureProfile(QWebEngineProfile *profile);

    const CZELConfiguration &m_config;
    PersonProfiles m_profiles;
};

} // namespace zel
