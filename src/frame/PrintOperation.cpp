// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/PrintOperation.h"

#include "access/FilterList.h"
#include "access/HistoryLog.h"
#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/HtmlMessageDialog.h"
#include "frame/CMainFrame.h"
#include "ie/CZELHtmlView.h"

#include <QPointer>

namespace zel {

bool RunPrintOperation(CMainFrame &frame, const PrintRequest &request)
{
    ClientApp &app = frame.app();
    const CZELConfiguration &config = app.config();
    const CFileAccess files = app.fileAccess(app.historyLog());
    AccessContext context { config, files, app.historyLog() };
    context.UrlFilterSuspended = app.session().UrlFilterSuspended;
    const PrintCheck check = CheckPrintRequest(context, request.Address);

    // The dialogs run the event loop: the window may close meanwhile.
    QPointer<CMainFrame> alive(&frame);
    if (check.refused()) {
        runHtmlMessageDialog(&frame, config, *check.RefusalSource, true, request.Address, false,
            app.dialogSession());
        return false;
    }
    if (check.NoticeSource) {
        const DialogResult result = runHtmlMessageDialog(
            &frame, config, *check.NoticeSource, true, {}, false, app.dialogSession());
        if (result == DialogResult::Cancel || !alive)
            return false;
    }
    // The IE tab runs its own command for the request; its history line names the address as
    // that command has it (lowered for the forced preview).
    std::string printed = request.Address;
    if (CZELHtmlView *html = frame.activeHtmlView()) {
        const IEPrintCommand command = ChooseIEPrintCommand(config, request);
        if (!html->ExecPrintCommand(command))
            return false;
        printed = command.Address;
    } else {
        CZELCEFView *view = frame.activeView();
        if (!view || !view->PrintPage())
            return false;
    }
    if (const CHistoryLog *history = app.historyLog())
        history->WriteHistoryLine(config.Files.HistoryFile, printed, std::string(kPrintedTag));
    return true;
}

} // namespace zel
