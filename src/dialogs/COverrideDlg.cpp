// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/COverrideDlg.h"

#include "dialogs/DialogButtons.h"

#include "config/Configuration.h"

#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zel {

// Builds both labelled fields and the OK/Cancel pair; the stay-on-top hint is set only when
// [Dialogs] AlwaysOnTop is on.
COverrideDlg::COverrideDlg(const CZELConfiguration &config, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Overrides"));
    if (config.Dialogs.AlwaysOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Removes the title bar's context-help button.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *layout = new QVBoxLayout(this);

    m_commandField = new QLineEdit(this);
    m_commandField->setObjectName(QStringLiteral("OverrideCommand"));
    // Password mode also keeps the text out of the clipboard and the input method's memory.
    m_commandField->setEchoMode(QLineEdit::Password);
    auto *commandLabel = new QLabel(QStringLiteral("Override Command"), this);
    commandLabel->setBuddy(m_commandField);

    m_modifierField = new QLineEdit(this);
    m_modifierField->setObjectName(QStringLiteral("OverrideModifier"));
    auto *modifierLabel = new QLabel(QStringLiteral("Modifier"), this);
    modifierLabel->setBuddy(m_modifierField);

    QDialogButtonBox *buttons = okCancelButtons(this, config, &m_ok, &m_cancel);

    layout->addWidget(commandLabel);
    layout->addWidget(m_commandField);
    layout->addWidget(modifierLabel);
    layout->addWidget(m_modifierField);
    layout->addWidget(buttons);

    // 187 by 71 dialog units become 280 by 115 pixels (187 * 6 / 4 and 71 * 13 / 8, rounded down).
    resize(dialogUnits(187, 71));
    m_commandField->setFocus();
}

std::string COverrideDlg::commandHash(const QString &command)
{
    // SHA-256 yields 32 bytes; toHex writes each as two lower-case digits, giving the 64
    // characters.
    return QCryptographicHash::hash(command.toUtf8(), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

void COverrideDlg::accept()
{
    // The field is read once, so the kept command and its hash come from the same text;
    // toStdString stores it as UTF-8.
    const QString command = m_commandField->text();
    m_command = command.toStdString();
    m_modifier = m_modifierField->text().toStdString();
    m_commandHash = commandHash(command);
    QDialog::accept();
}

} // namespace zel
