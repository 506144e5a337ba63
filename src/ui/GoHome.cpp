// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/GoHome.h"

#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "config/Configuration.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "ie/CZELHtmlView.h"
#include "ie/IeEngine.h"
#include "platform/Environment.h"
#include "rules/TabRules.h"
#include "tabs/CZELView.h"

#include <QApplication>
#include <QClipboard>

namespace zel::ui {

void openExtraHomeTabs(const CZELConfiguration &config, CZELView *tabs)
{
    for (const std::string &line : config.MultipleHomeTabs) {
        const std::string written = valueOfLine(line);
        // When the expansion gives no value, the address is used as written rather than dropped.
        const std::string address = platform::expandEnvironment(written).value_or(written);
        tabs->openHomeTab(QString::fromStdString(address));
    }
}

void clearClipboard()
{
    QClipboard *clipboard = QApplication::clipboard();
    // Both are cleared: the ordinary clipboard, and the selection that X11 pastes with the middle
    // button.
    clipboard->clear(QClipboard::Clipboard);
    clipboard->clear(QClipboard::Selection);
}

void goHomeAction(const CZELConfiguration &config, ClientApp &engine, FrameRegistry &frames)
{
    // Without a main window nothing is reset, and the media-capture answers are kept as well.
    CMainFrame *main = frames.mainWindow();
    if (!main)
        return;
    // The next person is asked again before a site may use the camera or the microphone.
    engine.mediaCaptureAnswers().forget();
    CZELView *tabs = main->tabHost();
    const std::string address
        = config.CommandLineURL.empty() ? config.Browser.HomePage : config.CommandLineURL;
    QWidget *home = nullptr;
    if (config.Security.ClearCacheOnClose) {
        // Pop-ups and second windows hold the previous person's pages too.
        for (CMainFrame *frame : frames.frames())
            if (frame != main)
                frame->deleteLater();
        // Removing index 0 until the count is 0 closes every tab. Both profiles are renewed only
        // after that, so no open tab is left on the old ones.
        while (tabs->tabCount() > 0)
            tabs->removeView(tabs->widget(0));
        engine.renewProfile();
        CZELView::ieEngine(engine).renewProfile();
        clearClipboard();
        // An empty address becomes an empty QString here, and the Home command below then chooses
        // the page.
        home = tabs->openHomeTab(address.empty() ? QString() : QString::fromStdString(address));
    } else {
        // The first tabs close, the last one stays.
        while (tabs->tabCount() > 1)
            tabs->removeView(tabs->widget(0));
        home = tabs->currentWidget();
        if (!address.empty()) {
            // The remaining tab may be either kind of view; a widget of any other type is not
            // navigated.
            if (auto *view = qobject_cast<CZELCEFView *>(home))
                view->LoadAddress(QString::fromStdString(address));
            else if (auto *html = qobject_cast<CZELHtmlView *>(home))
                html->Navigate(address);
        }
    }
    // The view's own Home command decides.
    if (address.empty()) {
        if (auto *view = qobject_cast<CZELCEFView *>(home))
            view->GoHome();
        else if (auto *html = qobject_cast<CZELHtmlView *>(home))
            html->GoHome();
    }
    // The extra home tabs open in both branches, after the first tab has been settled.
    openExtraHomeTabs(config, tabs);
}

} // namespace zel::ui
