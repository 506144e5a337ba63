// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads of an IE tab through the download handler (the IE columns: no execute list, the
// zone setting of DisableFileDownload and EnableFileDownload, the download folder first), and
// the hand-overs of its access decision: a PDF address to the external viewer, a "!" line of
// the URL list to the download-and-open dialog.
#include "FileServer.h"
#include "TestSupport.h"

#include "bars/FrameStatusBar.h"
#include "chromium/ClientApp.h"
#include "chromium/DownloadHandler.h"
#include "config/Configuration.h"
#include "frame/CMainFrame.h"
#include "ie/CZELHtmlView.h"
#include "tabs/CZELView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

using namespace zel;
using namespace zel::test;

// The execute list a Chromium tab would refuse every test download with.
constexpr const char *kExecuteList = "^application/pdf\n-all\n";

class IeDownloads : public ::testing::Test {
protected:
    void start(const std::string &security = {}, const std::string &more = {})
    {
        const QString root = tempRoot.path();
        QDir(root).mkpath("dl");
        QDir(root).mkpath("saveas");
        session = std::make_unique<Session>(
            "[Security]\nWriteHistoryFile=TRUE\nCheckExecuteAccess=TRUE\n" + security
                + "[Files]\nHistoryFile=history.txt\nExecuteFilterFile=execute.txt\n"
                  "CheckURLFile=urls.txt\n[Directories]\nDownloadDirectory="
                + QDir(root).filePath("dl").toStdString()
                + "\nSaveAsDirectory=" + QDir(root).filePath("saveas").toStdString() + "\n" + more,
            Session::Files { { QStringLiteral("execute.txt"), QByteArray(kExecuteList) },
                { QStringLiteral("urls.txt"), QByteArray("!report\n+all\n") } });
        session->config().CachePath = QDir(root).filePath("cache").toStdString();
        session->engine().downloads()->setDesktopOpener([this](const QString &file) {
            opened << file;
            return true;
        });
        frame = session->openFrame();
        view = frame->tabHost()->openIETab(QString());
    }
    // Loads url in the IE tab and waits until its document has completed.
    bool load(const QString &url)
    {
        QSignalSpy completed(view, &CZELHtmlView::documentCompleted);
        view->Navigate(url.toStdString());
        return waitUntil([&] { return completed.count() > 0; });
    }
    QString status() const { return frame->frameStatusBar()->pane(0)->text(); }
    QString inFolder(const QString &name) const { return QDir(tempRoot.path()).filePath(name); }
    QString history() const { return QString::fromUtf8(session->readFile("history.txt")); }

    QTemporaryDir tempRoot;
    FileServer server;
    std::unique_ptr<Session> session;
    CMainFrame *frame = nullptr;
    CZELHtmlView *view = nullptr;
    QStringList opened;
};

TEST_F(IeDownloads, EveryTypeGoesToTheDownloadFolderWithoutTheExecuteList)
{
    start();
    server.file("/tool.exe", { "application/x-msdownload", "MZ tool" });
    server.file("/doc.pdf", { "application/pdf", "%PDF-1.4 doc" });
    view->Navigate(server.url("/tool.exe").toStdString());
    ASSERT_TRUE(waitUntil([&] { return status() == "File Download Complete"; }))
        << status().toStdString();
    QFile file(inFolder("dl/tool.exe"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "MZ tool");

    // Not view.pdf in the cache either: a PDF is a file like any other here.
    view->Navigate(server.url("/doc.pdf").toStdString());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(inFolder("dl/doc.pdf")); }));
    EXPECT_FALSE(QFile::exists(inFolder("cache/view.pdf")));
    EXPECT_FALSE(history().contains("<ea>"));
    EXPECT_TRUE(opened.isEmpty());
    // Nothing replaced: the same name again gets a number.
    view->Navigate(server.url("/tool.exe").toStdString());
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(inFolder("dl/tool[1].exe")); }));
}

struct SwitchCase {
    const char *name;
    const char *security;
    bool downloaded;
};

class IeDownloadSwitch : public IeDownloads, public testing::WithParamInterface<SwitchCase> { };

TEST_P(IeDownloadSwitch, DisableFileDownloadRefusesUnlessEnableFileDownloadIsSet)
{
    const SwitchCase &c = GetParam();
    start(c.security);
    QList<QWebEngineDownloadRequest::DownloadState> states;
    // After the program's handler: what it made of the download.
    QObject::connect(view->control()->page()->profile(), &QWebEngineProfile::downloadRequested,
        [&states](QWebEngineDownloadRequest *download) { states << download->state(); });
    server.file("/notes.txt", { "text/plain", "n" });
    view->Navigate(server.url("/notes.txt").toStdString());
    ASSERT_TRUE(waitUntil([&] { return !states.isEmpty(); }));
    EXPECT_EQ(states.last() != QWebEngineDownloadRequest::DownloadCancelled, c.downloaded);
    EXPECT_EQ(waitUntil([&] { return QFile::exists(inFolder("dl/notes.txt")); },
                  c.downloaded ? 15000 : 500),
        c.downloaded);
}

INSTANTIATE_TEST_SUITE_P(ZoneSetting, IeDownloadSwitch,
    testing::Values(SwitchCase { "Disabled", "DisableFileDownload=TRUE\n", false },
        SwitchCase { "EnableWins", "DisableFileDownload=TRUE\nEnableFileDownload=TRUE\n", true }),
    [](const testing::TestParamInfo<SwitchCase> &info) { return info.param.name; });

TEST_F(IeDownloads, APdfAddressGoesToTheExternalViewerInsteadOfTheTab)
{
    start({}, "[PDFViewer]\nEnablePDFViewer=TRUE\nShowModal=TRUE\n");
    TestServer pages;
    pages.page("/doc.pdf", "%PDF-1.4 tab");
    pages.page("/start.html", "<html><title>Start</title></html>");
    // A viewer that keeps a copy of the file it was given.
    QFile script(inFolder("viewer"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\ncat \"$1\" > '%1'\n").arg(inFolder("content")).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    session->config().PDFViewer.PDFViewerPath = script.fileName().toStdString();
    session->config().PDFViewer.PDFViewerArguments = "%1";
    ASSERT_TRUE(load(pages.url("/start.html").toString()));

    view->Navigate(pages.url("/doc.pdf").toString().toStdString());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(inFolder("content")); }));
    QFile content(inFolder("content"));
    ASSERT_TRUE(content.open(QIODevice::ReadOnly));
    EXPECT_EQ(content.readAll(), "%PDF-1.4 tab");
    EXPECT_TRUE(waitUntil([&] { return history().contains("<pv>"); }));
    // Fetched once, by the hand-over; the tab stays on its page.
    int fetched = 0;
    for (const TestServer::Request &request : pages.requests())
        fetched += request.path == "/doc.pdf";
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(view->title(), "Start");
}

TEST_F(IeDownloads, ABangLineOfTheUrlListOpensTheDownloadAndOpenDialog)
{
    start("CheckURLAccess=TRUE\n");
    server.file("/files/report.docx", { "application/octet-stream", "docx", false, false });
    TestServer pages;
    pages.page("/start.html", "<html><title>Start</title></html>");
    // A tab that has shown a page stays when its next address is refused.
    ASSERT_TRUE(load(pages.url("/start.html").toString()));
    view->Navigate(server.url("/files/report.docx").toStdString());
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened,
        QStringList { QString::fromStdString(session->config().CachePath) + "report.docx" });
    EXPECT_EQ(view->title(), "Start");
}

} // namespace
