// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/CMessageDlg.h"

#include "config/Configuration.h"

#include <QPointer>

namespace zel {

namespace {

// The dialog template is 316 by 183 dialog units (6/4 pixels across, 13/8 down).
constexpr int TemplateWidth = 316 * 6 / 4;
constexpr int TemplateHeight = 183 * 13 / 8;

} // namespace

// The base is built without a countdown and with no URL text; its default size is then replaced by
// this dialog's template size.
CMessageDlg::CMessageDlg(const CZELConfiguration &config, std::string source, QWidget *parent)
    : CHtmlDlg(config, std::move(source), false, {}, parent)
{
    resize(TemplateWidth, TemplateHeight);
}

QStringList CMessageDlg::contractInputs() const
{
    return { QStringLiteral("UserName"), QStringLiteral("UserPass") };
}

// Read each time a page has loaded, so ServerHost and ServerRealm must be set before the dialog is
// shown.
std::vector<std::pair<QString, std::string>> CMessageDlg::contractTexts() const
{
    return { { QStringLiteral("ServerHost"), ServerHost },
        { QStringLiteral("ServerRealm"), ServerRealm } };
}

// Only OK and Cancel act here; an "ButtonOverride" click is ignored.
void CMessageDlg::onButton(const QString &id, const QVariantMap &inputs)
{
    if (id == QLatin1String("ButtonCancel")) {
        reject();
        return;
    }
    if (id != QLatin1String("ButtonOK"))
        return;
    std::string user = inputs.value(QStringLiteral("UserName")).toString().toStdString();
    std::string pass = inputs.value(QStringLiteral("UserPass")).toString().toStdString();
    // With RequireBoth, an OK with user "ann" and an empty password is ignored and the dialog
    // stays open.
    if (RequireBoth && (user.empty() || pass.empty()))
        return;
    m_userName = std::move(user);
    m_userPass = std::move(pass);
    end(DialogResult::Ok);
}

std::optional<Credentials> runAuthenticationDialog(QWidget *owner, const CZELConfiguration &config,
    const std::string &host, const std::string &realm, const DialogSession &session)
{
    const std::string &page = config.Files.AuthenticationMessageFile;
    // A QPointer, because the owner may delete the dialog while DoModal runs. An empty
    // AuthenticationMessageFile falls back to the built-in page.
    QPointer<CMessageDlg> dialog = new CMessageDlg(
        config, page.empty() ? std::string(CMessageDlg::kBuiltInPage) : page, owner);
    dialog->RequireBoth = true;
    dialog->ServerHost = host;
    dialog->ServerRealm = realm;
    if (session.navigationCheck)
        dialog->setNavigationCheck(session.navigationCheck);
    const DialogResult result = dialog->DoModal();
    if (!dialog)
        return std::nullopt; // the owner closed underneath the dialog
    std::optional<Credentials> typed;
    // Only Ok yields credentials; Cancel gives an empty optional.
    if (result == DialogResult::Ok)
        typed = Credentials { dialog->UserName(), dialog->UserPass() };
    // Freed here rather than left to the owner, so repeated calls do not pile up dialogs.
    delete dialog;
    return typed;
}

} // namespace zel
