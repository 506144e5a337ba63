// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

class QWebEngineProfile;

namespace zel {

// A named engine profile keeps a file of its own in the engine's default folder for its name
// (<application data>/QtWebEngine/<name>), whatever folder the program gives it: the salt of
// the media-device identifiers its pages see. For the profiles made per person those folders
// go with their profile, and an earlier run's (a crash leaves them) go when the first person's
// profile is made, so that no person's pages see another's identifiers.
class PersonProfileFolders {
public:
    // pattern: the names of the per-person profiles ("profile-*").
    explicit PersonProfileFolders(QString pattern);

    // Before a per-person profile is made (only the first call does anything): the folders of
    // an earlier run go, before the engine can read one of them for the new profile.
    void removeLeftovers();
    // Right after the profile is made, before it gets the program's folder.
    void created(QWebEngineProfile *profile);
    // The default folder of a profile that goes, for the caller's removal (empty when none).
    QString take(QWebEngineProfile *profile);

private:
    QString m_pattern;
    bool m_leftoversRemoved = false;
    QHash<QWebEngineProfile *, QString> m_folders;
};

} // namespace zel
