// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

namespace zel {

class CZELConfiguration;

// The dialog in which an administrator types an override keyword: caption "Overrides", the
// field "Override Command" (its characters hidden) and the plain field "Modifier", both empty
// at first; OK (the default button) and Cancel with the texts of [Dialogs] OkButtonText and
// CancelButtonText; topmost with [Dialogs] AlwaysOnTop. Esc is Cancel.
//
// OK keeps both fields and OverrideCommandHash, the SHA-256 digest of the command's UTF-8
// bytes as 64 lower-case hex digits, and ends with QDialog::Accepted. The dialog writes what
// is typed nowhere. UI thread only; one object per showing.
class COverrideDlg : public QDialog {
    Q_OBJECT
public:
    explicit COverrideDlg(const CZELConfiguration &config, QWidget *parent = nullptr);

    // Filled on OK; empty before.
    const std::string &OverrideCommand() const { return m_command; }
    const std::string &OverrideModifier() const { return m_modifier; }
    const std::string &OverrideCommandHash() const { return m_commandHash; }

    // SHA-256 of command's UTF-8 bytes, 64 lower-case hex digits.
    static std::string commandHash(const QString &command);

    // The fields and buttons, named "OverrideCommand", "OverrideModifier", "OK" and "Cancel"
    // as objects too.
    QLineEdit *commandField() const { return m_commandField; }
    QLineEdit *modifierField() const { return m_modifierField; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

public Q_SLOTS:
    void accept() override;

private:
    QLineEdit *m_commandField = nullptr;
    QLineEdit *m_modifierField = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    std::string m_command;
    std::string m_modifier;
    std::string m_commandHash;
};

} // namespace zel
