// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/CHtmlDlg.h"
#include "dialogs/HtmlMessageDialog.h"

#include <optional>
#include <string>

namespace zel {

// The log-in dialog of a site that asks for a user name and password: the HTML message
// dialog's machinery (own off-the-record profile, size and position elements, text size,
// scroll bars, Ctrl+N/O/P swallowed, Esc and the close box cancel) with a page contract of its
// own:
//   "UserName", "UserPass"       inputs read back when OK is clicked
//   "ServerHost", "ServerRealm"  receive the server's host and realm as their text once the
//                                page has loaded
//   "ButtonOK"                   ends with Ok, unless RequireBoth is set and an input is empty
//                                (the dialog then stays as it is); Enter typed into a text
//                                field of the page does the same
//   "ButtonCancel"               ends with Cancel
// A page without "ButtonOK" can only be cancelled. The page is SourceName: the built-in
// log-in page (kBuiltInPage) unless the caller names another. UI thread only; one object per
// question. What was typed is kept in this object only until it goes.
class CMessageDlg : public CHtmlDlg {
    Q_OBJECT
public:
    // The built-in log-in page, compiled into the program.
    static constexpr const char *kBuiltInPage = "qrc:/zel/dialogs/authentication.html";

    CMessageDlg(const CZELConfiguration &config, std::string source, QWidget *parent = nullptr);

    // Set by the caller before showing.
    std::string ServerHost;
    std::string ServerRealm;
    bool RequireBoth = false;

    // Read back by "ButtonOK".
    const std::string &UserName() const { return m_userName; }
    const std::string &UserPass() const { return m_userPass; }

protected:
    QStringList contractInputs() const override;
    std::vector<std::pair<QString, std::string>> contractTexts() const override;
    bool enterClicksOK() const override { return true; }
    void onButton(const QString &id, const QVariantMap &inputs) override;

private:
    std::string m_userName;
    std::string m_userPass;
};

// What a person typed into the log-in dialog.
struct Credentials {
    std::string UserName;
    std::string UserPass;
};

// Asks for the credentials of host and realm with CMessageDlg over owner, modally: the page of
// [Files] AuthenticationMessageFile, else the built-in page, with RequireBoth set, and the
// session's access check for the pages the dialog's page leads to. std::nullopt when the
// dialog was cancelled or its owner went while it was shown.
//
// Runs a nested event loop.
std::optional<Credentials> runAuthenticationDialog(QWidget *owner, const CZELConfiguration &config,
    const std::string &host, const std::string &realm, const DialogSession &session = {});

} // namespace zel
