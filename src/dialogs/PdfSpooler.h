// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hands the PDF the engine made of a page to the print system: the bytes go into a private
// temporary file (readable by this user only), kSpoolProgram submits it with the arguments of
// SpoolArguments (an argument vector, no shell), and the file is removed once the program has
// ended, whatever its outcome; a spooler destroyed earlier stops the program and removes the
// file too. UI thread.

#include "access/PrintSpool.h"

#include <QObject>
#include <QProcess>
#include <QTemporaryFile>

namespace zel {

class PdfSpooler : public QObject {
    Q_OBJECT
public:
    explicit PdfSpooler(QObject *parent = nullptr);
    ~PdfSpooler() override;

    // Starts the submission of pdf with request's choices (its File is set here). false, and
    // nothing started, when the file cannot be written or the program cannot start; otherwise
    // finished follows.
    bool start(const QByteArray &pdf, SpoolRequest request);

Q_SIGNALS:
    // The print system took the print (true) or refused it; standardError holds what it said.
    void finished(bool accepted, const QString &standardError);

private:
    void onEnded(int exitCode, QProcess::ExitStatus status);

    QTemporaryFile m_file;
    QProcess m_process;
};

} // namespace zel
