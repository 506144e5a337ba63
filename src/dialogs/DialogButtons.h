// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config/Configuration.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSize>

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

// A dialog template's size in dialog units as pixels: with the usual 8-point dialog font a unit
// is 6/4 pixels across and 13/8 pixels down.
inline QSize dialogUnits(int width, int height)
{
    return QSize(width * 6 / 4, height * 13 / 8);
}

} // namespace zel
