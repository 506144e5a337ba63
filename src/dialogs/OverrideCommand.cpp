// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/OverrideCommand.h"

#include "dialogs/COverrideDlg.h"
#include "dialogs/MessageBoxes.h"
#include "rules/KeywordAttempts.h"

#include <QApplication>
#include <QPointer>

#include <optional>
#include <string>
#include <type_traits>

namespace zel {

namespace {

// Shows text in a box owned by owner, captioned with the application's display name. The answer is
// dropped because every caller only informs.
void tell(QWidget *owner, const char *text)
{
    showOwnedMessageBox(owner, text, QApplication::applicationDisplayName().toStdString());
}

// Calls service with args only when it holds a target, so an OverrideServices member left empty
// does nothing. Wrapping the parameters in std::type_identity_t keeps them out of deduction. Args
// then come from the std::function alone, and a literal such as 1 converts to its int parameter.
template <typename... Args>
void call(const std::function<void(Args...)> &service, std::type_identity_t<Args>... args)
{
    if (service)
        service(args...);
}

} // namespace

// Function-local static: it is built on first use and shared by every override run that hands in
// no attempts of its own.
KeywordAttempts &programKeywordAttempts()
{
    static KeywordAttempts attempts;
    return attempts;
}

OverrideAction RunOverrideCommand(
    QWidget *owner, const CZELConfiguration &config, const OverrideServices &services)
{
    std::string command;
    std::string modifier;
    std::string hash;
    {
        // Made on the heap and owned by owner: when owner goes while the dialog runs, the
        // dialog goes with it and the guard tells.
        QPointer<COverrideDlg> dialog = new COverrideDlg(config, owner);
        // exec runs a nested event loop that may delete owner and, with it, the dialog. The
        // QPointer then reads null, and nothing of the dialog is touched.
        const int answer = dialog->exec();
        if (!dialog)
            return OverrideAction::None;
        command = dialog->OverrideCommand();
        modifier = dialog->OverrideModifier();
        hash = dialog->OverrideCommandHash();
        // The three texts are copied out first. The explicit delete ends the dialog now, rather
        // than when owner goes.
        delete dialog;
        if (answer != QDialog::Accepted || command.empty())
            return OverrideAction::None;
    }

    // About is tested before the slow-down, so it is never refused and never counted as a wrong
    // keyword.
    if (IsAboutCommand(command)) {
        call(services.showAbout);
        return OverrideAction::About;
    }

    KeywordAttempts &attempts = services.attempts ? *services.attempts : programKeywordAttempts();
    // A single timestamp serves both the check and a possible recordWrong, so both see the same
    // moment.
    const int64_t now = attempts.now();
    if (!attempts.mayTry(now)) {
        tell(owner, OverrideTooSoonText);
        return OverrideAction::None;
    }
    const OverrideAction action = MatchOverrideCommand(config.Overrides, command, hash);
    if (action == OverrideAction::NotFound) {
        attempts.recordWrong(now);
        tell(owner, OverrideNotFoundText);
        return action;
    }
    // A keyword that matched is reported as right before its action runs, including actions that
    // end the session.
    attempts.recordRight();

    switch (action) {
    case OverrideAction::None:
    case OverrideAction::About:
    case OverrideAction::NotFound:
        break; // handled above
    case OverrideAction::ExitBrowser:
        call(services.closeBrowser, 1, true);
        break;
    case OverrideAction::Logoff:
    case OverrideAction::Shutdown: {
        // Closing may take the window that filled in the services with it.
        const std::function<bool(unsigned)> endSession = services.endSession;
        call(services.closeBrowser, 1, false);
        // An unknown modifier records the close reason and ends nothing.
        const std::optional<unsigned> flags = OverrideSessionEndFlags(action, modifier);
        if (flags && endSession)
            endSession(*flags);
        break;
    }
    case OverrideAction::ResetActvityTime:
        break; // accepted; it ends the search and changes nothing
    case OverrideAction::ReReadINIFile:
        call(services.reReadIni);
        break;
    case OverrideAction::OpenSysedit:
    case OverrideAction::OpenRegedit:
    case OverrideAction::OpenExplorer:
        call(services.openSystemTool, action);
        break;
    case OverrideAction::DisableFilters:
        call(services.toggleUrlFilter);
        break;
    case OverrideAction::ShowAddressBar:
        call(services.toggleAddressBar);
        break;
    case OverrideAction::ClearCookies:
        call(services.clearCookies);
        break;
    }
    return action;
}

} // namespace zel
