// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/Downloads.h"
#include "dialogs/DesktopOpen.h"
#include "dialogs/DownloadSite.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;

namespace zel {

class ClientApp;

// The downloads of the tabs of both engines: what the engine reports about each download of a
// watched profile (the Chromium tabs' and the IE tabs'), handed to the decisions of
// access/Downloads.h and carried out.
//
// The tab a download belongs to is the DownloadSite of its page: a Chromium tab's page names its
// view; for any other page the first DownloadSite among its parents (the IE view holding the
// page's control). A page without one never downloads.
//
// A download starts only when the engine's request is accepted inside its report, so the
// decision is taken there: the tab's check (DownloadSite::checkDownload), the execute list and
// the target rules. An accepted download goes straight to its target, without a save dialog:
// the engine in this toolkit has none, and a file dialog would let the public browse the
// terminal's folders. Its target is a name no file holds yet, so nothing is replaced. Message
// boxes and the message dialog of a refusal come after the report has returned. A download the
// page's own Save already accepted (a page saved to the file the person chose) is only followed.
//
// Each report of progress puts the progress text into the status bar of the tab's window;
// on completion the disposition decides: the viewer window on the file (32), the file loaded
// in the tab (16), or the file opened (8) with the external PDF viewer or the desktop's handler
// for its type (never run itself), followed by the closing of a blank tab the download link
// opened ([Security] ExecuteCloseAboutBlank).
//
// The disposition belongs to its download, not to the process: two downloads at the same time
// each keep their own. UI thread only.
class DownloadHandler : public QObject {
    Q_OBJECT
public:
    explicit DownloadHandler(ClientApp &app, QObject *parent = nullptr);

    // Handles the downloads of profile from now on.
    void watch(QWebEngineProfile *profile);

    // Who opens the files of disposition 8 (openWithDesktopHandler unless set).
    void setDesktopOpener(DesktopOpener opener) { m_opener = std::move(opener); }
    const DesktopOpener &desktopOpener() const { return m_opener; }

    // The engine's report of a new download.
    void onDownloadRequested(QWebEngineDownloadRequest *download);

    // The tab the page's downloads belong to (null: none).
    static DownloadSite *siteOf(QWebEnginePage *page);

private:
    // A tab that may go while its download runs: the site is used only while its widget lives.
    struct Site {
        QPointer<QWidget> widget;
        DownloadSite *site = nullptr;
        DownloadSite *get() const { return widget ? site : nullptr; }
    };

    void track(
        QWebEngineDownloadRequest *download, const Site &site, DownloadDisposition disposition);
    void report(QWebEngineDownloadRequest *download, const Site &site);
    void complete(const QString &path, const Site &site, DownloadDisposition disposition);

    ClientApp &m_app;
    DesktopOpener m_opener;
};

} // namespace zel
