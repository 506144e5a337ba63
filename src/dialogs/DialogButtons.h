// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config/Configuration.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace zel {

// The OK (default) and Cancel buttons of the program's small dialogs, with the administrator's
// texts ([Dialogs] OkButtonText, CancelButtonText); they end the dialog with accept and reject.
inline QDialogButtonBox *okCancelButtons(
    QDialog *dialog, const CZELConfiguration &config, QPushButton **ok, QPushButton **cancel)
{
    auto *buttons = new QDialogButtonBox(dialog);
    *ok = buttons->addButton(QDialogButtonBox::Ok);
    (*ok)->setObjectName(QStringLiteral("OK"));
    (*ok)->setText(QString::fromStdString(config.Dialogs.OkButtonText));
    (*ok)->setDefault(true);
    *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    (*cancel)->setObjectName(QStringLiteral("Cancel"));
    (*cancel)->setText(QString::fromStdString(config.Dialogs.CancelButtonText));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace zel
