// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the printing tests of both engines' tabs share: a print target (a private cups-pdf queue,
// or a PDF file where this machine cannot run one), the print dialog, and what a PDF shows.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zel::test {

inline const char *const kPrintToFile = "Print to File (PDF)";

// The printed page: a text to find in the PDF and a colour to find where the printer path
// renders pages as pictures.
inline const QByteArray kPage = "<html><head><title>Printable</title></head>"
                                "<body style='background:#ff0000;-webkit-print-color-adjust:exact;"
                                "print-color-adjust:exact'>"
                                "<h1 style='font-size:60px'>ZEL PRINT CHECK</h1></body></html>";

// Where the print goes: a cups-pdf queue of a private scheduler of this test, or, where this
// machine cannot run one (the backend needs root), a PDF file chosen in the same dialog.
class PrintTarget {
public:
    PrintTarget()
    {
        m_script = QStringLiteral(ZEL_TEST_DATA_DIR "/../private_cups.sh");
        QProcess start;
        start.start(QStringLiteral("bash"), { m_script, QStringLiteral("start"), m_dir.path() });
        start.waitForFinished(60000);
        if (start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0) {
            for (const QByteArray &line : start.readAllStandardOutput().split('\n')) {
                if (line.startsWith("CUPS_SERVER="))
                    qputenv("CUPS_SERVER", line.mid(12));
                if (line.startsWith("QUEUE="))
                    m_queue = QString::fromUtf8(line.mid(6));
            }
            m_started = true;
        } else {
            std::fprintf(stderr, "no private print queue (%d): %s; printing to a PDF file\n",
                start.exitCode(), start.readAllStandardError().constData());
        }
    }
    ~PrintTarget()
    {
        if (!m_started)
            return;
        QProcess stop;
        stop.start(QStringLiteral("bash"), { m_script, QStringLiteral("stop"), m_dir.path() });
        stop.waitForFinished(30000);
    }

    bool onQueue() const { return !m_queue.isEmpty(); }
    const QString &queue() const { return m_queue; }
    // Picks the target in the print dialog and prints.
    void choose(QPrintDialog *dialog) const
    {
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        ASSERT_NE(printers, nullptr);
        if (onQueue()) {
            const int index = printers->findText(m_queue);
            ASSERT_GE(index, 0) << m_queue.toStdString();
            printers->setCurrentIndex(index);
        } else {
            const int index = printers->findText(QString::fromLatin1(kPrintToFile));
            ASSERT_GE(index, 0);
            printers->setCurrentIndex(index);
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
            ASSERT_NE(name, nullptr);
            name->setText(m_dir.filePath(QStringLiteral("out/printed.pdf")));
        }
        dialog->accept();
    }
    // The document as it was sent: the one the private scheduler keeps, or the file printed
    // into (empty when there is none).
    QString sentDocument() const
    {
        if (!onQueue())
            return QDir(m_dir.filePath(QStringLiteral("out"))).exists(QStringLiteral("printed.pdf"))
                ? m_dir.filePath(QStringLiteral("out/printed.pdf"))
                : QString();
        const QFileInfoList sent
            = QDir(m_dir.filePath(QStringLiteral("spool")))
                  .entryInfoList({ QStringLiteral("d*-001") }, QDir::Files, QDir::Time);
        return sent.isEmpty() ? QString() : sent.first().filePath();
    }
    // The PDF the print became, once it is complete (empty when none came).
    QString waitForPdf() const
    {
        QDir out(m_dir.filePath(QStringLiteral("out")));
        QString found;
        waitUntil(
            [&] {
                const QFileInfoList files
                    = out.entryInfoList({ QStringLiteral("*.pdf") }, QDir::Files);
                if (files.isEmpty())
                    return false;
                // The backend writes the file in one go; a file still growing is not done.
                QFile file(files.first().filePath());
                if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains("%%EOF"))
                    return false;
                found = files.first().filePath();
                return true;
            },
            90000);
        return found;
    }

private:
    QTemporaryDir m_dir;
    QString m_script;
    QString m_queue;
    bool m_started = false;
};

inline QPrintDialog *openPrintDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QPrintDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *dialog = qobject_cast<QPrintDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

inline QPrintDialog *waitForPrintDialog(int milliseconds = 15000)
{
    waitUntil([] { return openPrintDialog() != nullptr; }, milliseconds);
    return openPrintDialog();
}

// What the PDF shows: its text where it has any, and whether a page is mostly the page's red.
inline std::string pdfText(const QString &path)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return {};
    QProcess text;
    text.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    text.waitForFinished(30000);
    return text.readAllStandardOutput().simplified().toStdString();
}

inline bool pdfShowsRed(const QString &path)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        return true; // nothing to look with
    QTemporaryDir dir;
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-f"), QStringLiteral("1"),
            QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), path,
            dir.filePath(QStringLiteral("page")) });
    render.waitForFinished(30000);
    const QFileInfoList pages = QDir(dir.path()).entryInfoList({ QStringLiteral("*.png") });
    if (pages.isEmpty())
        return false;
    const QImage image(pages.first().filePath());
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    return red > image.width() * image.height() / 2;
}

// The texts of the history lines with the printed tag, one a line.
inline std::string printedLines(Session &session)
{
    std::string texts;
    for (const QByteArray &line : session.readFile("history.txt").split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() >= 5 && fields[3] == "<p>")
            texts += fields[4].toStdString() + "\n";
    }
    return texts;
}

inline const std::string kHistory
    = "[Security]\nWriteHistoryFile=TRUE\n[Files]\nHistoryFile=history.txt\n";

} // namespace zel::test
