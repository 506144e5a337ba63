// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/PdfSpooler.h"

#include <QDir>
#include <QStringList>

namespace zel {

PdfSpooler::PdfSpooler(QObject *parent)
    : QObject(parent)
    , m_file(QDir::tempPath() + QStringLiteral("/zel-print-XXXXXX.pdf"))
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::finished, this, &PdfSpooler::onEnded);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A program that never started has no end to wait for.
        if (error == QProcess::FailedToStart)
            onEnded(-1, QProcess::CrashExit);
    });
}

PdfSpooler::~PdfSpooler()
{
    // Nothing is reported any more; the file goes with m_file.
    m_process.disconnect(this);
}

bool PdfSpooler::start(const QByteArray &pdf, SpoolRequest request)
{
    if (m_process.state() != QProcess::NotRunning || pdf.isEmpty())
        return false;
    // QTemporaryFile creates the file for its owner only: the page may hold what only this
    // person should see.
    if (!m_file.open() || m_file.write(pdf) != pdf.size() || !m_file.flush()) {
        m_file.remove();
        return false;
    }
    m_file.close();
    request.File = QDir::toNativeSeparators(m_file.fileName()).toStdString();
    QStringList arguments;
    for (const std::string &argument : SpoolArguments(request))
        arguments << QString::fromStdString(argument);
    m_process.start(QString::fromLatin1(kSpoolProgram.data(), kSpoolProgram.size()), arguments);
    return true;
}

void PdfSpooler::onEnded(int exitCode, QProcess::ExitStatus status)
{
    const QString said = QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
    // The submit program has copied the file into the print system once it has ended.
    m_file.remove();
    const bool accepted = status == QProcess::NormalExit && exitCode == 0;
    Q_EMIT finished(accepted, said.isEmpty() && !accepted ? m_process.errorString() : said);
}

} // namespace zel
