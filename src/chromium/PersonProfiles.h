// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chromium/ProfileFolders.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class QWebEnginePage;
class QWebEngineProfile;

namespace zel {

class CZELConfiguration;

// The engine profiles of one kind of tab and their folders, for both engines: one profile for
// the whole session, or with [Security] ClearCacheOnClose one per person in a fresh folder
// "<prefix>-N" of CachePath (renew). Off the record with [Browser] UseRAMCache or without a
// CachePath.
//
// A person's profile goes once its last page has gone (adoptPage counts them); its folders (its
// storage and the engine's default folder for its name) are removed two seconds later and
// looked at once more after that, since the engine may still write its last files and make the
// folder again; what cannot be removed waits for the end of the session (shutdown). The folders
// "<prefix>-*" an earlier run left (after a crash) go before the first person's profile is made.
//
// UI thread only.
class PersonProfiles : public QObject {
    Q_OBJECT
public:
    struct Naming {
        QString prefix; // "profile": the per-person folders and profiles "profile-N"
        QString sharedName; // the profile's name without ClearCacheOnClose
        QString
            sharedFolder; // its folder in CachePath without ClearCacheOnClose (empty: CachePath)
    };
    // configure: the engine's own settings of a new profile (agent, scripts, interceptor, ...).
    PersonProfiles(const CZELConfiguration &config, Naming naming,
        std::function<void(QWebEngineProfile *)> configure, QObject *parent = nullptr);
    ~PersonProfiles() override;

    // The profile new pages get (made at the first call).
    QWebEngineProfile *current();
    // The profile of now, or null before current() has made one.
    QWebEngineProfile *existing() const { return m_profile; }
    void adoptPage(QWebEnginePage *page);
    // A clean terminal for the next person: later pages get a new, empty profile; the old one
    // goes with its last page.
    void renew();
    // The end of the session: the pages have gone; every profile and folder goes now.
    void shutdown();
    // The folders of retired profiles not yet found gone.
    QStringList retiredFolders() const { return m_retiredFolders; }

Q_SIGNALS:
    // A profile was made (the first, or a renewed one).
    void profileCreated(QWebEngineProfile *profile);
    // A profile goes (before it is deleted).
    void profileRetiring(QWebEngineProfile *profile);

private:
    QWebEngineProfile *create();
    void retire(QWebEngineProfile *profile);
    void scheduleFolderRemoval(const QString &folder);
    void removeRetiredFolder(const QString &folder);
    void removeRetiredFolders();

    const CZELConfiguration &m_config;
    Naming m_naming;
    std::function<void(QWebEngineProfile *)> m_configure;
    QWebEngineProfile *m_profile = nullptr;
    int m_generation = 0;
    bool m_leftoversRemoved = false;
    std::map<QWebEngineProfile *, int> m_pageCounts;
    QStringList m_retiredFolders;
    PersonProfileFolders m_defaultFolders;
};

} // namespace zel
