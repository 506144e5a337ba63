// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppMain.h"

#ifdef ZEL_WITH_UI
#include "chromium/EngineProcess.h"
#include "ui/BrowserMain.h"

#include <QLoggingCategory>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <cstdlib>
#include <string>
#endif

int main(int argc, char **argv)
{
#ifdef ZEL_WITH_UI
    // The engine's own information about its context (some twenty lines at every start, into
    // the journal of a kiosk) stays off unless the administrator sets rules of their own.
    if (!std::getenv("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.debug=false\n"
                                                        "qt.webenginecontext.info=false"));
    // Before anything reads the arguments: the toolkit's and the engine's own switches go.
    zel::prepareEngineProcess(argc, argv);
    zel::ui::installStartupMessagePresenter(argc, argv);
    // What --version adds: the libraries this program runs on, not the ones it was built
    // with (a package built on one release runs on another's), so that the engine's age shows.
    const std::string engines = std::string("Qt ") + qVersion() + ", Qt WebEngine "
        + qWebEngineVersion() + ", Chromium " + qWebEngineChromiumVersion() + " (security patches "
        + qWebEngineChromiumSecurityPatchVersion() + ")\n";
    return zel::appMain(
        argc, argv,
        [&](zel::CZELConfiguration &config, zel::StartupState &state) {
            return zel::ui::runBrowser(config, state, argc, argv);
        },
        engines);
#else
    return zel::appMain(argc, argv);
#endif
}
