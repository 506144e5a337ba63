// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/COpenFileDlg.h"

#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace zel {

namespace {

// The file name the download is kept under: the last segment of the address's path, never a
// name that would leave the folder.
QString fileNameOf(const QUrl &url)
{
    // QFileInfo keeps what follows the last '/', so "/docs/a.pdf" gives "a.pdf"; a path ending in
    // '/' gives "" and so "download", as do "." and "..".
    QString name = QFileInfo(url.path()).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("download");
    return name;
}

} // namespace

// An empty opener falls back to openWithDesktopHandler; the status label is the dialog's only
// control.
COpenFileDlg::COpenFileDlg(const QString &cachePath, DesktopOpener opener, QWidget *parent)
    : QDialog(parent)
    , m_cachePath(cachePath)
    , m_opener(opener ? std::move(opener) : DesktopOpener(&openWithDesktopHandler))
{
    setWindowTitle(QStringLiteral("Opening File"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    // Plain text, so no status string is ever taken as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setMinimumWidth(360);
    layout->addWidget(m_status);
}

COpenFileDlg::~COpenFileDlg()
{
    // Disconnecting before abort keeps the finished signal that abort raises from reaching
    // onFinished while the dialog is being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QString COpenFileDlg::StatusText() const
{
    return m_status->text();
}

void COpenFileDlg::setStatus(const QString &text)
{
    m_status->setText(text);
}

int COpenFileDlg::exec()
{
    // No window is shown for an empty address.
    if (DownloadUrl.isEmpty())
        return QDialog::Rejected;
    // The download starts once the dialog's own loop runs, so every report reaches it.
    QTimer::singleShot(0, this, &COpenFileDlg::start);
    return QDialog::exec();
}

void COpenFileDlg::start()
{
    setStatus(QStringLiteral("Download File..."));
    // QTemporaryDir fills in the XXXXXX and removes the folder, with whatever is left in it, when
    // m_folder goes.
    m_folder = std::make_unique<QTemporaryDir>(
        QString::fromStdString(platform::tempFolder()) + QStringLiteral("zel_download_XXXXXX"));
    const QUrl url(DownloadUrl);
    // These early failures make no reply, so nothing follows them: the failure text stays until
    // Esc or the close box.
    if (!m_folder->isValid()) {
        setStatus(QStringLiteral("Download Failed..."));
        return;
    }
    m_file = std::make_unique<QFile>(m_folder->filePath(fileNameOf(url)));
    if (!m_file->open(QIODevice::WriteOnly)) {
        setStatus(QStringLiteral("Download Failed..."));
        return;
    }
    m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Redirects are followed, except from https to plain http.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    // Each chunk is written as it arrives; a failed write is only noted here and judged when the
    // reply ends.
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_file->write(m_reply->readAll()) < 0)
            m_writeFailed = true;
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, &COpenFileDlg::onProgress);
    connect(m_reply, &QNetworkReply::finished, this, &COpenFileDlg::onFinished);
}

void COpenFileDlg::onProgress(qint64 received, qint64 total)
{
    setStatus(QStringLiteral("Downloading File...%1 pf %2").arg(received).arg(total));
}

void COpenFileDlg::onFinished()
{
    // m_reply is cleared first so a later reject() does not touch a finished reply; deleteLater
    // keeps it readable until this function returns.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    if (m_file->isOpen()) {
        // Writes whatever arrived after the last readyRead.
        if (reply->bytesAvailable() > 0 && m_file->write(reply->readAll()) < 0)
            m_writeFailed = true;
        m_file->close();
    }
    if (reply->error() != QNetworkReply::NoError || m_writeFailed) {
        // The partial file goes; the temporary folder goes with m_folder.
        m_file->remove();
        setStatus(QStringLiteral("Download Failed..."));
        return;
    }
    setStatus(QStringLiteral("File Downloaded..."));

    // Beside the cache folder: its path directly followed by the file's name.
    const QString target = m_cachePath + QFileInfo(m_file->fileName()).fileName();
    // An earlier file of the same name at the target is replaced.
    if (QFile::exists(target))
        QFile::remove(target);
    if (!m_file->rename(target)) {
        setStatus(QStringLiteral("Error moving file."));
        return;
    }
    m_target = target;
    if (!m_opener(target)) {
        setStatus(QStringLiteral("Error opening file."));
        return;
    }
    done(QDialog::Rejected);
}

void COpenFileDlg::reject()
{
    if (m_reply) {
        setStatus(QStringLiteral("Canceling Download..."));
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        // abort emits finished at once, so the reply is disconnected first to keep onFinished from
        // running on a cancelled download.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    QDialog::reject();
}

} // namespace zel
