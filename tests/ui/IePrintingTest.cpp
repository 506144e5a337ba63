// SPDX-License-Identifier: GPL-3.0-or-later
// Printing an IE tab through the print operation: the IE command for each request (the print
// dialog, the default printer without one, the preview as preview.pdf in a viewer window), the
// printer list's refusal and the "<p>" lines, on a private cups-pdf queue or into a PDF file.
#include "PrintSupport.h"
#include "TestSupport.h"

#include "config/Configuration.h"
#include "dialogs/CHtmlDlg.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "ie/CZELHtmlView.h"
#include "rules/Commands.h"
#include "tabs/CZELView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

namespace {

using namespace zel;
using namespace zel::test;

// A main window whose active tab is an IE tab showing path of the server.
struct IePage {
    TestServer server;
    Session session;
    CMainFrame *frame = nullptr;
    CZELHtmlView *view = nullptr;

    explicit IePage(const std::string &ini, const Session::Files &files = {})
        : session(kHistory + ini, files)
    {
        server.page("/Page.html", kPage);
        frame = session.openFrame();
    }
    bool open(const QByteArray &path = "/Page.html")
    {
        view = frame->tabHost()->openIETab(QString());
        QSignalSpy completed(view, &CZELHtmlView::documentCompleted);
        view->Navigate(address(path));
        return waitUntil([&] { return completed.count() > 0; }) && frame->activeHtmlView() == view;
    }
    std::string address(const QByteArray &path = "/Page.html") const
    {
        return server.url(QString::fromLatin1(path)).toString(QUrl::FullyEncoded).toStdString();
    }
    CMainFrame *viewerWindow()
    {
        for (CMainFrame *open : session.frames().frames())
            if (open->kind() == CMainFrame::Kind::Viewer)
                return open;
        return nullptr;
    }
};

TEST(IePrinting, ThePrintButtonDialogLetsThePersonPrintAndLogsTheAddress)
{
    IePage t("[Printer]\nShowPrintButtonDialog=TRUE\n");
    ASSERT_TRUE(t.open());

    t.frame->OnCommand(CommandId::Print);
    QPrintDialog *dialog = waitForPrintDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(t.view->printing());
    // A second print of the tab waits for the first.
    t.frame->OnCommand(CommandId::Print);
    // Into a file, chosen in the same dialog (the queue's path is the next test's).
    auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
    ASSERT_NE(printers, nullptr);
    const int toFile = printers->findText(QString::fromLatin1(kPrintToFile));
    ASSERT_GE(toFile, 0);
    printers->setCurrentIndex(toFile);
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    ASSERT_NE(name, nullptr);
    const QString file = t.session.dir() + "/printed.pdf";
    name->setText(file);
    dialog->accept();

    ASSERT_TRUE(waitUntil([&] { return !t.view->printing(); }));
    // The engine prints pages on a printer as pictures: the text may be gone, not the page.
    const std::string text = pdfText(file);
    EXPECT_TRUE(text.empty() || text.find("ZEL PRINT CHECK") != std::string::npos) << text;
    EXPECT_TRUE(pdfShowsRed(file));
    EXPECT_EQ(printedLines(t.session), t.address() + "\n");
}

TEST(IePrinting, WithoutThePromptThePagePrintsOnTheDefaultPrinter)
{
    PrintTarget target;
    if (!target.onQueue())
        GTEST_SKIP() << "no private print queue on this machine";
    // The window menu's Print: the same request as the print button.
    IePage t("[Printer]\nAddSystemMenuPrint=TRUE\n");
    ASSERT_TRUE(t.open());

    t.frame->OnCommand(CommandId::SystemPrint);
    const QString pdf = target.waitForPdf();
    EXPECT_EQ(openPrintDialog(), nullptr);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(pdfShowsRed(pdf));
    EXPECT_EQ(printedLines(t.session), t.address() + "\n");
}

struct PreviewCase {
    const char *name;
    const char *printer;
    int command;
};

class IePreview : public testing::TestWithParam<PreviewCase> { };

TEST_P(IePreview, ThePageIsWrittenToPreviewPdfAndShownInAViewerWindow)
{
    const PreviewCase &c = GetParam();
    IePage t(std::string("[Printer]\n") + c.printer);
    t.session.config().CachePath = t.session.dir().toStdString() + "/cache";
    ASSERT_TRUE(t.open());
    // The last preview is replaced.
    QDir().mkpath(t.session.dir() + "/cache");
    t.session.writeFile("cache/preview.pdf", "old");

    t.frame->OnCommand(c.command);
    ASSERT_TRUE(waitUntil([&] { return t.viewerWindow() != nullptr; }));
    const QString file = t.session.dir() + "/cache/preview.pdf";
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
    EXPECT_NE(pdfText(file).find("ZEL PRINT CHECK"), std::string::npos);
    EXPECT_EQ(openPrintDialog(), nullptr);
    // The preview's command names the address lowered.
    EXPECT_EQ(printedLines(t.session),
        QString::fromStdString(t.address()).toLower().toStdString() + "\n");
}

INSTANTIATE_TEST_SUITE_P(Commands, IePreview,
    testing::Values(PreviewCase { "PreviewCommand", "", CommandId::PrintPreview },
        PreviewCase {
            "ForcedPreviewOfThePrintCommand", "ForcePrintPreview=TRUE\n", CommandId::Print }),
    [](const testing::TestParamInfo<PreviewCase> &info) { return info.param.name; });

TEST(IePrinting, ThePrinterListRefusesWithItsMessageAndPrintsNothing)
{
    IePage t("[Printer]\nShowPrintButtonDialog=TRUE\nCheckPrinterAccess=TRUE\n"
             "CheckPrinterFile=printers.txt\n",
        { { "printers.txt", "+intranet\n-all\n" } });
    t.server.page("/noprint.html", "<html><head><title>No printing</title></head></html>");
    t.session.config().Printer.CheckPrinterMessage
        = t.server.url("/noprint.html").toString().toStdString();
    ASSERT_TRUE(t.open());

    std::string shownText = "-";
    runSoon([&] {
        waitUntil([] { return qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget()); });
        auto *dialog = qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownText = dialog->UrlText();
        dialog->reject();
    });
    t.frame->OnCommand(CommandId::Print);
    EXPECT_EQ(shownText, t.address());
    settle();
    EXPECT_EQ(openPrintDialog(), nullptr);
    EXPECT_FALSE(t.view->printing());
    EXPECT_EQ(printedLines(t.session), "");
}

} // namespace
