// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/Downloads.h"
#include "dialogs/DesktopOpen.h"

#include <QObject>
#include <QPointer>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace zel {

class ClientApp;
class CZELCEFView;

// The downloads of the Chromium tabs: what the engine reports about each download of an
// ordinary profile, handed to the decisions of access/Downloads.h and carried out.
//
// A download starts only when the engine's request is accepted inside its report, so the
// decision is taken there: the view's check (CZELCEFView::checkDownload), the execute list and
// the target rules. An accepted download goes straight to its target, without a save dialog:
// the engine in this toolkit has none, and a file dialog would let the public browse the
// terminal's folders. Its target is a name no file holds yet, so nothing is replaced. Message
// boxes and the message dialog of a refusal come after the report has returned.
//
// Each report of progress puts the progress text into the status bar of the view's window;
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

private:
    void track(QWebEngineDownloadRequest *download, QPointer<CZELCEFView> view,
        DownloadDisposition disposition);
    void report(QWebEngineDownloadRequest *download, const QPointer<CZELCEFView> &view);
    void complete(
        const QString &path, const QPointer<CZELCEFView> &view, DownloadDisposition disposition);

    ClientApp &m_app;
    DesktopOpener m_opener;
};

} // namespace zel
