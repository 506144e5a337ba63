// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/HtmlMessageDialog.h"

#include "config/Configuration.h"
#include "dialogs/CHtmlDlg.h"
#include "frame/CMainFrame.h"

#include <QPointer>

namespace zel::ui {

int runHtmlMessageDialog(QWidget *owner, CZELConfiguration &config, const std::string &source,
    bool autoClose, const std::string &urlText, bool closeDisabled)
{
    if (source.empty())
        return HtmlDialogNoSource;
    // QPointer becomes null if the dialog is destroyed during DoModal, for instance together with
    // its owner. The check after DoModal relies on this to avoid deleting it twice.
    QPointer<CHtmlDlg> dialog = new CHtmlDlg(config, source, autoClose, urlText, owner);
    dialog->CloseDisabled = closeDisabled;
    // With a main window the toggle goes through it; without one, CheckURLAccess in the
    // configuration is flipped directly.
    dialog->setOverrideAction([&config] {
        if (CMainFrame *main = CMainFrame::mainWindow())
            main->toggleUrlFiltering();
        else
            config.Security.CheckURLAccess = !config.Security.CheckURLAccess;
    });
    const int result = dialog->DoModal();
    if (!dialog)
        return HtmlDialogCancel; // the owner closed underneath the dialog
    // Deleted explicitly so that the dialog does not live on as the owner's child once it has
    // closed.
    delete dialog;
    return result;
}

} // namespace zel::ui
