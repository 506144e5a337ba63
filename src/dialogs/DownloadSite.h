// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/Downloads.h"

#include <string>

class QString;
class QWidget;

namespace zel {

// What a download needs of the tab whose page asked for it, whichever engine shows the tab.
// Declared here, below both engines' folders, so that one download handler serves the tabs of
// both: the Chromium view and the IE view each implement it. UI thread only.
class DownloadSite {
public:
    virtual ~DownloadSite() = default;
    // The tab's widget: owner of the refusal's boxes and dialogs; the site lives as long as it.
    virtual QWidget *downloadWidget() = 0;
    // The decision before the download (DecideDownload with the tab's engine and flags); the
    // effects of its access check run after the engine's report.
    virtual DownloadDecision checkDownload(const DownloadRequest &request) = 0;
    // A progress text for pane 0 of the tab's window.
    virtual void downloadStatusText(const QString &text) = 0;
    // What follows a complete download: the viewer window on the file, the file loaded in the
    // tab, the address of the tab's page ("about:blank" when it has shown nothing, so that the
    // blank tab a download link opened is known) and closing that tab.
    virtual void showDownloadInViewer(const QString &address) = 0;
    virtual void loadDownloadInTab(const QString &address) = 0;
    virtual std::string downloadTabAddress() const = 0;
    virtual void closeDownloadTab() = 0;
};

} // namespace zel
