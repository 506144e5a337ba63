// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads of a Chromium tab (each disposition of the execute list, the progress text in the
// status bar) and the download-and-open dialog, against a local server that can send a file
// slowly.
#include "FileServer.h"
#include "TestSupport.h"

#include "bars/FrameStatusBar.h"
#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/DownloadHandler.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/COpenFileDlg.h"
#include "dialogs/ExternalPdfViewer.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

using namespace zel;
using namespace zel::test;

// One MIME type a line after a sign. The tests below show what each sign does: "+" saves to the
// download folder, "=" cancels, "!" opens the cache copy with the desktop opener, "#" loads the
// cache copy in the tab, "^" shows view.pdf in a viewer window, and types with no line of their
// own fall to "-all", which cancels.
constexpr const char *kExecuteList = "+text/plain\n"
                                     "=application/x-quiet\n"
                                     "!application/x-open\n"
                                     "#text/x-hash\n"
                                     "^application/pdf\n"
                                     "-all\n";

class Downloads : public ::testing::Test {
protected:
    // security, files, more: lines of [Security], [Files] and further sections.
    void start(const std::string &security = {}, const std::string &files = {},
        const std::string &more = {})
    {
        // Checks and history are on; [Files] names the two lists that Session::Files writes into
        // the session folder; the download folder lies under tempRoot. urls.txt holds "!report"
        // and then "+all".
        session = std::make_unique<Session>(
            "[Security]\nWriteHistoryFile=TRUE\nCheckExecuteAccess=TRUE\n" + security
                + "[Files]\nHistoryFile=history.txt\nExecuteFilterFile=execute.txt\n" + files
                + "[Directories]\nDownloadDirectory="
                + QDir(tempRoot.path()).filePath("dl").toStdString() + "\n" + more,
            Session::Files { { QStringLiteral("execute.txt"), QByteArray(kExecuteList) },
                { QStringLiteral("urls.txt"), QByteArray("!report\n+all\n") } });
        // Created before any download starts.
        QDir(tempRoot.path()).mkpath("dl");
        session->config().CachePath = QDir(tempRoot.path()).filePath("cache").toStdString();
        // Records each path and reports success, so no real program is started.
        session->engine().downloads()->setDesktopOpener([this](const QString &file) {
            opened << file;
            return true;
        });
        // After the program's own handler: what it made of each download.
        QObject::connect(session->engine().profile(), &QWebEngineProfile::downloadRequested,
            [this](QWebEngineDownloadRequest *download) { states << download->state(); });
        frame = session->openFrame();
        view = frame->activeView();
        // Gives the view a browser before the tests load addresses into it.
        view->OpenBrowser(QString());
    }
    // Pane 0 carries the download texts the tests wait for.
    QString status() const { return frame->frameStatusBar()->pane(0)->text(); }
    QString cacheFile(const QString &name) const
    {
        return QDir(tempRoot.path()).filePath("cache/" + name);
    }
    QString history() const { return QString::fromUtf8(session->readFile("history.txt")); }

    // Members are destroyed in reverse order, so view, frame and session go before the server and
    // the temporary folder.
    QTemporaryDir tempRoot;
    FileServer server;
    std::unique_ptr<Session> session;
    CMainFrame *frame = nullptr;
    CZELCEFView *view = nullptr;
    QStringList opened;
    // The state of each download right after the program's handler: accepted or not.
    QList<QWebEngineDownloadRequest::DownloadState> states;
};

TEST_F(Downloads, AllowedTypeGoesToTheDownloadFolderAndSaysComplete)
{
    start();
    server.file("/notes.txt", { "text/plain", "the notes" });
    view->LoadAddress(server.url("/notes.txt"));
    const QString target = QDir(tempRoot.path()).filePath("dl/notes.txt");
    ASSERT_TRUE(waitUntil([&] { return status() == "File Download Complete"; }))
        << status().toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the notes");
    // The history line holds the "<ea>" tag and the MIME type, separated by a tab.
    EXPECT_TRUE(history().contains("<ea>\ttext/plain"));
    EXPECT_TRUE(opened.isEmpty());

    // The same name again: the first file stays, the second gets a number.
    view->LoadAddress(server.url("/notes.txt"));
    // The second file takes the name with "[1]" before its extension.
    EXPECT_TRUE(waitUntil(
        [&] { return QFile::exists(QDir(tempRoot.path()).filePath("dl/notes[1].txt")); }));
}

TEST_F(Downloads, RefusedTypesNeverStart)
{
    start();
    server.file("/quiet.bin", { "application/x-quiet", "q" });
    server.file("/tool.exe", { "application/x-msdownload", "MZ" });
    for (const char *path : { "/quiet.bin", "/tool.exe" }) {
        SCOPED_TRACE(path);
        // Counting first lets each round wait for its own download's state.
        const qsizetype before = states.size();
        view->LoadAddress(server.url(path));
        ASSERT_TRUE(waitUntil([&] { return states.size() > before; }));
        // application/x-msdownload has no line of its own, so "-all" refuses it.
        EXPECT_EQ(states.last(), QWebEngineDownloadRequest::DownloadCancelled);
    }
    settle();
    EXPECT_EQ(QDir(QDir(tempRoot.path()).filePath("dl")).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Downloads, BangOpensTheCacheCopyWithTheDesktopHandler)
{
    start();
    server.file("/form.odt", { "application/x-open", "form" });
    view->LoadAddress(server.url("/form.odt"));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // "!" files land in the cache folder, not the download folder.
    EXPECT_EQ(opened, QStringList { cacheFile("form.odt") });
    QFile file(opened.value(0));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "form");

    // A second one of the same name is kept beside it.
    view->LoadAddress(server.url("/form.odt"));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.value(1), cacheFile("form[1].odt"));
}

TEST_F(Downloads, HashLoadsTheFileInTheTab)
{
    start();
    server.file("/page.html", { "text/x-hash", "<title>Saved page</title>" });
    view->LoadAddress(server.url("/page.html"));
    const std::string expected
        = QUrl::fromLocalFile(cacheFile("page.html")).toString().toStdString();
    // "#" makes the tab navigate to the file URL of the cache copy.
    EXPECT_TRUE(waitUntil([&] { return view->currentAddress() == expected; }))
        << view->currentAddress();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Downloads, CaretShowsViewPdfInAViewerWindow)
{
    start();
    server.file("/doc.pdf", { "application/pdf", "%PDF-1.4\n%%EOF\n" });
    // An older view.pdf is written first; "%PDF" at the start below shows it was replaced.
    QFile old(cacheFile("view.pdf"));
    QDir().mkpath(QFileInfo(old).absolutePath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older view");
    old.close();

    view->LoadAddress(server.url("/doc.pdf"));
    // Two frames: the first and the new viewer window.
    ASSERT_TRUE(waitUntil([&] { return session->frames().frames().size() == 2; }));
    CMainFrame *viewer = nullptr;
    for (CMainFrame *f : session->frames().frames())
        if (f != frame)
            viewer = f;
    ASSERT_TRUE(viewer && viewer->activeView() && viewer->activeView()->page());
    CZELCEFView *shown = viewer->activeView();
    EXPECT_TRUE(waitUntil([&] {
        return shown->page()->url() == QUrl::fromLocalFile(cacheFile("view.pdf"));
    })) << shown->page()->url().toString().toStdString();
    QFile file(cacheFile("view.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
}

TEST_F(Downloads, ProgressOfALargeFileReachesTheStatusBar)
{
    start();
    server.file("/big.txt", { "text/plain", bigBody(4 * 1048576), true });
    view->LoadAddress(server.url("/big.txt"));
    QStringList seen;
    // Collects each distinct status text and waits up to 60 s for completion.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (seen.isEmpty() || seen.last() != status())
                seen << status();
            return status() == "File Download Complete";
        },
        60000))
        << seen.join('|').toStdString();
    QStringList under;
    // 4 × 1048576 bytes shows as "4.00 MB", so at least two distinct "Received ... of 4.00 MB."
    // texts must appear on the way.
    for (const QString &text : seen)
        if (text.startsWith("Downloading file. Received ") && text.endsWith(" of 4.00 MB."))
            under << text;
    EXPECT_GE(under.size(), 2) << seen.join('|').toStdString();
    EXPECT_EQ(QFileInfo(QDir(tempRoot.path()).filePath("dl/big.txt")).size(), 4 * 1048576);
}

TEST_F(Downloads, SaveTargetOfTheContextMenuPassesTheSameDecision)
{
    start();
    server.file("/quiet.bin", { "application/x-quiet", "q" });
    server.file("/form.odt", { "application/x-open", "form" });
    // page()->download takes the same handler: the "=" type is refused and the "!" type opened.
    view->page()->download(QUrl(server.url("/quiet.bin")));
    view->page()->download(QUrl(server.url("/form.odt")));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList { cacheFile("form.odt") });
    // A refused download leaves no copy in the cache either.
    EXPECT_FALSE(QFile::exists(cacheFile("quiet.bin")));
}

TEST_F(Downloads, DisabledDownloadsRefuse)
{
    // With downloads disabled, even the "+" type text/plain is cancelled.
    start("DisableFileDownload=TRUE\n");
    server.file("/notes.txt", { "text/plain", "n" });
    view->LoadAddress(server.url("/notes.txt"));
    ASSERT_TRUE(waitUntil([&] { return !states.isEmpty(); }));
    EXPECT_EQ(states.last(), QWebEngineDownloadRequest::DownloadCancelled);
    settle();
    EXPECT_FALSE(QFile::exists(QDir(tempRoot.path()).filePath("dl/notes.txt")));
}

// --- the external PDF viewer -------------------------------------------------------------------

class PdfViewer : public Downloads {
protected:
    // A viewer that writes its arguments, one a line, and the content of its second argument.
    std::string stubViewer()
    {
        // The shell script writes each argument on its own line to args and copies its second
        // argument's file to content, both in tempRoot.
        const QString dir = tempRoot.path();
        QFile script(QDir(dir).filePath("viewer"));
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/args'\n"
                                    "cat \"$2\" > '%1/content'\n")
                         .arg(dir)
                         .toUtf8());
        script.close();
        // Owner-executable, so the script can be started.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script.fileName().toStdString();
    }
    QByteArray written(const QString &name) const
    {
        QFile file(QDir(tempRoot.path()).filePath(name));
        // "(none)" tells a file never written apart from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }
    // The "<pv>" lines of the history log.
    QStringList viewerLines() const
    {
        // History lines end in CRLF; field 3 (counting from 0) is the tag and the rest from field
        // 4 on is kept.
        QStringList lines;
        for (const QString &line : history().split("\r\n"))
            if (line.section('\t', 3, 3) == "<pv>")
                lines << line.section('\t', 4);
        return lines;
    }
};

TEST_F(PdfViewer, AddressIsDownloadedToATemporaryFileAndHandedOverAsOneArgument)
{
    start();
    TestServer pages;
    pages.page("/doc.pdf", "%PDF-1.4 pages");
    CZELConfiguration &config = session->config();
    config.PDFViewer.PDFViewerPath = stubViewer();
    config.PDFViewer.PDFViewerArguments = "--open \"%1\"";
    // ShowModal makes the launch wait for the viewer to end, so args and content exist when it
    // returns.
    config.PDFViewer.ShowModal = true;

    const PdfViewerLaunch launched = launchExternalPdfViewer(view, config, session->state(),
        session->engine().historyLog(), pages.url("/doc.pdf").toString().toStdString(), true);
    EXPECT_EQ(launched, PdfViewerLaunch::Started);
    // "--open", the path, then an empty piece after the final newline: 3 parts.
    const QList<QByteArray> args = written("args").split('\n');
    ASSERT_EQ(args.size(), 3) << written("args").toStdString();
    EXPECT_EQ(args[0], "--open");
    const QString file = QString::fromUtf8(args[1]);
    // The downloaded file gets a temporary name that starts with "ZEL_".
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("ZEL_")) << file.toStdString();
    EXPECT_EQ(written("content"), "%PDF-1.4 pages");
    // The viewer has ended: its file is gone, nothing waits for the end of the session.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(session->state().TempFiles.empty());
    // The history records the path in quotes.
    EXPECT_EQ(viewerLines(), QStringList { "\"" + file + "\"" });
}

TEST_F(PdfViewer, WithoutWaitingTheFileStaysUntilTheEndAndAFailedStartSaysSo)
{
    start();
    CZELConfiguration &config = session->config();
    config.PDFViewer.PDFViewerPath = stubViewer();
    config.PDFViewer.PDFViewerArguments = "x %1";
    // Without waiting, the launch returns at once and the caller's file is listed in TempFiles
    // instead of being removed.
    config.PDFViewer.ShowModal = false;
    const QString local = QDir(tempRoot.path()).filePath("a b.pdf");
    {
        QFile pdf(local);
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write("local pdf");
    }
    EXPECT_EQ(launchExternalPdfViewer(
                  view, config, session->state(), nullptr, local.toStdString(), false),
        PdfViewerLaunch::Started);
    // Polled, since the viewer runs on its own.
    EXPECT_TRUE(waitUntil([&] { return written("content") == "local pdf"; }));
    // "%1" stands unquoted but the path with a space still arrives as one argument.
    EXPECT_EQ(written("args"), "x\n" + local.toUtf8() + "\n");
    EXPECT_EQ(session->state().TempFiles, std::vector<std::string> { local.toStdString() });
    EXPECT_TRUE(QFile::exists(local));

    // A program that is not there: reported, and a file given by the caller is left to it.
    config.PDFViewer.PDFViewerPath = QDir(tempRoot.path()).filePath("missing").toStdString();
    EXPECT_EQ(launchExternalPdfViewer(
                  view, config, session->state(), nullptr, local.toStdString(), false),
        PdfViewerLaunch::StartFailed);
    EXPECT_TRUE(QFile::exists(local));
    // An empty path gives NotConfigured.
    config.PDFViewer.PDFViewerPath.clear();
    EXPECT_EQ(launchExternalPdfViewer(
                  view, config, session->state(), nullptr, local.toStdString(), false),
        PdfViewerLaunch::NotConfigured);
}

TEST_F(PdfViewer, PdfAddressOfATabGoesToTheViewerInsteadOfTheTab)
{
    // Enabled external viewer and no internal one: a tab's PDF address goes to the viewer.
    start({}, {}, "[PDFViewer]\nEnablePDFViewer=TRUE\nUseInternalViewer=FALSE\nShowModal=TRUE\n");
    TestServer pages;
    pages.page("/doc.pdf", "%PDF-1.4 tab");
    session->config().PDFViewer.PDFViewerPath = stubViewer();
    session->config().PDFViewer.PDFViewerArguments = "- %1";
    view->LoadAddress(pages.url("/doc.pdf").toString());
    EXPECT_TRUE(waitUntil([&] { return written("content") == "%PDF-1.4 tab"; }));
    EXPECT_TRUE(waitUntil([&] { return viewerLines().size() == 1; }));
    // Fetched once, by the hand-over; the tab itself never loaded it.
    EXPECT_EQ(pages.requests().size(), 1);
}

TEST_F(Downloads, BangLineOfTheUrlListOpensTheDownloadAndOpenDialog)
{
    // URL checks use urls.txt, whose "!report" line sends the address to the download-and-open
    // path.
    start("CheckURLAccess=TRUE\n", "CheckURLFile=urls.txt\n");
    server.file("/files/report.docx", { "application/octet-stream", "docx", false, false });
    // A tab that has shown a page stays when its next address is refused.
    ASSERT_TRUE(session->load(view, QUrl(server.url("/start"))));
    view->LoadAddress(server.url("/files/report.docx"));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // CachePath is followed directly by the file name.
    EXPECT_EQ(opened,
        QStringList { QString::fromStdString(session->config().CachePath) + "report.docx" });
    // The tab never showed the address.
    EXPECT_NE(view->currentAddress(), server.url("/files/report.docx").toStdString());
}

// --- the download-and-open dialog ------------------------------------------------------------

class OpenFileDialog : public ::testing::Test {
protected:
    // Runs the dialog on url; during its loop `during` is called every 10 ms until it returns
    // true. Returns the final status text.
    QString run(
        const QString &url, bool openSucceeds, const std::function<bool(COpenFileDlg &)> &during)
    {
        // The opener records each file and answers with openSucceeds.
        COpenFileDlg dialog(cachePrefix(), [this, openSucceeds](const QString &file) {
            opened << file;
            return openSucceeds;
        });
        dialog.DownloadUrl = url;
        QTimer poll;
        // &dialog as context ties the slot to the dialog; polling stops once during returns true.
        QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
            if (during(dialog))
                poll.stop();
        });
        poll.start(10);
        QTimer deadline;
        deadline.setSingleShot(true);
        // After 60 s the dialog ends with 99, a result the dialog itself does not give.
        QObject::connect(&deadline, &QTimer::timeout, &dialog, [&] { dialog.done(99); });
        deadline.start(60000);
        // exec() runs a nested loop in which both timers fire.
        result = dialog.exec();
        openedPath = dialog.openedPath();
        return dialog.StatusText();
    }
    // The cache folder's path as CachePath gives it: the file name follows it directly.
    QString cachePrefix() const { return QDir(folder.path()).filePath("zel_cache"); }

    QTemporaryDir folder;
    FileServer server;
    QStringList opened;
    QString openedPath;
    int result = -1;
};

TEST_F(OpenFileDialog, DownloadsMovesBesideTheCacheAndOpens)
{
    server.file("/files/report.docx", { "application/octet-stream", "report body", false, false });
    const QString status
        = run(server.url("/files/report.docx"), true, [](COpenFileDlg &) { return true; });
    // After a successful download and open the dialog ends itself with Rejected.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(status, "File Downloaded...");
    EXPECT_EQ(opened, QStringList { cachePrefix() + "report.docx" });
    QFile file(cachePrefix() + "report.docx");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "report body");
}

TEST_F(OpenFileDialog, FailuresStayOnShow)
{
    server.file("/files/a.docx", { "application/octet-stream", "new", false, false });
    // An older file of that name is replaced, then opening fails.
    {
        QFile old(cachePrefix() + "a.docx");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    struct Case {
        const char *path;
        bool openSucceeds;
        const char *text;
    };
    // A missing file gives the download failure; a failing opener gives the open error after the
    // file has been saved.
    const Case cases[] = {
        { "/files/missing.docx", true, "Download Failed..." },
        { "/files/a.docx", false, "Error opening file." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString status = run(server.url(c.path), c.openSucceeds, [&](COpenFileDlg &dialog) {
            if (dialog.StatusText() != c.text)
                return false;
            // The dialog stays open with the text: the test closes it.
            QTimer::singleShot(100, &dialog, [&dialog] { dialog.reject(); });
            return true;
        });
        EXPECT_EQ(status, c.text);
    }
    QFile replaced(cachePrefix() + "a.docx");
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), "new");
}

TEST_F(OpenFileDialog, ProgressThenCancelEndsAtOnce)
{
    server.file(
        "/files/big.iso", { "application/octet-stream", bigBody(8 * 1048576), true, false });
    QStringList seen;
    // Rejects as soon as progress shows, in the middle of the 8 MiB body.
    const QString status = run(server.url("/files/big.iso"), true, [&](COpenFileDlg &dialog) {
        if (seen.isEmpty() || seen.last() != dialog.StatusText())
            seen << dialog.StatusText();
        if (!dialog.StatusText().startsWith("Downloading File..."))
            return false;
        dialog.reject();
        return true;
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(status, "Canceling Download...");
    ASSERT_FALSE(seen.isEmpty());
    // The first text is the one shown before any data arrives.
    EXPECT_EQ(seen.first(), "Download File...");
    EXPECT_TRUE(seen.last().endsWith(" pf 8388608")) << seen.join('|').toStdString();
    EXPECT_TRUE(opened.isEmpty());
    // The server sees its connection dropped, and no partial file remains beside the cache.
    EXPECT_TRUE(waitUntil([&] { return server.dropped() > 0; }));
    EXPECT_FALSE(QFile::exists(cachePrefix() + "big.iso"));
}

TEST_F(OpenFileDialog, EmptyAddressEndsAtOnce)
{
    bool polled = false;
    // With an empty address the dialog ends before the first 10 ms poll, so during is never
    // called.
    run(QString(), true, [&](COpenFileDlg &) {
        polled = true;
        return true;
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(polled);
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
