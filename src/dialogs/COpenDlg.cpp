// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/COpenDlg.h"

#include "dialogs/DialogButtons.h"

#include "config/Configuration.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zel {

// Builds the label, the address field and the OK/Cancel pair from okCancelButtons, which wires OK
// to accept() and Cancel to reject().
COpenDlg::COpenDlg(const CZELConfiguration &config, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Open"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *layout = new QVBoxLayout(this);
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("address"));
    auto *label
        = new QLabel(QStringLiteral("Type the Internet Address of a Document to open."), this);
    label->setBuddy(m_address);

    QDialogButtonBox *buttons = okCancelButtons(this, config, &m_ok, &m_cancel);

    layout->addWidget(label);
    layout->addWidget(m_address);
    layout->addWidget(buttons);
    // dialogUnits turns 230 by 70 units into 345 by 113 pixels (230 * 6 / 4 and 70 * 13 / 8 in
    // integer arithmetic).
    resize(dialogUnits(230, 70));
}

int COpenDlg::exec()
{
    // The caller's address goes into the field when the dialog opens.
    m_address->setText(Address);
    // Focus goes to the field so typing starts at once.
    m_address->setFocus();
    return QDialog::exec();
}

void COpenDlg::accept()
{
    // Address changes only on OK; after Cancel or Esc it still holds what the caller set.
    Address = m_address->text();
    QDialog::accept();
}

} // namespace zel
