// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/DesktopOpen.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QFile;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryDir;

namespace zel {

// The download-and-open dialog of a "!" line of the URL list: caption "Opening File", one line
// of status text and no buttons. It downloads DownloadUrl into a private temporary folder (the
// network on the UI thread with asynchronous replies, so the dialog stays responsive), shows
// the progress, moves the file to CachePath directly followed by its name (no separator is
// put between them) and opens it with the desktop's handler for its type; it never runs the
// file. The texts, in the order they can appear: "Download File...", "Downloading
// File...<received> pf <total>", "Canceling Download...", "File Downloaded...", "Download
// Failed...", "Error moving file.", "Error opening file.". A failure leaves its text on show
// and the dialog open. Esc or the close box cancel the download at once and end the dialog.
// A file that was opened ends the dialog. Every ending is QDialog::Rejected. UI thread only;
// one object per download.
class COpenFileDlg : public QDialog {
    Q_OBJECT
public:
    // opener: who opens the downloaded file (openWithDesktopHandler when empty).
    COpenFileDlg(const QString &cachePath, DesktopOpener opener = {}, QWidget *parent = nullptr);
    ~COpenFileDlg() override;

    // Set by the caller before exec(). Empty ends the dialog at once.
    QString DownloadUrl;

    // The status line (control "status").
    QString StatusText() const;
    // Where the file was put (empty until then).
    QString openedPath() const { return m_target; }

    int exec() override;

public Q_SLOTS:
    void reject() override;

private:
    void setStatus(const QString &text);
    void start();
    void onProgress(qint64 received, qint64 total);
    void onFinished();

    QString m_cachePath;
    DesktopOpener m_opener;
    QLabel *m_status = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QFile> m_file;
    QString m_target;
    bool m_writeFailed = false;
};

} // namespace zel
