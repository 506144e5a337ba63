// SPDX-License-Identifier: GPL-3.0-or-later
// The least a Qt WebEngine program does to show one page: one window with one view, the page
// loaded, the end once it has loaded. The start-up benchmark measures zel against it.
//
//   minimal_webengine ADDRESS [HOLD_MS]
//
// Writes "minimal: first page loaded: ADDRESS" on stderr at the first finished load and quits
// HOLD_MS milliseconds later (default 0), as zel does under --quit-after-load=HOLD_MS.
//
// Of zel's own engine choices it makes only the sandbox one itself (below). The benchmark gives
// it the rest through the environment, as zel makes them with DisableGPURendering:
// QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu and QT_QUICK_BACKEND=software.
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: minimal_webengine ADDRESS [HOLD_MS]\n", stderr);
        return 2;
    }
    // The engine will not start its sandbox as root; zel makes the same choice.
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    const QUrl address = QUrl::fromUserInput(QString::fromLocal8Bit(argv[1]));
    const int hold = argc > 2 ? std::atoi(argv[2]) : 0;

    QApplication app(argc, argv);
    QWebEngineView view;
    QObject::connect(
        &view, &QWebEngineView::loadFinished, &app,
        [&](bool ok) {
            std::fprintf(stderr, "minimal: first page %s: %s\n", ok ? "loaded" : "failed",
                view.url().toEncoded().constData());
            std::fflush(stderr);
            QTimer::singleShot(hold, &app, &QApplication::quit);
        },
        Qt::SingleShotConnection);
    view.load(address);
    view.showMaximized();
    return app.exec();
}
