// SPDX-License-Identifier: GPL-3.0-or-later
// [Security] CheckURLAllRequests decides the requests pages make; the engine's own PDF viewer
// is no page's request and shows the document.
#include "FileServer.h"
#include "TestSupport.h"

#include "chromium/CZELCEFView.h"
#include "frame/CMainFrame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <utility>

namespace {

using namespace zel;
using namespace zel::test;

// One blank page; the engine's viewer draws it on its dark background below its dark tool bar.
const QByteArray kPdf = "%PDF-1.4\n"
                        "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>endobj\n"
                        "trailer<</Root 1 0 R>>\n%%EOF\n";

TEST(AllRequests, TheEnginesPdfViewerIsNoPagesRequest)
{
    FileServer server;
    server.file("/doc.pdf", { "application/pdf", kPdf, false, false });
    // Only the server's addresses pass the list, quietly refused otherwise.
    Session session("[Security]\nCheckURLAccess=TRUE\nCheckURLAllRequests=TRUE\n"
                    "[Files]\nCheckURLFile=urls.txt\n",
        { { "urls.txt", "+^http://127\\.0\\.0\\.1:\n=all\n" } });
    CMainFrame *frame = session.openFrame();
    frame->resize(800, 600);
    frame->show();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, QUrl(server.url("/doc.pdf"))));
    // The share of dark pixels (the viewer's background and tool bar) and of white ones (the
    // page itself) in the tab.
    QImage shot;
    const auto shares = [&] {
        shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        qsizetype dark = 0;
        qsizetype white = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const int grey = qGray(shot.pixel(x, y));
                dark += grey < 128;
                white += grey > 250;
            }
        }
        const double all = std::max<double>(1, double(shot.width()) * shot.height());
        return std::pair<double, double>(dark / all, white / all);
    };
    // Refused, the viewer's own pages leave the tab white.
    // The viewer takes a while to build on a busy machine.
    const bool shown = waitUntil(
        [&] {
            const auto [dark, white] = shares();
            return dark > 0.3 && white > 0.01;
        },
        90000);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts");
    QDir().mkpath(folder);
    shot.save(folder + QStringLiteral("/pdf-viewer-all-requests.png"));
    EXPECT_TRUE(shown) << shares().first << " dark, " << shares().second << " white";
}

} // namespace
