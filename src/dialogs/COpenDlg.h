// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace zel {

class CZELConfiguration;

// The dialog of the Open command: caption "Open", the line "Type the Internet Address of a
// Document to open.", one address field holding Address when the dialog opens, OK (the default
// button) and Cancel with the texts of [Dialogs] OkButtonText and CancelButtonText. OK reads
// the field into Address and ends with QDialog::Accepted; Cancel and Esc end with Rejected.
// UI thread only; one object per question.
class COpenDlg : public QDialog {
    Q_OBJECT
public:
    explicit COpenDlg(const CZELConfiguration &config, QWidget *parent = nullptr);

    // Set by the caller before exec(); read back after OK.
    QString Address;

    // The field and buttons, named "address", "OK" and "Cancel" as objects too.
    QLineEdit *addressField() const { return m_address; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    int exec() override;

public Q_SLOTS:
    void accept() override;

private:
    QLineEdit *m_address = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace zel
