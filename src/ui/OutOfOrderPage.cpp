// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OutOfOrderPage.h"

#include "platform/Files.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

namespace zel::ui {

namespace {

// The fallback page, used whenever no administrator's file can be read. Its title is what the
// window shows as its own title.
constexpr const char *kBuiltInPage
    = "<html><head><title>Out of order</title></head>"
      "<body style=\"background-color:#f2f2f2; color:#333333; font-family:sans-serif\">"
      "<p>&nbsp;</p><p>&nbsp;</p>"
      "<h1 align=\"center\">Out of order</h1>"
      "<p align=\"center\" style=\"font-size:x-large\">This terminal cannot be used at the "
      "moment.<br>Please ask a member of staff.</p>"
      "</body></html>";

} // namespace

QString outOfOrderHtml(const std::string &file)
{
    // An empty path and a file that cannot be read both end in the built-in page. A file that is
    // read is converted by fromStdString, which takes its bytes as UTF-8.
    if (!file.empty())
        if (std::optional<std::string> text = platform::readWholeFile(file))
            return QString::fromStdString(*text);
    return QString::fromUtf8(kBuiltInPage);
}

void showOutOfOrderPage(const std::string &file)
{
    // The window lives on the stack, so it is destroyed as soon as exec() returns.
    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new QTextBrowser(&window);
    // A page to look at, nothing to follow or select: links and the keyboard lead nowhere.
    page->setOpenLinks(false);
    page->setOpenExternalLinks(false);
    page->setTextInteractionFlags(Qt::NoTextInteraction);
    page->setFrameShape(QFrame::NoFrame);
    page->setFocusPolicy(Qt::NoFocus);
    page->setContextMenuPolicy(Qt::NoContextMenu);
    page->setHtml(outOfOrderHtml(file));
    layout->addWidget(page);
    // documentTitle() is only known after setHtml() has parsed the page's <title>.
    const QString title = page->documentTitle();
    window.setWindowTitle(title.isEmpty() ? QStringLiteral("Out of order") : title);
    // The geometry is set before showFullScreen() so that the window lands on the primary screen.
    // With no screen, placement is left to the window system.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->geometry());
    window.showFullScreen();
    // With Qt's default of quitting when the last window closes, closing this window ends exec()
    // and the function returns.
    QApplication::exec();
}

} // namespace zel::ui
