// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/ProfileFolders.h"

#include <QDir>
#include <QStandardPaths>
#include <QWebEngineProfile>

#include <utility>

namespace zel {

PersonProfileFolders::PersonProfileFolders(QString pattern)
    : m_pattern(std::move(pattern))
{
}

// The flag is set before the work, so the body runs once per object; a missing data location or a
// folder that resists removal is not tried again later.
void PersonProfileFolders::removeLeftovers()
{
    if (m_leftoversRemoved)
        return;
    m_leftoversRemoved = true;
    // The engine's default folder for a named profile's own files.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        return;
    // Only direct subfolders that match the pattern are removed, and symbolic links among them are
    // not followed.
    const QDir parent(data + "/QtWebEngine");
    for (const QString &old :
        parent.entryList({ m_pattern }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        QDir(parent.filePath(old)).removeRecursively();
}

void PersonProfileFolders::created(QWebEngineProfile *profile)
{
    const QString folder = profile->persistentStoragePath();
    // A profile with no storage path is not recorded, so take returns an empty string for it.
    if (!folder.isEmpty())
        m_folders.insert(profile, folder);
}

QString PersonProfileFolders::take(QWebEngineProfile *profile)
{
    return m_folders.take(profile);
}

} // namespace zel
