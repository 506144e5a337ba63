// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/HtmlMessageDialog.h"

#include "dialogs/CHtmlDlg.h"

#include <QPointer>

namespace zel {

DialogResult runHtmlMessageDialog(QWidget *owner, const CZELConfiguration &config,
    const std::string &source, bool autoClose, const std::string &urlText, bool closeDisabled,
    const DialogSession &session, std::string *typedPassword)
{
    // An empty source returns before any window is made.
    if (source.empty())
        return DialogResult::NoSource;
    // The QPointer turns null if owner, as parent, deletes the dialog during DoModal.
    QPointer<CHtmlDlg> dialog = new CHtmlDlg(config, source, autoClose, urlText, owner);
    dialog->CloseDisabled = closeDisabled;
    // Only a given action or check is handed on; otherwise the dialog keeps its own.
    if (session.overrideAction)
        dialog->setOverrideAction(session.overrideAction);
    if (session.navigationCheck)
        dialog->setNavigationCheck(session.navigationCheck);
    dialog->setKeywordAttempts(session.keywordAttempts);
    const DialogResult result = dialog->DoModal();
    if (!dialog)
        return DialogResult::Cancel; // the owner closed underneath the dialog
    if (typedPassword)
        *typedPassword = dialog->PasswordText();
    // Deleted here; as a child of owner it would otherwise live until owner goes.
    delete dialog;
    return result;
}

} // namespace zel
