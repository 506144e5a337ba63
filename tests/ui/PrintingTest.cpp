// SPDX-License-Identifier: GPL-3.0-or-later
// Printing a Chromium tab: the print operation from the print command and the page command
// (printed on a private cups-pdf queue, or into a PDF file where this machine cannot run one),
// its refusals, the print preview, and what a page's own window.print may do.
#include "PrintSupport.h"
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/CHtmlDlg.h"
#include "dialogs/PdfSpooler.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "rules/Commands.h"
#include "rules/PageCommands.h"
#include "tabs/CZELView.h"
#include "ui/PageCommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using namespace zel;
using namespace zel::test;

TEST(PrintOperation, PrintCommandPrintsThePageAndLogsItsAddress)
{
    // Created before the session, so the CUPS_SERVER variable its constructor may set is already
    // in the environment when the frame and its print dialog come to exist.
    PrintTarget target;
    TestServer server;
    server.page("/page.html", kPage);
    Session session(kHistory);
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));

    frame->OnCommand(CommandId::Print);
    QPrintDialog *dialog = waitForPrintDialog();
    ASSERT_NE(dialog, nullptr);
    // No printer list: the person may also print into a file.
    EXPECT_GE(dialog->findChild<QComboBox *>("printers")->findText(kPrintToFile), 0);
    // The view counts as printing from the moment the dialog is up; the wait further down expects
    // this to turn false once the chosen target has the print.
    EXPECT_TRUE(view->printing());
    target.choose(dialog);

    const QString pdf = target.waitForPdf();
    // The streamed word says which of the two targets PrintTarget fell back to, so a failure shows
    // whether the queue or the file path was used.
    ASSERT_FALSE(pdf.isEmpty()) << (target.onQueue() ? "queue" : "file");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    EXPECT_GT(file.size(), 1000);
    // The page goes to the printer as the engine's PDF with its text (the queue's conversion
    // keeps the letters' shapes only), and the sheet shows its colours.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        EXPECT_NE(pdfText(target.sentDocument()).find("ZEL PRINT CHECK"), std::string::npos)
            << pdfText(target.sentDocument());
    }
    // pdfShowsRed renders page one at 20 dpi and needs more than half its pixels strongly red; it
    // returns true when pdftoppm is missing, so this check only bites where the tool exists.
    EXPECT_TRUE(pdfShowsRed(pdf));
    EXPECT_TRUE(waitUntil([&] { return !view->printing(); }));
    // printedLines keeps field 4 of each tab-separated history line whose field 3 is "<p>", so
    // exactly one print must be logged, with the fully encoded address.
    EXPECT_EQ(printedLines(session),
        server.url("/page.html").toString(QUrl::FullyEncoded).toStdString() + "\n");
}

TEST(PrintOperation, PageCommandShowsTheNoticeAndLogsJavaScript)
{
    TestServer server;
    server.page("/page.html", kPage);
    server.page("/notice.html",
        "<html><head><title>Printing</title></head><body>"
        "<button id='ButtonOK'>OK</button><button id='ButtonCancel'>Cancel</button></body></html>");
    Session session(kHistory + "[Printer]\nShowPrintingDialog=TRUE\nPrintingMessageFile="
        + server.url("/notice.html").toString().toStdString() + "\n");
    CMainFrame *frame = session.openFrame();
    ASSERT_EQ(session.frames().mainWindow(), frame);
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    ui::PageCommandDispatcher dispatcher(
        session.config(), session.state(), session.engine(), session.frames());

    // The notice answered Cancel: nothing printed, nothing logged.
    std::string noticeText = "-";
    // The notice is modal, so runPageCommand does not return until it is answered; this queued
    // callback runs inside the notice's event loop, waits for it, and rejects it.
    runSoon([&] {
        waitUntil([] { return qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget()); });
        auto *notice = qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(notice, nullptr);
        // noticeText starts as "-", so the empty string expected below proves both that the
        // callback ran and that the notice carried no URL text.
        noticeText = notice->UrlText();
        notice->reject();
    });
    PageCommandAction print;
    print.Command = PageCommand::Print;
    dispatcher.runPageCommand(view, print);
    EXPECT_EQ(noticeText, "");
    settle();
    // openPrintDialog looks for a visible QPrintDialog among top-level widgets first, then among
    // all widgets.
    EXPECT_EQ(openPrintDialog(), nullptr);
    EXPECT_EQ(printedLines(session), "");

    // Answered OK: the print dialog, and the history names JavaScript, not the page.
    runSoon([&] {
        waitUntil([] { return qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget()); });
        // Closing with DialogResult::Ok stands for the OK button, the other answer the notice page
        // offers.
        if (auto *notice = qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget()))
            notice->done(static_cast<int>(DialogResult::Ok));
    });
    dispatcher.runPageCommand(view, print);
    QPrintDialog *dialog = waitForPrintDialog();
    ASSERT_NE(dialog, nullptr);
    // The history line is already written while the dialog is still open, before any printer is
    // chosen, and names "JavaScript" rather than the page's address.
    EXPECT_EQ(printedLines(session), "JavaScript\n");
    dialog->reject();
    settle();
    EXPECT_FALSE(view->printing());
}

TEST(PrintOperation, ThePrinterListRefusesWithItsMessageAndLetsOthersPrintOnlyOnPrinters)
{
    TestServer server;
    server.page("/page.html", kPage);
    server.page("/intranet.html", kPage);
    server.page("/noprint.html",
        "<html><head><title>No printing</title></head><body>"
        "<p id='url'></p></body></html>");
    // The [URL] mark in the configured message address is where the refused page's address must
    // appear, as the value of the query item u.
    const std::string message = server.url("/noprint.html").toString().toStdString() + "?u=[URL]";
    // With this printer list the test expects /intranet.html to be allowed and /page.html to be
    // refused.
    Session session(kHistory
            + "[Printer]\nCheckPrinterAccess=TRUE\nCheckPrinterFile=printers.txt\n"
              "CheckPrinterMessage="
            + message + "\n",
        { { "printers.txt", "+intranet\n-all\n" } });
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    const std::string address = server.url("/page.html").toString(QUrl::FullyEncoded).toStdString();

    QString shownPage;
    std::string shownText;
    // Waiting for pageCompleted makes sure the URL read from the dialog is that of the loaded
    // message page, not of a page still loading.
    runSoon([&] {
        waitUntil([] {
            auto *dialog = qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget());
            return dialog && dialog->pageCompleted();
        });
        auto *dialog = qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownPage = dialog->page()->url().toString();
        shownText = dialog->UrlText();
        dialog->reject();
    });
    frame->OnCommand(CommandId::Print);
    // The modal refusal dialog was answered inside OnCommand, so its text is already known here.
    EXPECT_EQ(shownText, address);
    // The address stands in the message's address as one value of its query.
    EXPECT_EQ(
        QUrlQuery(QUrl(shownPage)).queryItemValue("u", QUrl::FullyDecoded).toStdString(), address)
        << shownPage.toStdString();
    settle();
    EXPECT_EQ(openPrintDialog(), nullptr);
    EXPECT_FALSE(view->printing());
    EXPECT_EQ(printedLines(session), "");

    // An allowed page prints, but not into a file of the person's choosing.
    ASSERT_TRUE(session.load(view, server.url("/intranet.html")));
    frame->OnCommand(CommandId::Print);
    QPrintDialog *dialog = waitForPrintDialog();
    ASSERT_NE(dialog, nullptr);
    // findText gives -1 when the print-to-file entry is missing from the list of printers.
    EXPECT_EQ(dialog->findChild<QComboBox *>("printers")->findText(kPrintToFile), -1);
    EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintToFile));
    dialog->reject();
    // The allowed page is logged even though the dialog was rejected, since the log line is
    // written when the dialog opens.
    EXPECT_EQ(printedLines(session),
        server.url("/intranet.html").toString(QUrl::FullyEncoded).toStdString() + "\n");
}

TEST(PrintOperation, NoPrintingIntoAFileWhereFileBrowsersAreDisabled)
{
    TestServer server;
    server.page("/page.html", kPage);
    Session session("[Security]\nDisableFileOpen=TRUE\n");
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));

    // The print command and the page's own window.print open the same dialog.
    for (const bool byScript : { false, true }) {
        // Both routes must give the same restricted dialog; each pass rejects the dialog and
        // settles so the next pass starts with none open.
        if (byScript)
            evaluate(view, QStringLiteral("window.print(); 'done'"));
        else
            frame->OnCommand(CommandId::Print);
        QPrintDialog *dialog = waitForPrintDialog();
        ASSERT_NE(dialog, nullptr) << byScript;
        EXPECT_EQ(dialog->findChild<QComboBox *>("printers")->findText(kPrintToFile), -1);
        EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintToFile));
        dialog->reject();
        settle();
        EXPECT_FALSE(view->printing());
    }
}

TEST(PrintOperation, ATabClosedWhileItsDialogIsOpenPrintsNothing)
{
    TestServer server;
    server.page("/page.html", kPage);
    Session session(kHistory);
    CMainFrame *frame = session.openFrame();
    CZELCEFView *first = frame->activeView();
    ASSERT_TRUE(session.load(first, server.url("/page.html")));
    CZELCEFView *second = frame->tabHost()->openTab(server.url("/page.html").toString());
    ASSERT_TRUE(waitUntil([&] { return second->HasLoadedFlag(); }));
    frame->tabHost()->selectTab(frame->tabHost()->indexOfView(second));
    ASSERT_EQ(frame->activeView(), second);

    frame->OnCommand(CommandId::Print);
    // QPointer turns null if the dialog is deleted together with the tab, instead of dangling.
    QPointer<QPrintDialog> dialog = waitForPrintDialog();
    ASSERT_TRUE(dialog);
    QPointer<CZELCEFView> tab(second);
    frame->tabHost()->removeView(second);
    settle();
    // The tab must really be destroyed after settle, otherwise the checks below would say nothing
    // about a closed tab.
    ASSERT_FALSE(tab);
    // The dialog went with the tab's printer; the window and its other tab go on.
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_EQ(openPrintDialog(), nullptr);
    // A second print on the remaining tab shows the frame is not left stuck in a printing state by
    // the closed one.
    frame->OnCommand(CommandId::Print);
    dialog = waitForPrintDialog();
    ASSERT_TRUE(dialog);
    dialog->reject();
    settle();
    EXPECT_FALSE(first->printing());
}

// --- handing a PDF to the print system ----------------------------------------------------------

QByteArray pdfWithText(const QString &text)
{
    // The PDF is built wholly in memory; painter.end() completes it while the buffer is still
    // open, before the bytes are returned.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    painter.drawText(QPointF(200, 800), text);
    painter.end();
    return bytes;
}

// The temporary PDFs of the spooler in a folder.
QStringList spoolFiles(const QTemporaryDir &dir)
{
    // Only files with the zel-print- prefix count, so other files in the folder do not disturb the
    // checks.
    return QDir(dir.path()).entryList({ QStringLiteral("zel-print-*") }, QDir::Files);
}

TEST(PdfSpooler, HandsThePdfToTheQueueAndAlwaysRemovesItsFile)
{
    PrintTarget target;
    QTemporaryDir temporary;
    // TMPDIR points at a folder of this test so the spooler's temporary files can be counted
    // there; Restore puts the old value back on every exit, including ASSERT failures and
    // GTEST_SKIP.
    const QByteArray oldTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("TMPDIR", value); }
    } restore { oldTemporary };

    // ASSERT failures inside this lambda leave only the lambda, so the test goes on to the checks
    // after each call.
    const auto spool = [&](const std::string &queue, std::optional<bool> &accepted, QString &said) {
        PdfSpooler spooler;
        QObject::connect(&spooler, &PdfSpooler::finished, [&](bool ok, const QString &text) {
            accepted = ok;
            said = text;
        });
        SpoolRequest request;
        request.Queue = queue;
        // The file must exist as soon as start returns true, before the print system answers.
        ASSERT_TRUE(spooler.start(pdfWithText(QStringLiteral("ZEL SPOOL CHECK")), request));
        // The file exists, for this user only, while the print system reads it.
        const QStringList files = spoolFiles(temporary);
        ASSERT_EQ(files.size(), 1);
        // No group or other read or write bit may be set on the temporary PDF.
        EXPECT_EQ(QFileInfo(temporary.filePath(files.first())).permissions()
                & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
        ASSERT_TRUE(waitUntil([&] { return accepted.has_value(); }, 30000));
        // After finished the file is gone, whether the queue accepted it or refused it.
        EXPECT_EQ(spoolFiles(temporary), QStringList());
    };

    // A queue the print system does not know: refused, with what it said, and no file left.
    std::optional<bool> accepted;
    QString said;
    spool("zel-no-such-queue", accepted, said);
    // Comparing the optional with false also fails when no answer came at all.
    EXPECT_EQ(accepted, false);
    EXPECT_FALSE(said.isEmpty());

    // Refusal has already been checked; only the accepted path needs the private queue.
    if (!target.onQueue())
        GTEST_SKIP() << "no private print queue on this machine";
    // Reset so the wait inside spool sees the answer of this second request, not the first one.
    accepted.reset();
    spool(target.queue().toStdString(), accepted, said);
    EXPECT_EQ(accepted, true) << said.toStdString();
    EXPECT_FALSE(target.waitForPdf().isEmpty());
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        EXPECT_NE(pdfText(target.sentDocument()).find("ZEL SPOOL CHECK"), std::string::npos);
    }
}

TEST(PrintPreview, ThePreviewFileIsWrittenAndShownInAViewerWindow)
{
    TestServer server;
    server.page("/page.html", kPage);
    Session session;
    // Previews go under this cache path, so the file checked below lies inside the session's own
    // folder.
    session.config().CachePath = session.dir().toStdString() + "/cache";
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));
    // The last preview is replaced, not kept beside the new one.
    QDir().mkpath(session.dir() + "/cache");
    // A 3-byte non-PDF file stands there before the command, so the %PDF- start checked later
    // proves it was overwritten.
    session.writeFile("cache/preview.pdf", "old");

    frame->OnCommand(CommandId::PrintPreview);
    const QString file = session.dir() + "/cache/preview.pdf";
    CMainFrame *viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (CMainFrame *open : session.frames().frames())
            if (open->kind() == CMainFrame::Kind::Viewer)
                viewer = open;
        return viewer != nullptr;
    }));
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_NE(pdfText(file).find("ZEL PRINT CHECK"), std::string::npos);
    // The viewer window's own handling of PDF documents decides what it then shows.
    ASSERT_NE(viewer->activeView(), nullptr);
    EXPECT_NE(viewer->activeView()->page(), nullptr);
}

TEST(PrintPreview, AFailureIsReportedUnlessTheSessionIsClosing)
{
    TestServer server;
    server.page("/page.html", kPage);
    Session session;
    // A folder that cannot be made: below a file.
    session.writeFile("blocker", "x");
    // Making the cache folder fails because blocker is a file, not a folder, so the preview cannot
    // be written.
    session.config().CachePath = session.dir().toStdString() + "/blocker/cache";
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));

    // CloseReason 0 must produce the failure message on stderr; with CloseReason 1 it must be
    // absent.
    for (const int closeReason : { 0, 1 }) {
        session.state().CloseReason = closeReason;
        // A fresh spy each pass, so count 1 refers to this attempt only.
        QSignalSpy written(view->page(), &QWebEnginePage::pdfPrintingFinished);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(view->PrintPreview());
        // The view heard the engine's answer before the spy did.
        const bool answered = waitUntil([&] { return written.count() == 1; });
        settle();
        // Captured output is read before the ASSERT below, so capturing always stops even when
        // that assertion fails; settle first lets output written after the signal arrive.
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(answered);
        // Argument 1 of pdfPrintingFinished is the success flag, which must be false for the
        // unwritable folder.
        EXPECT_FALSE(written.first().at(1).toBool());
        EXPECT_EQ(said.find("This page is not available for Print Preview") != std::string::npos,
            closeReason == 0)
            << closeReason << ": " << said;
    }
    int viewers = 0;
    for (CMainFrame *open : session.frames().frames())
        viewers += open->kind() == CMainFrame::Kind::Viewer;
    // Neither failed preview may open a viewer window.
    EXPECT_EQ(viewers, 0);
}

// --- the page's own window.print --------------------------------------------------------------

struct ScriptPrintCase {
    const char *name;
    // Appended after a [Printer] header, so an empty string leaves every printer key at its
    // default.
    const char *printerKeys;
    const char *script;
    bool dialogExpected;
};

class ScriptPrinting : public testing::TestWithParam<ScriptPrintCase> { };

TEST_P(ScriptPrinting, WindowPrintOpensTheDialogOnlyWhereTheRulesAllow)
{
    const ScriptPrintCase &c = GetParam();
    TestServer server;
    server.page("/page.html", kPage);
    // Each case gets the printer list file, but only cases with CheckPrinterAccess refer to it.
    Session session(
        std::string("[Printer]\n") + c.printerKeys, { { "printers.txt", "+intranet\n-all\n" } });
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/page.html")));

    evaluate(view, QString::fromLatin1(c.script));
    // The absence of a dialog can only be shown by waiting, so refused cases wait 1.5 s instead of
    // the full 15 s.
    EXPECT_EQ(waitForPrintDialog(c.dialogExpected ? 15000 : 1500) != nullptr, c.dialogExpected);
    // Any dialog still open is rejected so it cannot carry over into the next case.
    if (QPrintDialog *dialog = openPrintDialog())
        dialog->reject();
}

// The script ends in a string so evaluate gets a value back once window.print has been called.
const char *const kPrint = "window.print(); 'done'";
// A frame of the page's own making that the rule's script never reached.
const char *const kFramePrint = "var f = document.createElement('iframe'); "
                                "document.body.appendChild(f); "
                                "try { f.contentWindow.print(); } catch (e) {} "
                                "'done'";

// OwnCommandReplacesPrint gives a replacement for window.print that only sets the title; the case
// checks only that no dialog opens.
INSTANTIATE_TEST_SUITE_P(PrintRules, ScriptPrinting,
    testing::Values(ScriptPrintCase { "Allowed", "", kPrint, true },
        ScriptPrintCase { "DisabledForEveryPage", "DisableJavaScriptPrint=TRUE\n", kPrint, false },
        ScriptPrintCase { "RefusedByThePrinterList",
            "CheckPrinterAccess=TRUE\nCheckPrinterFile=printers.txt\n", kPrint, false },
        ScriptPrintCase { "OwnCommandReplacesPrint",
            "DisableJavaScriptPrint=TRUE\nDisableJavaScriptCommand=window.print=function(){"
            "document.title='blocked'}\n",
            kPrint, false },
        ScriptPrintCase {
            "FreshFrameCannotPrintEither", "DisableJavaScriptPrint=TRUE\n", kFramePrint, false }),
    [](const testing::TestParamInfo<ScriptPrintCase> &info) { return info.param.name; });

} // namespace
